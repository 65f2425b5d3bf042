// No password of a connection target reaches the screen, whatever the command and the target.
#include <unistd.h>

#include <cstdlib>

#include "host/QuotedStr.h"
#include "host/db/TDatabase.h"
#include "tests/app/TErphostRun.h"

namespace {

class SecretsTest : public TErphostRun {};

TEST_F(SecretsTest, NoCommandShowsThePasswordOfATargetItCannotReach) {
  // Each password is in two pieces, so that a piece shown on its own is caught too.
  const struct {
    const char* Reason;
    std::string Target;
    std::vector<std::string> Secrets;
  } cases[] = {
      {"URI, no server at the socket",
       "postgresql://erp:pwAA1pwBB2@/erp?host=/nonexistent-varnex",
       {"pwAA1", "pwBB2"}},
      {"URI, IPv6 host, nothing listening",
       "postgresql://erp:pwAA1pwBB2@[::1]:1/erp",
       {"pwAA1", "pwBB2"}},
      {"URI, password in the query",
       "postgresql:///erp?host=/nonexistent-varnex&password=pwAA1pwBB2",
       {"pwAA1", "pwBB2"}},
      {"URI, percent escapes",
       "postgresql://erp:pwAA1%21pwBB2@127.0.0.1:1/erp",
       {"pwAA1", "pwBB2"}},
      {"URI, a bad percent escape",
       "postgresql://erp:pwAA1%zzpwBB2@127.0.0.1:1/erp",
       {"pwAA1", "pwBB2"}},
      {"URI, an unencoded @ in the password",
       "postgresql://erp:pwAA1@pwBB2@127.0.0.1:1/erp",
       {"pwAA1", "pwBB2"}},
      {"URI, an unencoded / in the password",
       "postgresql://erp:pwAA1/pwBB2@127.0.0.1:1/erp",
       {"pwAA1", "pwBB2"}},
      {"URI, malformed IPv6 host", "postgresql://erp:pwAA1pwBB2@[::1/erp", {"pwAA1", "pwBB2"}},
      {"URI, a mistyped scheme", "postgresq://erp:pwAA1pwBB2@127.0.0.1:1/erp", {"pwAA1", "pwBB2"}},
      {"key=value, nothing listening",
       "host=127.0.0.1 port=1 user=erp password=pwAA1pwBB2",
       {"pwAA1", "pwBB2"}},
      {"key=value, quoted with blanks",
       "host=127.0.0.1 port=1 password='pwAA1 pwBB2'",
       {"pwAA1", "pwBB2"}},
      {"key=value, a password without its =",
       "host=127.0.0.1 port=1 password pwAA1pwBB2",
       {"pwAA1", "pwBB2"}},
  };
  const std::string shot = (FDir / "shot.png").string();
  // "DB" stands for the target.
  const std::vector<std::vector<std::string>> commands{
      {"init", "--db", "DB"},
      {"init", "--db", "DB", "--demo", "--lines", "10"},
      {"repost", "--db", "DB", "--from", "20261101", "--to", "20261231"},
      {"launch", "--db", "DB", "--param", "_ParamValue1=QZLUB04", "--param",
       "_ParamValue2=20261101", "--param", "_ParamValue3=20261231"},
      {"gui", "--db", "DB", "--screenshot", shot},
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
      const TRunOutput run = Run(args);
      EXPECT_NE(run.Status, 0);
      EXPECT_FALSE(run.Err.empty());
      for (const std::string& secret : c.Secrets) {
        EXPECT_FALSE(Contains(run.Out + run.Err, secret)) << run.Out << run.Err;
      }
    }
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

TEST_F(SecretsTest, TheReRunHintOfAServerHidesThePassword) {
  const char* server = std::getenv("VARNEX_TEST_PG_URI");
  if (server == nullptr) GTEST_SKIP() << "VARNEX_TEST_PG_URI is not set";
  const std::string uri = server;
  const size_t host = uri.find("?host=");
  ASSERT_NE(host, std::string::npos) << uri;
  const std::string name = "varnex_hint_" + std::to_string(getpid());
  const auto admin = OpenDatabase(uri);
  admin->Execute("drop database if exists " + name);
  admin->Execute("create database " + name);
  // The test server trusts its local users, so the password is carried but never asked for.
  const std::string targets[] = {
      "postgresql://postgres:pwAA1pwBB2@/" + name + uri.substr(host),
      "host=" + uri.substr(host + 6) + " user=postgres dbname=" + name + " password=pwAA1pwBB2",
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    admin->Execute("drop database if exists " + name);
    admin->Execute("create database " + name);
    const TRunOutput init = Run({"init", "--db", target, "--demo", "--lines", "10"});
    ASSERT_EQ(init.Status, 0) << init.Err;
    EXPECT_TRUE(Contains(init.Out, "re-post the open months with:")) << init.Out;
    EXPECT_FALSE(Contains(init.Out + init.Err, "pwAA1pwBB2")) << init.Out;
    EXPECT_TRUE(Contains(init.Out, "--db '")) << init.Out;
  }
  admin->Execute("drop database if exists " + name);
}

}  // namespace
