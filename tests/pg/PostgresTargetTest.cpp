// Reaching a PostgreSQL server: recognising and masking targets, and the messages of failed
// connections, which must say what went wrong and never show a password.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "host/QuotedStr.h"
#include "host/db/pg/PgConnInfo.h"
#include "host/db/pg/TPostgresDatabase.h"
#include "platform/EDatabaseError.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// An unset variable and one set to nothing both give an empty string, which SetUp takes as the
// signal to skip.
std::string TestServer() {
  const char* uri = std::getenv("VARNEX_TEST_PG_URI");
  return uri != nullptr ? uri : "";
}

// The message of the error that opening `target` raises; empty when it opens.
std::string ConnectError(const std::string& target) {
  try {
    // The opened database is a temporary, released at the end of this statement. Other exception
    // types are not caught here and fail the calling test.
    OpenDatabase(target);
  } catch (const EDatabaseError& error) {
    return error.what();
  }
  return {};
}

TEST(PostgresTargetTest, NamesAnotherDatabaseOnTheSameServer) {
  // A URI has its path replaced or added, with its query kept. A keyword string only gets a second
  // dbname at its end, which works because libpq lets the later of two equal keywords win.
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://u@h/db", "postgresql://u@h/other"},
      {"postgresql://u@h", "postgresql://u@h/other"},
      {"postgresql:///postgres?host=/tmp/x", "postgresql:///other?host=/tmp/x"},
      {"host=/tmp/x dbname=postgres", "host=/tmp/x dbname=postgres dbname=other"},
  };
  for (const auto& [target, renamed] : cases)
    EXPECT_EQ(WithDatabaseName(target, "other"), renamed) << target;
}

// The reading that every build makes by itself follows the client library's: what the library
// reads is taken, its password masked and among the secrets (else the target is refused); a
// key=value target it cannot read is refused before it is handed over, since the library's
// message would quote a piece of a password.
TEST(PostgresTargetTest, TheReadingAgreesWithTheClientLibrary) {
  const char* cases[] = {
      "postgresql://alice:s3cr3t@db.local:5432/erp",
      "postgres://alice:p%40s3cr3t@db/erp",
      "postgresql://erp:s3c%40r3t%2F%3F@db/erp",
      "postgresql://db/erp?user=alice&password=s3cr3t&sslmode=require",
      "postgresql:///erp?host=/tmp/x&password=s3cr3t",
      "postgresql://alice:s3cr3t@[::1]:5432/erp",
      "postgresql://erp@h/sec?pass%77ord=s3cr3t",
      "postgresql://erp@h/sec?password=s3cr3t%20s3rest",
      "postgresql://erp:s3cr3t@h/sec?password=s3cr3t2",
      "host=h password=s3cr3t dbname=erp",
      "host=h password='s3 cr3t' dbname=erp",
      "host=h password='s3\\'cr3t' dbname=erp",
      "host=h password=s3\\ cr3t dbname=erp",
      "host=h password = s3cr3t",
      "host=h password=s3cr3t\"&=x dbname=erp",
      "host=h password=s3cr3t s3rest dbname=erp",
      "host=h password=\"s3cr3t s3rest\" dbname=erp",
      "host=h password=s3cr3t s3rest=x dbname=erp",
      "host=h password='s3cr3t dbname=erp",
      "host=h password s3cr3t",
  };
  for (const char* target : cases) {
    SCOPED_TRACE(target);
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(target, &error);
    const bool libraryReads = options != nullptr;
    PQconninfoFree(options);
    PQfreemem(error);
    const TServerTarget read = ReadTarget(target);
    EXPECT_TRUE(read.Server);
    EXPECT_EQ(read.Problem.empty(), libraryReads) << read.Problem;
    EXPECT_FALSE(Contains(read.Shown, "s3")) << read.Shown;
    if (libraryReads) {
      const std::string password = PasswordOf(target);
      EXPECT_NE(std::find(read.Secrets.begin(), read.Secrets.end(), password), read.Secrets.end())
          << password;
    }
  }
  // Every keyword of this client library is one after a password too.
  PQconninfoOption* defaults = PQconndefaults();
  ASSERT_NE(defaults, nullptr);
  for (const PQconninfoOption* option = defaults; option->keyword != nullptr; ++option) {
    const std::string target = std::string("password=s3cr3t ") + option->keyword + "=x";
    EXPECT_EQ(ReadTarget(target).Problem, "") << target;
  }
  PQconninfoFree(defaults);
}

// libpq's environment comes before erphost's own default of 10 seconds, and the target before
// both. A timeout libpq cannot read shows, without waiting for one, which of them it was given.
TEST(PostgresTargetTest, TheConnectTimeoutOfTheTargetOrEnvironmentComesBeforeTheDefault) {
  if (TestServer().empty()) GTEST_SKIP() << "VARNEX_TEST_PG_URI is not set";
  const std::string server = TestServer();
  const std::string withTimeout =
      server + (server.find('?') == std::string::npos ? "?" : "&") + "connect_timeout=";
  const char* kept = std::getenv("PGCONNECT_TIMEOUT");
  const std::string former = kept != nullptr ? kept : "";
  const struct {
    const char* Environment;  // PGCONNECT_TIMEOUT, or nullptr for none
    std::string Target;
    bool Refused;
    const char* Reason;
  } cases[] = {
      {nullptr, server, false, "neither: erphost's default"},
      {"soon", server, true, "the environment's value reaches libpq"},
      {"7", server, false, "a timeout from the environment"},
      {"", server, false, "an empty one is none"},
      {"soon", withTimeout + "5", false, "the target's own comes first"},
      {nullptr, withTimeout + "soon", true, "the target's own, not the default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    if (c.Environment != nullptr) {
      setenv("PGCONNECT_TIMEOUT", c.Environment, 1);
    } else {
      unsetenv("PGCONNECT_TIMEOUT");
    }
    const std::string message = ConnectError(c.Target);
    EXPECT_EQ(Contains(message, "connect_timeout"), c.Refused) << message;
    if (!c.Refused) {
      EXPECT_EQ(message, "");
    }
  }
  if (kept != nullptr) {
    setenv("PGCONNECT_TIMEOUT", former.c_str(), 1);
  } else {
    unsetenv("PGCONNECT_TIMEOUT");
  }
}

TEST(PostgresTargetTest, AnUnreachableServerIsNamedWithoutItsPassword) {
  // With no host before the slash, the host parameter names a socket directory. libpq looks there
  // for a file called .s.PGSQL and the port, so the check below stops short of the port number.
  const std::string missingSocket =
      "postgresql://postgres:s3cr3t-x@/postgres?host=/nonexistent-varnex";
  std::string message = ConnectError(missingSocket);
  EXPECT_TRUE(
      Contains(message, "cannot connect to PostgreSQL at postgresql://postgres:***@/postgres"))
      << message;
  EXPECT_TRUE(Contains(message, "/nonexistent-varnex/.s.PGSQL")) << message;
  EXPECT_FALSE(Contains(message, "s3cr3t-x")) << message;

  // Port 1 on the loopback: nothing listens there.
  message = ConnectError("host=127.0.0.1 port=1 user=u password=s3cr3t-y dbname=erp");
  EXPECT_TRUE(Contains(message, "host=127.0.0.1 port=1 user=u password=*** dbname=erp")) << message;
  EXPECT_TRUE(Contains(message, "refused")) << message;
  EXPECT_FALSE(Contains(message, "s3cr3t-y")) << message;
}

// A role that must log in with its password: the test server trusts only its superuser.
class PostgresLoginTest : public testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp with Admin still null, but TearDown runs all the same, hence its test
    // of Admin.
    if (TestServer().empty()) GTEST_SKIP() << "VARNEX_TEST_PG_URI is not set";
    std::random_device random;
    Password = "pw-" + std::to_string(random()) + std::to_string(random());
    // The process id keeps test runs sharing one server apart; the drop below clears a role left
    // behind under the same id.
    Role = "varnex_login_" + std::to_string(getpid());
    Admin = OpenDatabase(TestServer());
    Admin->Execute("drop role if exists " + Role);
    Admin->Execute("create role " + Role + " login password " + QuotedStr(Password));
    char* error = nullptr;
    // Takes both URIs and keyword strings, and returns null for a target it cannot parse. The
    // array ends at a null keyword and owns its strings, so they are copied before it is freed.
    PQconninfoOption* options = PQconninfoParse(TestServer().c_str(), &error);
    PQfreemem(error);
    ASSERT_NE(options, nullptr);
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
      // An option the target leaves out may have a null value; an empty Port makes Uri omit the
      // port.
      std::string value = option->val != nullptr ? option->val : "";
      if (std::string(option->keyword) == "host") Host = value;
      if (std::string(option->keyword) == "port") Port = value;
    }
    PQconninfoFree(options);
  }
  void TearDown() override {
    if (Admin) Admin->Execute("drop role if exists " + Role);
  }

  // The password goes in unescaped, which holds for the letters, digits and dashes used here. Host
  // is a parameter because a socket path cannot stand before the slash: "/tmp/x" and "5433" end
  // the URI in "?host=/tmp/x&port=5433".
  std::string Uri(const std::string& password) const {
    return "postgresql://" + Role + ":" + password + "@/postgres?host=" + Host +
           (Port.empty() ? "" : "&port=" + Port);
  }

  std::unique_ptr<TDatabase> Admin;
  std::string Role, Password, Host, Port;
};

TEST_F(PostgresLoginTest, AWrongPasswordIsReportedClearlyAndNeverShown) {
  const std::string wrong = "wrong-" + Password;
  const std::string targets[] = {
      Uri(wrong),
      "host=" + Host + (Port.empty() ? "" : " port=" + Port) + " dbname=postgres user=" + Role +
          " password=" + wrong,
  };
  for (const std::string& target : targets) {
    std::string message = ConnectError(target);
    ASSERT_FALSE(message.empty()) << "the server let " << Role
                                  << " in with a wrong password: use scripts/pg-test-server.sh";
    EXPECT_TRUE(Contains(message, "password authentication failed for user \"" + Role + "\""))
        << message;
    EXPECT_TRUE(Contains(message, "cannot connect to PostgreSQL at " + ShownTarget(target)))
        << message;
    EXPECT_FALSE(Contains(message, Password)) << message;
  }
}

TEST_F(PostgresLoginTest, TheRightPasswordConnectsAndIsMaskedInTheDescription) {
  std::unique_ptr<TDatabase> database = OpenDatabase(Uri(Password));
  EXPECT_EQ(database->Kind(), TDatabaseKind::Postgresql);
  EXPECT_EQ(database->Describe(), Uri("***"));
  auto user = database->Open("select current_user as who");
  EXPECT_EQ(user->FieldByName("WHO").AsString(), Role);
}

}  // namespace
