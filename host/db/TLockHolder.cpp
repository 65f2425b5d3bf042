// Writing and reading the line a ledger lock's holder leaves.
#include "host/db/TLockHolder.h"

#include <unistd.h>

#include <climits>
#include <ctime>
#include <sstream>
#include <vector>

namespace {

constexpr const char* kTag = "erphost";

// Words are separated by blanks, so none may hold one.
std::string Word(std::string text) {
  for (char& c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = '_';
  }
  return text.empty() ? "-" : text;
}

std::string Shown(const std::string& word) {
  return word == "-" ? std::string() : word;
}

}  // namespace

TLockHolder TLockHolder::Here(std::string user, std::string range) {
  TLockHolder holder;
  holder.User = std::move(user);
  holder.Range = std::move(range);
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0) holder.Host = host;
  holder.Process = static_cast<long>(getpid());
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char since[32];
  std::strftime(since, sizeof since, "%Y%m%dT%H%M%SZ", &utc);
  holder.Since = since;
  return holder;
}

std::string TLockHolder::Encode() const {
  return std::string(kTag) + ' ' + Word(Range) + ' ' + Word(Since) + ' ' + std::to_string(Process) +
         ' ' + Word(User) + '@' + Word(Host);
}

std::optional<TLockHolder> TLockHolder::Decode(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  if (words.size() != 5 || words[0] != kTag) return std::nullopt;
  TLockHolder holder;
  holder.Range = Shown(words[1]);
  holder.Since = Shown(words[2]);
  try {
    holder.Process = std::stol(words[3]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // A user name may hold '@'; a host name does not.
  const size_t at = words[4].rfind('@');
  if (at == std::string::npos) return std::nullopt;
  holder.User = Shown(words[4].substr(0, at));
  holder.Host = Shown(words[4].substr(at + 1));
  return holder;
}

std::string TLockHolder::Describe() const {
  std::string text = User.empty() ? std::string("an unknown user") : User;
  if (!Host.empty()) text += " on host " + Host;
  if (Process > 0) text += " (process " + std::to_string(Process) + ")";
  if (Since.size() == 16) {
    text += " since " + Since.substr(0, 4) + '-' + Since.substr(4, 2) + '-' + Since.substr(6, 2) +
            ' ' + Since.substr(9, 2) + ':' + Since.substr(11, 2) + ':' + Since.substr(13, 2) +
            " UTC";
  }
  const size_t dash = Range.find('-');
  if (dash != std::string::npos) {
    text += ", re-posting " + Range.substr(0, dash) + " to " + Range.substr(dash + 1);
  } else if (!Range.empty()) {
    text += ", re-posting " + Range;
  }
  return text;
}
