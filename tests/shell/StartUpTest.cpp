// Start-up of the re-post window, the unattended run it may end with, and the calendar lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/THostApplication.h"
#include "host/TkqCheckBox.h"
#include "host/TkqDateEdit.h"
#include "platform/TBitBtn.h"
#include "platform/TGauge.h"
#include "platform/TLabel.h"
#include "tests/shell/TWindowTest.h"

namespace {

using TStartUpTest = TWindowTest;
using TUnattendedRunTest = TWindowTest;
using TCalendarLookupTest = TWindowTest;

// Opens the re-post window through the shared fixture and checks what its start-up leaves behind:
// the form's own state, the messages the recording front end took, the host's last error and the
// ledger rows. Launch parameters decide the path: without a matching caller the window stays open
// and idle, with one it runs the job inside the start and closes itself. Company parameters and
// documents have to be in the database before the window starts. Calendar tests go on from a
// started window and script the front end's answers instead of touching the ledger.
const std::vector<std::string> kJanuaryRebuilt{"33 SA1", "43 LO1", "44 RT1"};
// Both lists hold "KCA001 KCA002" pairs in ascending text order, because LedgerRows sorts what it
// returns and the vectors are compared element by element. A run over January replaces each
// fixture row, such as "33 SAX" by "33 SA1", so one comparison tells whether the job ran.
const std::vector<std::string> kFixtureLedger{"33 SAX", "43 LOX", "44 RTX"};

TEST_P(TStartUpTest, HidesTheProgressAreaAndAppliesTheCompanyParameters) {
  SetDateFormat("T", "yyyy年mm月");
  auto form = StartWindow();
  EXPECT_EQ(form->ClientHeight(), 213);
  EXPECT_EQ(form->FClosePeriod, "2025年12月");
  EXPECT_EQ(form->lbl01->Caption(), "当发现关账年月(2025年12月)之后的借出异动明细档信息有错误时, ");
  for (TGauge* gauge : {form->Gauge1, form->Gauge2}) {
    EXPECT_EQ(gauge->BackColor(), form->Color()) << gauge->Name();
  }
  for (TkqDateEdit* edit : {form->edDate01, form->edDate02}) {
    SCOPED_TRACE(edit->Name());
    EXPECT_TRUE(edit->DateFormatFlag());
    EXPECT_EQ(edit->DateFormat(), "yyyy年mm月");
    EXPECT_EQ(edit->BorderColor(), clGreen);
  }
  EXPECT_EQ(form->FCallerProgram, "");
  EXPECT_FALSE(form->Closed());
  // -1 is the state of a window that has not closed; the unattended runs below end with 0.
  EXPECT_EQ(form->FHostState, -1);
  EXPECT_TRUE(FFrontEnd.Messages.empty());
}

// Only an exact "T" turns the company's date format on.
TEST_P(TStartUpTest, DateFormatFlagIsAnExactT) {
  // Near misses matter here: lower case and a trailing blank both count as off, and the closing
  // period then falls back to the 2025/12 form although CAA003 still holds the other format.
  const struct {
    const char* Flag;
    bool Expected;
    const char* ClosePeriod;
  } cases[] = {
      {"T", true, "2025年12月"},
      {"t", false, "2025/12"},
      {"T ", false, "2025/12"},
      {"", false, "2025/12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("CAA002 '") + c.Flag + "'");
    SetDateFormat(c.Flag, "yyyy年mm月");
    auto form = StartWindow();
    EXPECT_EQ(form->edDate01->DateFormatFlag(), c.Expected);
    EXPECT_EQ(form->edDate02->DateFormatFlag(), c.Expected);
    EXPECT_EQ(form->FClosePeriod, c.ClosePeriod);
  }
}

// The base window refuses a start without a user; nothing of the window's own start-up runs then.
TEST_P(TStartUpTest, NothingHappensWhenTheBaseRefusesTheStart) {
  LoadDocuments();
  // A single blank counts as no user. The launch parameters that follow are the ones that make an
  // unattended run rebuild the ledger, so an unchanged ledger shows that the refusal comes before
  // the caller is looked at.
  Session().SetUserId(" ");
  Session().SetLaunchParameter("_ParamValue1", "QZLUB04");
  Session().SetLaunchParameter("_ParamValue2", "20260101");
  Session().SetLaunchParameter("_ParamValue3", "20260131");
  auto form = NewWindow();
  // Drops what the session has traced so far, so that the empty check further down covers
  // BeforeStart alone.
  TakeStatements();
  EXPECT_FALSE(form->BeforeStart());
  // The caption still has its %s and the height is 253 instead of the 213 of a started window:
  // neither has been touched yet.
  EXPECT_EQ(form->lbl01->Caption(), "当发现关账年月(%s)之后的借出异动明细档信息有错误时, ");
  EXPECT_EQ(form->ClientHeight(), 253);
  for (TGauge* gauge : {form->Gauge1, form->Gauge2}) {
    EXPECT_EQ(gauge->BackColor(), 14081996) << gauge->Name();
  }
  EXPECT_EQ(form->FCallerProgram, "");
  EXPECT_FALSE(form->Closed());
  EXPECT_TRUE(TakeStatements().empty());
  EXPECT_EQ(LedgerRows(), kFixtureLedger);
  EXPECT_NE(THostApplication::Instance().LastError().find("no user"), std::string::npos);
}

TEST_P(TStartUpTest, CallerIdIsKeptAsReceived) {
  auto form = StartWindow({{"_ParamValue1", "  OTHER\t"}});
  EXPECT_EQ(form->FCallerProgram, "  OTHER\t");
  EXPECT_FALSE(form->Closed());
}

TEST_P(TUnattendedRunTest, OnlyTheSiblingJobStartsIt) {
  LoadDocuments();
  // Blanks and control characters around the id are ignored, 0x7f among them, while 0x7e is a
  // printable character and spoils the match, as do an inner blank and lower case. In
  // "\x7fQZLUB04" the escape ends at Q, which is no hex digit; an id starting with A to F would be
  // swallowed by it.
  const struct {
    const char* Caller;
    bool Runs;
  } cases[] = {
      {"QZLUB04", true},         {"  QZLUB04  ", true},  {"\tQZLUB04\r\n", true},
      {"\x7fQZLUB04\x7f", true}, {"qzlub04", false},     {"QZLUB04X", false},
      {"QZL UB04", false},       {"QZLUB04\x7e", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("caller '") + c.Caller + "'");
    // The previous case may have rebuilt the ledger, and the front end outlives each window, so
    // both are reset before the next start.
    ResetLedger();
    FFrontEnd.Messages.clear();
    auto form = StartWindow(
        {{"_ParamValue1", c.Caller}, {"_ParamValue2", "20260101"}, {"_ParamValue3", "20260131"}});
    EXPECT_EQ(form->Closed(), c.Runs);
    EXPECT_EQ(form->FHostState, c.Runs ? 0 : -1);
    EXPECT_EQ(LedgerRows(), c.Runs ? kJanuaryRebuilt : kFixtureLedger);
    // The dates are taken as received, and the final message is not shown.
    EXPECT_EQ(form->edDate01->GetText(), c.Runs ? "20260101" : "");
    EXPECT_EQ(form->edDate02->GetText(), c.Runs ? "20260131" : "");
    EXPECT_TRUE(FFrontEnd.Messages.empty());
    if (c.Runs) {
      // After the run the window has the height of an ordinary start again and its button is
      // usable.
      EXPECT_EQ(form->ClientHeight(), 213);
      EXPECT_TRUE(form->BtnOK->Enabled());
    }
  }
}

// With no start date given the run is refused. Unlike the final message of a finished run, this
// refusal is shown even when unattended, and the window must still close or the calling job would
// be left with it open.
TEST_P(TUnattendedRunTest, RefusedRunStillClosesTheWindow) {
  LoadDocuments();
  auto form = StartWindow({{"_ParamValue1", "QZLUB04"}, {"_ParamValue3", "20260131"}});
  EXPECT_EQ(FFrontEnd.MessageIds(), std::vector<std::string>{"203031003"});
  EXPECT_TRUE(form->Closed());
  EXPECT_EQ(form->FHostState, 0);
  EXPECT_EQ(LedgerRows(), kFixtureLedger);
}

TEST_P(TUnattendedRunTest, FailedRunIsSilentButLogged) {
  LoadDocuments();
  FDatabase.RunFile(FixturePath("shell-bad-return.sql"));
  auto form = StartWindow(
      {{"_ParamValue1", "QZLUB04"}, {"_ParamValue2", "20260101"}, {"_ParamValue3", "20260131"}});
  EXPECT_TRUE(FFrontEnd.Messages.empty());
  // With no message shown, the host's last error is where the cause can be found; the text "n/a"
  // ties it to the bad return loaded above.
  EXPECT_NE(THostApplication::Instance().LastError().find("n/a"), std::string::npos);
  EXPECT_TRUE(form->Closed());
  EXPECT_EQ(form->FHostState, 0);
}

TEST_P(TCalendarLookupTest, OpensTheCalendarOnlyForTheDateEdits) {
  const struct {
    const char* Control;
    const char* Text;
    bool Opens;
  } cases[] = {
      {"edDate01", "20260105", true}, {"edDate02", "", true}, {"chk01", "", false},
      {"BtnOK", "", false},           {"lbl02", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Control);
    auto form = StartWindow();
    auto* control = dynamic_cast<TControl*>(form->FindComponent(c.Control));
    ASSERT_NE(control, nullptr);
    // Only the date edits take a text; the other controls go to the lookup as they are.
    if (auto* edit = dynamic_cast<TkqDateEdit*>(control)) edit->SetText(c.Text);
    // One front end serves all the cases, so calls recorded for the previous control are cleared
    // and its answers replaced.
    FFrontEnd.PartnerCalls.clear();
    FFrontEnd.PartnerAnswers = {"20260107"};
    uint16_t key = VK_F2;
    form->OpenF2Window(key, control);
    // The key comes back unchanged whether or not the calendar opened.
    EXPECT_EQ(key, VK_F2);
    if (!c.Opens) {
      EXPECT_TRUE(FFrontEnd.PartnerCalls.empty());
      continue;
    }
    ASSERT_EQ(FFrontEnd.PartnerCalls.size(), 1u);
    EXPECT_EQ(FFrontEnd.PartnerCalls[0].PartnerId, "UWCALENDAR");
    EXPECT_EQ(FFrontEnd.PartnerCalls[0].Args, std::vector<std::string>{c.Text});
    EXPECT_EQ(dynamic_cast<TkqDateEdit*>(control)->GetText(), "20260107");
  }
}

// The two edits hold different dates, so the argument of each call proves which edit it came from.
// Answers are handed out in call order: "20260102" goes to the button click on edDate01, the empty
// one to F2 on edDate02.
TEST_P(TCalendarLookupTest, ButtonAndHotKeyReachTheirOwnEdit) {
  auto form = StartWindow();
  form->edDate01->SetText("20260101");
  form->edDate02->SetText("20260131");
  FFrontEnd.PartnerAnswers = {"20260102", ""};
  form->edDate01->ButtonClick();
  uint16_t key = VK_F2;
  form->KeyDown(key, form->edDate02);
  ASSERT_EQ(FFrontEnd.PartnerCalls.size(), 2u);
  EXPECT_EQ(FFrontEnd.PartnerCalls[0].Args, std::vector<std::string>{"20260101"});
  EXPECT_EQ(FFrontEnd.PartnerCalls[1].Args, std::vector<std::string>{"20260131"});
  EXPECT_EQ(form->edDate01->GetText(), "20260102");
  // A calendar closed without a choice hands back an empty text, which is put in as it is.
  EXPECT_EQ(form->edDate02->GetText(), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, TStartUpTest, ::testing::ValuesIn(AvailableBackends()),
                         TBackendName());
INSTANTIATE_TEST_SUITE_P(Backends, TUnattendedRunTest, ::testing::ValuesIn(AvailableBackends()),
                         TBackendName());
// Nothing the calendar tests check is a stored row, so one backend is enough for them.
INSTANTIATE_TEST_SUITE_P(Lookup, TCalendarLookupTest, ::testing::Values(TBackend::Sqlite),
                         TBackendName());

}  // namespace
