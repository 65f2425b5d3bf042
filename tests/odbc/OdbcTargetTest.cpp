// How odbc: and mariadb:// targets are read: what is opened, what is shown, what is refused.
// The password is never in what is shown, however it is written.
#include <gtest/gtest.h>

#include "host/db/ServerTarget.h"

namespace {

TEST(OdbcTargetTest, TargetsAreOpenedAsWrittenAndShownWithoutTheirPassword) {
  const struct {
    const char* Target;
    const char* Connection;
    const char* Shown;
  } cases[] = {
      {"odbc:DSN=erp", "DSN=erp", "odbc:DSN=erp"},
      {"odbc:Driver=MariaDB Unicode;Socket=/run/m.sock;Database=erp;UID=root",
       "Driver=MariaDB Unicode;Socket=/run/m.sock;Database=erp;UID=root",
       "odbc:Driver=MariaDB Unicode;Socket=/run/m.sock;Database=erp;UID=root"},
      {"odbc:DSN=erp;UID=u;PWD=pwAA1pwBB2", "DSN=erp;UID=u;PWD=pwAA1pwBB2",
       "odbc:DSN=erp;UID=u;PWD=***"},
      {"odbc:DSN=erp;pwd=pwAA1pwBB2;", "DSN=erp;pwd=pwAA1pwBB2;", "odbc:DSN=erp;pwd=***;"},
      {"odbc:Password={pwAA1;pwBB2};DSN=erp", "Password={pwAA1;pwBB2};DSN=erp",
       "odbc:Password=***;DSN=erp"},
      {"odbc:DSN=erp;PWD={pwAA1}}pwBB2}", "DSN=erp;PWD={pwAA1}}pwBB2}", "odbc:DSN=erp;PWD=***"},
      {"mariadb://erp:pwAA1pwBB2@db.example:3307/books",
       "Driver={MariaDB Unicode};Server={db.example};Port={3307};Database={books};UID={erp};"
       "PWD={pwAA1pwBB2}",
       "mariadb://erp:***@db.example:3307/books"},
      {"mariadb://root@/erp?socket=/tmp/m%20d/sock",
       "Driver={MariaDB Unicode};Database={erp};UID={root};Socket={/tmp/m d/sock}",
       "mariadb://root@/erp?socket=/tmp/m%20d/sock"},
      {"mariadb://erp:pwAA1%3BpwBB2%7D@h/erp",
       "Driver={MariaDB Unicode};Server={h};Database={erp};UID={erp};PWD={pwAA1;pwBB2}}}",
       "mariadb://erp:***@h/erp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target);
    const TServerTarget read = ReadTarget(c.Target);
    EXPECT_TRUE(read.Odbc);
    EXPECT_TRUE(read.Server);
    EXPECT_EQ(read.Problem, "");
    EXPECT_EQ(read.ConnectionString, c.Connection);
    EXPECT_EQ(read.Shown, c.Shown);
    const std::string scrubbed = ScrubTarget(std::string("failed at ") + c.Target, read);
    for (const char* piece : {"pwAA1", "pwBB2"}) EXPECT_EQ(scrubbed.find(piece), std::string::npos);
  }
}

// Never a file name, and never shown with the password: refused as bad usage before anything is
// opened.
TEST(OdbcTargetTest, TargetsThatCannotBeUsedAsWrittenAreRefusedMasked) {
  const char* cases[] = {
      "ODBC:DSN=erp;PWD=pwAA1pwBB2",
      " odbc:DSN=erp;PWD=pwAA1pwBB2",
      "odbc:DSN=erp;PWD={pwAA1pwBB2",
      "odbc:DSN=erp;PWD={pwAA1}pwBB2};",
      "odbc:DSN=erp;pwAA1pwBB2",
      "MariaDB://erp:pwAA1pwBB2@h/erp",
      "mariadb://erp:pwAA1pwBB2@h/erp?sslmode=off",
      "mariadb://erp:pwAA1@pwBB2@h/erp",
  };
  for (const char* target : cases) {
    SCOPED_TRACE(target);
    const TServerTarget read = ReadTarget(target);
    EXPECT_TRUE(read.Server);
    EXPECT_NE(read.Problem, "");
    for (const char* piece : {"pwAA1", "pwBB2"}) {
      EXPECT_EQ(read.Shown.find(piece), std::string::npos) << read.Shown;
      EXPECT_EQ(read.Problem.find(piece), std::string::npos) << read.Problem;
    }
  }
}

}  // namespace
