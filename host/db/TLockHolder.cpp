// Writing and reading the line a ledger lock's holder leaves.
#include "host/db/TLockHolder.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <sstream>
#include <vector>

namespace {

// Words are separated by blanks, so none may hold one.
std::string Word(std::string text) {
  for (char& c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = '_';
  }
  // An empty range would vanish between the blanks and leave Decode three words instead of four,
  // so a dash stands in for it.
  return text.empty() ? "-" : text;
}

// Checked before the numbers are converted, since stoll alone would accept a sign or stop quietly
// at "12x".
bool Digits(const std::string& word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Turns the dash back into an empty text; blanks that became underscores stay underscores.
std::string Shown(const std::string& word) {
  return word == "-" ? std::string() : word;
}

}  // namespace

TLockHolder TLockHolder::Here(std::string user, std::string range) {
  TLockHolder holder;
  holder.User = std::move(user);
  holder.Range = std::move(range);
  char host[HOST_NAME_MAX + 1] = {};
  // The last byte of the zeroed array is kept out of the call, so a name cut to fit still ends in
  // a null. On failure Host stays empty.
  if (gethostname(host, sizeof host - 1) == 0) holder.Host = host;
  holder.Process = static_cast<long>(getpid());
  holder.Since = std::time(nullptr);
  return holder;
}

std::string TLockHolder::Encode() const {
  return Word(Range) + ' ' + std::to_string(Since) + ' ' + std::to_string(Process) + ' ' +
         Word(User) + '@' + Word(Host);
}

std::optional<TLockHolder> TLockHolder::Decode(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  if (words.size() != 4 || !Digits(words[1]) || !Digits(words[2])) return std::nullopt;
  // A user name may hold '@'; a host name does not.
  const size_t at = words[3].rfind('@');
  if (at == std::string::npos) return std::nullopt;
  TLockHolder holder;
  holder.Range = Shown(words[0]);
  // Digits alone can still exceed the type's range; the exception then makes the line unreadable,
  // not the caller fail.
  try {
    holder.Since = static_cast<std::time_t>(std::stoll(words[1]));
    holder.Process = std::stol(words[2]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // "a@b@h" gives user "a@b" and host "h"; "-@h" gives an empty user.
  holder.User = Shown(words[3].substr(0, at));
  holder.Host = Shown(words[3].substr(at + 1));
  return holder;
}

std::string TLockHolder::Describe() const {
  std::string text = User.empty() ? std::string("an unknown user") : User;
  if (!Host.empty()) text += " on host " + Host;
  if (Process > 0) text += " (process " + std::to_string(Process) + ")";
  if (Since > 0) {
    std::tm utc{};
    gmtime_r(&Since, &utc);
    // With a four-digit year the text takes 30 characters and its null.
    char since[40];
    std::strftime(since, sizeof since, " since %Y-%m-%d %H:%M:%S UTC", &utc);
    text += since;
  }
  // Split at the first dash; a range without one is shown as it stands, an empty one not at all.
  const size_t dash = Range.find('-');
  if (dash != std::string::npos) {
    text += ", re-posting " + Range.substr(0, dash) + " to " + Range.substr(dash + 1);
  } else if (!Range.empty()) {
    text += ", re-posting " + Range;
  }
  return text;
}
