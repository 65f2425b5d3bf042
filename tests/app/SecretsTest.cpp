// No password of a connection target reaches the screen, a report, a trace, a file name or the
// server's log, whatever the command and the target.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

#include "host/QuotedStr.h"
#include "host/db/TDatabase.h"
#include "tests/app/TErphostRun.h"

namespace fs = std::filesystem;

namespace {

// Each password is in two pieces, so that a piece shown on its own is caught too.
const std::vector<std::string> kPieces{"pwAA1", "pwBB2"};
// Written by the runs themselves; anything else in the folder was made from the target.
const std::set<std::string> kOwnFiles{"stdout", "stderr", "report.json", "trace.sql", "shot.png"};

class SecretsTest : public TErphostRun {
 protected:
  std::string Quoted(const std::string& word) const {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }

  // erphost run in the scratch folder, so that a target taken for a relative path would leave
  // its file there to be seen; `environment` is put before it ("NAME=value", quoted here).
  TRunOutput RunInFolder(const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    std::string script =
        "cd " + Quoted(FDir.string()) + " && XDG_STATE_HOME=" + Quoted(History().string());
    for (const auto& [name, value] : environment) script += " " + name + "=" + Quoted(value);
    script += " exec \"$ERPHOST\"";
    for (const std::string& arg : args) script += " " + Quoted(arg);
    return RunShell(script);
  }

  // The target named "erp" in a config file of its own, outside the scratch folder, readable by
  // its owner alone; the environment that makes erphost read it.
  std::vector<std::pair<std::string, std::string>> NamedInConfig(const std::string& target) {
    const fs::path config = FConfig.path() / "erphost" / "config";
    fs::create_directories(config.parent_path());
    std::ofstream(config) << "# a password stays here\nerp = " << target << "\n";
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write);
    return {{"XDG_CONFIG_HOME", FConfig.path().string()}};
  }

  struct TConfigDir {
    TConfigDir() {
      char pattern[] = "/tmp/erphost-secrets-config-XXXXXX";
      if (mkdtemp(pattern) != nullptr) FPath = pattern;
    }
    ~TConfigDir() { fs::remove_all(FPath); }
    const fs::path& path() const { return FPath; }
    fs::path FPath;
  } FConfig;

  // Every channel of one run: its output, its report and trace, the names of the files it left.
  // Each file is removed once read, for the next run.
  void ExpectNoSecret(const TRunOutput& run, const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
      EXPECT_FALSE(Contains(run.Out, piece)) << run.Out;
      EXPECT_FALSE(Contains(run.Err, piece)) << run.Err;
      for (const char* file : {"report.json", "trace.sql"}) {
        const std::string text = ReadWholeFile(FDir / file);
        EXPECT_FALSE(Contains(text, piece)) << file << ": " << text;
      }
    }
    // Only the password is hidden: the user name stays.
    EXPECT_FALSE(Contains(run.Out + run.Err, "//***@")) << run.Out << run.Err;
    for (const auto& entry : fs::recursive_directory_iterator(FDir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(kOwnFiles.count(name) != 0) << "a file was made from the target: " << name;
      for (const std::string& piece : pieces) EXPECT_FALSE(Contains(name, piece)) << name;
    }
    for (const char* file : {"report.json", "trace.sql", "shot.png"}) fs::remove(FDir / file);
    // The history of runs keeps each run's report: the target in it masked as well.
    if (fs::exists(History())) {
      for (const auto& entry : fs::recursive_directory_iterator(History())) {
        if (!entry.is_regular_file()) continue;
        const std::string text = ReadWholeFile(entry.path());
        for (const std::string& piece : pieces) {
          EXPECT_FALSE(Contains(text, piece)) << entry.path() << ": " << text;
        }
      }
      fs::remove_all(History());
    }
  }

  // Beside the scratch folder, whose every file the checks above hold to the run's own.
  fs::path History() const { return FDir.string() + "-state"; }

  void TearDown() override {
    fs::remove_all(History());
    TErphostRun::TearDown();
  }
};

TEST_F(SecretsTest, NoCommandShowsThePasswordOfATargetItCannotReach) {
  // Nothing listens on port 1 or in the missing socket folder: every run fails at connecting,
  // or earlier as bad usage (exit 64) where the target cannot be used as written.
  const struct {
    const char* Reason;
    std::string Target;
    bool BadUsage;
  } cases[] = {
      {"URI, no server at the socket", "postgresql://erp:pwAA1pwBB2@/erp?host=/nonexistent-varnex",
       false},
      {"URI, IPv6 host", "postgresql://erp:pwAA1pwBB2@[::1]:1/erp", false},
      {"URI, IPv4 host", "postgresql://erp:pwAA1pwBB2@127.0.0.1:1/erp", false},
      {"URI, the short scheme", "postgres://erp:pwAA1pwBB2@127.0.0.1:1/erp", false},
      {"URI, no database", "postgresql://erp:pwAA1pwBB2@127.0.0.1:1", false},
      {"URI, a trailing blank", "postgresql://erp:pwAA1pwBB2@127.0.0.1:1/erp ", false},
      {"URI, percent escapes", "postgresql://erp:pwAA1%21pwBB2@127.0.0.1:1/erp", false},
      {"URI, an encoded slash", "postgresql://erp:pwAA1%2FpwBB2@127.0.0.1:1/erp", false},
      {"URI, an encoded user", "postgresql://%65rp:pwAA1pwBB2@127.0.0.1:1/erp", false},
      {"URI, a bad percent escape", "postgresql://erp:pwAA1%zzpwBB2@127.0.0.1:1/erp", false},
      {"URI, a ':' in the password", "postgresql://erp:pwAA1:pwBB2@127.0.0.1:1/erp", false},
      {"URI, a '?' in the password", "postgresql://erp:pwAA1?pwBB2@127.0.0.1:1/erp", false},
      {"URI, malformed IPv6 host", "postgresql://erp:pwAA1pwBB2@[::1/erp", false},
      {"URI, two hosts", "postgresql://erp:pwAA1pwBB2@127.0.0.1:1,127.0.0.1:2/erp", false},
      {"URI, a port that is not one", "postgresql://erp:pwAA1pwBB2@127.0.0.1:x1/erp", false},
      {"URI, a bad option value", "postgresql://erp:pwAA1pwBB2@127.0.0.1:1/erp?sslmode=bogus",
       false},
      {"URI, an unknown option", "postgresql://erp:pwAA1pwBB2@127.0.0.1:1/erp?nosuch=1", false},
      {"URI, an unencoded @ in the password", "postgresql://erp:pwAA1@pwBB2@127.0.0.1:1/erp", true},
      {"URI, an unencoded / in the password", "postgresql://erp:pwAA1/pwBB2@127.0.0.1:1/erp", true},
      {"URI, @ / ? in the password", "postgresql://erp:pwAA1@t/p?wpwBB2@127.0.0.1:1/erp", true},
      {"URI, an @ after the host", "postgresql://erp:pwAA1pwBB2@127.0.0.1:1/my@erp", true},
      {"query password", "postgresql:///erp?host=/nonexistent-varnex&password=pwAA1pwBB2", false},
      {"query password, an encoded key", "postgresql://erp@127.0.0.1:1/sec?pass%77ord=pwAA1pwBB2",
       false},
      {"query password, another encoded key",
       "postgresql://erp@127.0.0.1:1/sec?%70%61ssword=pwAA1pwBB2", false},
      {"query password, an encoded blank",
       "postgresql://erp@127.0.0.1:1/sec?password=pwAA1%20pwBB2", false},
      {"query password, upper-case key", "postgresql://erp@127.0.0.1:1/sec?PASSWORD=pwAA1pwBB2",
       false},
      {"query password among others",
       "postgresql://erp@127.0.0.1:1/sec?sslmode=disable&password=pwAA1pwBB2&application_name=x",
       false},
      {"query password given twice",
       "postgresql://erp@127.0.0.1:1/sec?password=pwAA1pwBB2&password=pwBB2pwAA1", false},
      {"user part and query password",
       "postgresql://erp:pwAA1pwBB2@127.0.0.1:1/sec?password=pwBB2pwAA1", false},
      {"a server scheme with one slash", "postgresql:/erp:pwAA1pwBB2@127.0.0.1:1/erp", true},
      {"a server scheme with no slash", "postgresql:erp:pwAA1pwBB2@127.0.0.1", true},
      {"the short scheme with no slash", "postgres:erp:pwAA1pwBB2@127.0.0.1", true},
      {"a server scheme with three slashes", "postgresql:///erp:pwAA1pwBB2@127.0.0.1:1/erp", true},
      {"a leading blank", " postgresql://erp:pwAA1pwBB2@127.0.0.1:1/erp", true},
      {"a leading tab", "\tpostgres://erp:pwAA1pwBB2@127.0.0.1:1/erp", true},
      {"an upper-case scheme", "POSTGRESQL://erp:pwAA1pwBB2@127.0.0.1:1/erp", true},
      {"a mistyped scheme", "postgresq://erp:pwAA1pwBB2@127.0.0.1:1/erp", true},
      {"another scheme", "mysql://erp:pwAA1pwBB2@127.0.0.1:1/erp", true},
      {"dbname holding a conninfo", "dbname='host=127.0.0.1 port=1 password=pwAA1pwBB2 dbname=sec'",
       true},
      {"dbname holding a URI", "host=127.0.0.1 port=1 dbname=postgresql://erp:pwAA1pwBB2@h/erp",
       true},
      {"query dbname holding a password",
       "postgresql://erp@127.0.0.1:1/sec?dbname=password%3DpwAA1pwBB2", true},
      {"query dbname holding a URI",
       "postgresql://erp@127.0.0.1:1/x?dbname=postgresql://erp:pwAA1pwBB2@h/erp", true},
      {"URI path holding a password", "postgresql://erp@127.0.0.1:1/password%3DpwAA1pwBB2", true},
      {"key=value", "host=127.0.0.1 port=1 user=erp password=pwAA1pwBB2", false},
      {"key=value, no server at the socket",
       "host=/nonexistent-varnex user=erp password=pwAA1pwBB2 dbname=erp", false},
      {"key=value, the password first", "password=pwAA1pwBB2 host=127.0.0.1 port=1", false},
      {"key=value, leading blanks", "  host=127.0.0.1 port=1 password=pwAA1pwBB2", false},
      {"key=value, blanks around =", "host=127.0.0.1 port=1 password = pwAA1pwBB2", false},
      {"key=value, quoted with blanks", "host=127.0.0.1 port=1 password='pwAA1 pwBB2'", false},
      {"key=value, an escaped quote", "host=127.0.0.1 port=1 password='pwAA1\\'pwBB2'", false},
      {"key=value, an escaped blank", "host=127.0.0.1 port=1 password=pwAA1\\ pwBB2", false},
      {"key=value, an unclosed quote", "host=127.0.0.1 port=1 password='pwAA1pwBB2", true},
      {"key=value, a password without its =", "host=127.0.0.1 port=1 password pwAA1pwBB2", true},
      {"key=value, an unquoted blank", "host=127.0.0.1 port=1 password=pwAA1 pwBB2 dbname=sec",
       true},
      {"key=value, double quotes", "host=127.0.0.1 port=1 password=\"pwAA1 pwBB2\" dbname=sec",
       true},
      {"key=value, an unquoted blank then =", "host=127.0.0.1 port=1 password=pwAA1 pwBB2=x", true},
      {"key=value, quotes and ampersand", "host=127.0.0.1 port=1 password='pwAA1\"&=pwBB2'", false},
      {"query password holding \"&=", "postgresql://erp@127.0.0.1:1/sec?password=pwAA1\"&=pwBB2",
       true},
      {"query password holding &", "postgresql://erp@127.0.0.1:1/sec?password=pwAA1&pwBB2", true},
      {"a scheme without its ':'", "postgresql//erp:pwAA1pwBB2@127.0.0.1:1/erp", true},
      {"a blank before '://'", "postgresql ://erp:pwAA1pwBB2@127.0.0.1:1/erp", true},
      {"a mistyped keyword", "host-name=127.0.0.1 password='pwAA1 pwBB2'", true},
      {"key=value, upper-case keyword", "host=127.0.0.1 port=1 PASSWORD=pwAA1pwBB2", false},
      {"key=value, an unknown keyword", "host=127.0.0.1 port=1 password=pwAA1pwBB2 nosuch=1", true},
      {"key=value, a port that is not one", "host=127.0.0.1 port=x1 password=pwAA1pwBB2", false},
      {"key=value, a bad option value", "host=127.0.0.1 port=1 sslmode=bogus password=pwAA1pwBB2",
       false},
      {"ODBC, no server at the socket",
       "odbc:Driver=MariaDB Unicode;Socket=/nonexistent-varnex/s;Database=erp;UID=erp;"
       "PWD=pwAA1pwBB2",
       false},
      {"ODBC, the password first",
       "odbc:PWD=pwAA1pwBB2;Driver=MariaDB Unicode;Server=127.0.0.1;"
       "Port=1;UID=erp",
       false},
      {"ODBC, a braced password",
       "odbc:Driver=MariaDB Unicode;Server=127.0.0.1;Port=1;UID=erp;"
       "Password={pwAA1;pwBB2}",
       false},
      {"ODBC, a DSN that is not there", "odbc:DSN=nonexistent-varnex;UID=erp;PWD=pwAA1pwBB2",
       false},
      {"ODBC, an unknown driver", "odbc:Driver=nonexistent-varnex;PWD=pwAA1pwBB2", false},
      {"ODBC, an unclosed brace", "odbc:DSN=erp;PWD={pwAA1pwBB2", true},
      {"ODBC, a part without =", "odbc:DSN=erp;pwAA1pwBB2", true},
      {"ODBC, an upper-case prefix", "ODBC:DSN=erp;PWD=pwAA1pwBB2", true},
      {"MariaDB URI, no server at the socket",
       "mariadb://erp:pwAA1pwBB2@localhost/erp?socket=/nonexistent-varnex/s", false},
      {"MariaDB URI, TCP", "mariadb://erp:pwAA1pwBB2@127.0.0.1:1/erp", false},
      {"MariaDB URI, percent escapes", "mariadb://erp:pwAA1%3BpwBB2@127.0.0.1:1/erp", false},
      {"MariaDB URI, an unencoded @", "mariadb://erp:pwAA1@pwBB2@127.0.0.1:1/erp", true},
      {"MariaDB URI, an unknown option", "mariadb://erp:pwAA1pwBB2@127.0.0.1:1/erp?ssl=1", true},
  };
  // "DB" stands for the target.
  const std::vector<std::vector<std::string>> commands{
      {"init", "--db", "DB"},
      {"init", "--db", "DB", "--demo", "--lines", "10"},
      {"repost", "--db", "DB", "--from", "20261101", "--to", "20261231", "--report", "report.json",
       "--trace-sql", "trace.sql"},
      {"check", "--db", "DB", "--from", "20261101", "--to", "20261231", "--report", "report.json",
       "--trace-sql", "trace.sql"},
      {"launch", "--db", "DB", "--param", "_ParamValue1=QZLUB04", "--param",
       "_ParamValue2=20261101", "--param", "_ParamValue3=20261231", "--report", "report.json",
       "--trace-sql", "trace.sql"},
      {"gui", "--db", "DB", "--screenshot", "shot.png"},
      // A refused command line is quoted back: the target without its --db, and with a typo.
      {"repost", "--from", "20261101", "--to", "20261231", "DB"},
      {"repost", "--dbb=DB", "--from", "20261101", "--to", "20261231"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    for (std::vector<std::string> args : commands) {
      for (std::string& arg : args) {
        if (arg.ends_with("DB")) arg = arg.substr(0, arg.size() - 2) + c.Target;
      }
      SCOPED_TRACE(args[0] + " " + args[1]);
      const TRunOutput run = RunInFolder(args);
      if (c.BadUsage || args[1] != "--db")
        EXPECT_EQ(run.Status, 64) << run.Err;
      else
        EXPECT_EQ(run.Status, 1) << run.Err;
      EXPECT_FALSE(run.Err.empty());
      ExpectNoSecret(run, kPieces);
    }
    // The same target given without --db: in ERPHOST_DB, and named in a config file, as
    // ERPHOST_DB=@erp and as --db @erp.
    const std::vector<std::string> range{"--from",   "20261101",    "--to",        "20261231",
                                         "--report", "report.json", "--trace-sql", "trace.sql"};
    std::vector<std::string> repost{"repost"}, check{"check", "--db", "@erp"};
    repost.insert(repost.end(), range.begin(), range.end());
    check.insert(check.end(), range.begin(), range.end());
    {
      SCOPED_TRACE("ERPHOST_DB");
      const TRunOutput run = RunInFolder(repost, {{"ERPHOST_DB", c.Target}});
      EXPECT_EQ(run.Status, c.BadUsage ? 64 : 1) << run.Err;
      ExpectNoSecret(run, kPieces);
    }
    for (const auto& [how, args, environment] :
         {std::tuple{"ERPHOST_DB=@erp", repost,
                     std::vector<std::pair<std::string, std::string>>{{"ERPHOST_DB", "@erp"}}},
          std::tuple{"--db @erp", check, std::vector<std::pair<std::string, std::string>>{}}}) {
      SCOPED_TRACE(how);
      std::vector<std::pair<std::string, std::string>> all = NamedInConfig(c.Target);
      all.insert(all.end(), environment.begin(), environment.end());
      const TRunOutput run = RunInFolder(args, all);
      // The config file's line drops the blanks around a target, which may make it usable.
      EXPECT_TRUE(run.Status == 1 || run.Status == 64) << run.Status << run.Err;
      ExpectNoSecret(run, kPieces);
    }
  }
}

// A config file that holds a password and that others may read is refused before any target in
// it is used, whichever line holds the password; readable by its owner alone, it is used.
TEST_F(SecretsTest, AConfigFileOthersMayReadHoldsNoPassword) {
  // Beside the config, so that the scratch folder holds only what the runs write.
  const std::string db = (FConfig.path() / "demo.sqlite").string();
  InitDemo(20, db);
  const struct {
    const char* Reason;
    std::string Lines;
    fs::perms Readers;
    int Status;
  } cases[] = {
      {"a URI password, readable by all", "pg = postgresql://erp:pwAA1pwBB2@127.0.0.1:1/erp\n",
       fs::perms::group_read | fs::perms::others_read, 64},
      {"a conninfo password, readable by the group",
       "pg = host=127.0.0.1 port=1 password=pwAA1pwBB2\n", fs::perms::group_read, 64},
      {"an ODBC password, readable by others",
       "pg = odbc:DSN=nonexistent-varnex;UID=erp;PWD=pwAA1pwBB2\n", fs::perms::others_read, 64},
      {"a password readable by its owner alone",
       "pg = postgresql://erp:pwAA1pwBB2@127.0.0.1:1/erp\n", fs::perms::none, 0},
      {"no password, readable by all", "", fs::perms::group_read | fs::perms::others_read, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const fs::path config = FConfig.path() / "erphost" / "config";
    fs::create_directories(config.parent_path());
    std::ofstream(config) << c.Lines << "demo = " << db << "\n";
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write | c.Readers);
    const TRunOutput run =
        RunInFolder({"check", "--db", "@demo", "--from", "2026-11-01", "--to", "2026-12-31",
                     "--quiet", "--limit", "0", "--report", "report.json"},
                    {{"XDG_CONFIG_HOME", FConfig.path().string()}});
    if (c.Status == 64) {
      EXPECT_EQ(run.Status, 64) << run.Err;
      EXPECT_TRUE(Contains(run.Err, "the config file " + config.string() + " holds a password"))
          << run.Err;
      EXPECT_TRUE(Contains(run.Err, "chmod 600 " + config.string())) << run.Err;
    } else {
      // The demo as first posted differs from a re-post: the check ran.
      EXPECT_EQ(run.Status, 3) << run.Err;
    }
    ExpectNoSecret(run, kPieces);
  }
}

// The hint is a command the user can paste: quoted for the shell, and it works.
TEST_F(SecretsTest, TheReRunHintIsQuotedForTheShell) {
  const std::string db = Db("the company's books.sqlite");
  const TRunOutput init = Run({"init", "--db", db, "--demo", "--lines", "20"});
  ASSERT_EQ(init.Status, 0) << init.Err;
  const size_t at = init.Out.find("  erphost repost ");
  ASSERT_NE(at, std::string::npos) << init.Out;
  const std::string hint = init.Out.substr(at + 10, init.Out.find('\n', at) - at - 10);
  EXPECT_TRUE(Contains(hint, "--db '" + FDir.string() + "/the company'\\''s books.sqlite'"))
      << hint;
  const TRunOutput rerun = RunShell("\"$ERPHOST\" " + hint + " --quiet");
  EXPECT_EQ(rerun.Status, 0) << rerun.Err;
}

// Targets that reach the test server and log in carrying a password (the server trusts its local
// superuser, so the password is carried but never asked for): every command's every channel,
// and the server's own log, which would also hear of a database name holding a password.
TEST_F(SecretsTest, NoCommandShowsThePasswordOfATargetThatLogsIn) {
  const char* server = std::getenv("VARNEX_TEST_PG_URI");
  if (server == nullptr) GTEST_SKIP() << "VARNEX_TEST_PG_URI is not set";
  const std::string uri = server;
  const size_t host = uri.find("?host=");
  ASSERT_NE(host, std::string::npos) << uri;
  const std::string socket = uri.substr(host + 6);
  const std::string name = "varnex_secret_" + std::to_string(getpid());
  const std::vector<std::string> pieces{"lvAA1", "lvBB2"};
  const auto admin = OpenDatabase(uri);
  const struct {
    const char* Reason;
    std::string Target;
    bool BadUsage;
  } cases[] = {
      {"URI user part", "postgresql://postgres:lvAA1lvBB2@/" + name + "?host=" + socket, false},
      {"URI, an encoded query key",
       "postgresql://postgres@/" + name + "?host=" + socket + "&pass%77ord=lvAA1lvBB2", false},
      {"URI, query password with an escape",
       "postgresql:///" + name + "?host=" + socket + "&user=postgres&password=lvAA1%20lvBB2",
       false},
      {"key=value", "host=" + socket + " user=postgres dbname=" + name + " password=lvAA1lvBB2",
       false},
      {"key=value, quoted",
       "host=" + socket + " user=postgres dbname=" + name + " password='lvAA1 lvBB2'", false},
      {"dbname holding a conninfo",
       "host=" + socket + " user=postgres dbname='host=" + socket +
           " password=lvAA1lvBB2 dbname=" + name + "'",
       true},
      {"query dbname holding a password",
       "postgresql://postgres@/x?host=" + socket + "&dbname=password%3DlvAA1lvBB2", true},
      {"URI path holding a password", "postgresql://postgres@/password%3DlvAA1lvBB2?host=" + socket,
       true},
      {"URI path holding a user part",
       "postgresql:///postgres:lvAA1lvBB2@" + name + "?host=" + socket, true},
      {"a server scheme with one slash",
       "postgresql:/postgres:lvAA1lvBB2@/" + name + "?host=" + socket, true},
  };
  const std::vector<std::vector<std::string>> commands{
      {"init", "--db", "DB", "--demo", "--lines", "10"},
      {"repost", "--db", "DB", "--from", "20261101", "--to", "20261231", "--report", "report.json",
       "--trace-sql", "trace.sql"},
      {"check", "--db", "DB", "--from", "20261101", "--to", "20261231", "--report", "report.json",
       "--trace-sql", "trace.sql"},
      {"launch", "--db", "DB", "--param", "_ParamValue1=QZLUB04", "--param",
       "_ParamValue2=20261101", "--param", "_ParamValue3=20261231", "--report", "report.json",
       "--trace-sql", "trace.sql"},
      {"gui", "--db", "DB", "--screenshot", "shot.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    admin->Execute("drop database if exists " + name);
    admin->Execute("create database " + name);
    for (std::vector<std::string> args : commands) {
      for (std::string& arg : args) {
        if (arg == "DB") arg = c.Target;
      }
      SCOPED_TRACE(args[0]);
      const TRunOutput run = RunInFolder(args);
      if (c.BadUsage) {
        EXPECT_EQ(run.Status, 64) << run.Err;
      } else if (args[0] == "init") {
        // The hint is a command to paste, the target in it masked and quoted.
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_TRUE(Contains(run.Out, "re-post the open months with:")) << run.Out;
        EXPECT_TRUE(Contains(run.Out, "--db '")) << run.Out;
      } else if (args[0] != "gui") {
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_TRUE(Contains(ReadWholeFile(FDir / "report.json"), "\"database\": \""))
            << ReadWholeFile(FDir / "report.json");
      }
      ExpectNoSecret(run, pieces);
    }
    // The target named once: in ERPHOST_DB, and in a config file as @erp.
    const std::vector<std::string> repost{"repost",      "--from",      "20261101",
                                          "--to",        "20261231",    "--report",
                                          "report.json", "--trace-sql", "trace.sql"};
    std::vector<std::string> check = repost;
    check[0] = "check";
    check.insert(check.begin() + 1, {"--db", "@erp"});
    for (const auto& [how, args, environment] :
         {std::tuple{"ERPHOST_DB", repost,
                     std::vector<std::pair<std::string, std::string>>{{"ERPHOST_DB", c.Target}}},
          std::tuple{"--db @erp", check, NamedInConfig(c.Target)}}) {
      SCOPED_TRACE(how);
      const TRunOutput run = RunInFolder(args, environment);
      EXPECT_EQ(run.Status, c.BadUsage ? 64 : 0) << run.Err;
      ExpectNoSecret(run, pieces);
    }
  }
  admin->Execute("drop database if exists " + name);
  ASSERT_TRUE(fs::exists(fs::path(socket) / "server.log")) << socket;
  const std::string log = ReadWholeFile(fs::path(socket) / "server.log");
  for (const std::string& piece : pieces) EXPECT_FALSE(Contains(log, piece)) << log;
}

}  // namespace
