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
      {"postgresql://alice:s3cr3t@db/my@erp", "postgresql://alice:***@db/my@erp"},
      {"postgresql://u@/erp?host=/tmp/x&application_name=a@b",
       "postgresql://u@/erp?host=/tmp/x&application_name=a@b"},
      // Where the user part cannot be read as the client library reads it, all of it goes.
      {"postgresql://alice:s3c@r3t@db.local/erp", "postgresql://***@db.local/erp"},
      {"postgresql://alice:s3c/r3t@db.local/erp", "postgresql://***@db.local/erp"},
      {"postgresql://alice:s3cr3t@[::1/erp", "postgresql://***@[::1/erp"},
      {"postgresql://alice:Bad%zzs3Pw@db/erp", "postgresql://***@db/erp"},
      // A mistyped scheme is masked as well.
      {"postgresq://alice:s3cr3t@db/erp", "postgresq://alice:***@db/erp"},
      {"host=db user=alice password=s3cr3t dbname=erp",
       "host=db user=alice password=*** dbname=erp"},
      {"host=db password = 's3 cr\\'3t' dbname=erp", "host=db password=*** dbname=erp"},
      {"password=s3cr3t", "password=***"},
      {"host=db dbname=erp", "host=db dbname=erp"},
      {"host=db password s3cr3t", "host=db ***"},
  };
  for (const auto& [target, masked] : cases) {
    EXPECT_EQ(MaskPassword(target), masked) << target;
    EXPECT_FALSE(Contains(MaskPassword(target), "s3")) << target;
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
       "URI: \"postgresql://***@[::1/db\""},
      {"postgresql://erp:Bad%zzs3Pw@db/erp", "invalid percent-encoded token: \"Bad%zzs3Pw\"",
       "token: \"***\""},
      {"postgresql://erp:p%40s3cr3t@db/erp", "password for p@s3cr3t refused",
       "password for *** refused"},
      {"host=db password='s3 cr3t' dbname=erp", "unterminated 's3 cr3t'", "unterminated ***"},
  };
  for (const auto& c : cases) {
    const std::string scrubbed = ScrubTarget(c.Message, c.Target);
    EXPECT_TRUE(Contains(scrubbed, c.Shows)) << scrubbed;
    EXPECT_FALSE(Contains(scrubbed, "s3")) << scrubbed;
  }
}

TEST(ServerTargetTest, AnUnencodedAtOrSlashInAPasswordIsAmbiguous) {
  const std::pair<const char*, bool> cases[] = {
      {"postgresql://erp:s3c@r3t@db/erp", true},
      {"postgresql://erp:s3c/r3t@db/erp", true},
      {"postgresql://erp:s3c%40r3t@db/erp", false},
      {"postgresql://erp:s3cr3t@db/my@erp", false},
      {"postgresql://u@/erp?host=/tmp/x&application_name=a@b", false},
      {"host=db user=a@b password=x@y", false},
  };
  for (const auto& [target, ambiguous] : cases)
    EXPECT_EQ(HasAmbiguousUserPart(target), ambiguous) << target;
}

}  // namespace
