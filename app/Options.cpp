// Parsing of erphost's command line: one command, then --name value options that it accepts.
#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>

#include "app/EUsageError.h"
#include "app/TDocumentKind.h"
#include "app/TOptions.h"

namespace {

enum class TArity { Flag, Value };

// Name is held without its leading dashes, since ParseOptions strips them before it compares.
struct TOptionSpec {
  const char* Name;
  TArity Arity;
};

// An option must be listed under each command that takes it and also have a branch in the chain of
// ParseOptions; one that is listed but has no branch would be accepted and its value dropped.
const std::map<std::string, std::vector<TOptionSpec>>& CommandOptions() {
  // Static, so that the iterator ParseOptions keeps into the map outlives the call.
  static const std::map<std::string, std::vector<TOptionSpec>> options{
      {"init", {{"db", TArity::Value}, {"demo", TArity::Flag}, {"lines", TArity::Value}}},
      {"repost",
       {{"db", TArity::Value},
        {"from", TArity::Value},
        {"to", TArity::Value},
        {"kinds", TArity::Value},
        {"user", TArity::Value},
        {"quiet", TArity::Flag},
        {"trace-sql", TArity::Value},
        {"plugin", TArity::Value},
        {"atomic", TArity::Flag},
        {"wait", TArity::Value}}},
      {"launch",
       {{"db", TArity::Value},
        {"user", TArity::Value},
        {"param", TArity::Value},
        {"quiet", TArity::Flag},
        {"trace-sql", TArity::Value},
        {"plugin", TArity::Value},
        {"atomic", TArity::Flag},
        {"wait", TArity::Value}}},
      {"gui",
       {{"db", TArity::Value},
        {"user", TArity::Value},
        {"plugin", TArity::Value},
        {"screenshot", TArity::Value},
        {"atomic", TArity::Flag},
        {"wait", TArity::Value}}},
  };
  return options;
}

// An empty date is let through on purpose: the window's own check then refuses it.
std::string CheckedDate(const std::string& option, const std::string& value) {
  // The option's name is passed in only for the message, as --from and --to share this check.
  if (!value.empty() && !IsCalendarDate(value)) {
    throw EUsageError("--" + option + " '" + value + "' is not a date yyyymmdd");
  }
  return value;
}

std::vector<std::string> CheckedKinds(const std::string& value) {
  std::vector<std::string> kinds;
  // An empty value gives an empty list instead of an error; without this line the loop would
  // refuse the empty string as an unknown kind.
  if (value.empty()) return kinds;
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    // For the last kind comma is npos, and the huge length is cut by substr to the rest of the
    // text. A trailing comma, as in "43,", leaves an empty last kind, which is refused below.
    const std::string kind = value.substr(start, comma - start);
    const bool known = std::any_of(kDocumentKinds.begin(), kDocumentKinds.end(),
                                   [&](const TDocumentKind& k) { return kind == k.Code; });
    if (!known) {
      throw EUsageError("--kinds: '" + kind + "' is not a document kind (43, 44 or 33)");
    }
    // Repeats are dropped and the order given is kept: "44,43,44" becomes 44, 43.
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return kinds;
}

int64_t CheckedLines(const std::string& value) {
  int64_t lines = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), lines);
  constexpr int64_t kMostLines = 10'000'000;
  // from_chars stops at the first character that is no digit, so the end pointer must be tested
  // too: "500k" parses as 500 but stops at the k. A number too large for int64_t comes back as an
  // error.
  if (error != std::errc() || end != value.data() + value.size() || lines < 1 ||
      lines > kMostLines) {
    throw EUsageError("--lines '" + value + "' is not a number of lines from 1 to 10000000");
  }
  return lines;
}

std::pair<std::string, std::string> CheckedParam(const std::string& value) {
  const size_t equals = value.find('=');
  // The first '=' divides name from value, so "A=B=C" gives A and "B=C". "A=" is allowed and gives
  // an empty value, but "=B" has no name and is refused.
  if (equals == std::string::npos || equals == 0) {
    throw EUsageError("--param '" + value + "' is not NAME=VALUE");
  }
  return {value.substr(0, equals), value.substr(equals + 1)};
}

int CheckedWait(const std::string& value) {
  int seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // Same strict parse as in CheckedLines, except that 0 is allowed here.
  if (error != std::errc() || end != value.data() + value.size() || seconds < 0 ||
      seconds > 86400) {
    throw EUsageError("--wait '" + value + "' is not a number of seconds from 0 to 86400");
  }
  return seconds;
}

}  // namespace

bool IsCalendarDate(const std::string& text) {
  // Eight plain digits are required first, so the std::stoi calls below can neither throw nor meet
  // a sign or a blank.
  if (text.size() != 8 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(4, 2));
  const int day = std::stoi(text.substr(6, 2));
  // The month must be checked before it is used as an index into kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap years only when divisible by 400: 20000229 is accepted, 19000229 is
  // not, as February 1900 ends on the 28th.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

TOptions ParseOptions(const std::vector<std::string>& args) {
  TOptions options;
  if (args.empty()) throw EUsageError("no command given");
  // Help returns before the command lookup and the check for --db, so it needs no other argument.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    options.Help = true;
    return options;
  }
  const auto command = CommandOptions().find(args[0]);
  if (command == CommandOptions().end()) throw EUsageError("unknown command '" + args[0] + "'");
  options.Command = args[0];

  // Names already given. Besides catching repeats, it tells an option given with an empty value
  // from one not given at all.
  std::set<std::string> seen;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help after a command ends parsing at once and skips the required options, but an error in an
    // earlier argument has already been thrown.
    if (arg == "--help" || arg == "-h") {
      options.Help = true;
      return options;
    }
    if (arg.rfind("--", 0) != 0) {
      throw EUsageError("unexpected argument '" + arg + "' for " + options.Command);
    }
    std::string name = arg.substr(2);
    std::string value;
    bool inlineValue = false;
    // Only the first '=' splits the argument, so --param=NAME=VALUE keeps NAME=VALUE whole as its
    // value.
    if (const size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      inlineValue = true;
    }
    const auto& specs = command->second;
    const auto spec = std::find_if(specs.begin(), specs.end(),
                                   [&](const TOptionSpec& s) { return name == s.Name; });
    if (spec == specs.end()) {
      throw EUsageError("unknown option '--" + name + "' for " + options.Command);
    }
    if (spec->Arity == TArity::Flag) {
      // A flag refuses even an empty inline value, so --quiet= is an error.
      if (inlineValue) throw EUsageError("--" + name + " takes no value");
    } else if (!inlineValue) {
      if (i + 1 >= args.size()) throw EUsageError("--" + name + " needs a value");
      // The next argument is taken whatever it looks like: in "--user --quiet" the user becomes
      // "--quiet". Advancing i keeps the loop from reading the value as an option.
      value = args[++i];
    }
    // --param may be repeated, and its pairs are kept in the order given; the name test comes
    // first, so it is not put in seen.
    if (name != "param" && !seen.insert(name).second) {
      throw EUsageError("--" + name + " is given twice");
    }

    if (name == "db") {
      options.Db = value;
    } else if (name == "demo") {
      options.Demo = true;
    } else if (name == "lines") {
      options.Lines = CheckedLines(value);
    } else if (name == "from") {
      options.From = CheckedDate(name, value);
    } else if (name == "to") {
      options.To = CheckedDate(name, value);
    } else if (name == "kinds") {
      options.Kinds = CheckedKinds(value);
    } else if (name == "user") {
      options.User = value;
    } else if (name == "quiet") {
      options.Quiet = true;
    } else if (name == "trace-sql") {
      options.TraceSql = value;
    } else if (name == "plugin") {
      options.Plugin = value;
    } else if (name == "param") {
      options.Params.push_back(CheckedParam(value));
    } else if (name == "screenshot") {
      options.Screenshot = value;
    } else if (name == "atomic") {
      options.Atomic = true;
    } else if (name == "wait") {
      options.WaitSeconds = CheckedWait(value);
    }
  }

  // These checks wait until the loop is done because options may come in any order. An empty --db
  // value counts as missing.
  if (options.Db.empty()) throw EUsageError(options.Command + " needs --db DB");
  // Tested through seen and not by empty strings, because an empty date is a legal value here and
  // is left to the window.
  if (options.Command == "repost" && (!seen.count("from") || !seen.count("to"))) {
    throw EUsageError("repost needs --from YYYYMMDD and --to YYYYMMDD");
  }
  if (seen.count("lines") && !options.Demo) throw EUsageError("--lines goes with --demo");
  return options;
}

// Kept by hand apart from CommandOptions, so a change to the options has to be made in both
// places.
std::string UsageText() {
  return "usage:\n"
         "  erphost init   --db DB [--demo] [--lines N]\n"
         "  erphost repost --db DB --from YYYYMMDD --to YYYYMMDD [--kinds 43,44,33] [--user ID]\n"
         "                 [--quiet] [--trace-sql FILE] [--plugin PATH] [--atomic] [--wait S]\n"
         "  erphost launch --db DB [--user ID] [--param NAME=VALUE]... [--quiet]\n"
         "                 [--trace-sql FILE] [--plugin PATH] [--atomic] [--wait S]\n"
         "  erphost gui    --db DB [--user ID] [--plugin PATH] [--screenshot FILE] [--atomic]\n"
         "                 [--wait S]\n"
         "DB is an SQLite file path or a postgresql:// URI. Kinds: 43 loan-out slips, 44 loan-out\n"
         "return slips, 33 sales slips converted from loan-outs.\n"
         "repost exits 0 when done, 1 when the run failed, 2 when a check refused it, 64 on bad "
         "usage,\n75 when another re-post held the ledger's lock for all of --wait (default 30).\n";
}
