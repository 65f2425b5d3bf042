// The loan-out slip pass: every column of a row, conversion, valuation and missing masters.
#include "tests/engine/TEngineTest.h"

namespace {

class RepostLoanOutTest : public TEngineTest {
 protected:
  void SetUp() override {
    TEngineTest::SetUp();
    LoadFebruaryDocuments();
    FModule->RepostLoanOut();
  }
};

TEST_P(RepostLoanOutTest, RowTakesEveryColumnFromItsSource) {
  ExpectRow(LedgerRow("43", "LO1", "001"),
            {"43",  "LO1", "001",  "D01", "20260205", "I1",  "W1",       "1",   "C01", "USD", "2",
             "PCS", "10",  "12.5", "125", "250",      "PCS", "10",       "2.5", "25",  "1",   "E05",
             "E06", "E07", "E10",  "S1",  "SN1",      "S01", "20260205", "F",   kUser, "LT1"});
}

TEST_P(RepostLoanOutTest, StockQuantityAndCost) {
  struct TCase {
    const char* Number;
    const char* Line;
    TSlotValues Slots;
  };
  const TCase cases[] = {
      // DOZ is 12 PCS; U1 costs 1.5.
      {"LO1",
       "002",
       {{FKCA012, "DOZ"},
        {FKCA013, "2"},
        {FKCA018, "24"},
        {FKCA019, "1.5"},
        {FKCA020, "36"},
        {FKCA043, ""}}},
      // Neither item nor warehouse known: empty masters, factor 0, no cost.
      {"LO2",
       "001",
       {{FKCA008, ""}, {FKCA017, ""}, {FKCA018, "0"}, {FKCA019, "0"}, {FKCA020, "0"}}},
      {"LO2", "002", {{FKCA013, "0"}, {FKCA018, "0"}, {FKCA019, "2.5"}, {FKCA020, "0"}}},
      // An uncosted warehouse.
      {"LO2", "003", {{FKCA008, "0"}, {FKCA018, "4"}, {FKCA019, "0"}, {FKCA020, "0"}}},
      // EA is a twelfth of PCS.
      {"LO2", "004", {{FKCA018, "0.5"}, {FKCA019, "1.5"}, {FKCA020, "0.75"}}},
      // Quotes in slip, header values, item, warehouse and lot, matched and written as they are.
      {"LO'Q",
       "001",
       {{FKCA004, "D'Q"},
        {FKCA006, "I'Q"},
        {FKCA007, "W'Q"},
        {FKCA008, "2"},
        {FKCA009, "C'Q"},
        {FKCA011, "1.5"},
        {FKCA017, "PCS"},
        {FKCA018, "2"},
        {FKCA019, "3"},
        {FKCA020, "6"},
        {FKCA043, "L'Q"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Number) + "/" + c.Line);
    ExpectSlots(LedgerRow("43", c.Number, c.Line), c.Slots);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, RepostLoanOutTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
