// Server targets recognised and masked by their text alone, so that every build reads them alike.
#include "host/db/ServerTarget.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view kMask = "***";
constexpr std::string_view kPostgresSchemes[] = {"postgresql://", "postgres://"};
constexpr size_t kShortestSecret = 3;

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

size_t PostgresSchemeLength(std::string_view target) {
  for (std::string_view scheme : kPostgresSchemes) {
    if (target.size() >= scheme.size() && EqualsNoCase(target.substr(0, scheme.size()), scheme))
      return scheme.size();
  }
  return 0;
}

// Any scheme://, so that a mistyped scheme is masked as well as a right one.
size_t AnySchemeLength(std::string_view target) {
  size_t i = 0;
  while (i < target.size() && (std::isalnum(static_cast<unsigned char>(target[i])) != 0 ||
                               target[i] == '+' || target[i] == '-' || target[i] == '.'))
    ++i;
  return i > 0 && target.substr(i).starts_with("://") ? i + 3 : 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HasBadEscape(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) return true;
    i += 2;
  }
  return false;
}

std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The user part of a URI (after the scheme), read as the client library reads it: up to the
// first '@' when that comes before any '/'. A further '@' before the host's end, or a ':' before
// a '/' that an '@' follows, means a password holding '@' or '/' unencoded: the user part is
// then taken up to the last '@', and it is ambiguous.
struct TUserPart {
  bool Present = false;
  bool Ambiguous = false;
  bool Unreadable = false;   // masked whole
  std::string_view Text;     // without the '@'
  std::string_view AfterAt;  // host, path and query
};

TUserPart ReadUserPart(std::string_view rest) {
  TUserPart user;
  const size_t stop = rest.find_first_of("@/");
  if (stop != std::string_view::npos && rest[stop] == '@') {
    const size_t hostEnd = rest.find('/', stop + 1);
    const std::string_view host =
        rest.substr(stop + 1, hostEnd == std::string_view::npos ? hostEnd : hostEnd - stop - 1);
    const size_t lastAt = host.rfind('@');
    const size_t end = lastAt == std::string_view::npos ? stop : stop + 1 + lastAt;
    user.Present = true;
    user.Ambiguous = lastAt != std::string_view::npos;
    user.Text = rest.substr(0, end);
    user.AfterAt = rest.substr(end + 1);
  } else {
    const size_t query = rest.find('?');
    const size_t lastAt = rest.substr(0, query).rfind('@');
    if (stop == std::string_view::npos || lastAt == std::string_view::npos ||
        rest.substr(0, stop).find(':') == std::string_view::npos) {
      user.AfterAt = rest;
      return user;
    }
    user.Present = user.Ambiguous = true;
    user.Text = rest.substr(0, lastAt);
    user.AfterAt = rest.substr(lastAt + 1);
  }
  const size_t hostEnd = user.AfterAt.find_first_of("/?");
  const std::string_view host = user.AfterAt.substr(0, hostEnd);
  const bool unclosedBracket = host.starts_with('[') && host.find(']') == std::string_view::npos;
  user.Unreadable = user.Ambiguous || HasBadEscape(user.Text) || unclosedBracket;
  return user;
}

// key=value pairs of a URI's query; the value of every password key is masked.
std::string MaskQuery(std::string_view params) {
  std::string masked;
  bool first = true;
  while (true) {
    const size_t amp = params.find('&');
    const std::string_view param = params.substr(0, amp);
    if (!first) masked += '&';
    first = false;
    const size_t eq = param.find('=');
    if (eq != std::string_view::npos && EqualsNoCase(param.substr(0, eq), "password"))
      masked.append(param.substr(0, eq + 1)).append(kMask);
    else
      masked += param;
    if (amp == std::string_view::npos) break;
    params = params.substr(amp + 1);
  }
  return masked;
}

std::string MaskUri(std::string_view target, size_t schemeLength) {
  std::string masked(target.substr(0, schemeLength));
  const TUserPart user = ReadUserPart(target.substr(schemeLength));
  if (user.Present) {
    const size_t colon = user.Text.find(':');
    if (user.Unreadable) {
      masked += kMask;
    } else {
      masked += user.Text.substr(0, colon);
      if (colon != std::string_view::npos) masked.append(":").append(kMask);
    }
    masked += '@';
  }
  const size_t query = user.AfterAt.find('?');
  masked += user.AfterAt.substr(0, query);
  if (query != std::string_view::npos) masked += "?" + MaskQuery(user.AfterAt.substr(query + 1));
  return masked;
}

// One keyword = value pair of a conninfo; a value is bare or in single quotes, with backslash
// escapes either way.
struct TConnInfoPair {
  std::string_view Keyword;
  std::string_view Spacing;  // from the keyword's end to the value
  std::string_view Value;    // as written, quotes included
  size_t End = 0;
};

// False when the text at `start` is not a pair: the conninfo cannot be read from there on.
bool ReadPair(std::string_view target, size_t start, TConnInfoPair& pair) {
  size_t i = start;
  while (i < target.size() && target[i] != '=' && !IsBlank(target[i])) ++i;
  pair.Keyword = target.substr(start, i - start);
  const size_t afterKey = i;
  while (i < target.size() && IsBlank(target[i])) ++i;
  if (i >= target.size() || target[i] != '=') return false;
  ++i;
  while (i < target.size() && IsBlank(target[i])) ++i;
  pair.Spacing = target.substr(afterKey, i - afterKey);
  const size_t valueStart = i;
  if (i < target.size() && target[i] == '\'') {
    ++i;
    while (i < target.size() && target[i] != '\'') i += (target[i] == '\\') ? 2 : 1;
    i = std::min(i + 1, target.size());
  } else {
    while (i < target.size() && !IsBlank(target[i])) i += (target[i] == '\\') ? 2 : 1;
    i = std::min(i, target.size());
  }
  pair.Value = target.substr(valueStart, i - valueStart);
  pair.End = i;
  return true;
}

std::string Unquoted(std::string_view value) {
  if (value.starts_with('\'')) value.remove_prefix(1);
  if (value.ends_with('\'')) value.remove_suffix(1);
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    text += value[i];
  }
  return text;
}

std::string MaskConnInfo(std::string_view target) {
  std::string masked;
  size_t i = 0;
  while (i < target.size()) {
    if (IsBlank(target[i])) {
      masked += target[i++];
      continue;
    }
    TConnInfoPair pair;
    if (!ReadPair(target, i, pair)) {
      // Not a pair: whatever follows may be a password without its keyword.
      masked += kMask;
      break;
    }
    if (EqualsNoCase(pair.Keyword, "password"))
      masked.append(pair.Keyword).append("=").append(kMask);
    else
      masked.append(pair.Keyword).append(pair.Spacing).append(pair.Value);
    i = pair.End;
  }
  return masked;
}

void AddSecret(std::vector<std::string>& secrets, std::string secret) {
  if (secret.size() < kShortestSecret) return;
  if (std::find(secrets.begin(), secrets.end(), secret) == secrets.end())
    secrets.push_back(std::move(secret));
}

}  // namespace

bool IsPostgresTarget(std::string_view target) {
  if (PostgresSchemeLength(target) > 0) return true;
  size_t i = 0;
  while (i < target.size() && IsBlank(target[i])) ++i;
  const size_t start = i;
  while (i < target.size() &&
         (std::isalpha(static_cast<unsigned char>(target[i])) != 0 || target[i] == '_'))
    ++i;
  if (i == start) return false;
  while (i < target.size() && IsBlank(target[i])) ++i;
  return i < target.size() && target[i] == '=';
}

std::string MaskPassword(std::string_view target) {
  if (const size_t scheme = AnySchemeLength(target); scheme > 0) return MaskUri(target, scheme);
  return MaskConnInfo(target);
}

bool LooksLikeUri(std::string_view target) {
  return AnySchemeLength(target) > 0;
}

std::string ShownTarget(std::string_view target) {
  if (AnySchemeLength(target) > 0 || IsPostgresTarget(target)) return MaskPassword(target);
  return std::string(target);
}

std::vector<std::string> SecretsOf(std::string_view target) {
  std::vector<std::string> secrets;
  auto addQueryPasswords = [&](std::string_view params) {
    for (size_t start = 0; start <= params.size();) {
      const size_t amp = std::min(params.find('&', start), params.size());
      const std::string_view param = params.substr(start, amp - start);
      const size_t eq = param.find('=');
      if (eq != std::string_view::npos && EqualsNoCase(param.substr(0, eq), "password")) {
        AddSecret(secrets, std::string(param.substr(eq + 1)));
        AddSecret(secrets, PercentDecoded(param.substr(eq + 1)));
      }
      start = amp + 1;
    }
  };
  if (const size_t scheme = AnySchemeLength(target); scheme > 0) {
    const TUserPart user = ReadUserPart(target.substr(scheme));
    if (user.Present) {
      AddSecret(secrets, std::string(user.Text));
      if (const size_t colon = user.Text.find(':'); colon != std::string_view::npos) {
        AddSecret(secrets, std::string(user.Text.substr(colon + 1)));
        AddSecret(secrets, PercentDecoded(user.Text.substr(colon + 1)));
      }
    }
    if (const size_t query = user.AfterAt.find('?'); query != std::string_view::npos)
      addQueryPasswords(user.AfterAt.substr(query + 1));
  } else {
    for (size_t i = 0; i < target.size();) {
      if (IsBlank(target[i])) {
        ++i;
        continue;
      }
      TConnInfoPair pair;
      if (!ReadPair(target, i, pair)) {
        AddSecret(secrets, std::string(target.substr(i)));
        break;
      }
      if (EqualsNoCase(pair.Keyword, "password")) {
        AddSecret(secrets, std::string(pair.Value));
        AddSecret(secrets, Unquoted(pair.Value));
      }
      i = pair.End;
    }
  }
  std::stable_sort(secrets.begin(), secrets.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

std::string ScrubTarget(std::string text, std::string_view target) {
  auto replaceAll = [&text](std::string_view what, std::string_view with) {
    if (what.empty()) return;
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
      text.replace(at, what.size(), with);
  };
  replaceAll(target, MaskPassword(target));
  for (const std::string& secret : SecretsOf(target)) replaceAll(secret, kMask);
  return text;
}

bool HasAmbiguousUserPart(std::string_view target) {
  const size_t scheme = PostgresSchemeLength(target);
  return scheme > 0 && ReadUserPart(target.substr(scheme)).Ambiguous;
}
