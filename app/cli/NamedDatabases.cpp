// Reading the databases that config files name.
#include "app/cli/NamedDatabases.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "app/cli/EUsageError.h"
#include "host/db/ServerTarget.h"

namespace {

// Last in the list ConfigFiles returns, so a name in the user's own file hides the same name here.
constexpr const char* kSystemFile = "/etc/erphost/config";

// '\r' counts as blank, so a file with CRLF line ends reads the same. Text of blanks alone gives
// an empty string.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Both the names in a file and the name after '@' pass this one test, so a name accepted in a file
// can also be asked for.
bool IsName(const std::string& name) {
  return !name.empty() &&
         name.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-") ==
             std::string::npos;
}

struct TConfigEntry {
  std::string Target;
  int Line = 0;
};

// Every name of `path`, each with its line; refuses what cannot be read, as NamedTarget says.
std::map<std::string, TConfigEntry> ReadConfig(const std::string& path, const struct stat& info) {
  std::ifstream in(path);
  if (!in) {
    throw EUsageError("cannot read the config file " + path + ": " + std::strerror(errno));
  }
  std::map<std::string, TConfigEntry> entries;
  bool holdsPassword = false;
  std::string text;
  // Blank and comment lines are counted too, so the number in a message is the line an editor
  // shows.
  for (int number = 1; std::getline(in, text); ++number) {
    const std::string line = Trimmed(text);
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    // Only the first '=' splits the line: "main = host=db dbname=erp" names main with the target
    // "host=db dbname=erp".
    const size_t equals = line.find('=');
    // A line without '=' gets an empty name, which IsName refuses; the substr(equals + 1) further
    // down therefore runs only with a real position.
    const std::string name = equals == std::string::npos ? "" : Trimmed(line.substr(0, equals));
    if (!IsName(name)) {
      throw EUsageError(where +
                        "not a line NAME = TARGET (a name of letters, digits, '_', '.' and '-'), "
                        "a comment starting with '#', or blank");
    }
    const std::string target = Trimmed(line.substr(equals + 1));
    if (target.empty()) throw EUsageError(where + "the database " + name + " names no target");
    if (const auto known = entries.find(name); known != entries.end()) {
      throw EUsageError(where + "the database " + name + " is named again (first on line " +
                        std::to_string(known->second.Line) + ")");
    }
    // Gathered over the whole file, so a password under one name counts even when another name was
    // asked for.
    holdsPassword = holdsPassword || !ReadTarget(target).Secrets.empty();
    entries[name] = {target, number};
  }
  // The mode comes from the stat that NamedTarget made: 0640 or 0604 is refused once a password is
  // held, 0600 passes.
  if (holdsPassword && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    throw EUsageError("the config file " + path + " holds a password and its group or others " +
                      "may read it (mode " + mode + "): make it readable to its owner alone " +
                      "(chmod 600 " + path + "), or move the password to ~/.pgpass or a " +
                      "PostgreSQL service file, or to an ODBC DSN, and leave it out of the target");
  }
  return entries;
}

}  // namespace

std::vector<std::string> ConfigFiles() {
  std::vector<std::string> files;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // An absolute XDG_CONFIG_HOME wins and HOME is then not asked. When neither is absolute, the
  // system's file is the only one left.
  if (xdg != nullptr && xdg[0] == '/') {
    files.push_back(std::string(xdg) + "/erphost/config");
  } else if (home != nullptr && home[0] == '/') {
    files.push_back(std::string(home) + "/.config/erphost/config");
  }
  files.emplace_back(kSystemFile);
  return files;
}

std::string NamedTarget(const std::string& name, const std::vector<std::string>& files) {
  std::string looked;
  for (const std::string& path : files) {
    looked += (looked.empty() ? "" : ", ") + path;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      // ENOTDIR means that a folder in the path is no folder, so the file is absent as well. Other
      // errors stop the search, or a file that is there but out of reach would silently give way
      // to the next one.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      throw EUsageError("cannot read the config file " + path + ": " + std::strerror(errno));
    }
    const std::map<std::string, TConfigEntry> entries = ReadConfig(path, info);
    // The first file that has the name ends the search; later files are not opened, so a bad line
    // in them goes unnoticed here.
    if (const auto found = entries.find(name); found != entries.end()) return found->second.Target;
  }
  throw EUsageError("no config file names the database '" + name + "' (looked in " + looked + ")");
}

std::string DatabaseTarget(const std::string& source, const std::string& value,
                           const std::vector<std::string>& files) {
  if (value.empty()) throw EUsageError(source + " is empty: it names the company database");
  std::string target = value;
  std::string named;
  if (value[0] == '@') {
    const std::string name = value.substr(1);
    // Not quoted: what follows the '@' may be a target, password and all, written by mistake.
    if (!IsName(name)) {
      throw EUsageError(source +
                        " @NAME: the name is letters, digits, '_', '.' and '-' (a file whose "
                        "name starts with '@' is ./@...)");
    }
    target = NamedTarget(name, files);
    named = " " + value + ":";
  }
  // Checked for a literal value and a named one alike. With "@main" the message begins "--db
  // @main:", which points to the entry without showing its target.
  if (const TServerTarget read = ReadTarget(target); !read.Problem.empty()) {
    throw EUsageError(source + named + " " + read.Problem);
  }
  return target;
}
