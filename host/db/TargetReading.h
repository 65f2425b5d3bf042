// The reading of a target's text shared by its forms: what is found, what is secret, what is
// refused. Private to the target readings (ServerTarget.cpp, OdbcTargetReading.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/db/ServerTarget.h"

namespace target_reading {

inline constexpr std::string_view kMask = "***";

struct TReading {
  TServerTarget Target;
  std::string Reason;  // of Problem, before the target is named
  void Refuse(std::string reason) {
    if (Reason.empty()) Reason = std::move(reason);
  }
  // A database name found in the target; masked whole when it holds a connection string.
  std::string DatabaseName(std::string_view written, const std::string& decoded);
};

// The user part of a URI (after the scheme). The client library ends it at the first '@' before
// any '/'; a password may hold a further '@', a '/' or a '?' unencoded, so the part shown as the
// user part runs to the last '@' before the query, and the reading is ambiguous when the two
// differ. Without a password there is nothing to hide and the library's reading stands.
struct TUserPart {
  bool Present = false;
  bool Ambiguous = false;
  std::string_view User;  // up to the ':'
  bool HasPassword = false;
  std::string_view Password;  // after the ':'
  std::string_view Text;      // user and password, without the '@'
  std::string_view AfterAt;   // host, path and query
};

TUserPart ReadUserPart(std::string_view rest);

void AddSecret(std::vector<std::string>& secrets, std::string secret);
// Every word of a piece that may hold a password, each as the client library may quote it.
void AddWords(std::vector<std::string>& secrets, std::string_view text);
// As the client library decodes a URI's pieces, keys included; a bad escape is kept as written.
std::string PercentDecoded(std::string_view text);
// A URI's user, host and database read and masked, as for a PostgreSQL URI.
void ReadUri(std::string_view target, size_t schemeLength, TReading& reading);

// "odbc:" and a connection string: every password's value masked, whatever else stands there.
void ReadOdbc(std::string_view target, size_t prefix, TReading& reading);
// mariadb://user:password@host:port/database?socket=path, as a MariaDB driver's connection string.
void ReadMariadbUri(std::string_view target, size_t schemeLength, TReading& reading);

}  // namespace target_reading
