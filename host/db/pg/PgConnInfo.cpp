// Masking and reading of PostgreSQL connection targets.
#include "host/db/pg/PgConnInfo.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstring>
#include <memory>

namespace {

constexpr std::string_view kMask = "***";
constexpr std::string_view kUriSchemes[] = {"postgresql://", "postgres://"};

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

size_t UriSchemeLength(std::string_view target) {
  for (std::string_view scheme : kUriSchemes) {
    if (target.size() >= scheme.size() && EqualsNoCase(target.substr(0, scheme.size()), scheme))
      return scheme.size();
  }
  return 0;
}

// userinfo ends at the first '@' before the first '/' (as the client library reads it); its
// password follows the first ':'. In the query, every password=... value is masked too.
std::string MaskUri(std::string_view target, size_t schemeLength) {
  std::string masked(target.substr(0, schemeLength));
  std::string_view rest = target.substr(schemeLength);
  size_t stop = rest.find_first_of("@/?");
  if (stop != std::string_view::npos && rest[stop] == '@') {
    std::string_view userInfo = rest.substr(0, stop);
    size_t colon = userInfo.find(':');
    masked += userInfo.substr(0, colon);
    if (colon != std::string_view::npos) masked.append(":").append(kMask);
    rest = rest.substr(stop);
  }
  size_t query = rest.find('?');
  masked += rest.substr(0, query);
  if (query == std::string_view::npos) return masked;
  std::string_view params = rest.substr(query + 1);
  masked += '?';
  bool first = true;
  while (true) {
    size_t amp = params.find('&');
    std::string_view param = params.substr(0, amp);
    if (!first) masked += '&';
    first = false;
    size_t eq = param.find('=');
    if (eq != std::string_view::npos && EqualsNoCase(param.substr(0, eq), "password"))
      masked.append(param.substr(0, eq + 1)).append(kMask);
    else
      masked += param;
    if (amp == std::string_view::npos) break;
    params = params.substr(amp + 1);
  }
  return masked;
}

// keyword = value pairs; a value is bare or in single quotes, with backslash escapes either way.
std::string MaskConnInfo(std::string_view target) {
  std::string masked;
  size_t i = 0;
  while (i < target.size()) {
    if (IsBlank(target[i])) {
      masked += target[i++];
      continue;
    }
    size_t keyStart = i;
    while (i < target.size() && target[i] != '=' && !IsBlank(target[i])) ++i;
    std::string_view keyword = target.substr(keyStart, i - keyStart);
    size_t afterKey = i;
    while (i < target.size() && IsBlank(target[i])) ++i;
    if (i >= target.size() || target[i] != '=') {
      // Not a pair: copy what was read and carry on (the client library will refuse it).
      masked.append(target.substr(keyStart, i - keyStart));
      continue;
    }
    ++i;
    while (i < target.size() && IsBlank(target[i])) ++i;
    size_t valueStart = i;
    if (i < target.size() && target[i] == '\'') {
      ++i;
      while (i < target.size() && target[i] != '\'') i += (target[i] == '\\') ? 2 : 1;
      i = std::min(i + 1, target.size());
    } else {
      while (i < target.size() && !IsBlank(target[i])) i += (target[i] == '\\') ? 2 : 1;
      i = std::min(i, target.size());
    }
    if (EqualsNoCase(keyword, "password")) {
      masked.append(keyword).append("=").append(kMask);
    } else {
      masked.append(target.substr(keyStart, afterKey - keyStart));
      masked.append(target.substr(afterKey, valueStart - afterKey));
      masked.append(target.substr(valueStart, i - valueStart));
    }
  }
  return masked;
}

struct TConnInfoOptionsDeleter {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

}  // namespace

bool IsPostgresTarget(std::string_view target) {
  if (UriSchemeLength(target) > 0) return true;
  size_t i = 0;
  while (i < target.size() && IsBlank(target[i])) ++i;
  size_t start = i;
  while (i < target.size() &&
         (std::isalpha(static_cast<unsigned char>(target[i])) != 0 || target[i] == '_'))
    ++i;
  if (i == start) return false;
  while (i < target.size() && IsBlank(target[i])) ++i;
  return i < target.size() && target[i] == '=';
}

std::string MaskPassword(std::string_view target) {
  size_t schemeLength = UriSchemeLength(target);
  return schemeLength > 0 ? MaskUri(target, schemeLength) : MaskConnInfo(target);
}

std::string PasswordOf(const std::string& target) {
  char* error = nullptr;
  std::unique_ptr<PQconninfoOption, TConnInfoOptionsDeleter> options(
      PQconninfoParse(target.c_str(), &error));
  PQfreemem(error);
  if (!options) return {};
  for (PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr) return option->val;
  }
  return {};
}

std::string ScrubSecret(std::string text, const std::string& secret) {
  if (secret.size() < 3) return text;
  for (size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + kMask.size()))
    text.replace(at, secret.size(), kMask);
  return text;
}

std::string WithDatabaseName(std::string_view target, std::string_view database) {
  size_t schemeLength = UriSchemeLength(target);
  if (schemeLength == 0) return std::string(target) + " dbname=" + std::string(database);
  size_t pathStart = target.find_first_of("/?", schemeLength);
  size_t pathEnd = target.find('?', schemeLength);
  std::string renamed(target.substr(0, pathStart));
  renamed.append("/").append(database);
  if (pathEnd != std::string_view::npos) renamed.append(target.substr(pathEnd));
  return renamed;
}
