// Dates that are not days of the calendar never reach the ledger's delete, however they arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/TkqDateEdit.h"
#include "platform/TBitBtn.h"
#include "tests/shell/TWindowTest.h"

namespace {

using TBadDateTest = TWindowTest;

// Beside the January rows, a row of each kind far beyond any range a run is given.
void AddRowsOf2027(TTestDatabase& database) {
  // An end date such as "zzz" or "99999999" sorts after "20270105" when compared as text, so a
  // delete that took it as its upper bound would remove these rows as well as January's.
  for (const char* kind : {"43", "44", "33"}) {
    database.Run(std::string("insert into JSKKCA (KCA001, KCA002, KCA003, KCA005) values ('") +
                 kind + "', 'Y27', '001', '20270105')");
  }
}

// The way a case's dates reach the window: set as stored text, entered as display text, or passed
// as launch parameters.
enum class TEntry { SetText, Typed, Launch };

// Whatever the entry, a case must end in the one message 203031003, with no statement on JSKKCA
// and the same ledger rows as before the loop.
TEST_P(TBadDateTest, NothingIsDeletedForADateThatIsNoDay) {
  LoadDocuments();
  AddRowsOf2027(FDatabase);
  const std::vector<std::string> ledger = LedgerRows();
  const struct {
    const char* Reason;
    TEntry Entry;
    const char* Start;
    const char* End;
  } cases[] = {
      {"letters as the end date", TEntry::Launch, "20260101", "zzz"},
      {"month 13 as the start date", TEntry::Launch, "20261301", "20260131"},
      {"February 30", TEntry::Launch, "20260101", "20260230"},
      {"a trailing blank", TEntry::Launch, "20260101", "20260131 "},
      {"nines", TEntry::Launch, "20260101", "99999999"},
      {"a separated date", TEntry::Launch, "20260101", "2026/01/31"},
      {"month 13 typed", TEntry::Typed, "2026/01/01", "2026/13/45"},
      {"a partial date typed", TEntry::Typed, "2026/01/01", "2026/12/"},
      {"a day 00 set", TEntry::SetText, "20260100", "20260131"},
      {"seven digits set", TEntry::SetText, "20260101", "2026013"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    FFrontEnd.Messages.clear();
    // Drops the statements recorded so far, so that the check below sees those of this case alone.
    TakeStatements();
    std::unique_ptr<TfrmVarnex> form;
    if (c.Entry == TEntry::Launch) {
      form = StartWindow(
          {{"_ParamValue1", "QZLUB04"}, {"_ParamValue2", c.Start}, {"_ParamValue3", c.End}});
      // With a caller id and both dates given, the window handles the run while it starts and is
      // closed by the time it is returned.
      EXPECT_TRUE(form->Closed());
    } else {
      // Launch parameters stay in the session: no caller, no unattended run.
      form = StartWindow({{"_ParamValue1", ""}});
      if (c.Entry == TEntry::SetText) {
        form->edDate01->SetText(c.Start);
        form->edDate02->SetText(c.End);
      } else {
        // Goes in through the display text, with its separators, where the other branch sets
        // eight-digit text.
        form->edDate01->SetDisplayText(c.Start);
        form->edDate02->SetDisplayText(c.End);
      }
      form->BtnOK->Click();
    }
    EXPECT_EQ(FFrontEnd.MessageIds(), std::vector<std::string>{"203031003"});
    EXPECT_FALSE(RanFor(TakeStatements(), "JSKKCA"));
    EXPECT_EQ(LedgerRows(), ledger);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, TBadDateTest, ::testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
