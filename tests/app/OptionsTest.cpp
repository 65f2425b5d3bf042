// Tests of erphost's command line: what each command accepts, and the reason it gives when not.
#include <gtest/gtest.h>
#include <pwd.h>

#include <string>
#include <vector>

#include "app/cli/EUsageError.h"
#include "app/cli/TOptions.h"
#include "app/run/THostSetup.h"

namespace {

using TArgs = std::vector<std::string>;

// Complete, valid command lines. A case that appends to one of them is refused for what it appends
// and not for something it lacks.
const TArgs kRepost{"repost", "--db", "x", "--from", "20261101", "--to", "20261231"};
const TArgs kCheck{"check", "--db", "x", "--from", "20261101", "--to", "20261231"};

// Takes its first list by value, so the shared constants stay as they are, and appends at the end,
// as a user would type further options.
TArgs With(TArgs args, const TArgs& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Mixes the two ways to give a value, `--db=a.sqlite` in one argument and `--user u` in two, and
// sets the options to values other than their defaults, so that a field never filled in would
// show.
TEST(OptionsTest, ReadsEachOptionIntoItsField) {
  const TOptions repost =
      ParseOptions({"repost", "--db=a.sqlite", "--from=20240229", "--to=20240301", "--kinds",
                    "33,43", "--user", "u", "--quiet", "--trace-sql", "t.sql", "--plugin", "p.so",
                    "--atomic", "--wait", "0", "--no-read-cache", "--report", "r.json"});
  EXPECT_EQ(repost.Command, "repost");
  EXPECT_EQ(repost.Db, "a.sqlite");
  EXPECT_EQ(repost.From, "20240229");
  EXPECT_EQ(repost.To, "20240301");
  // The comma list is split and keeps the order in which it was typed.
  EXPECT_EQ(repost.Kinds, (std::vector<std::string>{"33", "43"}));
  EXPECT_EQ(repost.User, "u");
  EXPECT_TRUE(repost.Quiet);
  EXPECT_EQ(repost.TraceSql, "t.sql");
  EXPECT_EQ(repost.Plugin, "p.so");
  EXPECT_TRUE(repost.Atomic);
  // Zero is a value of its own here: it must not be taken for an option left out, which gives 30.
  EXPECT_EQ(repost.WaitSeconds, 0);
  EXPECT_FALSE(repost.ReadCache);
  EXPECT_EQ(repost.Report, "r.json");

  // The same fields with the options left out. Three kinds are taken when none are named, in this
  // order, and the read cache is on until --no-read-cache turns it off.
  const TOptions defaults = ParseOptions(kCheck);
  EXPECT_EQ(defaults.Kinds, (std::vector<std::string>{"43", "44", "33"}));
  EXPECT_EQ(defaults.Format, "text");
  EXPECT_EQ(defaults.Limit, 20);
  EXPECT_TRUE(defaults.ReadCache);
  EXPECT_FALSE(defaults.Atomic);
  EXPECT_EQ(defaults.WaitSeconds, 30);

  const TOptions check = ParseOptions(With(kCheck, {"--format", "json", "--limit", "0"}));
  EXPECT_EQ(check.Format, "json");
  // A limit of 0 is accepted and kept, not replaced by the default of 20.
  EXPECT_EQ(check.Limit, 0);
  // Any UTF-8 text names a user, up to U+10FFFF.
  const std::string wide = "\xe5\xbc\xa0 Jos\xc3\xa9 \xf0\x9d\x84\x9e\xf4\x8f\xbf\xbf";
  // The text mixes characters of one, two, three and four bytes, and must come back byte for byte.
  EXPECT_EQ(ParseOptions(With(kCheck, {"--user", wide})).User, wide);

  // In `--param=b=` the first equals sign ends the option's name and the next one ends the
  // parameter's, which leaves b with an empty value. A parameter without a value is therefore
  // accepted.
  const TOptions launch = ParseOptions(
      {"launch", "--db", "x", "--param", "_ParamValue1=QZLUB04", "--param=b=", "--wait", "5"});
  // The parameters are kept as a list of pairs in the order given.
  const std::vector<std::pair<std::string, std::string>> params{{"_ParamValue1", "QZLUB04"},
                                                                {"b", ""}};
  EXPECT_EQ(launch.Params, params);
  EXPECT_EQ(launch.WaitSeconds, 5);

  // --open-months stands in for --from and --to, which these commands otherwise require. The
  // parser only notes the wish: From stays empty, so the dates have to be worked out after
  // parsing.
  for (const char* command : {"repost", "check", "repair"}) {
    const TOptions open = ParseOptions({command, "--db", "x", "--open-months"});
    EXPECT_TRUE(open.OpenMonths) << command;
    EXPECT_EQ(open.From, "") << command;
  }
  // The caller id as the window compares it, blanks around it allowed.
  EXPECT_TRUE(
      ParseOptions({"launch", "--db", "x", "--open-months", "--param", "_ParamValue1= QZLUB04 "})
          .OpenMonths);

  // The largest number of lines accepted; the refusals below hold the other side of the bound,
  // 10000001.
  const TOptions init = ParseOptions({"init", "--db", "x", "--demo", "--lines", "10000000"});
  EXPECT_TRUE(init.Demo);
  EXPECT_EQ(init.Lines, 10000000);
}

// A date as `date +%F` prints it reaches the job as the suite stores dates; the two forms mix only
// across options, never inside one value.
TEST(OptionsTest, TakesDatesInEitherFormAndHandsThemOnCompact) {
  // A value that is no date is quoted as it was typed, while the message about the order of the
  // dates shows them compact: 2024-03-01 is reported as 20240301. The conversion thus comes before
  // the comparison, and a mixed pair such as 2024-02-29 and 20240301 can be compared at all.
  const struct {
    const char* Reason;
    std::string From, To;
    std::string Fault;  // empty: accepted as 20240229 to 20240301
  } cases[] = {
      {"both compact", "20240229", "20240301", ""},
      {"both ISO", "2024-02-29", "2024-03-01", ""},
      {"one of each", "2024-02-29", "20240301", ""},
      {"no such day in ISO", "2027-02-30", "20270301",
       "--from '2027-02-30' is not a date: February 2027 has 28 days"},
      {"ISO without leading zeros", "2027-2-3", "20270301",
       "--from '2027-2-3' is not a date YYYYMMDD or YYYY-MM-DD"},
      {"forms mixed in one value", "20240229", "2024-0301",
       "--to '2024-0301' is not a date YYYYMMDD or YYYY-MM-DD"},
      {"the other mix", "202402-29", "20240301", "--from '202402-29' is not a date YYYYMMDD"},
      {"slashes", "2024/02/29", "20240301", "--from '2024/02/29' is not a date YYYYMMDD"},
      {"a trailing blank", "2024-02-29 ", "20240301", "is not a date YYYYMMDD or YYYY-MM-DD"},
      {"dashes in the wrong places", "20-24-0229", "20240301", "is not a date YYYYMMDD"},
      {"no month 13", "2024-13-01", "20241231",
       "--from '2024-13-01' is not a date: there is no month 13"},
      {"ISO dates compared in date order", "2024-03-01", "2024-02-29",
       "--from 20240301 is after --to 20240229"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    // The three commands that take a range must agree on what a date is, so each case runs through
    // all of them.
    for (const char* command : {"repost", "check", "repair"}) {
      SCOPED_TRACE(command);
      const TArgs args{command, "--db", "x", "--from", c.From, "--to", c.To};
      try {
        const TOptions options = ParseOptions(args);
        // Reached when the line was accepted. If the case expected a refusal, the comparison fails
        // and prints the message that should have come.
        EXPECT_EQ(c.Fault, "") << "accepted";
        EXPECT_EQ(options.From, "20240229");
        EXPECT_EQ(options.To, "20240301");
      } catch (const EUsageError& error) {
        // This check is needed beside the next one: searching for an empty Fault succeeds in any
        // message, so a refusal that nobody expected would otherwise pass.
        EXPECT_NE(c.Fault, "") << error.what();
        EXPECT_NE(std::string(error.what()).find(c.Fault), std::string::npos) << error.what();
      }
    }
  }
}

// The window checks these itself and answers with its own messages.
TEST(OptionsTest, LetsEmptyDatesAndNoKindsThroughToTheWindow) {
  // An empty --kinds must give an empty list, neither the three defaults nor one kind with an
  // empty name. An empty item inside a longer list, as in `43,,44`, is refused by the parser
  // instead.
  const TOptions empty =
      ParseOptions({"repost", "--db", "x", "--from", "", "--to=", "--kinds", ""});
  EXPECT_EQ(empty.From, "");
  EXPECT_EQ(empty.To, "");
  EXPECT_TRUE(empty.Kinds.empty());
}

// Each command line must throw EUsageError with a message that contains Fault. Fault may be just a
// part of the message, so a case can leave out the wording it does not care about.
TEST(OptionsTest, RefusesNamingTheOptionAndWhatIsWrong) {
  struct TCase {
    TArgs Args;
    std::string Fault;
  };
  // The cases with most behind them: 1900 is divisible by 100 but not by 400, so its February has
  // 28 days. A wait of twenty nines does not fit into 64 bits, yet must be called out of range
  // like the shorter number and not wrap round. Text that is not UTF-8 is shown with its bytes
  // escaped, so the message itself stays printable. Options that both give the range, such as
  // --open-months and --from, are refused rather than ranked.
  const TCase cases[] = {
      {{}, "no command given"},
      {{"rebuild"}, "unknown command 'rebuild'"},
      {{"help", "rebuild"}, "unknown command 'rebuild'"},
      {With(kRepost, {"--db", "y"}), "--db is given twice"},
      {With(kRepost, {"--quiet", "--quiet"}), "--quiet is given twice"},
      {With(kRepost, {"--kinds", "43", "--kinds=44"}), "--kinds is given twice"},
      {With(kRepost, {"--quiet=yes"}), "--quiet takes no value"},
      {With(kRepost, {"--atomic="}), "--atomic takes no value"},
      {With(kRepost, {"--user"}), "--user needs a value"},
      // Latin-1, an overlong '/', a surrogate, a sequence cut short.
      {With(kRepost, {"--user", "Jos\xe9"}), "--user 'Jos\\xe9' is not UTF-8 text"},
      {With(kRepost, {"--user",
                      "a\xc0\xaf"
                      "b"}),
       "--user 'a\\xc0\\xafb' is not UTF-8"},
      {With(kCheck, {"--user", "\xed\xa0\x80"}), "--user '\\xed\\xa0\\x80' is not UTF-8"},
      {{"gui", "--db", "x", "--user", "\xe5\xbc"}, "--user '\\xe5\\xbc' is not UTF-8"},
      {{"repost", "--db", "x", "--from", "20230229", "--to", "20231231"},
       "--from '20230229' is not a date: February 2023 has 28 days"},
      {{"repost", "--db", "x", "--from", "19000101", "--to", "19000229"},
       "--to '19000229' is not a date: February 1900 has 28 days"},
      {{"check", "--db", "x", "--from", "20261131", "--to", "20261231"},
       "'20261131' is not a date: November has 30 days"},
      {{"repost", "--db", "x", "--from", "20261201", "--to", "20261130"},
       "--from 20261201 is after --to 20261130"},
      {{"repost", "--db", "x", "--from", "20261101"}, "repost needs --from YYYYMMDD and --to"},
      {{"repair", "--db", "x"}, "repair needs --from YYYYMMDD and --to YYYYMMDD, or --open-months"},
      {With(kRepost, {"--open-months"}), "--open-months and --from both give the range"},
      {{"check", "--db", "x", "--to", "20261231", "--open-months"},
       "--open-months and --to both give the range"},
      {{"gui", "--db", "x", "--open-months"}, "unknown option '--open-months' for gui"},
      {{"launch", "--db", "x", "--open-months", "--param", "_ParamValue1=QZLUB04", "--param",
        "_ParamValue3=20261231"},
       "--open-months and --param _ParamValue3 both give the range"},
      {{"launch", "--db", "x", "--repair", "--param", "_ParamValue1=QZLUB05"},
       "--repair repairs the unattended run's range: it needs --param _ParamValue1=QZLUB04"},
      {{"repost", "--db", "x", "--open-months", "--repair"},
       "unknown option '--repair' for repost"},
      {{"launch", "--db", "x", "--open-months"},
       "--open-months gives the unattended run its dates: it needs --param _ParamValue1=QZLUB04"},
      {{"launch", "--db", "x", "--open-months", "--param", "_ParamValue1=QZLUB05"},
       "it needs --param _ParamValue1=QZLUB04"},
      {{"check", "--db", "x", "--to", "20261101"}, "check needs --from YYYYMMDD and --to"},
      {{"check", "--from", "20261101", "--to", "20261101"}, "check needs --db DB"},
      {With(kRepost, {"--kinds", "43,,44"}), "--kinds: '' is not a document kind"},
      {With(kRepost, {"--wait", "-1"}), "--wait '-1' is not a whole number of seconds"},
      {With(kRepost, {"--wait", "1.5"}), "--wait '1.5' is not a whole number of seconds"},
      {With(kRepost, {"--wait", "99999999999"}), "--wait '99999999999' is out of range: 0 to "},
      {With(kRepost, {"--wait", "99999999999999999999"}), "is out of range: 0 to 31536000"},
      {{"repost", "--db", "", "--from", "20261101", "--to", "20261130"}, "--db is empty"},
      {With(kRepost, {"--trace-sql", ""}), "--trace-sql is empty: it needs a file name"},
      {With(kRepost, {"--report="}), "--report is empty: it needs a file name"},
      {{"gui", "--db", "x", "--screenshot", ""}, "--screenshot is empty: it needs a file name"},
      {With(kCheck, {"--limit", "x"}), "--limit 'x' is not a whole number"},
      {With(kCheck, {"--format", "xml"}), "--format 'xml' is not text, csv or json"},
      {{"init", "--db", "x", "--demo", "--lines", "10000001"}, "--lines '10000001'"},
      {{"launch", "--db", "x", "--param", "a=1", "b=2"}, "unexpected argument 'b=2' for launch"},
      {With(kCheck, {"--atomic"}), "unknown option '--atomic' for check"},
      {{"gui", "--db", "x", "--report", "r.json"}, "unknown option '--report' for gui"},
  };
  for (const TCase& c : cases) {
    try {
      ParseOptions(c.Args);
      // A non-fatal failure, so the cases after it still run. An exception of another type is not
      // caught below and would end the whole test.
      ADD_FAILURE() << "accepted: " << c.Fault;
    } catch (const EUsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.Fault), std::string::npos)
          << "expected " << c.Fault << "\n got " << error.what();
    }
  }
}

// Asking for help must win over the checks of a complete command line: `repost --help` names
// neither a database nor dates and is still accepted. With `help check` the command asked about
// ends up in Command, while a bare `help` leaves it empty.
TEST(OptionsTest, AsksForHelpOrVersionWhereverItIsGiven) {
  struct TCase {
    TArgs Args;
    std::string Command;
  };
  const TCase cases[] = {
      {{"--help"}, ""},
      {{"help"}, ""},
      {{"help", "check"}, "check"},
      {{"repost", "--help"}, "repost"},
      {{"init", "--db", "x", "--lines", "0", "-h"}, "init"},
  };
  for (const TCase& c : cases) {
    const TOptions options = ParseOptions(c.Args);
    EXPECT_TRUE(options.Help) << c.Args.front();
    EXPECT_EQ(options.Command, c.Command) << c.Args.front();
  }
  EXPECT_TRUE(ParseOptions({"--version"}).Version);
}

// Ties the help to the parser: an option that check accepts has to appear in its help, and
// --atomic, which the parser refuses for check, must not. A new option of check should be added to
// this list.
TEST(OptionsTest, HelpExplainsEveryOptionOfTheCommand) {
  const std::string help = HelpText("check");
  for (const char* option :
       {"--db DB", "--from YYYYMMDD", "--to YYYYMMDD", "--kinds", "--user", "--format", "--limit N",
        "--report FILE", "--quiet", "--trace-sql", "--plugin", "--no-read-cache", "Example:"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option << " in\n" << help;
  }
  EXPECT_EQ(help.find("--atomic"), std::string::npos) << help;
  // Without a command the help lists the commands. The two blanks before the name and the one
  // after it make the search match an entry of that list and not the word inside a sentence.
  for (const char* command : {"init", "repost", "launch", "gui", "check"}) {
    EXPECT_NE(HelpText().find(std::string("  ") + command + " "), std::string::npos) << command;
  }
}

// check and repair re-post only into a private copy: their help says what an option does there.
TEST(OptionsTest, EachCommandsHelpSaysWhatItsOptionsDoThere) {
  // Says holds phrases the command's help must contain, DoesNotSay phrases that belong to repost
  // and would be wrong for a command that leaves the re-posting to a copy.
  const struct {
    const char* Command;
    std::vector<std::string> Says, DoesNotSay;
  } cases[] = {
      {"repost",
       {"the document kinds to re-post", "writes into the ledger (default the login name)"},
       {}},
      {"check",
       {"the document kinds to compare", "KCA901 with ID", "without it KCA901 is not compared"},
       {"kinds to re-post", "writes into the ledger"}},
      {"repair",
       {"the document kinds to repair", "rows the repair adds or changes"},
       {"kinds to re-post", "writes into the ledger"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    // Help text is wrapped; the words are compared with the line breaks gone.
    std::string help;
    // Joins the wrapped lines: the blanks before a line break are dropped and the break becomes
    // one blank, so a phrase cut by wrapping can be found again.
    for (const char ch : HelpText(c.Command)) {
      if (ch != '\n') {
        help += ch;
      } else {
        while (!help.empty() && help.back() == ' ') help.pop_back();
        help += ' ';
      }
    }
    std::string words;
    // Shrinks each run of blanks to one, which removes the indent of a continued line: `kinds to`,
    // a break, six blanks and `compare` become `kinds to compare`. The test for an empty string
    // must come before back(), which has no defined result on one.
    for (const char ch : help) {
      if (ch != ' ' || words.empty() || words.back() != ' ') words += ch;
    }
    for (const std::string& said : c.Says) EXPECT_NE(words.find(said), std::string::npos) << said;
    for (const std::string& unsaid : c.DoesNotSay) {
      EXPECT_EQ(words.find(unsaid), std::string::npos) << unsaid << " in\n" << words;
    }
  }
}

// The user written into the ledger by default is the person's, not root's through sudo.
TEST(OptionsTest, TheDefaultUserIsTheLoginNameEvenThroughSudo) {
  // getpwuid returns a pointer to storage that a later call may overwrite. The table below
  // therefore copies the name into a std::string before ChooseLoginName gets a chance to look up
  // an id itself.
  const passwd* root = getpwuid(0);
  ASSERT_NE(root, nullptr);
  // The cases fix an order. SUDO_USER counts when the user id is 0 and the variable is not empty;
  // next comes the login name, then the name that belongs to the id, and at last the id in digits.
  // The id without a name is above the signed 32-bit range, so printing it as signed would give
  // -294967296; the case needs a machine where no account has that id.
  const struct {
    uid_t Uid;
    const char* SudoUser;
    const char* Login;
    std::string Expected;
    const char* Reason;
  } cases[] = {
      {0, "alice", "alice", "alice", "sudo from alice's terminal"},
      {0, "alice", nullptr, "alice", "sudo without a login session (a cron job's)"},
      {1000, "alice", "bob", "bob", "SUDO_USER left in the environment of a user who is not root"},
      {0, "", "carol", "carol", "root logged in as carol, SUDO_USER empty"},
      {0, nullptr, nullptr, root->pw_name, "no login name: the user id's name"},
      {3999999999u, nullptr, nullptr, "3999999999", "an id without a name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    // The user id, SUDO_USER and the login name are passed in as arguments, so the cases for root
    // run under any account and without touching the environment.
    EXPECT_EQ(ChooseLoginName(c.Uid, c.SudoUser, c.Login), c.Expected);
  }
}

}  // namespace
