// The unit conversion factor: stock unit, conversion rows, exact unit comparison.
#include "tests/engine/TEngineTest.h"

namespace {

class GetUnitRateTest : public TEngineTest {
 protected:
  // The module's own opener, counting the statements it runs.
  TQueryOpener CountingOpener(int& count) {
    return [this, &count](const std::string& statement, int mode) {
      ++count;
      return FModule->OpenQueryDataSet(statement, mode);
    };
  }
};

TEST_P(GetUnitRateTest, FactorByUnit) {
  struct TCase {
    const char* Item;
    const char* Unit;
    double Factor;
    int Statements;
  };
  // U1's stock unit is PCS; its conversion rows: DOZ 12/1, EA 1/12, ZERO 5/0, "PCS " 3/1.
  const TCase cases[] = {
      {"U1", "PCS", 1, 1},        // the stock unit: QZLDEC is not read
      {"U1", "", 1, 1},           // no unit
      {"U1", "DOZ", 12, 2},       //
      {"U1", "EA", 1.0 / 12, 2},  //
      {"U1", "ZERO", 0, 2},       // DEC004 0 is no usable row
      {"U1", "KG", 0, 2},         // no conversion row
      {"U1", "pcs", 0, 2},        // letter case counts
      {"U1", "PCS ", 3, 2},       // so does a trailing blank: another unit, with its own row
      {"U2", "", 1, 1},           // empty stock unit, empty unit
      {"NOITEM", "DOZ", 6, 2},    // item missing, conversion row present
      {"NOITEM", "KG", 0, 2},     //
      {"I'Q", "PCS", 1, 1},       // the quote is doubled, the item found
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Item) + " [" + c.Unit + "]");
    int statements = 0;
    EXPECT_DOUBLE_EQ(FModule->GetUnitRate(c.Item, c.Unit, CountingOpener(statements)), c.Factor);
    EXPECT_EQ(statements, c.Statements);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, GetUnitRateTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
