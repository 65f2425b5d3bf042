// Parsing of erphost's command line: each command's options declared once, on CLI11.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "app/cli/CommandLineSpec.h"
#include "app/cli/EUsageError.h"
#include "app/cli/TOptions.h"
#include "app/run/TDocumentKind.h"
#include "app/terminal/Utf8Text.h"
#include "host/CalendarDate.h"
#include "host/db/ServerTarget.h"

namespace {

struct TCommandInfo {
  const char* Name;
  const char* Synopsis;
  const char* Summary;
  const char* Example;
};

constexpr std::array<TCommandInfo, 6> kCommands{{
    {"init", "erphost init --db DB [--demo [--lines N]]",
     "Creates the suite's tables in DB (kept when they exist); --demo also writes the demo "
     "company.",
     "erphost init --db demo.sqlite --demo --lines 2000"},
    {"repost", "erphost repost --db DB --from YYYYMMDD --to YYYYMMDD [options]",
     "Re-posts the loan-out movement ledger JSKKCA for a date range, as the window's run button "
     "does.",
     "erphost repost --db demo.sqlite --from 20261101 --to 20261231 --kinds 43,44"},
    {"launch", "erphost launch --db DB [--param NAME=VALUE]... [options]",
     "Starts the job as a sibling job of the suite would: unattended when the parameters ask for "
     "it.",
     "erphost launch --db demo.sqlite --param _ParamValue1=QZLUB04 \\\n"
     "    --param _ParamValue2=20261101 --param _ParamValue3=20261231"},
    {"gui", "erphost gui --db DB [options]", "Shows the job's window on screen.",
     "erphost gui --db demo.sqlite --screenshot window.png"},
    {"check", "erphost check --db DB --from YYYYMMDD --to YYYYMMDD [options]",
     "Shows what a re-post of the range would change in the ledger, changing nothing; exits 0 "
     "when the ledger is right, 3 when it differs.",
     "erphost check --db demo.sqlite --from 20261101 --to 20261231 --format csv --limit 0"},
    {"repair", "erphost repair --db DB --from YYYYMMDD --to YYYYMMDD [options]",
     "Makes the ledger of the range what a re-post would leave, writing only the rows that "
     "differ, in one short transaction.",
     "erphost repair --db demo.sqlite --from 20261101 --to 20261231 --dry-run"},
}};

const TCommandInfo* FindCommand(const std::string& name) {
  const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                  [&](const TCommandInfo& c) { return name == c.Name; });
  return found == kCommands.end() ? nullptr : &*found;
}

bool IsHelp(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

constexpr size_t kHelpWidth = 80;
constexpr size_t kHelpColumn = 28;

// `text` broken at spaces into lines of at most `width` characters.
std::string Wrapped(const std::string& text, size_t width) {
  std::string out, line;
  size_t start = 0;
  while (start <= text.size()) {
    size_t space = text.find(' ', start);
    if (space == std::string::npos) space = text.size();
    const std::string word = text.substr(start, space - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = space + 1;
  }
  return out + line;
}

// CLI11's help laid out for an 80-column terminal, each command's usage its synopsis.
class THelpFormatter : public CLI::Formatter {
 public:
  THelpFormatter() { column_width(kHelpColumn); }
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    const TCommandInfo* command = FindCommand(app->get_name());
    std::string text = make_usage(app, name) + "\n" +
                       Wrapped(command ? command->Summary : app->get_description(), kHelpWidth) +
                       "\n" + make_groups(app, mode) + make_subcommands(app, mode);
    return text + "\n" + make_footer(app);
  }
  std::string make_usage(const CLI::App* app, std::string) const override {
    const TCommandInfo* command = FindCommand(app->get_name());
    return std::string("Usage: ") +
           (command ? command->Synopsis : "erphost COMMAND [options] | --help | --version") + "\n";
  }
};

// An empty date is let through on purpose: the window's own check then refuses it.
std::string CheckedDate(const std::string& option, const std::string& value) {
  if (value.empty()) return value;
  if (const std::string fault = CalendarDateFault(value); !fault.empty()) {
    throw EUsageError(option + " '" + value + "' is not a date: " + fault);
  }
  return value;
}

std::vector<std::string> CheckedKinds(const std::string& value) {
  std::vector<std::string> kinds;
  if (value.empty()) return kinds;
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    const std::string kind = value.substr(start, comma - start);
    const bool known = std::any_of(kDocumentKinds.begin(), kDocumentKinds.end(),
                                   [&](const TDocumentKind& k) { return kind == k.Code; });
    if (!known) {
      throw EUsageError("--kinds: '" + kind + "' is not a document kind (43, 44 or 33)");
    }
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
      throw EUsageError("--kinds: kind " + kind + " is given twice");
    }
    kinds.push_back(kind);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return kinds;
}

// An output given as '' would be written nowhere while the run looks as if it were.
std::string FileName(const std::string& option, const std::string& value) {
  if (value.empty()) throw EUsageError(option + " is empty: it needs a file name");
  return value;
}

// A whole number from `least` to `most`, in decimal digits only.
int64_t CheckedCount(const std::string& option, const std::string& value, int64_t least,
                     int64_t most, const std::string& what) {
  int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
  // A number that is only too large or too small is told the range, not that it is no number.
  if (digits && (error == std::errc::result_out_of_range || number < least || number > most)) {
    throw EUsageError(option + " '" + value + "' is out of range: " + std::to_string(least) +
                      " to " + std::to_string(most));
  }
  if (!digits || error != std::errc() || end != value.data() + value.size()) {
    throw EUsageError(option + " '" + value + "' is not " + what);
  }
  return number;
}

std::pair<std::string, std::string> CheckedParam(const std::string& value) {
  const size_t equals = value.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw EUsageError("--param '" + value + "' is not NAME=VALUE");
  }
  return {value.substr(0, equals), value.substr(equals + 1)};
}

// Edits (insert, delete, replace, swap of two neighbours) that turn `a` into `b`.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// "; did you mean 'x'?" for the candidates nearest to a mistyped `word` (two edits at most, or
// one that starts with it), empty when none is near.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  std::vector<std::string> best;
  size_t bestDistance = 3;
  for (const std::string& candidate : candidates) {
    const size_t distance =
        candidate.starts_with(word) && word.size() > 3 ? 1 : EditDistance(word, candidate);
    if (distance > 2) continue;
    if (distance < bestDistance) best.clear();
    if (distance <= bestDistance && std::find(best.begin(), best.end(), candidate) == best.end()) {
      bestDistance = distance;
      best.push_back(candidate);
    }
  }
  if (best.empty()) return {};
  std::sort(best.begin(), best.end());
  std::string text = "; did you mean '" + best[0] + "'";
  for (size_t i = 1; i < best.size(); ++i) {
    text += (i + 1 == best.size() ? " or '" : ", '") + best[i] + "'";
  }
  return text + "?";
}

std::vector<std::string> TopLevelWords() {
  std::vector<std::string> words{"--help", "--version", "help"};
  for (const TCommandInfo& info : kCommands) words.emplace_back(info.Name);
  return words;
}

constexpr const char* kDbNote = "DB is an SQLite file path or a postgresql:// URI.";

// Each status names the commands that can end with it, as each option names those that take it.
struct TExitStatusInfo {
  TExitStatusSpec Status;
  std::array<const char*, kCommands.size()> Commands;  // the rest null
};

constexpr std::array<TExitStatusInfo, 8> kExitStatuses{{
    {{"0", "done"}, {"init", "repost", "launch", "gui", "check", "repair"}},
    {{"1", "the run failed, or erphost could not go on"},
     {"init", "repost", "launch", "gui", "check", "repair"}},
    {{"2", "a check of the window refused the run"}, {"repost", "launch", "check", "repair"}},
    {{"3", "check or repair --dry-run found the ledger differs"}, {"check", "repair"}},
    {{"64", "bad usage"}, {"init", "repost", "launch", "gui", "check", "repair"}},
    {{"74", "the command did its work but its --report could not be written"},
     {"repost", "launch", "check", "repair"}},
    // The window shows a busy ledger in a box and stays open.
    {{"75", "another run holds the ledger's lock"}, {"repost", "launch", "repair"}},
    // The window keeps the signals' default actions.
    {{"130, 143 or 129", "Ctrl-C, SIGTERM or SIGHUP (a closed terminal) stopped the run"},
     {"repost", "launch", "check", "repair"}},
}};

std::vector<TExitStatusSpec> ExitStatusesOf(const std::string& command) {
  std::vector<TExitStatusSpec> statuses;
  for (const TExitStatusInfo& info : kExitStatuses) {
    if (std::any_of(info.Commands.begin(), info.Commands.end(),
                    [&](const char* name) { return name != nullptr && command == name; })) {
      statuses.push_back(info.Status);
    }
  }
  return statuses;
}

// "Exit statuses: 0 done, 1 the run failed, ... ." for the help's footer.
std::string ExitStatusSentence() {
  std::string text = "Exit statuses:";
  for (const TExitStatusInfo& info : kExitStatuses) {
    const TExitStatusSpec& status = info.Status;
    text += std::string(text.back() == ':' ? " " : ", ") + status.Codes + " " + status.Meaning;
  }
  return text + ".";
}

const std::vector<std::string> kFormats{"text", "csv", "json"};

std::vector<std::string> KindCodes() {
  std::vector<std::string> codes;
  for (const TDocumentKind& kind : kDocumentKinds) codes.emplace_back(kind.Code);
  return codes;
}

using TCommandSet = std::initializer_list<const char*>;
constexpr TCommandSet kRunCommands{"repost", "launch", "gui"};

// The values an option takes, alone or as a comma-separated list.
struct TChoices {
  std::vector<std::string> Values;
  bool List = false;
};

// erphost's command line in CLI11, its options bound to one TOptions.
class TCommandLine {
 public:
  explicit TCommandLine(TOptions& options) : FApp("erphost", "erphost") {
    FApp.description(
        "Runs the loan-out movement ledger re-post job (libvarnex.so) from the command line or "
        "in its window.");
    FApp.add_flag_callback(
        "--version", [] {},
        Wrapped("print the versions of erphost and of the SQLite, libpq "
                "and Qt libraries it runs with",
                kHelpWidth - kHelpColumn));
    FApp.formatter(std::make_shared<THelpFormatter>());
    FApp.footer(
        Wrapped(kDbNote + std::string(" 'erphost COMMAND --help' explains a command's options. ") +
                    ExitStatusSentence(),
                kHelpWidth));
    FApp.set_help_flag("-h,--help", "print this help and exit");
    FApp.require_subcommand(0, 1);
    FApp.allow_extras();
    for (const TCommandInfo& info : kCommands) {
      CLI::App* command =
          FApp.add_subcommand(info.Name, Wrapped(info.Summary, kHelpWidth - kHelpColumn));
      command->allow_extras();
      command->group("Commands");
      command->footer(std::string("Example:\n  ") + info.Example);
    }
    Declare(options);
  }

  CLI::App& App() { return FApp; }
  CLI::App& Command(const std::string& name) { return *FApp.get_subcommand(name); }
  bool IsFlag(const std::string& command, const std::string& option) const {
    return FFlags.count(command + " " + option) != 0;
  }
  bool IsRepeatable(const std::string& option) const { return FRepeatable.count(option) != 0; }
  const TChoices* ChoicesOf(const std::string& option) const {
    const auto found = FChoices.find(option);
    return found == FChoices.end() ? nullptr : &found->second;
  }
  // The options of `command`, as they are typed.
  std::vector<std::string> OptionNames(const std::string& command) {
    std::vector<std::string> names{"--help"};
    for (const CLI::Option* option : Command(command).get_options()) {
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
  }
  // An option of `command` that takes a value.
  bool TakesValue(const std::string& command, const std::string& option) {
    const CLI::Option* found = Command(command).get_option_no_throw(option);
    return found != nullptr && !IsFlag(command, option) && found->get_expected_min() > 0;
  }

 private:
  // Every option of every command, once each.
  void Declare(TOptions& o) {
    Value({"init", "repost", "launch", "gui", "check", "repair"}, "--db", "DB",
          "the company database: an SQLite file path or a postgresql:// URI (required)",
          [&o](const std::string& v) {
            if (v.empty()) throw EUsageError("--db is empty: it names the company database");
            // A server target that cannot be used is refused before anything is opened or
            // created, and never taken for a file name.
            if (const TServerTarget read = ReadTarget(v); !read.Problem.empty())
              throw EUsageError("--db " + read.Problem);
            o.Db = v;
          });
    Flag({"init"}, "--demo", "also write the demo company; DB must hold no documents yet",
         [&o] { o.Demo = true; });
    Value({"init"}, "--lines", "N",
          "loan-out lines of the demo company, 1 to 10000000 (default 10000; with --demo only)",
          [&o](const std::string& v) {
            o.Lines =
                CheckedCount("--lines", v, 1, 10'000'000, "a number of lines from 1 to 10000000");
          });
    Value({"repost", "check", "repair"}, "--from", "YYYYMMDD",
          "the first day of the range (required)",
          [&o](const std::string& v) { o.From = CheckedDate("--from", v); });
    Value({"repost", "check", "repair"}, "--to", "YYYYMMDD",
          "the last day of the range, not before --from (required)",
          [&o](const std::string& v) { o.To = CheckedDate("--to", v); });
    // check and repair re-post only into a private copy: each says what the option does there.
    const std::string kinds =
        ": 43 loan-out slips, 44 loan-out return slips, 33 sales slips converted from loan-outs "
        "(default all three; \"\" ticks none)";
    const auto storeKinds = [&o](const std::string& v) { o.Kinds = CheckedKinds(v); };
    Value({"repost"}, "--kinds", "43,44,33", "the document kinds to re-post" + kinds, storeKinds);
    Value({"check"}, "--kinds", "43,44,33", "the document kinds to compare" + kinds, storeKinds);
    Value({"repair"}, "--kinds", "43,44,33", "the document kinds to repair" + kinds, storeKinds);
    FChoices["--kinds"] = {KindCodes(), true};
    const auto storeUser = [&o](const std::string& v) {
      // Written into the ledger and told to the server: text, on every backend.
      if (!IsUtf8(v)) throw EUsageError("--user '" + ShownUtf8(v) + "' is not UTF-8 text");
      o.User = v;
    };
    Value({"repost", "launch", "gui"}, "--user", "ID",
          "the user the job runs as and writes into the ledger (default the login name)",
          storeUser);
    Value({"check"}, "--user", "ID",
          "compare the ledger's user column KCA901 with ID, as a re-post by ID would write it "
          "(without it KCA901 is not compared)",
          storeUser);
    Value({"repair"}, "--user", "ID",
          "compare KCA901 with ID as check does, and write ID into the rows the repair adds or "
          "changes (default the login name, KCA901 then not compared)",
          storeUser);
    Values({"launch"}, "--param", "NAME=VALUE",
           "a parameter the calling job hands over, e.g. _ParamValue1=QZLUB04 (repeatable)",
           [&o](const std::string& v) { o.Params.push_back(CheckedParam(v)); });
    Flag({"repost", "launch", "check", "repair"}, "--quiet", "print no progress line",
         [&o] { o.Quiet = true; });
    Value({"repost", "launch", "check", "repair"}, "--trace-sql", "FILE",
          "write every statement the job runs to FILE, one a line",
          [&o](const std::string& v) { o.TraceSql = FileName("--trace-sql", v); });
    Value({"repost", "launch", "gui", "check", "repair"}, "--plugin", "PATH",
          "the plug-in to load (default libvarnex.so next to erphost, else in ../lib, else in "
          "../lib/<multiarch>/varnex as installed)",
          [&o](const std::string& v) { o.Plugin = v; });
    Value({"gui"}, "--screenshot", "FILE",
          "save the window after start-up as a picture to FILE and exit",
          [&o](const std::string& v) { o.Screenshot = FileName("--screenshot", v); });
    Flag(kRunCommands, "--atomic",
         "the whole run in one transaction: a failed run leaves the ledger as it was",
         [&o] { o.Atomic = true; });
    Value({"repost", "launch", "gui", "repair"}, "--wait", "SECONDS",
          "how long to wait while another run holds the ledger's lock (default 30; 0 gives up "
          "at once)",
          [&o](const std::string& v) {
            o.WaitSeconds = static_cast<int>(
                CheckedCount("--wait", v, 0, 86'400 * 365, "a whole number of seconds, 0 or more"));
          });
    Flag({"repost", "launch", "gui", "check", "repair"}, "--no-read-cache",
         "send every read to the database instead of keeping the run's reads",
         [&o] { o.ReadCache = false; });
    Value({"repost", "launch", "check", "repair"}, "--report", "FILE",
          "write a JSON report of the run to FILE",
          [&o](const std::string& v) { o.Report = FileName("--report", v); });
    Flag({"repair"}, "--dry-run",
         "compute the repair and print the differences as check does, changing nothing",
         [&o] { o.DryRun = true; });
    Value({"check", "repair"}, "--format", "text|csv|json",
          "how the differences are printed (default text)", [&o](const std::string& v) {
            if (std::find(kFormats.begin(), kFormats.end(), v) == kFormats.end()) {
              throw EUsageError("--format '" + v + "' is not text, csv or json");
            }
            o.Format = v;
          });
    FChoices["--format"] = {kFormats, false};
    Value({"check", "repair"}, "--limit", "N",
          "in text, list at most N rows of each kind of difference of each document kind "
          "(default 20; 0 shows only the counts); csv and json list all",
          [&o](const std::string& v) {
            o.Limit = static_cast<int>(
                CheckedCount("--limit", v, 0, 1'000'000'000, "a whole number, 0 or more"));
          });
  }

  void Value(TCommandSet commands, const std::string& name, const std::string& valueName,
             const std::string& help, std::function<void(const std::string&)> store) {
    for (const char* command : commands) {
      Command(command)
          .add_option_function<std::string>(name, store, Wrapped(help, kHelpWidth - kHelpColumn))
          ->type_name(valueName)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
  }

  // An option that may be given more than once, one value each time.
  void Values(TCommandSet commands, const std::string& name, const std::string& valueName,
              const std::string& help, std::function<void(const std::string&)> store) {
    for (const char* command : commands) {
      Command(command)
          .add_option_function<std::vector<std::string>>(
              name,
              [store](const std::vector<std::string>& values) {
                for (const std::string& v : values) store(v);
              },
              Wrapped(help, kHelpWidth - kHelpColumn))
          ->type_name(valueName)
          ->expected(1)
          ->allow_extra_args(false)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
      FRepeatable.insert(name);
    }
  }

  void Flag(TCommandSet commands, const std::string& name, const std::string& help,
            std::function<void()> set) {
    for (const char* command : commands) {
      Command(command).add_flag_callback(name, set, Wrapped(help, kHelpWidth - kHelpColumn));
      FFlags.insert(std::string(command) + " " + name);
    }
  }

  CLI::App FApp;
  std::set<std::string> FFlags;
  std::set<std::string> FRepeatable;
  std::map<std::string, TChoices> FChoices;
};

// `--name=value` for a flag is refused, and `--name=` given an empty value as `--name ""` is.
std::vector<std::string> Normalized(const TCommandLine& line,
                                    const std::vector<std::string>& args) {
  std::vector<std::string> out{args[0]};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) != 0 || equals == std::string::npos) {
      out.push_back(arg);
      continue;
    }
    const std::string name = arg.substr(0, equals);
    if (line.IsFlag(args[0], name)) throw EUsageError(name + " takes no value");
    if (equals + 1 == arg.size()) {
      out.push_back(name);
      out.emplace_back();
    } else {
      out.push_back(arg);
    }
  }
  return out;
}

void Parse(TCommandLine& line, const std::vector<std::string>& args) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    line.App().parse(reversed);
  } catch (const CLI::ArgumentMismatch& error) {
    // CLI11 says "--user: 1 required TEXT missing"; the option's name comes first.
    const std::string text = error.what();
    throw EUsageError(text.substr(0, text.find(':')) + " needs a value");
  } catch (const CLI::ParseError& error) {
    throw EUsageError(error.what());
  }
}

}  // namespace

TOptions ParseOptions(const std::vector<std::string>& args) {
  TOptions options;
  if (args.empty()) throw EUsageError("no command given");
  if (args[0] == "help") {
    options.Help = true;
    if (args.size() > 1) {
      if (!FindCommand(args[1])) {
        throw EUsageError("unknown command '" + args[1] + "'" +
                          DidYouMean(args[1], TopLevelWords()));
      }
      options.Command = args[1];
    }
    return options;
  }
  if (IsHelp(args[0])) {
    options.Help = true;
    return options;
  }
  if (args[0] == "--version") {
    options.Version = true;
    return options;
  }
  if (!FindCommand(args[0])) {
    throw EUsageError("unknown command '" + args[0] + "'" + DidYouMean(args[0], TopLevelWords()));
  }
  options.Command = args[0];
  const auto end = std::find(args.begin(), args.end(), "--");
  if (std::any_of(args.begin() + 1, end, IsHelp)) {
    options.Help = true;
    return options;
  }

  TCommandLine line(options);
  // `--from --to 20261231` would take '--to' as the date: an option where a value belongs is
  // a value left out.
  for (size_t i = 1; i + 1 < args.size() && args[i] != "--"; ++i) {
    const std::string next = args[i + 1].substr(0, args[i + 1].find('='));
    if (line.TakesValue(options.Command, args[i]) && next.starts_with("--") &&
        line.Command(options.Command).get_option_no_throw(next) != nullptr) {
      throw EUsageError(args[i] + " needs a value");
    }
  }
  Parse(line, Normalized(line, args));
  const CLI::App& command = line.Command(options.Command);

  std::vector<std::string> extras = command.remaining();
  for (const std::string& extra : line.App().remaining()) extras.push_back(extra);
  if (!extras.empty()) {
    const std::string& extra = extras.front();
    if (extra.rfind("-", 0) == 0 && extra.size() > 1) {
      const std::string name = extra.substr(0, extra.find('='));
      throw EUsageError("unknown option '" + name + "' for " + options.Command +
                        DidYouMean(name, line.OptionNames(options.Command)));
    }
    throw EUsageError("unexpected argument '" + extra + "' for " + options.Command);
  }
  for (const CLI::Option* option : command.get_options()) {
    if (option->count() > 1 && !line.IsRepeatable(option->get_name())) {
      throw EUsageError(option->get_name() + " is given twice");
    }
  }
  // Two values of one parameter would leave the job the last one, silently.
  for (size_t i = 0; i < options.Params.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (options.Params[i].first == options.Params[j].first) {
        throw EUsageError("--param " + options.Params[i].first + " is given twice");
      }
    }
  }
  const auto given = [&](const char* name) {
    const CLI::Option* option = command.get_option_no_throw(name);
    return option != nullptr && option->count() != 0;
  };

  if (!given("--db")) throw EUsageError(options.Command + " needs --db DB");
  if (options.Command == "repost" || options.Command == "check" || options.Command == "repair") {
    if (!given("--from") || !given("--to")) {
      throw EUsageError(options.Command + " needs --from YYYYMMDD and --to YYYYMMDD");
    }
    // yyyymmdd compares as text in date order.
    if (!options.From.empty() && !options.To.empty() && options.From > options.To) {
      throw EUsageError("--from " + options.From + " is after --to " + options.To);
    }
  }
  if (given("--lines") && !options.Demo) throw EUsageError("--lines goes with --demo");
  return options;
}

std::string HelpText(const std::string& command) {
  TOptions options;
  TCommandLine line(options);
  return FindCommand(command) ? line.Command(command).help() : line.App().help();
}

std::string UsageHint(const std::vector<std::string>& args) {
  const TCommandInfo* command = args.empty() ? nullptr : FindCommand(args[0]);
  if (!command) return "usage: erphost COMMAND [options]; 'erphost --help' lists the commands";
  return std::string("usage: ") + command->Synopsis + "; 'erphost " + command->Name +
         " --help' explains every option";
}

namespace {

// The help as CLI11 holds it, wrapped for the terminal, back in one line.
std::string Unwrapped(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

std::vector<TOptionSpec> OptionSpecs(const TCommandLine& line, const CLI::App& app,
                                     const std::string& command) {
  std::vector<TOptionSpec> specs;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& longName : option->get_lnames()) {
      TOptionSpec spec;
      spec.Name = "--" + longName;
      if (std::any_of(specs.begin(), specs.end(),
                      [&](const TOptionSpec& s) { return s.Name == spec.Name; })) {
        continue;
      }
      if (!option->get_snames().empty()) spec.ShortName = "-" + option->get_snames().front();
      const bool flag = line.IsFlag(command, spec.Name) || option->get_expected_min() == 0;
      if (!flag) spec.ValueName = option->get_type_name();
      spec.Help = Unwrapped(option->get_description());
      spec.Repeatable = line.IsRepeatable(spec.Name);
      spec.File = spec.ValueName == "FILE" || spec.ValueName == "DB" || spec.ValueName == "PATH";
      if (const TChoices* choices = line.ChoicesOf(spec.Name)) {
        spec.Choices = choices->Values;
        spec.ChoiceList = choices->List;
      }
      specs.push_back(spec);
    }
  }
  return specs;
}

}  // namespace

TCommandLineSpec CommandLineSpec() {
  TOptions options;
  TCommandLine line(options);
  TCommandLineSpec spec;
  spec.Description = line.App().get_description();
  spec.DbNote = kDbNote;
  spec.Options = OptionSpecs(line, line.App(), "");
  for (const TCommandInfo& info : kCommands) {
    spec.Commands.push_back({info.Name, info.Synopsis, info.Summary, info.Example,
                             OptionSpecs(line, line.Command(info.Name), info.Name),
                             ExitStatusesOf(info.Name)});
  }
  for (const TExitStatusInfo& info : kExitStatuses) spec.ExitStatuses.push_back(info.Status);
  return spec;
}
