// The sales-from-loan-out pass: the lot rule and the cost from the source loan-out row.
#include "platform/TGauge.h"
#include "tests/engine/TEngineTest.h"

namespace {

// Runs the loan-out pass and then the sales pass, and checks the '33' rows. A sale line gives one
// ledger row for each of its lot rows, each with the quantity of that lot; a line without a lot
// gives a single row whose KCA043 holds this asterisk text. Unit costs come from the '43' rows,
// which is why loan-out runs first.
constexpr const char* kNoLot = "********************";

class RepostSalesFromLoanTest : public TEngineTest {
 protected:
  // The return pass is left out because the sales pass reads only '43' rows from the ledger.
  void SetUp() override {
    TEngineTest::SetUp();
    LoadFebruaryDocuments();
    FModule->RepostLoanOut();
    FModule->RepostSalesFromLoan();
  }
};

TEST_P(RepostSalesFromLoanTest, LotRowTakesEveryColumnFromItsSource) {
  // The row mixes two quantities. Lot A has 3 units, so its cost is 3 * 2.5 = 7.5, but KCA015
  // covers the whole line: lots A and B make 5 units, and 5 * 20 = 100. KCA016 is 100 * 3 = 300.
  ExpectRow(LedgerRow("33", "SA1", "001", "A"),
            {"33",  "SA1", "001", "S04", "20260220", "I1",  "W1",       "1",   "S02", "EUR", "3",
             "PCS", "3",   "20",  "100", "300",      "PCS", "3",        "2.5", "7.5", "-1",  "S05",
             "S06", "S07", "S10", "43",  "LO1",      "001", "20260205", "F",   kUser, "A"});
}

TEST_P(RepostSalesFromLoanTest, OneRowPerLotRowOfFlaggedLoanOutSales) {
  EXPECT_EQ(LedgerKeys("33"),
            (std::vector<std::string>{
                "SA'Q/001/L'Q", "SA1/001/A", "SA1/001/B", std::string("SA1/002/") + kNoLot,
                std::string("SA1/003/") + kNoLot, std::string("SA1/004/") + kNoLot,
                std::string("SA1/005/") + kNoLot, std::string("SA1/008/") + kNoLot}));
  EXPECT_EQ(FForm->Gauge1->MaxValue(), 8);
  EXPECT_EQ(FForm->Gauge1->Progress(), 8);
}

TEST_P(RepostSalesFromLoanTest, LotRuleAndSources) {
  struct TCase {
    const char* Why;
    const char* Line;
    const char* Lot;
    TSlotValues Slots;
  };
  const TCase cases[] = {
      // Each lot carries its own share of the cost; the line's price and amounts repeat.
      {"second lot",
       "001",
       "B",
       {{FKCA013, "2"},
        {FKCA014, "20"},
        {FKCA015, "100"},
        {FKCA016, "300"},
        {FKCA018, "2"},
        {FKCA019, "2.5"},
        {FKCA020, "5"}}},
      {"no lot rows", "002", kNoLot, {{FKCA013, "4"}, {FKCA018, "4"}, {FKCA020, "10"}}},
      {"lot row without a lot", "003", kNoLot, {{FKCA013, "2"}, {FKCA018, "2"}, {FKCA020, "5"}}},
      {"source line without a ledger row",
       "004",
       kNoLot,
       {{FKCA019, "0"}, {FKCA020, "0"}, {FKCA028, "003"}, {FKCA029, "20260205"}}},
      {"no source header",
       "005",
       kNoLot,
       {{FKCA019, "0"}, {FKCA020, "0"}, {FKCA027, "LO9"}, {FKCA029, ""}}},
      {"factor 0",
       "008",
       kNoLot,
       {{FKCA012, "pcs"}, {FKCA013, "3"}, {FKCA018, "0"}, {FKCA019, "1.5"}, {FKCA020, "0"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    ExpectSlots(LedgerRow("33", "SA1", c.Line, c.Lot), c.Slots);
  }
  // The quoted keys must also work in the lookups: cost 3 is found through LO'Q, and 2 * 3 gives
  // 6.
  ExpectSlots(LedgerRow("33", "SA'Q", "001"), {{FKCA006, "I'Q"},
                                               {FKCA007, "W'Q"},
                                               {FKCA008, "2"},
                                               {FKCA009, "S'Q"},
                                               {FKCA013, "2"},
                                               {FKCA017, "PCS"},
                                               {FKCA019, "3"},
                                               {FKCA020, "6"},
                                               {FKCA027, "LO'Q"},
                                               {FKCA029, "20260212"},
                                               {FKCA043, "L'Q"}});
}

INSTANTIATE_TEST_SUITE_P(Backends, RepostSalesFromLoanTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
