// erphost writes the same ledger whatever the locale of the process that runs it.
#include <clocale>

#include "tests/app/TErphostRun.h"

namespace {

class ErphostLocaleTest : public TErphostRun {};

// German number formatting uses a decimal comma, so a conversion that followed the locale would
// write 1,5 where the C locale writes 1.5.
constexpr const char* kCommaLocale = "de_DE.UTF-8";

}  // namespace

TEST_F(ErphostLocaleTest, ACommaLocaleGivesTheSameLedgerAsTheCLocale) {
  // setlocale returns null when the system lacks the locale, and the comparison would then prove
  // nothing.
  if (std::setlocale(LC_ALL, kCommaLocale) == nullptr) {
    GTEST_SKIP() << kCommaLocale << " is not installed (scripts/bootstrap.sh generates it)";
  }
  std::setlocale(LC_ALL, "C");
  const std::string plain = Db("c.sqlite"), comma = Db("comma.sqlite");
  InitDemo(300, plain);
  InitDemo(300, comma);
  // With "set -e" the shell stops at the first command that fails, so the one status covers both
  // runs.
  const TRunOutput run = RunShell(
      "set -e\n"
      "LC_ALL=C \"$ERPHOST\" repost --db '" +
      plain +
      "' --from 20261101 --to 20261231 --quiet\n"
      "LC_ALL=" +
      std::string(kCommaLocale) + " \"$ERPHOST\" repost --db '" + comma +
      "' --from 20261101 --to 20261231 --quiet\n");
  ASSERT_EQ(run.Status, 0) << run.Err;
  const auto ledger = Ledger(plain);
  // Keeps two empty ledgers from passing as equal.
  EXPECT_GT(ledger.size(), 300u);
  EXPECT_EQ(Ledger(comma), ledger);
}
