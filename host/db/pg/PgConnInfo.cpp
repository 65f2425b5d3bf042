// Masking and reading of PostgreSQL connection targets.
#include "host/db/pg/PgConnInfo.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "platform/BlankText.h"
#include "platform/EDatabaseError.h"
#include "platform/TextCase.h"

namespace {

// Parsing is left to libpq, so targets are accepted and decoded by the same rules as when
// connecting; only the renaming of the database works on the raw text, where the scheme tells a
// URI from key=value conninfo.
constexpr std::string_view kMask = "***";
constexpr std::string_view kUriSchemes[] = {"postgresql://", "postgres://"};

// Zero means that the target is not a URI.
size_t UriSchemeLength(std::string_view target) {
  for (std::string_view scheme : kUriSchemes) {
    if (target.size() >= scheme.size() && SameText(target.substr(0, scheme.size()), scheme))
      return scheme.size();
  }
  return 0;
}

struct TConnInfoOptionsDeleter {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

}  // namespace

void CheckConnectionTarget(const TServerTarget& read) {
  const std::string& target = read.Text;
  const std::string& shown = read.Shown;
  if (!read.Problem.empty()) throw EDatabaseError("cannot use the target " + read.Problem, "");
  char* error = nullptr;
  std::unique_ptr<PQconninfoOption, TConnInfoOptionsDeleter> options(
      PQconninfoParse(target.c_str(), &error));
  if (options) return;
  // The client library's message quotes the piece it could not read, which may be the password.
  std::string message = error != nullptr ? ScrubTarget(error, read) : "out of memory";
  // Freed only after the text has been copied into `message`; PQfreemem accepts null.
  PQfreemem(error);
  while (!message.empty() && IsWhiteSpace(message.back())) message.pop_back();
  throw EDatabaseError("cannot read the PostgreSQL target " + shown + ": " + message, "");
}

TConnInfoValues ConnInfoValues(const std::string& target) {
  char* error = nullptr;
  std::unique_ptr<PQconninfoOption, TConnInfoOptionsDeleter> options(
      PQconninfoParse(target.c_str(), &error));
  PQfreemem(error);
  TConnInfoValues values;
  if (!options) return values;
  values.Read = true;
  for (PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    if (option->val == nullptr) continue;
    if (std::strcmp(option->keyword, "password") == 0) values.Password = option->val;
    if (std::strcmp(option->keyword, "dbname") == 0) values.DatabaseName = option->val;
  }
  return values;
}

std::string PasswordOf(const std::string& target) {
  return ConnInfoValues(target).Password;
}

std::string ScrubSecret(std::string text, const std::string& secret) {
  // This also stops an empty secret, which would match at every position and keep the loop below
  // from ending.
  if (secret.size() < 3) return text;
  // The search resumes behind the inserted mask, so a secret that occurs in the mask itself is not
  // found again.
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
