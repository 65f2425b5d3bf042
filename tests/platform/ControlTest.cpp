// Controls: change notices, parent colour, gauge and form size rules, keys, close and colours.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/EPropertyError.h"
#include "platform/TBitBtn.h"
#include "platform/TColor.h"
#include "platform/TForm.h"
#include "platform/TGauge.h"
#include "platform/TLabel.h"
#include "platform/TPanel.h"

namespace {

// Keeps every notice in the order it came. The entries are plain pointers, so they can be compared
// only while the controls they point to exist.
class TRecorder : public TControlObserver {
 public:
  void ControlChanged(TControl& control, TControlProperty property) override {
    Changes.push_back({&control, property});
  }
  void RepaintControl(TControl& control) override { Repaints.push_back(&control); }

  std::vector<std::pair<TControl*, TControlProperty>> Changes;
  std::vector<TControl*> Repaints;
};

class TTestForm : public TForm {
 public:
  std::string ClassName() const override { return "TTestForm"; }
};

}  // namespace

// Each case must set a value that differs from what a new gauge starts with, or the first call
// would send no notice and the case would fail. Keep that in mind when adding a row or changing a
// default.
TEST(ControlTest, SettersNotifyTheirPropertyOnlyOnChange) {
  struct TCase {
    const char* Name;
    std::function<void(TGauge&)> Set;
    TControlProperty Expected;
  };
  const std::vector<TCase> cases = {
      {"Left", [](TGauge& c) { c.SetLeft(5); }, TControlProperty::Bounds},
      {"Height", [](TGauge& c) { c.SetHeight(12); }, TControlProperty::Bounds},
      {"SetBounds", [](TGauge& c) { c.SetBounds(1, 2, 3, 4); }, TControlProperty::Bounds},
      {"Caption", [](TGauge& c) { c.SetCaption("进度"); }, TControlProperty::Caption},
      {"Enabled", [](TGauge& c) { c.SetEnabled(false); }, TControlProperty::Enabled},
      {"Visible", [](TGauge& c) { c.SetVisible(false); }, TControlProperty::Visible},
      {"Color", [](TGauge& c) { c.SetColor(clNavy); }, TControlProperty::Color},
      {"ForeColor", [](TGauge& c) { c.SetForeColor(clNavy); }, TControlProperty::Color},
      {"BackColor", [](TGauge& c) { c.SetBackColor(clBtnFace); }, TControlProperty::Color},
      {"MaxValue", [](TGauge& c) { c.SetMaxValue(14); }, TControlProperty::Value},
      {"Progress", [](TGauge& c) { c.SetProgress(3); }, TControlProperty::Value},
      {"Align", [](TGauge& c) { c.SetAlign(TAlign::alTop); }, TControlProperty::Other},
      {"Font",
       [](TGauge& c) {
         TFont font;
         font.Bold = true;
         c.SetFont(font);
       },
       TControlProperty::Other},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    // A new gauge for each case keeps one setter from affecting the next, and the observer is
    // attached only after construction, so the log holds nothing but what the setter caused.
    TGauge gauge;
    TRecorder recorder;
    gauge.SetObserver(&recorder);
    test.Set(gauge);
    // Exactly one notice per call, even for SetBounds, which changes four values at once.
    ASSERT_EQ(recorder.Changes.size(), 1u);
    EXPECT_EQ(recorder.Changes[0].first, &gauge);
    EXPECT_EQ(recorder.Changes[0].second, test.Expected);
    test.Set(gauge);  // the same value again is no change
    EXPECT_EQ(recorder.Changes.size(), 1u);
  }
}

// Repaint requests go to the observer separately from property changes, so they must leave Changes
// empty. The first two calls, made with no observer attached, must not be remembered and delivered
// later.
TEST(ControlTest, RepaintAndRefreshReachTheObserverAndCostNothingHeadless) {
  TTestForm form;
  TLabel label;
  label.Repaint();
  form.Refresh();  // no observer: nothing happens
  TRecorder recorder;
  label.SetObserver(&recorder);
  form.SetObserver(&recorder);
  label.Repaint();
  form.Refresh();
  EXPECT_EQ(recorder.Repaints, (std::vector<TControl*>{&label, &form}));
  EXPECT_TRUE(recorder.Changes.empty());
}

TEST(ControlTest, ParentColorFollowsTheParentUntilAColourIsSet) {
  TTestForm form;
  // The form owns both controls, but the label's parent is the panel: ownership decides who frees
  // a control, the parent decides where it sits and whose colour it takes.
  auto* panel = CreateComponent<TPanel>(&form);
  auto* label = CreateComponent<TLabel>(&form);
  panel->SetParent(&form);
  label->SetParent(panel);
  EXPECT_EQ(form.Controls(), (std::vector<TControl*>{panel}));
  EXPECT_EQ(panel->Controls(), (std::vector<TControl*>{label}));

  EXPECT_EQ(panel->Color(), clBtnFace);
  panel->SetParentColor(true);
  label->SetParentColor(true);
  // Attached after the ParentColor calls, so that the only notice counted below is the one caused
  // by the form's new colour.
  TRecorder recorder;
  label->SetObserver(&recorder);
  form.SetColor(clTeal);
  EXPECT_EQ(panel->Color(), clTeal);
  EXPECT_EQ(label->Color(), clTeal);  // through two levels
  ASSERT_EQ(recorder.Changes.size(), 1u);
  EXPECT_EQ(recorder.Changes[0].second, TControlProperty::Color);

  // A colour of its own cuts the panel off from the form, but the label still follows the panel.
  // The new colour therefore travels down to the label and not up to the form.
  panel->SetColor(clWhite);
  EXPECT_FALSE(panel->ParentColor());
  EXPECT_EQ(label->Color(), clWhite);
  EXPECT_EQ(form.Color(), clTeal);
}

TEST(ControlTest, ParentLinksSurviveEitherDestructionOrder) {
  TTestForm form;
  auto* label = CreateComponent<TLabel>(&form);
  {
    // The panel goes at the end of this block while the label, owned by the form, lives on. The
    // label's parent link must be cleared then, or it would point at a destroyed panel.
    TPanel panel;
    label->SetParent(&panel);
    // The label already sits in the panel, so putting the panel into the label would close a loop.
    EXPECT_THROW(panel.SetParent(label), EPropertyError);  // no cycles
  }
  EXPECT_EQ(label->Parent(), nullptr);
  {
    TPanel panel;
    // Locals are destroyed in reverse order: the inner label leaves the panel first, then the
    // panel leaves the form, which outlives both and must not keep a pointer to it.
    TLabel inner;
    inner.SetParent(&panel);
    panel.SetParent(&form);
  }
  EXPECT_TRUE(form.Controls().empty());
}

// Progress is clamped to the range, while a range that would turn inside out is refused. With a
// maximum of 14, adding 7 gives 50 percent, adding 100 more stops at 14, and setting -3 gives 0.
TEST(ControlTest, GaugeKeepsProgressInRange) {
  TGauge gauge;
  EXPECT_EQ(gauge.PercentDone(), 0);
  gauge.SetMaxValue(14);
  gauge.AddProgress(7);
  EXPECT_EQ(gauge.PercentDone(), 50);
  gauge.AddProgress(100);
  EXPECT_EQ(gauge.Progress(), 14);
  gauge.SetProgress(-3);
  EXPECT_EQ(gauge.Progress(), 0);

  gauge.SetProgress(10);
  gauge.SetMaxValue(4);  // a smaller range pulls the progress in
  EXPECT_EQ(gauge.Progress(), 4);
  gauge.SetMaxValue(0);  // a pass with no rows
  EXPECT_EQ(gauge.Progress(), 0);
  // With both ends of the range at 0 the percentage cannot be divided out, so it has to be a plain
  // 0.
  EXPECT_EQ(gauge.PercentDone(), 0);
  // The range is 0 to 0 at this point, so a maximum of -1 falls below the minimum and a minimum of
  // 1 would pass the maximum.
  EXPECT_THROW(gauge.SetMaxValue(-1), EPropertyError);
  EXPECT_THROW(gauge.SetMinValue(1), EPropertyError);
}

TEST(ControlTest, FormHeightIsClientHeightPlusTheFrame) {
  TTestForm form;
  form.SetClientWidth(348);
  form.SetClientHeight(253);
  EXPECT_EQ(form.Height(), 253);  // headless: no frame

  // The outer size grows around the kept client area: 253 + 31 = 284 high and 348 + 8 = 356 wide.
  form.SetNonClientSize(8, 31);  // a realisation attaches: the client area stays as designed
  EXPECT_EQ(form.ClientHeight(), 253);
  EXPECT_EQ(form.ClientWidth(), 348);
  EXPECT_EQ(form.Height(), 284);
  EXPECT_EQ(form.Width(), 356);

  // Setting the outer height takes the frame off again: 284 - 40 = 244, and 244 - 31 leaves 213
  // for the client area.
  form.SetHeight(form.Height() - 40);
  EXPECT_EQ(form.ClientHeight(), 213);
  form.SetClientHeight(253);
  EXPECT_EQ(form.Height(), 284);
}

// The second argument of KeyDown is the focused control, or null for none. The result tells
// whether a button took the key.
TEST(ControlTest, EscPressesTheCancelButtonAndEnterTheFocusedOrTheDefaultOne) {
  TTestForm form;
  int okClicks = 0, exitClicks = 0;
  auto* ok = CreateComponent<TBitBtn>(&form);
  auto* exitButton = CreateComponent<TBitBtn>(&form);
  ok->OnClick = [&](TComponent*) { ++okClicks; };
  exitButton->OnClick = [&](TComponent* sender) {
    EXPECT_EQ(sender, exitButton);
    ++exitClicks;
  };
  TPropertyValue yes;
  yes.Kind = TPropertyValue::TKind::Boolean;
  yes.Boolean = true;
  exitButton->SetProperty("Cancel", yes);

  uint16_t key = VK_RETURN;
  EXPECT_FALSE(form.KeyDown(key, nullptr)) << "no default button";
  // A focused button takes Enter even though it is not the default one yet.
  EXPECT_TRUE(form.KeyDown(key, ok));
  EXPECT_EQ(okClicks, 1);
  ok->SetProperty("Default", yes);
  EXPECT_TRUE(form.KeyDown(key, nullptr));
  EXPECT_TRUE(form.KeyDown(key, exitButton));  // the focused button, not the default one
  // The button OK was clicked once while focused and once as the default; the third Enter went to
  // the exit button.
  EXPECT_EQ(okClicks, 2);
  EXPECT_EQ(exitClicks, 1);
  exitClicks = 0;
  okClicks = 0;
  key = VK_ESCAPE;
  // The focus is on the other button, yet Esc goes to the one marked Cancel.
  EXPECT_TRUE(form.KeyDown(key, ok));
  EXPECT_EQ(exitClicks, 1);
  EXPECT_EQ(okClicks, 0);

  exitButton->SetEnabled(false);
  EXPECT_FALSE(form.KeyDown(key, ok));
  exitButton->Click();  // a disabled button is not pressed either way
  // Still the one click from the Esc before the button was disabled.
  EXPECT_EQ(exitClicks, 1);
}

TEST(ControlTest, CloseMarksTheFormClosedAndNotifiesOnce) {
  TTestForm form;
  int notices = 0;
  // The form is already marked closed when its handlers run, so a handler can rely on Closed().
  // The second Close() must not call them again.
  form.OnClose.push_back([&](TForm& closed) {
    EXPECT_EQ(&closed, &form);
    EXPECT_TRUE(closed.Closed());
    ++notices;
  });
  EXPECT_FALSE(form.Closed());
  form.Close();
  form.Close();
  EXPECT_TRUE(form.Closed());
  EXPECT_EQ(notices, 1);
}

// Names are looked up without regard to case. A name that is unknown gives nullopt, and a colour
// without a name gives an empty string, so neither lookup throws.
TEST(ControlTest, ColourNamesAndSystemColours) {
  EXPECT_EQ(IdentToColor("clGreen"), clGreen);
  EXPECT_EQ(IdentToColor("CLNAVY"), clNavy);
  EXPECT_EQ(IdentToColor("clBtnFace"), clBtnFace);
  EXPECT_EQ(IdentToColor("clMauve"), std::nullopt);
  EXPECT_EQ(ColorToIdent(clWindowText), "clWindowText");
  EXPECT_EQ(ColorToIdent(0xD6DFCC), "");

  // System colours are turned into fixed RGB values, while a value that is already a plain colour
  // comes back unchanged.
  EXPECT_EQ(ColorToRGB(clWindowText), 0x000000);
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
  EXPECT_EQ(ColorToRGB(clNavy), clNavy);
  EXPECT_EQ(ColorToRGB(14081996), 14081996);
}
