// Server targets told from file paths and shown without their passwords, in every build.
#include <gtest/gtest.h>

#include <string>

#include "host/db/ServerTarget.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ServerTargetTest, RecognisesServerTargets) {
  const std::pair<const char*, bool> cases[] = {
      {"postgresql://u@h/db", true},
      {"postgres://h/db", true},
      {"POSTGRESQL://h/db", true},
      {"host=/tmp dbname=x", true},
      {"  dbname = erp", true},
      {"dbname=erp user=erp", true},  // no host: still a server, never an SQLite file
      {"postgresql://erp:pw@[::1/db", true},
      {"demo.sqlite", false},
      {"/tmp/a=b.sqlite", false},
      {"./host=x.sqlite", false},
      {"", false},
  };
  for (const auto& [target, isServer] : cases)
    EXPECT_EQ(IsPostgresTarget(target), isServer) << target;
}

TEST(ServerTargetTest, MasksEveryPasswordItCarries) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://alice:s3cr3t@db.local:5432/erp", "postgresql://alice:***@db.local:5432/erp"},
      {"postgres://alice:p%40s3cr3t@db/erp", "postgres://alice:***@db/erp"},
      {"postgresql://alice@db/erp", "postgresql://alice@db/erp"},
      {"postgresql://db/erp?user=alice&password=s3cr3t&sslmode=require",
       "postgresql://db/erp?user=alice&password=***&sslmode=require"},
      {"postgresql:///erp?host=/tmp/x&password=s3cr3t",
       "postgresql:///erp?host=/tmp/x&password=***"},
      {"postgresql://alice:s3cr3t@[::1]:5432/erp", "postgresql://alice:***@[::1]:5432/erp"},
      {"postgresql://alice:s3?cr3t@db/erp", "postgresql://alice:***@db/erp"},
      {"postgresql://u@/erp?host=/tmp/x&application_name=a@b",
       "postgresql://u@/erp?host=/tmp/x&application_name=a@b"},
      // A password holding an unencoded '@', '/' or '?' is masked up to the last '@' that can
      // end the user part; the user name stays.
      {"postgresql://alice:s3c@r3t@db.local/erp", "postgresql://alice:***@db.local/erp"},
      {"postgresql://alice:s3c/r3t@db.local/erp", "postgresql://alice:***@db.local/erp"},
      {"postgresql://erp:s3cr@t/p?w@host/db", "postgresql://erp:***@host/db"},
      {"postgresql://alice:s3cr3t@db/my@erp", "postgresql://alice:***@erp"},
      {"postgresql://alice:s3cr3t@[::1/erp", "postgresql://alice:***@[::1/erp"},
      {"postgresql://alice:Bad%zzs3Pw@db/erp", "postgresql://alice:***@db/erp"},
      {"postgresql://alice:s3c?x=1@db/erp", "postgresql://alice:***@db/erp"},
      // Query keys are decoded as the client library decodes them.
      {"postgresql://erp@h/sec?pass%77ord=s3cr3t", "postgresql://erp@h/sec?pass%77ord=***"},
      {"postgresql://erp@h/sec?PASSWORD=s3cr3t", "postgresql://erp@h/sec?PASSWORD=***"},
      // Server schemes the client library would not take are read as URIs all the same.
      {"postgresql:erp:s3cr3t@127.0.0.1", "postgresql:erp:***@127.0.0.1"},
      {"postgresql:/erp:s3cr3t@h/db", "postgresql:/erp:***@h/db"},
      {" postgresql://erp:s3cr3t@h/db", " postgresql://erp:***@h/db"},
      {"Postgres:///db?password=s3cr3t", "Postgres:///db?password=***"},
      // A database name holding a connection string is masked whole.
      {"dbname='host=h password=s3cr3t dbname=sec'", "dbname=***"},
      {"host=h dbname=postgresql://erp:s3cr3t@h/db", "host=h dbname=***"},
      {"postgresql://erp@h/db?dbname=password%3Ds3cr3t", "postgresql://erp@h/db?dbname=***"},
      {"postgresql://erp@h/password%3Ds3cr3t", "postgresql://erp@h/***"},
      // A mistyped scheme is masked as well.
      {"postgresq://alice:s3cr3t@db/erp", "postgresq://alice:***@db/erp"},
      {"host=db user=alice password=s3cr3t dbname=erp",
       "host=db user=alice password=*** dbname=erp"},
      {"host=db password = 's3 cr\\'3t' dbname=erp", "host=db password=*** dbname=erp"},
      {"password=s3cr3t", "password=***"},
      {"host=db dbname=erp", "host=db dbname=erp"},
      {"host=db password s3cr3t", "host=db ***"},
      // A password holding a blank, unquoted: the words after it are masked too.
      {"password=s3cr3t s3rest dbname=sec", "password=*** ***"},
      {"password=\"s3cr3t s3rest\" dbname=sec", "password=*** ***"},
      {"password='s3cr3t\\' s3rest' dbname=sec", "password=*** dbname=sec"},
      // A password in a query holding an unencoded '&'.
      {"postgresql://erp@h/sec?password=s3\"&=s3cr3t&sslmode=disable",
       "postgresql://erp@h/sec?password=***&***&sslmode=disable"},
      {"postgresql://erp@h/sec?password=s3\"&s3cr3t", "postgresql://erp@h/sec?password=***&***"},
      // Near-miss server targets, which would otherwise be file names.
      {"postgresql//erp:s3cr3t@h/db", "postgresql//erp:***@h/db"},
      {"postgresql ://erp:s3cr3t@h/db", "postgresql ://erp:***@h/db"},
      {"host-name=h password='s3 cr3t'", "host-name=h password=***"},
  };
  for (const auto& [target, masked] : cases) {
    EXPECT_EQ(ShownTarget(target), masked) << target;
    EXPECT_FALSE(Contains(ShownTarget(target), "s3")) << target;
  }
  EXPECT_EQ(ShownTarget("/srv/erp/demo.sqlite"), "/srv/erp/demo.sqlite");
  EXPECT_EQ(ShownTarget("postgresq://alice:s3cr3t@db/erp"), "postgresq://alice:***@db/erp");
}

// Messages of the client library that quote the target, or the piece it could not read.
TEST(ServerTargetTest, ScrubsTheTargetOutOfAMessage) {
  const struct {
    const char* Target;
    std::string Message;
    const char* Shows;
  } cases[] = {
      {"postgresql://erp:s3cr3t@[::1/db",
       "missing \"]\" in IPv6 host address in URI: \"postgresql://erp:s3cr3t@[::1/db\"",
       "URI: \"postgresql://erp:***@[::1/db\""},
      {"postgresql://erp:Bad%zzs3Pw@db/erp", "invalid percent-encoded token: \"Bad%zzs3Pw\"",
       "token: \"***\""},
      {"postgresql://erp:p%40s3cr3t@db/erp", "password for p@s3cr3t refused",
       "password for *** refused"},
      {"host=db password='s3 cr3t' dbname=erp", "unterminated 's3 cr3t'", "unterminated ***"},
      // The client library names the word it stopped at: here a piece of the password.
      {"password=s3cr3t s3rest dbname=sec",
       "missing \"=\" after \"s3rest\" in connection info string", "after \"***\""},
      {"password=s3cr3t s3rest=x dbname=sec", "invalid connection option \"s3rest\"",
       "option \"***\""},
      {"postgresql://erp@h/sec?password=s3cr3t&s3rest",
       "missing key/value separator \"=\" in URI query parameter: \"s3rest\"",
       "parameter: \"***\""},
      {"postgresql://erp@h/sec?password=s3cr3t&s3rest=x", "invalid URI query parameter: \"s3rest\"",
       "parameter: \"***\""},
  };
  for (const auto& c : cases) {
    const std::string scrubbed = ScrubTarget(c.Message, ReadTarget(c.Target));
    EXPECT_TRUE(Contains(scrubbed, c.Shows)) << scrubbed;
    EXPECT_FALSE(Contains(scrubbed, "s3")) << scrubbed;
  }
}

// Targets that cannot be used as written: refused (naming them masked) before anything is
// opened, rather than read otherwise than they are shown or sent to the server as a name.
TEST(ServerTargetTest, RefusesTargetsThatCannotBeUsedAsWritten) {
  const struct {
    const char* Target;
    bool Server;
    const char* Problem;  // a piece of it; empty when the target is fine
  } cases[] = {
      {"postgresql://erp:s3c@r3t@db/erp", true, "not percent-encoded"},
      {"postgresql://erp:s3c/r3t@db/erp", true, "not percent-encoded"},
      {"postgresql://erp:s3cr@t/p?w@host/db", true, "not percent-encoded"},
      {"postgresql://erp:s3cr3t@db/my@erp", true, "not percent-encoded"},
      {"postgresql:erp:s3cr3t@127.0.0.1", true, "begins with postgresql://"},
      {"postgresql:/erp:s3cr3t@h/db", true, "begins with postgresql://"},
      {" postgresql://erp:s3cr3t@h/db", true, "begins with postgresql://"},
      {"POSTGRESQL://erp:s3cr3t@h/db", true, "begins with postgresql://"},
      {"postgres:demo.sqlite", true, "begins with postgresql://"},
      {"postgresql:///erp:s3cr3t@h/db", true, "holds a connection string or a user part"},
      {"postgresql:///erp?host=/tmp/x", true, ""},
      {"dbname='host=h password=s3cr3t dbname=sec'", true, "holds a connection string"},
      {"postgresql://erp@h/db?dbname=password%3Ds3cr3t", true, "holds a connection string"},
      {"postgresql://erp@h/x?dbname=postgresql://erp:s3cr3t@h/db", true,
       "holds a connection string"},
      {"postgresq://erp:s3cr3t@h/db", false, "the only URIs"},
      {"postgresql://erp:s3c%40r3t@db/erp", true, ""},
      {"postgresql://u@/erp?host=/tmp/x&application_name=a@b", true, ""},
      {"postgresql://erp:s3cr3t@h:5432/erp?sslmode=require", true, ""},
      {"host=db user=a@b password=x@y dbname=erp", true, ""},
      {"demo.sqlite", false, ""},
      {"./postgresql:x.sqlite", false, ""},
      // The client library's quoting: a blank ends a bare value, a quote must be closed.
      {"password=s3cr3t s3rest dbname=sec", true, "has no '=' after it"},
      {"password=\"s3cr3t s3rest\" dbname=sec", true, "has no '=' after it"},
      {"host=h password='s3cr3t dbname=sec", true, "never closed"},
      {"password=s3cr3t s3rest=x dbname=sec", true, "no connection keyword"},
      {"host=h password=s3cr3t password=s3cr3t2", true, ""},
      {"host=h password='s3cr\\'3t' dbname=sec", true, ""},
      {"host=h password=s3cr\\ 3t dbname=sec", true, ""},
      {"postgresql://erp@h/sec?password=s3\"&=s3cr3t", true, "an '&' in a password is written %26"},
      // A password never names a file.
      {"postgresql//erp:s3cr3t@h/db", false, "user:password@"},
      {"postgresql ://erp:s3cr3t@h/db", false, "user:password@"},
      {"pg:erp:s3cr3t@h", false, "user:password@"},
      {"host-name=h password='s3 cr3t'", false, "password="},
      {"./PASSWORD = s3cr3t.sqlite", false, "password="},
      {"/data/erp@2026.sqlite", false, ""},
      {"/data/a:b.sqlite", false, ""},
  };
  for (const auto& c : cases) {
    const TServerTarget read = ReadTarget(c.Target);
    EXPECT_EQ(read.Server, c.Server) << c.Target;
    EXPECT_TRUE(Contains(read.Problem, c.Problem)) << c.Target << ": " << read.Problem;
    EXPECT_EQ(read.Problem.empty(), *c.Problem == 0) << c.Target << ": " << read.Problem;
    EXPECT_FALSE(Contains(read.Problem, "s3")) << read.Problem;
  }
}

}  // namespace
