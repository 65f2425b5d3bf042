// Databases named in config files: the line format, the order of the files, a password kept
// where only its owner reads it, and where --db, ERPHOST_DB and @NAME each take effect.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/cli/EUsageError.h"
#include "app/cli/NamedDatabases.h"
#include "app/cli/TOptions.h"

namespace fs = std::filesystem;

namespace {

// The tests of the config file lookup share this fixture: each gets its own folder under /tmp,
// writes its files there, and changes the environment only through SetEnvironment. The folder goes
// in TearDown; the variables are put back in the destructor, which runs after it.
class NamedDatabasesTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so this must be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/erphost-config-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FDir = pattern;
  }
  void TearDown() override { fs::remove_all(FDir); }

  // The name may hold folders, as "xdg/erphost/config" does; they are made first. A second call
  // with the same name replaces the text and the mode.
  std::string Write(const std::string& name, const std::string& text, mode_t mode = 0600) {
    const fs::path path = FDir / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    // The stream above is a temporary, so the text is flushed and closed by now. chmod sets the
    // mode exactly, whatever the umask, and the password cases depend on those bits.
    chmod(path.c_str(), mode);
    return path.string();
  }

  // `variable` set to `value` (unset when null) for the scope of the test, as it was after.
  void SetEnvironment(const char* variable, const char* value) {
    const char* before = std::getenv(variable);
    // The old value is copied before the change, since setenv may invalidate the pointer getenv
    // gave. nullopt keeps "was not set" apart from "was set to an empty text".
    FRestore.emplace_back(variable, before ? std::optional<std::string>(before) : std::nullopt);
    if (value) {
      setenv(variable, value, 1);
    } else {
      unsetenv(variable);
    }
  }
  ~NamedDatabasesTest() override {
    // Backwards, because a loop over cases records the same variable several times. With
    // XDG_CONFIG_HOME set to /x/conf, then unset, then set to conf, the entries are the original,
    // /x/conf and unset; undoing from the end applies the original last.
    for (auto it = FRestore.rbegin(); it != FRestore.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

  fs::path FDir;
  std::vector<std::pair<std::string, std::optional<std::string>>> FRestore;
};

// The text of the usage error the call throws, or an empty text when it throws none. Only
// EUsageError is caught: another exception leaves the helper and fails the test.
std::string Refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const EUsageError& error) {
    return error.what();
  }
  return "";
}

TEST_F(NamedDatabasesTest, ReadsNameEqualsTargetLinesAndNamesTheFileAndLineOfAFault) {
  // The modes differ by who may read: 0640 the group, 0604 others, 0644 both. A file without a
  // password is accepted at 0644; one with a password is refused even if the line asked for holds
  // none.
  const struct {
    const char* Reason;
    std::string Text;
    mode_t Mode;
    std::string Target;  // the target of "erp"; empty: refused
    std::string Says;    // part of the refusal, "FILE" standing for the file's path
  } cases[] = {
      {"one line", "erp = /srv/erp.sqlite\n", 0644, "/srv/erp.sqlite", ""},
      {"comments, blanks, CRLF and no blanks around =",
       "# the company\n\n   # indented comment\r\nerp=/srv/erp.sqlite\r\n", 0644, "/srv/erp.sqlite",
       ""},
      {"a conninfo keeps its own = and blanks", "erp = host=db dbname=erp user=erp\n", 0644,
       "host=db dbname=erp user=erp", ""},
      {"a '#' inside a target is no comment", "erp = /srv/erp#1.sqlite\n", 0644,
       "/srv/erp#1.sqlite", ""},
      {"a password in a file only its owner reads", "erp = postgresql://erp:s3cret@db/erp\n", 0600,
       "postgresql://erp:s3cret@db/erp", ""},
      {"a password in a line not asked for still counts",
       "erp = /srv/erp.sqlite\nother = host=db password=s3cret\n", 0640, "",
       "the config file FILE holds a password and its group or others may read it (mode 0640): "
       "make it readable to its owner alone (chmod 600 FILE), or move the password to ~/.pgpass"},
      {"a URI password readable by all", "erp = postgresql://erp:s3cret@db/erp\n", 0644, "",
       "(mode 0644)"},
      {"an ODBC password readable by all", "erp = odbc:DSN=erp;UID=erp;PWD=s3cret\n", 0604, "",
       "or to an ODBC DSN"},
      {"no =", "erp /srv/erp.sqlite\n", 0600, "", "FILE:1: not a line NAME = TARGET"},
      {"a name with a blank", "# x\nmy erp = /srv/erp.sqlite\n", 0600, "", "FILE:2: not a line"},
      {"no name", "= /srv/erp.sqlite\n", 0600, "", "FILE:1: not a line NAME = TARGET"},
      {"no target", "erp =  \n", 0600, "", "FILE:1: the database erp names no target"},
      {"a name given twice", "erp = a.sqlite\n\nerp = b.sqlite\n", 0600, "",
       "FILE:3: the database erp is named again (first on line 1)"},
      {"the name not there", "other = a.sqlite\n", 0600, "",
       "no config file names the database 'erp' (looked in FILE, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const std::string path = Write("config", c.Text, c.Mode);
    std::string target;
    // The assignment happens only if NamedTarget returns, so after a refusal the target is still
    // empty, which is what a refused case expects. The second path is never created: a file that
    // does not exist is passed over, and is no fault.
    const std::string refusal = Refusal([&] {
      target = NamedTarget("erp", {path, (FDir / "none").string()});
    });
    EXPECT_EQ(target, c.Target);
    std::string says = c.Says;
    // The loop replaces each FILE, as the message about a readable password names the path twice.
    for (size_t at; (at = says.find("FILE")) != std::string::npos;) says.replace(at, 4, path);
    if (c.Target.empty()) {
      EXPECT_NE(refusal.find(says), std::string::npos) << refusal;
    } else {
      EXPECT_EQ(refusal, "");
    }
    // No refusal quotes a password.
    EXPECT_EQ(refusal.find("s3cret"), std::string::npos) << refusal;
  }
}

TEST_F(NamedDatabasesTest, TheUsersFileComesFirstAndTheSystemsAfterIt) {
  const std::string user = Write("user", "erp = user.sqlite\n");
  const std::string system = Write("system", "erp = system.sqlite\nold = old.sqlite\n");
  EXPECT_EQ(NamedTarget("erp", {user, system}), "user.sqlite");
  // The user's file adds to the system's and does not hide it: a name it lacks is looked up in the
  // next file, while erp, found in both, comes from the first.
  EXPECT_EQ(NamedTarget("old", {user, system}), "old.sqlite");
  EXPECT_EQ(NamedTarget("erp", {(FDir / "missing").string(), system}), "system.sqlite");

  const struct {
    const char* Reason;
    const char* Xdg;
    const char* Home;
    std::string First;
  } cases[] = {
      {"XDG_CONFIG_HOME", "/x/conf", "/home/u", "/x/conf/erphost/config"},
      {"no XDG_CONFIG_HOME", nullptr, "/home/u", "/home/u/.config/erphost/config"},
      {"a relative XDG_CONFIG_HOME is ignored", "conf", "/home/u",
       "/home/u/.config/erphost/config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    SetEnvironment("XDG_CONFIG_HOME", c.Xdg);
    // HOME is set in each case too, so that the expected fallback path does not depend on who runs
    // the tests.
    SetEnvironment("HOME", c.Home);
    EXPECT_EQ(ConfigFiles(), (std::vector<std::string>{c.First, "/etc/erphost/config"}));
  }
}

TEST_F(NamedDatabasesTest, DbThenErphostDbThenNothing) {
  // The bad line has one slash after the scheme. It is refused only when asked for: @erp is read
  // from the same file and works.
  Write("xdg/erphost/config", "erp = named.sqlite\nbad = postgresql:/erp:pw@h/erp\n");
  // ConfigFiles adds erphost/config to this folder, which is how ParseOptions comes to read the
  // file written above.
  SetEnvironment("XDG_CONFIG_HOME", (FDir / "xdg").c_str());
  const struct {
    const char* Reason;
    const char* Environment;  // ERPHOST_DB; null: unset
    std::vector<std::string> Db;
    std::string Target;  // empty: refused
    std::string Says;
  } cases[] = {
      {"--db alone", nullptr, {"--db", "given.sqlite"}, "given.sqlite", ""},
      {"--db before ERPHOST_DB", "env.sqlite", {"--db", "given.sqlite"}, "given.sqlite", ""},
      {"ERPHOST_DB without --db", "env.sqlite", {}, "env.sqlite", ""},
      {"an empty ERPHOST_DB is none", "", {}, "", "check needs --db DB, or ERPHOST_DB"},
      {"neither", nullptr, {}, "", "check needs --db DB, or ERPHOST_DB in the environment"},
      {"--db @name", nullptr, {"--db", "@erp"}, "named.sqlite", ""},
      {"ERPHOST_DB=@name", "@erp", {}, "named.sqlite", ""},
      {"--db @name before ERPHOST_DB", "env.sqlite", {"--db=@erp"}, "named.sqlite", ""},
      {"an unknown name",
       nullptr,
       {"--db", "@nope"},
       "",
       "no config file names the database 'nope'"},
      {"an unknown name in ERPHOST_DB",
       "@nope",
       {},
       "",
       "no config file names the database 'nope'"},
      {"@ alone", nullptr, {"--db", "@"}, "", "--db @NAME: the name is letters, digits"},
      {"a target after @ is not quoted",
       "@postgresql://erp:pw99@h/erp",
       {},
       "",
       "ERPHOST_DB @NAME: the name is letters"},
      {"a named target that cannot be used",
       nullptr,
       {"--db", "@bad"},
       "",
       "--db @bad: 'postgresql:/erp:***@h/erp': a server URI begins"},
      {"an ERPHOST_DB that cannot be used",
       "postgresql:/erp:pw99@h/erp",
       {},
       "",
       "ERPHOST_DB 'postgresql:/erp:***@h/erp': a server URI begins"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    // Set or unset for every case, so neither the previous case's value nor one from the
    // developer's shell decides the outcome.
    SetEnvironment("ERPHOST_DB", c.Environment);
    // With --open-months the command needs no dates, which leaves the database as the one thing a
    // case can get wrong.
    std::vector<std::string> args{"check", "--open-months"};
    args.insert(args.end(), c.Db.begin(), c.Db.end());
    TOptions options;
    // A refusal leaves options as constructed, with an empty Db, so the comparison below holds for
    // both kinds of case.
    const std::string refusal = Refusal([&] { options = ParseOptions(args); });
    EXPECT_EQ(options.Db, c.Target);
    if (c.Target.empty()) {
      EXPECT_NE(refusal.find(c.Says), std::string::npos) << refusal;
      // pw99 is the password in the two ERPHOST_DB cases that hold a server URI: one message
      // leaves the value out, the other shows it as ***.
      EXPECT_EQ(refusal.find("pw99"), std::string::npos) << refusal;
    } else {
      EXPECT_EQ(refusal, "");
    }
  }
}

}  // namespace
