// The loan-out return pass, valued from the loan-out rows the loan-out pass has just rebuilt.
#include "tests/engine/TEngineTest.h"

namespace {

// Runs the loan-out pass and then the return pass over the February documents, and checks the '44'
// rows the second one writes. A return line gets its price and currency from the loan-out slip,
// but its unit cost from the '43' ledger row, so either source can be missing on its own.
class RepostLoanReturnTest : public TEngineTest {
 protected:
  void SetUp() override {
    // Must come first: the base creates the module that the calls below use.
    TEngineTest::SetUp();
    LoadFebruaryDocuments();
    FModule->RepostLoanOut();
    // Run before the loan-out pass, it would take its costs from the old '43' rows.
    FModule->RepostLoanReturn();
  }
};

// 4 of the 10 units loaned out at 2.5 come back: the row takes back 10, not the loan-out's 25.
TEST_P(RepostLoanReturnTest, PartialReturnTakesBackItsOwnShare) {
  // The amounts follow the returned quantity: 4 * 12.5 = 50 in KCA015, and 50 * 2 = 100 in KCA016.
  // KCA026 to KCA029 point back to the source row: kind, number, line and date.
  ExpectRow(LedgerRow("44", "LR1", "001"),
            {"44",  "LR1", "001",  "R04", "20260215", "I1",  "W1",       "1",   "R02", "USD", "2",
             "PCS", "4",   "12.5", "50",  "100",      "PCS", "4",        "2.5", "10",  "-1",  "R05",
             "R06", "R07", "R08",  "43",  "LO1",      "001", "20260205", "F",   kUser, "LT1"});
}

TEST_P(RepostLoanReturnTest, OnlyFlaggedLinesInTheRangeAreWritten) {
  EXPECT_EQ(LedgerKeys("44"),
            (std::vector<std::string>{"LR'Q/001/L'Q", "LR1/001/LT1", "LR1/002/", "LR1/003/",
                                      "LR1/004/", "LR1/005/", "LR1/007/LT1"}));
}

TEST_P(RepostLoanReturnTest, MissingSourcesAndConversion) {
  struct TCase {
    const char* Why;
    const char* Number;
    const char* Line;
    TSlotValues Slots;
  };
  const TCase cases[] = {
      {"no source header: no source line either",
       "LR1",
       "002",
       {{FKCA010, ""},
        {FKCA011, ""},
        {FKCA029, ""},
        {FKCA014, "0"},
        {FKCA015, "0"},
        {FKCA016, "0"},
        {FKCA018, "1"},
        {FKCA019, "0"},
        {FKCA020, "0"},
        {FKCA027, "LO9"}}},
      {"no source line",
       "LR1",
       "003",
       {{FKCA010, "USD"},
        {FKCA011, "2"},
        {FKCA029, "20260205"},
        {FKCA014, "0"},
        {FKCA015, "0"},
        {FKCA016, "0"},
        {FKCA019, "0"},
        {FKCA020, "0"}}},
      {"source line without a ledger row (the rerun removed it)",
       "LR1",
       "004",
       {{FKCA014, "12.5"}, {FKCA015, "12.5"}, {FKCA016, "25"}, {FKCA019, "0"}, {FKCA020, "0"}}},
      {"factor 0",
       "LR1",
       "005",
       {{FKCA012, "pcs"},
        {FKCA014, "30"},
        {FKCA015, "60"},
        {FKCA016, "120"},
        {FKCA018, "0"},
        {FKCA019, "1.5"},
        {FKCA020, "0"}}},
      {"a second return of the same loan-out line",
       "LR1",
       "007",
       {{FKCA015, "75"}, {FKCA016, "150"}, {FKCA018, "6"}, {FKCA019, "2.5"}, {FKCA020, "15"}}},
      {"quotes",
       "LR'Q",
       "001",
       {{FKCA007, "W'Q"},
        {FKCA008, "2"},
        {FKCA009, "R'Q"},
        {FKCA010, "RMB"},
        {FKCA011, "1.5"},
        {FKCA014, "4"},
        {FKCA015, "4"},
        {FKCA016, "6"},
        {FKCA017, "PCS"},
        {FKCA019, "3"},
        {FKCA020, "3"},
        {FKCA027, "LO'Q"},
        {FKCA029, "20260212"},
        {FKCA043, "L'Q"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    // No lot is given, so the lookup accepts any lot but still reports a failure unless exactly
    // one row matches.
    ExpectSlots(LedgerRow("44", c.Number, c.Line), c.Slots);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, RepostLoanReturnTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
