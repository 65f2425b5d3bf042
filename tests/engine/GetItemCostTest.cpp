// Cost valuation: costing methods, period rules, the monthly-cost walk, warehouses, rounding.
#include <string>
#include <vector>

#include "tests/engine/TEngineTest.h"

namespace {

// Loads engine-cost.sql after the base fixture's own setup and checks GetItemCost on each
// available backend from two sides. The case table compares the returned unit cost and amount,
// while the recording opener shows which statements were run to get there. That second view
// separates a zero that was decided early from a zero that was looked up.
class GetItemCostTest : public TEngineTest {
 protected:
  void SetUp() override {
    TEngineTest::SetUp();
    Load("engine-cost.sql");
  }
  // The module's own opener, recording the statements it runs.
  TQueryOpener RecordingOpener(std::vector<std::string>& statements) {
    // The lambda keeps a reference to the caller's vector, which must outlive the opener. The text
    // is stored before the statement runs, so one that fails is listed too.
    return [this, &statements](const std::string& statement, int mode) {
      statements.push_back(statement);
      return FModule->OpenQueryDataSet(statement, mode);
    };
  }
};

// The closing date 20260131 makes 202602 the first open period; decimals are 2 and 2.
TEST_P(GetItemCostTest, UnitCostAndAmount) {
  struct TCase {
    const char* Why;
    const char* Item;
    const char* Date;
    double Quantity;
    const char* Warehouse;
    const char* Lot;
    double UnitCost;
    double Amount;
  };
  // R1 has a quantity of 10 so that rounding order shows: 10 times the rounded 1.23 would give
  // 12.30, while 12.34 needs the unrounded cost. P1 is asked for in January, February and March to
  // cover a closed month, the first open one and a later one, with costs 3, 6.5 and 4.
  const TCase cases[] = {
      {"walk passes a zero cost without T", "C1", "20260215", 10, "W1", "", 5, 50},
      {"a zero cost with T is final", "CT", "20260215", 10, "W1", "", 0, 0},
      {"a lower-case t is not T", "CL", "20260215", 10, "W1", "", 9, 90},
      {"no monthly row up to the period: DEA022", "CD", "20260215", 2, "W1", "", 3.5, 7},
      {"unknown item", "CX", "20260215", 2, "W1", "", 0, 0},
      {"method 2 as method 1", "C2", "20260215", 1, "W1", "", 6, 6},
      {"method 3: latest dated cost before the date", "C3", "20260215", 1, "W1", "", 6.5, 6.5},
      {"method 3: a cost on the date counts", "C3", "20260220", 2, "W1", "", 8, 16},
      {"method 3 without dated cost: monthly", "C3", "20260205", 1, "W1", "", 1.25, 1.25},
      {"method 3: a latest zero stands", "C3Z", "20260215", 1, "W1", "", 0, 0},
      {"method 4: its lot only", "C4", "20260215", 1, "W1", "A", 2, 2},
      {"method 4: the other lot", "C4", "20260215", 1, "W1", "B", 3, 3},
      {"method 4: a lot without rows gets DEA022", "C4", "20260215", 1, "W1", "C", 9, 9},
      {"method 4 without lot as method 1", "C4", "20260215", 1, "W1", "", 3, 3},
      {"method 0", "C0", "20260215", 1, "W1", "", 0, 0},
      {"method 5", "C5", "20260215", 1, "W1", "", 0, 0},
      {"empty method text is 1", "CE", "20260215", 1, "W1", "", 4, 4},
      {"method text not a number is 1", "CN", "20260215", 1, "W1", "", 4, 4},
      {"first open month: its own method (3)", "P1", "20260215", 1, "W1", "", 6.5, 6.5},
      {"after it: DEA056, costs up to 202602", "P1", "20260315", 1, "W1", "", 4, 4},
      {"closed month: its own method and month", "P1", "20260115", 1, "W1", "", 3, 3},
      {"amount from the unrounded cost", "R1", "20260215", 10, "W1", "", 1.23, 12.34},
      {"uncosted warehouse", "C1", "20260215", 10, "W0", "", 0, 0},
      {"blank warehouse is costed", "C1", "20260215", 10, "  ", "", 5, 50},
      {"unknown warehouse is costed", "C1", "20260215", 10, "WX", "", 5, 50},
      {"quoted warehouse", "C1", "20260215", 10, "W'Q", "", 5, 50},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    const auto [unitCost, amount] = FModule->GetItemCost(c.Date, c.Item, FModule->QueryOpener(),
                                                         c.Quantity, c.Warehouse, c.Lot);
    EXPECT_DOUBLE_EQ(unitCost, c.UnitCost);
    EXPECT_DOUBLE_EQ(amount, c.Amount);
  }
}

TEST_P(GetItemCostTest, WarehouseDecidesWhatIsRead) {
  std::vector<std::string> statements;
  FModule->GetItemCost("20260215", "C1", RecordingOpener(statements), 10, "W0", "");
  // The whole list is compared, so the zero for W0 is settled by the warehouse row alone: neither
  // the item nor its costs are read.
  EXPECT_EQ(statements, (std::vector<std::string>{
                            "select CAA011,CAA013 from QZLCAA ",
                            "select DDA001,DDA002 from QZLDDA where DDA001='W0'",
                        }));

  // The opener only appends, so the list is emptied before each call to keep index 1 meaning this
  // call's second statement.
  statements.clear();
  FModule->GetItemCost("20260215", "C1", RecordingOpener(statements), 10, " \t", "");
  // Stops the test before statements[1] could be read past the end.
  ASSERT_GE(statements.size(), 2u);
  EXPECT_EQ(statements[1], "select CBA003,CBA004 from QZLCBA ");
  // Looks through the whole list, since a warehouse lookup could also come later than the second
  // statement.
  for (const std::string& statement : statements)
    EXPECT_EQ(statement.find("QZLDDA"), std::string::npos) << statement;

  // DEL is a control character too: no lookup of a warehouse "\x7f".
  statements.clear();
  // The blank after \x7f also ends the hex escape, and the pair tests a control character mixed
  // with a space.
  FModule->GetItemCost("20260215", "C1", RecordingOpener(statements), 10, "\x7f ", "");
  ASSERT_GE(statements.size(), 2u);
  EXPECT_EQ(statements[1], "select CBA003,CBA004 from QZLCBA ");
}

TEST_P(GetItemCostTest, EmptyCompanyTableMeansNoDecimals) {
  FDatabase->Run("delete from QZLCAA");
  const auto [unitCost, amount] =
      FModule->GetItemCost("20260215", "R1", FModule->QueryOpener(), 10, "W1", "");
  // With no decimals the cost of R1 rounds to 1, yet the amount is 12 and not 10, because it is
  // again multiplied out first and rounded afterwards.
  EXPECT_DOUBLE_EQ(unitCost, 1);
  EXPECT_DOUBLE_EQ(amount, 12);
}

INSTANTIATE_TEST_SUITE_P(Backends, GetItemCostTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
