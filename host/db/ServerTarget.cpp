// Server targets recognised and masked by their text, so that every build shows them alike; where
// the client library is there, what it reads of the password and the database name is checked
// against that reading.
#include "host/db/ServerTarget.h"

#include <algorithm>
#include <cctype>

#include "host/db/TargetReading.h"
#include "platform/BlankText.h"
#include "platform/TextCase.h"

#ifdef VARNEX_HAVE_POSTGRESQL
#include "host/db/pg/PgConnInfo.h"
#endif

namespace target_reading {

constexpr std::string_view kServerSchemes[] = {"postgresql:", "postgres:"};
constexpr size_t kShortestSecret = 3;
constexpr std::string_view kOdbcPrefix = "odbc:";
constexpr std::string_view kMariadbScheme = "mariadb://";

size_t LeadingBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  return i;
}

// A server scheme as the user may have typed it: after blanks, in any case, with up to two
// slashes after its ':'. Exact only as the client library takes it: "postgresql://" at the start.
struct TSchemeAt {
  size_t Length = 0;  // blanks, name, ':' and slashes; 0 when there is no server scheme
  bool Exact = false;
};

TSchemeAt ServerSchemeAt(std::string_view target) {
  const size_t blanks = LeadingBlanks(target);
  const std::string_view text = target.substr(blanks);
  for (std::string_view scheme : kServerSchemes) {
    if (text.size() < scheme.size() || !SameText(text.substr(0, scheme.size()), scheme)) continue;
    // Up to two: a third begins the path (an empty host).
    size_t slashes = 0;
    while (slashes < 2 && scheme.size() + slashes < text.size() &&
           text[scheme.size() + slashes] == '/')
      ++slashes;
    return {blanks + scheme.size() + slashes,
            blanks == 0 && slashes == 2 && text.substr(0, scheme.size()) == scheme};
  }
  return {};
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

// As the client library decodes a URI's pieces, keys included; a bad escape is kept as written.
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

void AddSecret(std::vector<std::string>& secrets, std::string secret) {
  if (secret.size() < kShortestSecret) return;
  if (std::find(secrets.begin(), secrets.end(), secret) == secrets.end())
    secrets.push_back(std::move(secret));
}

// The client library's keywords: one of them after a password is taken to be what it says.
bool ConnectionKeyword(std::string_view word) {
  // clang-format off
  static constexpr std::string_view kKeywords[] = {
      "host", "password", "hostaddr", "port", "dbname", "user", "passfile", "channel_binding",
      "connect_timeout", "client_encoding", "options", "application_name",
      "fallback_application_name", "keepalives", "keepalives_idle", "keepalives_interval",
      "keepalives_count", "tcp_user_timeout", "replication", "gssencmode", "sslmode",
      "sslnegotiation", "sslcompression", "sslcert", "sslkey", "sslpassword", "sslcertmode",
      "sslrootcert", "sslcrl", "sslcrldir", "sslsni", "requirepeer", "require_auth",
      "ssl_min_protocol_version", "ssl_max_protocol_version", "krbsrvname", "gsslib",
      "gssdelegation", "target_session_attrs", "load_balance_hosts", "service", "requiressl",
      "min_protocol_version", "max_protocol_version"};
  // clang-format on
  const std::string lower = LowerText(word);
  return std::find(std::begin(kKeywords), std::end(kKeywords), lower) != std::end(kKeywords);
}

// Every word of a piece that may hold a password, each as the client library may quote it.
void AddWords(std::vector<std::string>& secrets, std::string_view text) {
  AddSecret(secrets, std::string(text));
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find_first_of(" \t\n\r\f\v=", start), text.size());
    AddSecret(secrets, std::string(text.substr(start, end - start)));
    start = end + 1;
  }
}

bool ConnInfoLike(std::string_view target) {
  size_t i = LeadingBlanks(target);
  const size_t start = i;
  while (i < target.size() &&
         (std::isalpha(static_cast<unsigned char>(target[i])) != 0 || target[i] == '_'))
    ++i;
  if (i == start) return false;
  while (i < target.size() && IsWhiteSpace(target[i])) ++i;
  return i < target.size() && target[i] == '=';
}

// A database name the client library would pass on to the server as it is, although it reads
// as a connection string or a user part (user:password@host after a URI's third slash): the
// server would log it, password and all, as a missing database.
bool HoldsConnectionString(std::string_view name) {
  const size_t colon = name.find(':');
  return name.find('=') != std::string_view::npos || ServerSchemeAt(name).Length > 0 ||
         AnySchemeLength(name.substr(LeadingBlanks(name))) > 0 ||
         (colon != std::string_view::npos && name.find('@', colon) != std::string_view::npos);
}

std::string TReading::DatabaseName(std::string_view written, const std::string& decoded) {
  if (!HoldsConnectionString(decoded)) return std::string(written);
  Refuse(
      "its database name holds a connection string or a user part; give the host, user and "
      "password as parts of the target itself");
  AddSecret(Target.Secrets, std::string(written));
  AddSecret(Target.Secrets, decoded);
  for (std::string& nested : ReadTarget(decoded).Secrets)
    AddSecret(Target.Secrets, std::move(nested));
  return std::string(kMask);
}

// Where a URI's query begins: the first '?' followed by a key and '='. A '?' followed by anything
// else is taken to be part of a password.
size_t QueryStart(std::string_view rest) {
  for (size_t q = rest.find('?'); q != std::string_view::npos; q = rest.find('?', q + 1)) {
    size_t i = q + 1;
    while (i < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[i])) != 0 ||
                               rest[i] == '_' || rest[i] == '%'))
      ++i;
    if (i > q + 1 && i < rest.size() && rest[i] == '=') return q;
  }
  return std::string_view::npos;
}

TUserPart ReadUserPart(std::string_view rest) {
  TUserPart user;
  const size_t stop = rest.find_first_of("@/");
  const size_t libraryAt = stop != std::string_view::npos && rest[stop] == '@' ? stop : rest.npos;
  const size_t lastAt = rest.substr(0, QueryStart(rest)).rfind('@');
  size_t end = rest.npos;
  if (libraryAt != rest.npos) {
    end = libraryAt;
    const size_t colon = rest.substr(0, libraryAt).find(':');
    if (colon != rest.npos && lastAt != rest.npos && lastAt > libraryAt) end = lastAt;
  } else if (lastAt != rest.npos && rest.substr(0, stop).find(':') != rest.npos) {
    end = lastAt;
  }
  if (end == rest.npos) {
    user.AfterAt = rest;
    return user;
  }
  user.Present = true;
  user.Text = rest.substr(0, end);
  user.AfterAt = rest.substr(end + 1);
  const size_t colon = user.Text.find(':');
  user.User = user.Text.substr(0, colon);
  if (colon != rest.npos) {
    user.HasPassword = true;
    user.Password = user.Text.substr(colon + 1);
    user.Ambiguous = end != libraryAt;
  }
  return user;
}

void ReadUri(std::string_view target, size_t schemeLength, TReading& reading) {
  TServerTarget& t = reading.Target;
  t.Shown = std::string(target.substr(0, schemeLength));
  const TUserPart user = ReadUserPart(target.substr(schemeLength));
  if (user.Present) {
    t.Shown += user.User;
    if (user.HasPassword) {
      t.Shown.append(":").append(kMask);
      AddSecret(t.Secrets, std::string(user.Text));
      AddSecret(t.Secrets, std::string(user.Password));
      AddSecret(t.Secrets, PercentDecoded(user.Password));
      // The client library quotes the pieces it reads as a host, a port or a database.
      if (user.Ambiguous) {
        for (size_t start = 0; start < user.Password.size();) {
          const size_t end =
              std::min(user.Password.find_first_of("@/?:", start), user.Password.size());
          AddSecret(t.Secrets, std::string(user.Password.substr(start, end - start)));
          start = end + 1;
        }
        reading.Refuse(
            "the password in its user part holds an '@', '/' or '?' that is not percent-encoded "
            "(write them as %40, %2F and %3F)");
      }
    }
    t.Shown += '@';
  }
  const std::string_view afterAt = user.AfterAt;
  const size_t query = afterAt.find('?');
  const std::string_view beforeQuery = afterAt.substr(0, query);
  const size_t path = beforeQuery.find('/');
  t.Shown += beforeQuery.substr(0, path);
  if (path != std::string_view::npos) {
    const std::string_view name = beforeQuery.substr(path + 1);
    t.Shown += "/" + reading.DatabaseName(name, PercentDecoded(name));
  }
  if (query == std::string_view::npos) return;
  t.Shown += '?';
  std::string_view params = afterAt.substr(query + 1);
  bool afterPassword = false;
  for (bool first = true;; first = false) {
    const size_t amp = params.find('&');
    const std::string_view param = params.substr(0, amp);
    if (!first) t.Shown += '&';
    const size_t eq = param.find('=');
    const std::string key = PercentDecoded(param.substr(0, eq));
    const bool keyed =
        eq != std::string_view::npos && eq > 0 &&
        std::all_of(param.begin(), param.begin() + static_cast<long>(eq), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '%';
        });
    // What follows a password's unencoded '&' is the rest of that password, not a parameter.
    if (afterPassword && (!keyed || !ConnectionKeyword(key))) {
      t.Shown += kMask;
      AddWords(t.Secrets, param);
      AddSecret(t.Secrets, PercentDecoded(param));
      reading.Refuse(
          "the password in its query is followed by an '&' and no connection keyword: an '&' in "
          "a password is written %26");
      if (amp == std::string_view::npos) break;
      params = params.substr(amp + 1);
      continue;
    }
    afterPassword = false;
    if (eq == std::string_view::npos) {
      t.Shown += param;
    } else if (SameText(key, "password")) {
      t.Shown.append(param.substr(0, eq + 1)).append(kMask);
      AddSecret(t.Secrets, std::string(param.substr(eq + 1)));
      AddSecret(t.Secrets, PercentDecoded(param.substr(eq + 1)));
      afterPassword = true;
    } else if (SameText(key, "dbname")) {
      const std::string_view value = param.substr(eq + 1);
      t.Shown.append(param.substr(0, eq + 1)) += reading.DatabaseName(value, PercentDecoded(value));
    } else {
      t.Shown += param;
    }
    if (amp == std::string_view::npos) break;
    params = params.substr(amp + 1);
  }
}

// One keyword = value pair of a conninfo; a value is bare or in single quotes, with backslash
// escapes either way.
struct TConnInfoPair {
  std::string_view Keyword;
  std::string_view Spacing;  // from the keyword's end to the value
  std::string_view Value;    // as written, quotes included
  size_t End = 0;
};

// Why the text at `start` is not a pair, as the client library would find it; empty when it is.
// The library's own message would quote the word it stopped at, which may be a piece of a
// password holding a blank.
std::string ReadPair(std::string_view target, size_t start, TConnInfoPair& pair) {
  size_t i = start;
  while (i < target.size() && target[i] != '=' && !IsWhiteSpace(target[i])) ++i;
  pair.Keyword = target.substr(start, i - start);
  const size_t afterKey = i;
  while (i < target.size() && IsWhiteSpace(target[i])) ++i;
  if (i >= target.size() || target[i] != '=')
    return "a word in it has no '=' after it (a value holding a blank is written in single "
           "quotes, with \\' for a quote and \\\\ for a backslash: password='a b')";
  ++i;
  while (i < target.size() && IsWhiteSpace(target[i])) ++i;
  pair.Spacing = target.substr(afterKey, i - afterKey);
  const size_t valueStart = i;
  if (i < target.size() && target[i] == '\'') {
    ++i;
    while (i < target.size() && target[i] != '\'') i += (target[i] == '\\') ? 2 : 1;
    if (i >= target.size()) return "a value's opening single quote is never closed";
    ++i;
  } else {
    while (i < target.size() && !IsWhiteSpace(target[i])) i += (target[i] == '\\') ? 2 : 1;
    i = std::min(i, target.size());
  }
  pair.Value = target.substr(valueStart, i - valueStart);
  pair.End = i;
  return {};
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

void ReadConnInfo(std::string_view target, TReading& reading) {
  TServerTarget& t = reading.Target;
  size_t i = 0;
  bool afterBarePassword = false;
  while (i < target.size()) {
    if (IsWhiteSpace(target[i])) {
      t.Shown += target[i++];
      continue;
    }
    TConnInfoPair pair;
    if (std::string why = ReadPair(target, i, pair); !why.empty()) {
      // Not a pair: whatever follows may be a password, or the rest of one, without its keyword.
      t.Shown += kMask;
      AddWords(t.Secrets, target.substr(i));
      reading.Refuse(std::move(why));
      break;
    }
    // A password with a blank, unquoted, goes on as a keyword the library would name.
    if (afterBarePassword && !ConnectionKeyword(pair.Keyword)) {
      t.Shown += kMask;
      AddWords(t.Secrets, target.substr(i, pair.End - i));
      AddSecret(t.Secrets, Unquoted(pair.Value));
      reading.Refuse(
          "the word after its password is no connection keyword (a value holding a blank is "
          "written in single quotes: password='a b')");
      afterBarePassword = false;
      i = pair.End;
      continue;
    }
    afterBarePassword = false;
    if (SameText(pair.Keyword, "password")) {
      t.Shown.append(pair.Keyword).append("=").append(kMask);
      AddSecret(t.Secrets, std::string(pair.Value));
      AddSecret(t.Secrets, Unquoted(pair.Value));
      afterBarePassword = !pair.Value.starts_with('\'');
    } else if (SameText(pair.Keyword, "dbname")) {
      t.Shown.append(pair.Keyword).append(pair.Spacing) +=
          reading.DatabaseName(pair.Value, Unquoted(pair.Value));
    } else {
      t.Shown.append(pair.Keyword).append(pair.Spacing).append(pair.Value);
    }
    i = pair.End;
  }
}

// A target that carries a password (password=, or user:password@) but is no server target as
// written: a mistyped scheme or keyword. Never a file name, which would hold the password; shown
// masked from the password on (password=) or from the user name's ':' to the last '@'.
bool ReadPasswordCarrier(std::string_view target, TReading& reading) {
  TServerTarget& t = reading.Target;
  const std::string lower = LowerText(target);
  for (size_t at = lower.find("password"); at != std::string::npos;
       at = lower.find("password", at + 1)) {
    size_t i = at + 8;
    while (i < target.size() && IsWhiteSpace(target[i])) ++i;
    if (i >= target.size() || target[i] != '=') continue;
    t.Shown = std::string(target.substr(0, i + 1)) + std::string(kMask);
    AddWords(t.Secrets, target.substr(i + 1));
    AddSecret(t.Secrets, Unquoted(target.substr(i + 1)));
    reading.Refuse(
        "it holds a password= but is no key=value target (a keyword is letters and '_'), and a "
        "password never names an SQLite file");
    return true;
  }
  const size_t lastAt = target.rfind('@');
  if (lastAt == std::string_view::npos) return false;
  const size_t slashes = target.substr(0, lastAt).rfind("//");
  const size_t userStart = slashes == std::string_view::npos ? 0 : slashes + 2;
  const size_t colon = target.find(':', userStart);
  if (colon == std::string_view::npos || colon > lastAt) return false;
  t.Shown = std::string(target.substr(0, colon + 1)) + std::string(kMask) +
            std::string(target.substr(lastAt));
  const std::string_view password = target.substr(colon + 1, lastAt - colon - 1);
  AddWords(t.Secrets, target.substr(userStart, lastAt - userStart));
  AddWords(t.Secrets, password);
  for (size_t start = 0; start < password.size();) {
    const size_t end = std::min(password.find_first_of("@/?:", start), password.size());
    AddSecret(t.Secrets, std::string(password.substr(start, end - start)));
    start = end + 1;
  }
  AddSecret(t.Secrets, PercentDecoded(password));
  reading.Refuse(
      "it holds a user:password@ but does not begin with postgresql:// or postgres://, and a "
      "password never names an SQLite file");
  return true;
}

#ifdef VARNEX_HAVE_POSTGRESQL
// The text is masked where its pieces are, which the client library does not tell; the values
// are what it reads, and what it would send. The password it reads is a secret however the text
// spells it, and must be one that the reading above found: otherwise that reading missed it, and
// the target is refused with every occurrence masked. A database name it reads that holds a
// connection string is refused as the reading above refuses one.
void CheckAgainstTheClientLibrary(TReading& reading) {
  TServerTarget& t = reading.Target;
  const TConnInfoValues values = ConnInfoValues(t.Text);
  if (!values.Read) return;  // refused when opened, the library's message scrubbed
  const std::string& password = values.Password;
  if (password.size() >= kShortestSecret &&
      std::find(t.Secrets.begin(), t.Secrets.end(), password) == t.Secrets.end()) {
    for (size_t at = t.Shown.find(password); at != std::string::npos;
         at = t.Shown.find(password, at + kMask.size()))
      t.Shown.replace(at, password.size(), kMask);
    reading.Refuse("the client library reads a password in it where this reading finds none");
  }
  AddSecret(t.Secrets, password);
  if (HoldsConnectionString(values.DatabaseName) &&
      std::find(t.Secrets.begin(), t.Secrets.end(), values.DatabaseName) == t.Secrets.end()) {
    t.Shown = std::string(kMask);
    reading.DatabaseName(values.DatabaseName, values.DatabaseName);
  }
}
#endif

}  // namespace target_reading

using namespace target_reading;

TServerTarget ReadTarget(std::string_view target) {
  TReading reading;
  TServerTarget& t = reading.Target;
  t.Text = std::string(target);
  t.Uri = LooksLikeUri(target);
  const size_t blanks = LeadingBlanks(target);
  const std::string_view afterBlanks = target.substr(blanks);
  if (afterBlanks.size() >= kOdbcPrefix.size() &&
      SameText(afterBlanks.substr(0, kOdbcPrefix.size()), kOdbcPrefix)) {
    t.Server = true;
    t.Odbc = true;
    ReadOdbc(target, blanks + kOdbcPrefix.size(), reading);
    if (blanks != 0 || !target.starts_with(kOdbcPrefix))
      reading.Refuse("an ODBC target begins with odbc:, in lower case and with nothing before it");
  } else if (afterBlanks.size() >= kMariadbScheme.size() &&
             SameText(afterBlanks.substr(0, kMariadbScheme.size()), kMariadbScheme)) {
    ReadMariadbUri(target, blanks + kMariadbScheme.size(), reading);
    if (blanks != 0 || !target.starts_with(kMariadbScheme))
      reading.Refuse(
          "a MariaDB URI begins with mariadb://, in lower case and with nothing before it");
  } else if (const TSchemeAt scheme = ServerSchemeAt(target); scheme.Length > 0) {
    t.Server = true;
    ReadUri(target, scheme.Length, reading);
    if (!scheme.Exact)
      reading.Refuse(
          "a server URI begins with postgresql:// or postgres://, in lower case and with nothing "
          "before it (a server scheme never names an SQLite file)");
  } else if (const size_t any = AnySchemeLength(target); any > 0) {
    ReadUri(target, any, reading);
    reading.Refuse(
        "postgresql://, postgres:// and mariadb:// are the only URIs, anything else is an SQLite "
        "file path");
  } else if (ConnInfoLike(target)) {
    t.Server = true;
    ReadConnInfo(target, reading);
  } else if (!ReadPasswordCarrier(target, reading)) {
    t.Shown = std::string(target);
  }
#ifdef VARNEX_HAVE_POSTGRESQL
  if (t.Server && !t.Odbc) CheckAgainstTheClientLibrary(reading);
#endif
  if (!reading.Reason.empty()) t.Problem = "'" + t.Shown + "': " + reading.Reason;
  std::stable_sort(t.Secrets.begin(), t.Secrets.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return t;
}

bool IsPostgresTarget(std::string_view target) {
  return ReadTarget(target).Server;
}

bool LooksLikeUri(std::string_view target) {
  return AnySchemeLength(target) > 0;
}

std::string ShownTarget(std::string_view target) {
  return ReadTarget(target).Shown;
}

std::string ScrubTarget(std::string text, const TServerTarget& read) {
  const std::string_view target = read.Text;
  auto replaceAll = [&text](std::string_view what, std::string_view with) {
    if (what.empty()) return;
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
      text.replace(at, what.size(), with);
  };
  if (read.Server || read.Uri || !read.Problem.empty()) replaceAll(target, read.Shown);
  for (const std::string& secret : read.Secrets) replaceAll(secret, kMask);
  return text;
}
