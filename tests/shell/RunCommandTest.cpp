// The run command: its three checks, the ticked passes in order, the final messages, the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/TdmVarnex.h"
#include "host/Libqzl.h"
#include "host/QZLMsgDlg.h"
#include "host/QuotedStr.h"
#include "host/THostApplication.h"
#include "host/TkqCheckBox.h"
#include "host/TkqDateEdit.h"
#include "platform/TBitBtn.h"
#include "platform/TControlObserver.h"
#include "platform/TGauge.h"
#include "platform/TLabel.h"
#include "tests/shell/TWindowTest.h"

namespace {

using TRunCommandTest = TWindowTest;

// The ledger before a run and after the three passes over January: each pass replaces the X row of
// its own kind with a rebuilt one, as 43 LOX becomes 43 LO1.
const std::vector<std::string> kFixtureLedger{"33 SAX", "43 LOX", "44 RTX"};
const std::vector<std::string> kJanuaryRebuilt{"33 SA1", "43 LO1", "44 RT1"};
// Put into the range condition before a run, to tell a refused run from one that got as far as
// setting it.
const char* const kUnchanged = "(unchanged)";

// The form's data module must be a TdmVarnex; for another type the cast gives null.
TdmVarnex& Module(TfrmVarnex& form) {
  return *dynamic_cast<TdmVarnex*>(form.DataModule());
}

// The click runs the whole command before it returns, so callers can check messages and ledger
// straight away.
void PressRun(TfrmVarnex& form, const std::string& start, const std::string& end) {
  form.edDate01->SetText(start);
  form.edDate02->SetText(end);
  form.BtnOK->Click();
}

// In the order of the check boxes chk01 to chk03, which is also the order of the passes.
struct TTicks {
  bool Kind43, Kind44, Kind33;
};

// The checks go in a fixed order: start date, end date, closing limit, ticked kinds. Cases that
// break two rules at once pin it down, since a single message is expected. The limit itself is
// still refused: with 202511 closed it is 20251131, so 20251130 is refused and 20251201 runs. A
// start later than the end is not an error and ends in the normal message.
TEST_P(TRunCommandTest, ChecksDatesClosingLimitAndKinds) {
  const struct {
    const char* Label;
    const char* ClosingYearMonth;
    const char* Start;
    const char* End;
    TTicks Ticks;
    const char* Message;
    std::vector<std::string> Args;
  } cases[] = {
      {"start empty", "202512", "", "20260131", {1, 1, 1}, "203031003", {"开始日期"}},
      {"end empty", "202512", "20260101", "", {1, 1, 1}, "203031003", {"结束日期"}},
      {"empty before no kind", "202512", "", "", {0, 0, 0}, "203031003", {"开始日期"}},
      // The limit is the closed month followed by "31": in a 31-day month it is a closed day.
      {"start the 31st of a closed 31-day month",
       "202510",
       "20251031",
       "20251231",
       {1, 1, 1},
       "263011000",
       {"2025年10月"}},
      {"end the 31st of a closed 31-day month",
       "202512",
       "20260101",
       "20251231",
       {1, 1, 1},
       "263011000",
       {"2025年12月"}},
      {"the first day after a 31-day month",
       "202510",
       "20251101",
       "20260131",
       {1, 1, 1},
       "200221002",
       {}},
      {"start a day before",
       "202512",
       "20251230",
       "20260131",
       {1, 1, 1},
       "263011000",
       {"2025年12月"}},
      {"end a day before",
       "202512",
       "20260101",
       "20251230",
       {1, 1, 1},
       "263011000",
       {"2025年12月"}},
      {"November 30 under 31",
       "202511",
       "20251130",
       "20260131",
       {1, 1, 1},
       "263011000",
       {"2025年11月"}},
      {"December 1 after November", "202511", "20251201", "20260131", {1, 1, 1}, "200221002", {}},
      {"no closing year-month", "", "20260101", "20260131", {1, 1, 1}, "263011000", {""}},
      {"start later than end", "202512", "20260131", "20260101", {1, 1, 1}, "200221002", {}},
      {"no kind ticked", "202512", "20260101", "20260131", {0, 0, 0}, "373011000", {}},
      {"limit before kinds",
       "202512",
       "20251130",
       "20260131",
       {0, 0, 0},
       "263011000",
       {"2025年12月"}},
  };
  LoadDocuments();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    SetClosingYearMonth(c.ClosingYearMonth);
    auto form = StartWindow();
    form->chk01->SetChecked(c.Ticks.Kind43);
    form->chk02->SetChecked(c.Ticks.Kind44);
    form->chk03->SetChecked(c.Ticks.Kind33);
    Module(*form).FRangeCondition = kUnchanged;
    FFrontEnd.Messages.clear();
    TakeStatements();

    PressRun(*form, c.Start, c.End);

    // Fatal, because the next line reads the first message.
    ASSERT_EQ(FFrontEnd.MessageIds(), std::vector<std::string>{c.Message});
    EXPECT_EQ(FFrontEnd.Messages[0].Text, MessageText(c.Message, c.Args));
    // The final message 200221002 marks the cases that got past the checks; the others must leave
    // both the ledger and the range condition untouched.
    const bool ran = std::string(c.Message) == "200221002";
    EXPECT_EQ(RanFor(TakeStatements(), "JSKKCA"), ran);
    EXPECT_EQ(Module(*form).FRangeCondition,
              ran ? GenStartEndSQL("", "KCA005", c.Start, c.End) : kUnchanged);
    // 213 is the idle height, with the progress area out of sight; it must be back after a run as
    // after a refusal.
    EXPECT_EQ(form->ClientHeight(), 213);
    EXPECT_TRUE(form->BtnOK->Enabled());
    EXPECT_TRUE(form->BtnExit->Enabled());
    // A case that ran has rebuilt the ledger, so the next one starts from the fixture's rows
    // again.
    ResetLedger();
  }
}

// The kinds left unticked must keep their X rows, which shows that a pass deletes within its own
// kind.
TEST_P(TRunCommandTest, RunsOnlyTheTickedKinds) {
  const struct {
    TTicks Ticks;
    int Passes;
    std::vector<std::string> Ledger;
  } cases[] = {
      {{0, 1, 0}, 1, {"33 SAX", "43 LOX", "44 RT1"}},
      {{1, 0, 1}, 2, {"33 SA1", "43 LO1", "44 RTX"}},
      {{0, 0, 1}, 1, {"33 SA1", "43 LOX", "44 RTX"}},
      {{1, 1, 1}, 3, kJanuaryRebuilt},
  };
  LoadDocuments();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Ticks.Kind43 << c.Ticks.Kind44 << c.Ticks.Kind33);
    auto form = StartWindow();
    form->chk01->SetChecked(c.Ticks.Kind43);
    form->chk02->SetChecked(c.Ticks.Kind44);
    form->chk03->SetChecked(c.Ticks.Kind33);
    FFrontEnd.Messages.clear();
    PressRun(*form, "20260101", "20260131");
    EXPECT_EQ(FFrontEnd.MessageIds(), std::vector<std::string>{"200221002"});
    // The pass gauge counts ticked kinds, not three: with 43 and 33 ticked it ends at 2 of 2.
    EXPECT_EQ(form->Gauge2->MaxValue(), c.Passes);
    EXPECT_EQ(form->Gauge2->Progress(), c.Passes);
    EXPECT_EQ(LedgerRows(), c.Ledger);
    ResetLedger();
  }
}

// The fixture's data makes the return pass fail after its delete. Passes are not undone together:
// the loan-out rows stay rebuilt, the old return row is gone and the sales row is still the
// fixture's.
TEST_P(TRunCommandTest, ErrorInTheSecondPassStopsTheRunAndKeepsTheFirst) {
  LoadDocuments();
  FDatabase.RunFile(FixturePath("shell-bad-return.sql"));
  auto form = StartWindow();
  TakeStatements();

  PressRun(*form, "20260101", "20260131");

  EXPECT_EQ(FFrontEnd.MessageIds(), std::vector<std::string>{"203021002"});
  EXPECT_EQ(form->Gauge2->MaxValue(), 3);
  // Just the loan-out pass was completed; the failed one does not step the gauge.
  EXPECT_EQ(form->Gauge2->Progress(), 1);
  const std::vector<std::string> statements = TakeStatements();
  EXPECT_TRUE(RanFor(statements, "KCA001='44'"));
  EXPECT_FALSE(RanFor(statements, "KCA001='33'"));
  // The loan-out pass's rows and the return pass's delete stay; the sales pass never ran.
  const std::vector<std::string> ledger = LedgerRows();
  EXPECT_EQ(std::count(ledger.begin(), ledger.end(), "43 LO1"), 1);
  EXPECT_EQ(std::count(ledger.begin(), ledger.end(), "43 LO0"), 1);
  EXPECT_EQ(std::count(ledger.begin(), ledger.end(), "43 LOX"), 0);
  EXPECT_EQ(std::count(ledger.begin(), ledger.end(), "44 RTX"), 0);
  EXPECT_EQ(std::count(ledger.begin(), ledger.end(), "33 SAX"), 1);
  // The message on screen carries an id, so the cause is looked for in the application's log: it
  // must hold both the column and the value that failed.
  const std::string& cause = THostApplication::Instance().LastError();
  EXPECT_NE(cause.find("KCA019"), std::string::npos) << cause;
  EXPECT_NE(cause.find("n/a"), std::string::npos) << cause;
  EXPECT_EQ(form->ClientHeight(), 213);
  EXPECT_TRUE(form->BtnOK->Enabled());
  EXPECT_TRUE(form->BtnExit->Enabled());

  // The window is idle again: a second run gets as far and fails the same way.
  FFrontEnd.Messages.clear();
  // The dates are still in the edits, so the click alone repeats the run.
  form->BtnOK->Click();
  EXPECT_EQ(FFrontEnd.MessageIds(), std::vector<std::string>{"203021002"});
}

// The user may change the company's data between two runs of one window: what the read cache
// kept for a run, done or refused, never answers the next.
TEST_P(TRunCommandTest, ASecondRunInTheWindowReadsTheCompanyAfresh) {
  // Both cases run January twice and change the closing month in between. Closing 202601 moves the
  // limit to 20260131, which refuses the start 20260101; under 202512 the same dates run. A
  // closing month kept from the first run would give the first message twice.
  const struct {
    const char* Label;
    const char* FirstClosing;
    const char* FirstMessage;
    const char* SecondClosing;
    const char* SecondMessage;
  } cases[] = {
      {"done, then the month closed", "202512", "200221002", "202601", "263011000"},
      {"refused, then the month reopened", "202601", "263011000", "202512", "200221002"},
  };
  LoadDocuments();
  // Turned on here because without the cache the test would prove nothing about it.
  Session().SetReadCache(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    SetClosingYearMonth(c.FirstClosing);
    auto form = StartWindow();
    FFrontEnd.Messages.clear();
    PressRun(*form, "20260101", "20260131");
    SetClosingYearMonth(c.SecondClosing);
    PressRun(*form, "20260101", "20260131");
    EXPECT_EQ(FFrontEnd.MessageIds(), (std::vector<std::string>{c.FirstMessage, c.SecondMessage}));
    ResetLedger();
  }
}

// A caller id that is not blank silences the final messages, not the checks.
TEST_P(TRunCommandTest, CallerIdDecidesTheFinalMessages) {
  // Blanks, control characters and the delete character count as no caller, so the final message
  // is shown. Any other caller here silences success and failure alike.
  const struct {
    const char* Caller;
    bool Fails;
    std::vector<std::string> Messages;
  } cases[] = {
      {"", false, {"200221002"}},     {" \t\r\n", false, {"200221002"}},
      {"\x7f", false, {"200221002"}}, {"", true, {"203021002"}},
      {"OTHER", false, {}},           {"OTHER", true, {}},
      {" qzlub04 ", false, {}},
  };
  LoadDocuments();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("caller '") + c.Caller + (c.Fails ? "', failing" : "'"));
    ResetLedger();
    // Failing cases come before ones that must succeed, so the RT2 documents are removed each time
    // and the bad data is loaded again just where a case asks for it.
    FDatabase.Run("delete from JSKKBA where KBA001 = " + QuotedStr("RT2"));
    FDatabase.Run("delete from JSKKBB where KBB001 = " + QuotedStr("RT2"));
    if (c.Fails) FDatabase.RunFile(FixturePath("shell-bad-return.sql"));
    // The last error lives in the application object and would otherwise carry over from a failed
    // case.
    THostApplication::Instance().LogError("");
    auto form = StartWindow({{"_ParamValue1", c.Caller}});
    // A caller other than the one that starts an unattended run leaves the window open, ready for
    // the click; so does " qzlub04 ", in small letters with blanks around it.
    ASSERT_FALSE(form->Closed());
    FFrontEnd.Messages.clear();
    PressRun(*form, "20260101", "20260131");
    EXPECT_EQ(FFrontEnd.MessageIds(), c.Messages);
    // A silenced failure must still leave its cause in the log.
    EXPECT_EQ(THostApplication::Instance().LastError().empty(), !c.Fails);

    FFrontEnd.Messages.clear();
    // The empty start date is reported even to a caller whose final messages are silenced.
    PressRun(*form, "", "20260131");
    EXPECT_EQ(FFrontEnd.MessageIds(), std::vector<std::string>{"203031003"});
  }
}

// Records what the window shows at the moments a pass reaches the database.
class TRunObserver : public TControlObserver {
 public:
  // Property changes are ignored; only repaint requests are counted.
  void ControlChanged(TControl&, TControlProperty) override {}
  void RepaintControl(TControl&) override { ++FRepaints; }
  int FRepaints = 0;
};

TEST_P(TRunCommandTest, WindowShowsTheRunningStateDuringThePasses) {
  LoadDocuments();
  auto form = StartWindow();
  // Leftovers of an earlier run, put in by hand so that the first snapshot can show that the run
  // clears them.
  form->lbl02->SetCaption("进度:old  单号:old");
  form->Gauge1->SetProgress(5);
  form->Gauge2->SetProgress(2);
  TRunObserver observer;
  form->SetObserver(&observer);

  struct TSeen {
    int Height;
    bool OkEnabled, ExitEnabled;
    std::string Label;
    int RowProgress, PassProgress, PassMax, Repaints;
  };
  std::vector<std::pair<std::string, TSeen>> seen;
  // The trace is called while a pass is at work, so it can take a copy of the window's state in
  // mid-run. Each pass issues one delete, which gives one snapshot per pass.
  Session().SetTrace([&](const std::string& statement) {
    if (statement.find("delete") == std::string::npos) return;
    seen.push_back({statement,
                    {form->ClientHeight(), form->BtnOK->Enabled(), form->BtnExit->Enabled(),
                     form->lbl02->Caption(), form->Gauge1->Progress(), form->Gauge2->Progress(),
                     form->Gauge2->MaxValue(), observer.FRepaints}});
  });

  PressRun(*form, "20260101", "20260131");
  // The trace and the observer refer to locals of this test, so both are detached before those go
  // out of scope.
  Session().SetTrace(nullptr);
  form->SetObserver(nullptr);

  ASSERT_EQ(seen.size(), 3u);
  const TSeen& first = seen[0].second;
  EXPECT_NE(seen[0].first.find("KCA001='43'"), std::string::npos);
  // The window grows by 40 from its idle 213 to show the progress area.
  EXPECT_EQ(first.Height, 253);
  EXPECT_FALSE(first.OkEnabled);
  EXPECT_FALSE(first.ExitEnabled);
  EXPECT_EQ(first.Label, "");
  EXPECT_EQ(first.RowProgress, 0);
  EXPECT_EQ(first.PassProgress, 0);
  EXPECT_EQ(first.PassMax, 3);
  // One repaint has been asked for before the first delete, so the running state can be on screen
  // before the long work starts.
  EXPECT_EQ(first.Repaints, 1);
  // The pass gauge steps after each pass.
  EXPECT_NE(seen[1].first.find("KCA001='44'"), std::string::npos);
  // Each snapshot is taken before its own pass ends, so the second shows 1 and the third 2; the 3
  // is reached after the last pass.
  EXPECT_EQ(seen[1].second.PassProgress, 1);
  EXPECT_EQ(seen[2].second.PassProgress, 2);
  EXPECT_EQ(seen[2].second.Height, 253);

  EXPECT_EQ(form->ClientHeight(), 213);
  EXPECT_TRUE(form->BtnOK->Enabled());
  EXPECT_TRUE(form->BtnExit->Enabled());
  // The progress area keeps the last values, out of sight.
  EXPECT_EQ(form->Gauge2->Progress(), 3);
  EXPECT_EQ(form->lbl02->Caption(), "进度:销货单  单号:SA1");
}

// Runs the tests above once for each backend available, under the backend's name.
INSTANTIATE_TEST_SUITE_P(Backends, TRunCommandTest, ::testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
