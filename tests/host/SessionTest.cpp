// The session: statements through the dialect adapter and the trace, company data, launch values.
#include <gtest/gtest.h>

#include "host/Libqzl.h"
#include "host/TkqDECoder.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Each TEST_P below runs once per backend, and gets a database and a session of its own each time.
class SessionTest : public testing::TestWithParam<TBackend> {
 protected:
  // Declared before Session, which is made from it: members are built in this order and destroyed
  // in reverse, so the session goes first.
  TTestDatabase Db{GetParam()};
  std::unique_ptr<TkqDECoder> Session = Db.MakeSession();
};

TEST_P(SessionTest, GetInfoReadsTheUserAndTheCompanyParameters) {
  Session->SetUserId("u01");
  struct TCase {
    int Node;
    std::string Key;
    std::string Empty;   // without company rows
    std::string Filled;  // with the fixture's rows
  };
  // The last two rows swap node and key: a key is answered only under its own node, otherwise with
  // an empty string.
  const TCase cases[] = {
      {1, "ID", "u01", "u01"},     {7, "CAA002", "", "T"}, {7, "CAA003", "", "yyyy年mm月dd日"},
      {7, "CBA002", "", "202610"}, {7, "CBA003", "", ""},  // not a key the session answers
      {7, "ID", "", ""},           {1, "CAA002", "", ""},
  };
  // No company rows yet, but ID already answers, because it comes from SetUserId.
  for (const auto& c : cases) EXPECT_EQ(Session->GetInfo(c.Node, c.Key), c.Empty) << c.Key;
  Db.RunFile(FixturePath("host-company.sql"));
  // read when asked, not remembered from before
  for (const auto& c : cases) EXPECT_EQ(Session->GetInfo(c.Node, c.Key), c.Filled) << c.Key;
}

TEST_P(SessionTest, StatementsRunInTheServerDialectAndAreTraced) {
  Db.RunFile(FixturePath("host-company.sql"));
  std::vector<std::string> traced;
  Session->SetTrace([&](const std::string& sql) { traced.push_back(sql); });
  EXPECT_EQ(Session->GetSQLData(" delete JSKKCA where ( KCA001='44' ) ", 0), "");
  auto rest = Session->OpenQueryDataSet("select count(*) as n from JSKKCA", 0);
  // The fixture has four rows of '43' and one of '44', so four are left.
  EXPECT_EQ(rest->FieldByName("n").AsInteger(), 4);
  EXPECT_EQ(traced, (std::vector<std::string>{" delete from JSKKCA where ( KCA001='44' ) ",
                                              "select count(*) as n from JSKKCA"}));
}

TEST_P(SessionTest, TheRangeConditionKeepsBothEndsAndFollowsAnd) {
  Db.RunFile(FixturePath("host-company.sql"));
  // The generated range comes right after "and", so it must be a bare condition. L2 and L3 fall
  // within it and go; R1 is of kind '44', which the first condition spares.
  Session->GetSQLData(" delete JSKKCA where ( KCA001='43' ) and " +
                          GenStartEndSQL("", "KCA005", "20261101", "20261130"),
                      0);
  Session->Database().Flush();  // seen by other connections once its result is in
  EXPECT_EQ(Db.Query("select KCA002 from JSKKCA order by KCA002"), (TRows{{"L1"}, {"L4"}, {"R1"}}));
}

TEST_P(SessionTest, SecondSessionSeesWhatTheFirstWrote) {
  // Made before the write, so a value remembered from its start would fail the check below.
  auto other = Db.MakeSession();
  Session->GetSQLData("insert into QZLCBA (CBA002) values ('202611')", 0);
  Session->Database().Flush();
  EXPECT_EQ(other->GetInfo(7, "CBA002"), "202611");
}

INSTANTIATE_TEST_SUITE_P(Backends, SessionTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

TEST(SessionLaunchTest, LaunchParametersAreGivenBackAsReceived) {
  TTestDatabase db;
  auto session = db.MakeSession();
  session->SetLaunchParameter("_ParamValue1", " QZLUB04 ");
  session->SetLaunchParameter("_ParamValue2", "");
  // Blanks survive, a value set empty reads like one never set, and names are matched by case.
  EXPECT_EQ(session->GetReceiveValue("_ParamValue1"), " QZLUB04 ");
  EXPECT_EQ(session->GetReceiveValue("_ParamValue2"), "");
  EXPECT_EQ(session->GetReceiveValue("_ParamValue3"), "");
  EXPECT_EQ(session->GetReceiveValue("_paramvalue1"), "");
}

}  // namespace
