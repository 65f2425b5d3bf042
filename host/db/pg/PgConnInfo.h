// Reading PostgreSQL connection targets (postgresql:// URIs and key=value conninfo) with the
// client library.
#pragma once

#include <string>
#include <string_view>

#include "host/db/ServerTarget.h"

// Raises EDatabaseError, with the password masked, for a target that the client library cannot
// read, or that ReadTarget finds a problem with.
void CheckConnectionTarget(const TServerTarget& target);

// The values the client library reads of a target, decoded and unquoted as it sends them; Read
// is false where it cannot read the target (CheckConnectionTarget then refuses it).
struct TConnInfoValues {
  bool Read = false;
  std::string Password;      // empty when none
  std::string DatabaseName;  // empty when none
};
TConnInfoValues ConnInfoValues(const std::string& target);

// The password the target carries (decoded as the client library reads it), empty when none.
std::string PasswordOf(const std::string& target);
// `text` with every occurrence of `secret` replaced by ***; secrets shorter than 3 are left.
std::string ScrubSecret(std::string text, const std::string& secret);
// The same target naming another database on the same server (for tools and tests that make
// databases of their own): the URI's path is replaced, a conninfo gets a last dbname=.
std::string WithDatabaseName(std::string_view target, std::string_view database);
