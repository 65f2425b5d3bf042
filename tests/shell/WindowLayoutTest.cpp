// The window as its form description builds it, and the data module that each window owns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/TdmVarnex.h"
#include "host/TkqCheckBox.h"
#include "host/TkqDateEdit.h"
#include "platform/TBevel.h"
#include "platform/TBitBtn.h"
#include "platform/TGauge.h"
#include "platform/TGroupBox.h"
#include "platform/TLabel.h"
#include "platform/TPanel.h"
#include "tests/shell/TWindowTest.h"

namespace {

using TWindowLayoutTest = TWindowTest;

// One expected control per row. Left and Top are measured inside Parent, not from the window:
// chk03 sits at 70 and is 17 tall, so it ends at 87 within the 92 of GroupBox1.
struct TPlacement {
  const char* Name;
  const char* ClassName;
  const char* Parent;  // "" for the window itself
  int Left, Top, Width, Height;
  const char* Caption;
  int TabOrder;  // -1: not in the tab order
};

// Tab orders count separately inside each parent: the window's own children run from edDate01 at 0
// to BtnExit at 6, while the check boxes in GroupBox1 start again at 0. Captions keep their raw %s
// marks, because the rows are compared with a window on which BeforeStart has not run.
const TPlacement kPlacements[] = {
    {"Panel1", "TPanel", "", 0, 0, 348, 40, "", 3},
    {"lbl01", "TLabel", "Panel1", 4, 7, 312, 12,
     "当发现关账年月(%s)之后的借出异动明细档信息有错误时, ", -1},
    {"Label1", "TLabel", "Panel1", 4, 22, 108, 12, "可运行此作业来更新", -1},
    {"edDate01", "TkqDateEdit", "", 63, 50, 69, 18, "", 0},
    {"edDate02", "TkqDateEdit", "", 172, 50, 70, 18, "", 1},
    {"GroupBox1", "TGroupBox", "", 30, 79, 293, 92, "请勾选您要重新过账的单据", 2},
    {"chk01", "TkqCheckBox", "GroupBox1", 33, 20, 80, 17, "借出单", 0},
    {"chk02", "TkqCheckBox", "GroupBox1", 33, 46, 88, 17, "借出还入单", 1},
    {"chk03", "TkqCheckBox", "GroupBox1", 33, 70, 122, 17, "销货单", 2},
    {"Bevel1", "TBevel", "", 0, 175, 345, 2, "", -1},
    {"BtnOK", "TBitBtn", "", 66, 181, 75, 29, "运行", 5},
    {"BtnExit", "TBitBtn", "", 194, 181, 75, 29, "退出", 6},
    {"lbl02", "TLabel", "", 5, 215, 102, 12, "进度:%s   单号:%s", -1},
    {"Panel2", "TPanel", "", 1, 228, 347, 25, "", 4},
    {"Gauge1", "TGauge", "Panel2", 0, 0, 347, 12, "", -1},
    {"Gauge2", "TGauge", "Panel2", 0, 13, 347, 12, "", -1},
};

// The client size must match the table: Panel2 starts at 228 and is 25 tall, which gives 253, and
// its left edge of 1 plus a width of 347 gives 348.
TEST_P(TWindowLayoutTest, WindowHasTheDesignedFrame) {
  auto form = NewWindow();
  EXPECT_EQ(form->Caption(), "重新过账-借出异动明细档");
  EXPECT_EQ(form->ClientWidth(), 348);
  EXPECT_EQ(form->ClientHeight(), 253);
  EXPECT_EQ(form->Left(), 296);
  EXPECT_EQ(form->Top(), 188);
  EXPECT_EQ(form->BorderStyle(), TFormBorderStyle::bsSingle);
  // Compares the whole list, so an additional icon fails the test just as a missing one does.
  EXPECT_EQ(form->BorderIcons(), std::vector<TBorderIcon>{TBorderIcon::biSystemMenu});
  EXPECT_EQ(form->Color(), clBtnFace);
}

// Walks the table against a single window. Mismatched values are reported and the walk goes on,
// but a control that is not found ends the test, since the later checks dereference it.
TEST_P(TWindowLayoutTest, EveryControlSitsWhereDesigned) {
  auto form = NewWindow();
  for (const TPlacement& placement : kPlacements) {
    SCOPED_TRACE(placement.Name);
    // The cast gives null both for an unknown name and for a component that is not a control.
    auto* control = dynamic_cast<TControl*>(form->FindComponent(placement.Name));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->ClassName(), placement.ClassName);
    // A direct child of the window is recognised by pointer and mapped to the table's empty
    // string; other parents are compared by name.
    const std::string parent = control->Parent() == form.get() ? "" : control->Parent()->Name();
    EXPECT_EQ(parent, placement.Parent);
    EXPECT_EQ(control->Left(), placement.Left);
    EXPECT_EQ(control->Top(), placement.Top);
    EXPECT_EQ(control->Width(), placement.Width);
    EXPECT_EQ(control->Height(), placement.Height);
    EXPECT_EQ(control->Caption(), placement.Caption);
    // Rows with -1 make no claim about the tab order, so whatever value such a control reports is
    // left unchecked.
    if (placement.TabOrder >= 0) {
      EXPECT_EQ(control->TabOrder(), placement.TabOrder);
    }
  }
}

// Compares each public member with the component found under the same name, so two members bound
// crosswise, such as edDate01 and edDate02, would fail here even if the layout were right.
TEST_P(TWindowLayoutTest, MembersAreBoundToTheirComponents) {
  auto form = NewWindow();
  const std::vector<std::pair<TComponent*, const char*>> members{
      {form->Bevel1, "Bevel1"},       {form->edDate01, "edDate01"}, {form->edDate02, "edDate02"},
      {form->lbl02, "lbl02"},         {form->Panel1, "Panel1"},     {form->lbl01, "lbl01"},
      {form->GroupBox1, "GroupBox1"}, {form->chk01, "chk01"},       {form->chk02, "chk02"},
      {form->chk03, "chk03"},         {form->Panel2, "Panel2"},     {form->Gauge1, "Gauge1"},
      {form->Gauge2, "Gauge2"},       {form->BtnOK, "BtnOK"},       {form->BtnExit, "BtnExit"},
      {form->Label1, "Label1"}};
  for (const auto& [member, name] : members) {
    EXPECT_EQ(member, form->FindComponent(name)) << name;
  }
}

// Covers the settings that the placement table has no column for, again on a window that has not
// been through BeforeStart.
TEST_P(TWindowLayoutTest, ControlsCarryTheirDesignedSettings) {
  auto form = NewWindow();
  EXPECT_EQ(form->Panel1->Align(), TAlign::alTop);
  EXPECT_EQ(form->Panel1->BevelInner(), TBevelCut::bvRaised);
  EXPECT_EQ(form->Panel1->BevelOuter(), TBevelCut::bvLowered);
  EXPECT_EQ(form->Panel2->BevelInner(), TBevelCut::bvNone);
  EXPECT_EQ(form->Panel2->BevelOuter(), TBevelCut::bvNone);
  for (TPanel* panel : {form->Panel1, form->Panel2}) {
    EXPECT_TRUE(panel->ParentColor()) << panel->Name();
  }
  EXPECT_EQ(form->Bevel1->Shape(), TBevelShape::bsTopLine);

  // The alignments agree with the table: Gauge2 is 12 tall at the bottom of the 25 tall Panel2, so
  // its top is 13, one below the end of Gauge1.
  EXPECT_EQ(form->Gauge1->Align(), TAlign::alTop);
  EXPECT_EQ(form->Gauge2->Align(), TAlign::alBottom);
  EXPECT_EQ(form->Gauge1->MaxValue(), 14);
  EXPECT_EQ(form->Gauge2->MaxValue(), 3);
  for (TGauge* gauge : {form->Gauge1, form->Gauge2}) {
    SCOPED_TRACE(gauge->Name());
    EXPECT_EQ(gauge->Progress(), 0);
    EXPECT_EQ(gauge->ForeColor(), clNavy);
    EXPECT_EQ(gauge->BackColor(), 14081996);
  }

  // All three document kinds start out selected.
  for (TkqCheckBox* box : {form->chk01, form->chk02, form->chk03}) {
    EXPECT_TRUE(box->Checked()) << box->Name();
  }

  EXPECT_EQ(form->edDate01->LabelCaption(), "日期");
  EXPECT_EQ(form->edDate01->LabelWidth(), 24);
  EXPECT_EQ(form->edDate02->LabelCaption(), "~");
  EXPECT_EQ(form->edDate02->LabelWidth(), 6);
  for (TkqDateEdit* edit : {form->edDate01, form->edDate02}) {
    SCOPED_TRACE(edit->Name());
    EXPECT_EQ(edit->GetText(), "");
    EXPECT_EQ(edit->LabelHeight(), 12);
    EXPECT_EQ(edit->LabelSpacing(), 3);
    EXPECT_TRUE(edit->LabelTransparent());
    EXPECT_EQ(edit->LabelFont(), TFont{});  // 宋体, GB2312, -12, clWindowText, regular
    EXPECT_TRUE(edit->BorderNone());
    EXPECT_FALSE(edit->ReadOnly());
    EXPECT_EQ(edit->MaxLength(), 10);
    EXPECT_EQ(edit->DateSeparator(), '/');
    EXPECT_EQ(edit->ButtonWidth(), 23);
    EXPECT_TRUE(edit->ButtonFlat());
    EXPECT_EQ(edit->ButtonGlyph(), 2);
    EXPECT_EQ(edit->ButtonCursor(), "crArrow");
    EXPECT_EQ(edit->HotKey(), 113);
  }

  EXPECT_EQ(form->BtnOK->Glyph(), "tick");
  EXPECT_EQ(form->BtnExit->Glyph(), "cross");
  for (TBitBtn* button : {form->BtnOK, form->BtnExit}) {
    EXPECT_EQ(button->NumGlyphs(), 2) << button->Name();
  }
  // Exactly one of the two buttons may be the cancel button; moving the flag to BtnOK would fail
  // both lines.
  EXPECT_FALSE(form->BtnOK->Cancel());
  EXPECT_TRUE(form->BtnExit->Cancel());
}

// Each way of closing gets a window of its own, because a window already closed by the button
// could not show that Escape closes it too.
TEST_P(TWindowLayoutTest, ExitButtonAndEscapeCloseTheWindow) {
  auto clicked = StartWindow();
  clicked->BtnExit->Click();
  EXPECT_TRUE(clicked->Closed());

  auto escaped = StartWindow();
  uint16_t key = VK_ESCAPE;
  // The key is delivered with a date edit as the control, so Escape has to work while the user is
  // in an input field.
  escaped->KeyDown(key, escaped->edDate01);
  EXPECT_TRUE(escaped->Closed());
  // Both windows report to the same front end, so this one check after the second close covers
  // both ways out.
  EXPECT_TRUE(FFrontEnd.Messages.empty());
}

// Both windows stay alive to the end, so differing addresses really mean two modules and not one
// address used again.
TEST_P(TWindowLayoutTest, EachWindowOwnsItsOwnDataModule) {
  auto first = NewWindow();
  auto second = NewWindow();
  auto* firstModule = dynamic_cast<TdmVarnex*>(first->DataModule());
  auto* secondModule = dynamic_cast<TdmVarnex*>(second->DataModule());
  // Owner() is called on these pointers below, so a missing module or one of another type must
  // stop the test here.
  ASSERT_NE(firstModule, nullptr);
  ASSERT_NE(secondModule, nullptr);
  EXPECT_NE(firstModule, secondModule);
  EXPECT_EQ(firstModule->Owner(), first.get());
  EXPECT_EQ(secondModule->Owner(), second.get());
  // The launcher asks once; a second request keeps the first data module.
  first->CreateDataModuleOnce();
  // Comparing with the pointer taken earlier shows that the repeated request did not put another
  // module in its place.
  EXPECT_EQ(first->DataModule(), firstModule);
}

// The layout does not depend on the database behind the session.
INSTANTIATE_TEST_SUITE_P(Layout, TWindowLayoutTest, ::testing::Values(TBackend::Sqlite),
                         TBackendName());

}  // namespace
