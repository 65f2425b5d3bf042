// The ODBC forms of a target: a connection string after "odbc:", and the mariadb:// shorthand.
#include <string>
#include <string_view>

#include "host/db/TargetReading.h"
#include "platform/BlankText.h"
#include "platform/TextCase.h"

namespace target_reading {

namespace {

// An ODBC connection string's value: bare up to the next ';', or in braces with "}}" for a '}'.
struct TOdbcPair {
  std::string_view Keyword;
  std::string_view Value;  // as written, braces included
  size_t End = 0;          // past the ';' that ends it, if any
};

// Why the pair at `start` cannot be read; empty when it can.
std::string ReadOdbcPair(std::string_view text, size_t start, TOdbcPair& pair) {
  const size_t eq = text.find_first_of("=;", start);
  if (eq == std::string_view::npos || text[eq] != '=')
    return "a part of its connection string has no '=' (parts are keyword=value, separated by "
           "';', a value holding ';' written in braces: PWD={a;b})";
  pair.Keyword = text.substr(start, eq - start);
  size_t i = eq + 1;
  if (i < text.size() && text[i] == '{') {
    for (++i;; ++i) {
      if (i >= text.size()) return "a value's opening brace is never closed";
      if (text[i] != '}') continue;
      if (i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
        continue;
      }
      break;
    }
    ++i;
    pair.Value = text.substr(eq + 1, i - eq - 1);
    if (i < text.size() && text[i] != ';')
      return "a value in braces is followed by something other than ';'";
  } else {
    i = std::min(text.find(';', i), text.size());
    pair.Value = text.substr(eq + 1, i - eq - 1);
  }
  pair.End = i < text.size() ? i + 1 : i;
  return {};
}

std::string Unbraced(std::string_view value) {
  if (!value.starts_with('{') || !value.ends_with('}') || value.size() < 2)
    return std::string(value);
  std::string text;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    text += value[i];
    if (value[i] == '}' && value[i + 1] == '}') ++i;
  }
  return text;
}

std::string Braced(std::string_view value) {
  std::string text = "{";
  for (char c : value) text += c == '}' ? std::string("}}") : std::string(1, c);
  return text + "}";
}

bool OdbcPasswordKeyword(std::string_view keyword) {
  while (!keyword.empty() && IsWhiteSpace(keyword.front())) keyword.remove_prefix(1);
  while (!keyword.empty() && IsWhiteSpace(keyword.back())) keyword.remove_suffix(1);
  const std::string word = LowerText(keyword);
  return word == "pwd" || word == "password";
}

}  // namespace

void ReadOdbc(std::string_view target, size_t prefix, TReading& reading) {
  TServerTarget& t = reading.Target;
  const std::string_view text = target.substr(prefix);
  t.ConnectionString = std::string(text);
  t.Shown = std::string(target.substr(0, prefix));
  for (size_t i = 0; i < text.size();) {
    TOdbcPair pair;
    if (std::string why = ReadOdbcPair(text, i, pair); !why.empty()) {
      // What follows may be a password, or the rest of one.
      t.Shown += kMask;
      AddWords(t.Secrets, text.substr(i));
      for (size_t start = i; start < text.size();) {
        const size_t end = std::min(text.find_first_of(";={}", start), text.size());
        AddSecret(t.Secrets, std::string(text.substr(start, end - start)));
        start = end + 1;
      }
      reading.Refuse(std::move(why));
      return;
    }
    if (OdbcPasswordKeyword(pair.Keyword)) {
      t.Shown.append(pair.Keyword).append("=").append(kMask);
      AddSecret(t.Secrets, std::string(pair.Value));
      AddSecret(t.Secrets, Unbraced(pair.Value));
    } else {
      t.Shown.append(text.substr(i, pair.Keyword.size() + 1 + pair.Value.size()));
    }
    if (pair.End > i + pair.Keyword.size() + 1 + pair.Value.size()) t.Shown += ';';
    i = pair.End;
  }
}

// mariadb://user:password@host:port/database?socket=path, its pieces percent-decoded, as a
// connection string for the MariaDB driver.
void ReadMariadbUri(std::string_view target, size_t schemeLength, TReading& reading) {
  TServerTarget& t = reading.Target;
  ReadUri(target, schemeLength, reading);
  const TUserPart user = ReadUserPart(target.substr(schemeLength));
  std::string connection = "Driver={MariaDB Unicode}";
  const auto add = [&connection](const char* keyword, const std::string& value) {
    connection.append(";").append(keyword).append("=").append(Braced(value));
  };
  const std::string_view rest = user.AfterAt;
  const size_t query = rest.find('?');
  const std::string_view beforeQuery = rest.substr(0, query);
  const size_t path = beforeQuery.find('/');
  const std::string_view hostPort = beforeQuery.substr(0, path);
  const size_t colon = hostPort.rfind(':');
  const std::string host = PercentDecoded(hostPort.substr(0, colon));
  if (!host.empty()) add("Server", host);
  if (colon != std::string_view::npos) add("Port", PercentDecoded(hostPort.substr(colon + 1)));
  if (path != std::string_view::npos) add("Database", PercentDecoded(beforeQuery.substr(path + 1)));
  if (user.Present) add("UID", PercentDecoded(user.User));
  if (user.HasPassword) add("PWD", PercentDecoded(user.Password));
  if (query != std::string_view::npos) {
    std::string_view params = rest.substr(query + 1);
    while (!params.empty()) {
      const size_t amp = params.find('&');
      const std::string_view param = params.substr(0, amp);
      const size_t eq = param.find('=');
      const std::string key = LowerText(PercentDecoded(param.substr(0, eq)));
      if (key == "socket" && eq != std::string_view::npos) {
        add("Socket", PercentDecoded(param.substr(eq + 1)));
      } else {
        reading.Refuse("socket= is the only part a mariadb:// URI's query may have");
      }
      if (amp == std::string_view::npos) break;
      params = params.substr(amp + 1);
    }
  }
  t.ConnectionString = std::move(connection);
  t.Odbc = true;
  t.Server = true;
}

}  // namespace target_reading
