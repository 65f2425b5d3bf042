// The date edit holds a day of the calendar or nothing, whichever way its text arrives.
#include <gtest/gtest.h>

#include "host/TkqDateEdit.h"

namespace {

TEST(DateEditTextTest, SetTextKeepsOnlyCalendarDays) {
  const std::pair<const char*, const char*> cases[] = {
      {"20261231", "20261231"},
      {"20240229", "20240229"},  // a leap day
      {"20000229", "20000229"},  // every 400 years
      {"20260229", ""},
      {"19000229", ""},  // not leap years
      {"20261301", ""},
      {"20261200", ""},
      {"20261131", ""},
      {"00001231", ""},
      {"2026123", ""},
      {"202612311", ""},
      {"zzz", ""},
      {"2026/12/31", ""},
      {"20261231 ", ""},
      {" 20261231", ""},
      {"２０２６１２３１", ""},  // full-width digits
      {"", ""},
  };
  for (const auto& [text, held] : cases) {
    TkqDateEdit edit;
    edit.SetText("20260101");
    edit.SetText(text);
    EXPECT_EQ(edit.GetText(), held) << "'" << text << "'";
    if (*held == '\0') {
      EXPECT_EQ(edit.DisplayText(), "") << text;
    }
  }
}

TEST(DateEditTextTest, TypedTextIsReadByTheShownFormat) {
  const struct {
    bool Flag;
    const char* Format;
    const char* Typed;
    const char* Held;
  } cases[] = {
      {false, "", "2026/12/01", "20261201"},
      {false, "", "20261201", "20261201"},
      {false, "", "2026/12/", ""},  // a partial entry
      {false, "", "2026/12/  ", ""},
      {false, "", "2026/13/45", ""},
      {false, "", "2026/02/30", ""},
      {false, "", "2026/1/5", "20260105"},
      {false, "", "2026/12/01/7", ""},
      {true, "dd.mm.yyyy", "01.12.2026", "20261201"},
      {true, "dd.mm.yyyy", "01122026", "20261201"},
      {true, "dd.mm.yyyy", "2026.12.01", ""},
      {true, "mm/dd/yy", "12/31/26", "20261231"},
      {true, "yyyy年m月d日", "2026年5月1日", "20260501"},
      {true, "yyyy年mm月", "2026年12月", ""},  // a year-month is no date
  };
  for (const auto& c : cases) {
    TkqDateEdit edit;
    edit.SetDateFormat(c.Flag, c.Format);
    edit.SetText("20260101");
    edit.SetDisplayText(c.Typed);
    EXPECT_EQ(edit.GetText(), c.Held) << c.Typed << " by " << c.Format;
    // Text that is no date is kept in sight, and said to be wrong, not wiped.
    EXPECT_EQ(edit.Rejected(), *c.Held == '\0' ? c.Typed : "") << c.Typed;
    EXPECT_EQ(edit.DisplayText().empty(), false) << c.Typed;
    EXPECT_EQ(edit.RejectedReason().empty(), *c.Held != '\0') << c.Typed;
    // What is held shows again as typed in the format's own form.
    if (*c.Held != '\0') {
      TkqDateEdit again;
      again.SetDateFormat(c.Flag, c.Format);
      again.SetDisplayText(edit.DisplayText());
      EXPECT_EQ(again.GetText(), c.Held) << edit.DisplayText();
    }
  }
}

}  // namespace

namespace {

// Why a text is no date, and what clears it: a date typed, a date set, the field emptied.
TEST(DateEditTextTest, ARejectedTextSaysWhyUntilADateOrNothingReplacesIt) {
  TkqDateEdit edit;
  edit.SetDisplayText("2026/12/");
  EXPECT_NE(edit.RejectedReason().find("incomplete"), std::string::npos) << edit.RejectedReason();
  edit.SetDisplayText("2026/13/45");
  EXPECT_NE(edit.RejectedReason().find("“2026/13/45” is not a day of the calendar"),
            std::string::npos)
      << edit.RejectedReason();
  EXPECT_NE(edit.RejectedReason().find("yyyy/mm/dd"), std::string::npos);
  edit.SetDisplayText("    /  /  ");  // what an emptied masked field shows
  EXPECT_EQ(edit.Rejected(), "");
  EXPECT_EQ(edit.DisplayText(), "");
  edit.SetDisplayText("2026/13/45");
  edit.SetText("20261201");
  EXPECT_EQ(edit.Rejected(), "");
  EXPECT_EQ(edit.DisplayText(), "2026/12/01");
  edit.SetDisplayText("1101");
  EXPECT_EQ(edit.GetText(), "");
  EXPECT_EQ(edit.DisplayText(), "1101");
}

}  // namespace
