// erphost's options, declared once for every command that takes them.
#include "app/cli/TCommandLine.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "app/cli/CommandTable.h"
#include "app/cli/EUsageError.h"
#include "app/cli/NamedDatabases.h"
#include "app/cli/OptionValues.h"
#include "app/run/TDocumentKind.h"
#include "app/terminal/Utf8Text.h"

namespace {

constexpr size_t kHelpWidth = 80;
// Where the descriptions of options and commands begin; they are wrapped to the 80 - 28 = 52
// characters that remain.
constexpr size_t kHelpColumn = 28;

// `text` broken at spaces into lines of at most `width` characters.
std::string Wrapped(const std::string& text, size_t width) {
  std::string out, line;
  size_t start = 0;
  // `<=` lets a final empty word through, so empty text runs once and yields an empty string;
  // start = size + 1 then ends the loop.
  while (start <= text.size()) {
    size_t space = text.find(' ', start);
    if (space == std::string::npos) space = text.size();
    const std::string word = text.substr(start, space - start);
    // The 1 is the joining space: at width 10 "loan-out slips" needs 8 + 1 + 5 = 14 and breaks.
    // The test for an empty line keeps a word longer than `width` whole on a line of its own, with
    // no blank line before it.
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
  // Must agree with the width that the help texts are wrapped to, or their lines run past the 80
  // columns.
  THelpFormatter() { column_width(kHelpColumn); }
  // The name looked up in the command table tells a command's help from the main one. A command's
  // summary is taken from the table again because the description stored in the parser already has
  // line breaks for the narrow column; here it is wrapped to the full width.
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

const std::vector<std::string> kFormats{"text", "csv", "json"};

// Built from the table that CheckedKinds tests against, so a kind added there is both offered and
// accepted.
std::vector<std::string> KindCodes() {
  std::vector<std::string> codes;
  for (const TDocumentKind& kind : kDocumentKinds) codes.emplace_back(kind.Code);
  return codes;
}

constexpr TCommandSet kRunCommands{"repost", "launch", "gui"};

}  // namespace

// The order matters. CLI11 hands a parser's formatter and help flag on to a subcommand when that
// is added, so both are set before the loop; the commands must exist before Declare hangs options
// on them. The store functions keep a reference to `options`, which must therefore outlive the
// parsing.
TCommandLine::TCommandLine(TOptions& options) : FApp("erphost", "erphost") {
  FApp.description(
      "Runs the loan-out movement ledger re-post job (libvarnex.so) from the command line or "
      "in its window.");
  // The callback is empty because ParseOptions answers --version before it builds this parser; the
  // flag is declared for its line in the help.
  FApp.add_flag_callback(
      "--version", [] {},
      Wrapped("print the versions of erphost and of the SQLite, libpq "
              "and Qt libraries it runs with",
              kHelpWidth - kHelpColumn));
  FApp.formatter(std::make_shared<THelpFormatter>());
  FApp.footer(Wrapped(kDbNote +
                          std::string(" 'erphost COMMAND --help' explains a command's options. ") +
                          ExitStatusSentence(),
                      kHelpWidth));
  FApp.set_help_flag("-h,--help", "print this help and exit");
  // At most one command: the name of a second one is left over as a plain word, which ParseOptions
  // refuses as an unexpected argument.
  FApp.require_subcommand(0, 1);
  // Without this CLI11 would throw on an unknown option with its own text, and ParseOptions could
  // not suggest the nearest one.
  FApp.allow_extras();
  for (const TCommandInfo& info : kCommands) {
    CLI::App* command =
        FApp.add_subcommand(info.Name, Wrapped(info.Summary, kHelpWidth - kHelpColumn));
    command->allow_extras();
    command->group("Commands");
    // Takes the place of the general footer, so a command's help ends with its example.
    command->footer(std::string("Example:\n  ") + info.Example);
  }
  Declare(options);
}

// One name may be declared several times, each time for other commands and with other help, as
// --db, --user and --format are; a command should appear in only one declaration of a name. The
// store functions run while the line is parsed and see one value each. Rules between options, such
// as --open-months against --from, cannot be judged there and are left to ParseOptions.
void TCommandLine::Declare(TOptions& o) {
  Value({"init", "repost", "launch", "gui", "check", "repair"}, "--db", "DB",
        "the company database: an SQLite file path, a server target, or @NAME, a database "
        "that a config file names (default $ERPHOST_DB)",
        [&o](const std::string& v) { o.Db = DatabaseTarget("--db", v, ConfigFiles()); });
  Value({"history"}, "--db", "DB",
        "list only the runs on DB, as --db of the other commands names it (default the runs on "
        "every database)",
        [&o](const std::string& v) { o.Db = DatabaseTarget("--db", v, ConfigFiles()); });
  Value({"history"}, "--show", "ID",
        "print the report of the run ID (or of the one run whose id starts with ID) as it was "
        "kept",
        [&o](const std::string& v) { o.Show = v; });
  Flag({"init"}, "--demo", "also write the demo company; DB must hold no documents yet",
       [&o] { o.Demo = true; });
  Value({"init"}, "--lines", "N",
        "loan-out lines of the demo company, 1 to 10000000 (default 10000; with --demo only)",
        [&o](const std::string& v) {
          // "0" and "10000001" are both out of range; that --demo is needed as well is checked by
          // ParseOptions once the whole line is read.
          o.Lines =
              CheckedCount("--lines", v, 1, 10'000'000, "a number of lines from 1 to 10000000");
        });
  Value({"repost", "check", "repair"}, "--from", "YYYYMMDD",
        "the first day of the range, YYYYMMDD or YYYY-MM-DD (required, unless --open-months)",
        [&o](const std::string& v) { o.From = CheckedDate("--from", v); });
  Value({"repost", "check", "repair"}, "--to", "YYYYMMDD",
        "the last day of the range, YYYYMMDD or YYYY-MM-DD, not before --from (required, unless "
        "--open-months)",
        [&o](const std::string& v) { o.To = CheckedDate("--to", v); });
  Flag({"repost", "check", "repair", "launch"}, "--open-months",
       "the range is the open months: from the first day after the closing year-month "
       "(QZLCBA.CBA002) to the last day of the current month; instead of --from and --to, or of "
       "launch's date parameters",
       [&o] { o.OpenMonths = true; });
  // check and repair re-post only into a private copy: each says what the option does there.
  const std::string kinds =
      ": 43 loan-out slips, 44 loan-out return slips, 33 sales slips converted from loan-outs "
      "(default all three; \"\" ticks none)";
  // Shared by the three declarations below, which differ only in their help; it is copied into
  // each, while `o` stays a reference.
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
        "the user the job runs as and writes into the ledger (default the login name)", storeUser);
  Value({"check"}, "--user", "ID",
        "compare the ledger's user column KCA901 with ID, as a re-post by ID would write it "
        "(without it KCA901 is not compared)",
        storeUser);
  Value({"repair"}, "--user", "ID",
        "compare KCA901 with ID as check does, and write ID into the rows the repair adds or "
        "changes (default the login name, KCA901 then not compared)",
        storeUser);
  Values({"launch"}, "--param", "NAME=VALUE",
         "a parameter the calling job hands over, e.g. _ParamValue1=QZLUB04; the dates "
         "_ParamValue2 and _ParamValue3 as YYYYMMDD or YYYY-MM-DD (repeatable)",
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
          // The upper limit is a year, 86,400 * 365 = 31,536,000 seconds, which an int holds, so
          // the cast loses nothing.
          o.WaitSeconds = static_cast<int>(
              CheckedCount("--wait", v, 0, 86'400 * 365, "a whole number of seconds, 0 or more"));
        });
  Flag({"repost", "launch", "gui", "check", "repair"}, "--no-read-cache",
       "send every read to the database instead of keeping the run's reads",
       [&o] { o.ReadCache = false; });
  Value({"repost", "launch", "check", "repair"}, "--report", "FILE",
        "write a JSON report of the run to FILE",
        [&o](const std::string& v) { o.Report = FileName("--report", v); });
  Flag({"launch"}, "--repair",
       "run the unattended run as a repair of its range: the ledger made what the run would "
       "leave, writing only the rows that differ, in one transaction under the lock",
       [&o] { o.Repair = true; });
  Flag({"repair"}, "--dry-run",
       "compute the repair and print the differences as check does, changing nothing",
       [&o] { o.DryRun = true; });
  const auto storeFormat = [&o](const std::string& v) {
    // An exact comparison: "JSON" and an empty value are refused. The message spells the formats
    // out, so it has to change along with kFormats.
    if (std::find(kFormats.begin(), kFormats.end(), v) == kFormats.end()) {
      throw EUsageError("--format '" + v + "' is not text, csv or json");
    }
    o.Format = v;
  };
  Value({"check", "repair"}, "--format", "text|csv|json",
        "how the differences are printed (default text)", storeFormat);
  Value({"history"}, "--format", "text|csv|json",
        "how the runs are listed (default text, an aligned table)", storeFormat);
  FChoices["--format"] = {kFormats, false};
  Value({"check", "repair"}, "--limit", "N",
        "in text, list at most N rows of each kind of difference of each document kind "
        "(default 20; 0 shows only the counts); csv and json list all",
        [&o](const std::string& v) {
          // The limit of 1,000,000,000 stays below the 2,147,483,647 that a 32-bit int can hold,
          // so the cast keeps the value.
          o.Limit = static_cast<int>(
              CheckedCount("--limit", v, 0, 1'000'000'000, "a whole number, 0 or more"));
        });
}

// Adds the option to each command named, all with the same store function. TakeLast keeps CLI11
// from failing on a repeat with its own message; ParseOptions then sees the count and says that
// the option is given twice.
void TCommandLine::Value(TCommandSet commands, const std::string& name,
                         const std::string& valueName, const std::string& help,
                         std::function<void(const std::string&)> store) {
  for (const char* command : commands) {
    Command(command)
        .add_option_function<std::string>(name, store, Wrapped(help, kHelpWidth - kHelpColumn))
        ->type_name(valueName)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
}

void TCommandLine::Values(TCommandSet commands, const std::string& name,
                          const std::string& valueName, const std::string& help,
                          std::function<void(const std::string&)> store) {
  for (const char* command : commands) {
    // A vector option would by default go on taking the words that follow. expected(1) without
    // extra arguments holds each --param to one value, so in `--param A=1 B=2` the B=2 is left
    // over and refused; TakeAll then gathers the values of every --param on the line.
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
    // Kept by name alone, without the command; this is what exempts the option from the "given
    // twice" check in ParseOptions.
    FRepeatable.insert(name);
  }
}

void TCommandLine::Flag(TCommandSet commands, const std::string& name, const std::string& help,
                        std::function<void()> set) {
  for (const char* command : commands) {
    Command(command).add_flag_callback(name, set, Wrapped(help, kHelpWidth - kHelpColumn));
    // Kept with the command, as in "repost --quiet", since what is a flag for one command need not
    // exist for another. Normalized asks for the pair to refuse `--quiet=1`.
    FFlags.insert(std::string(command) + " " + name);
  }
}
