// The form-description reader: what a good description builds, and where a bad one fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/EPropertyError.h"
#include "platform/FormReader.h"
#include "platform/TBevel.h"
#include "platform/TBitBtn.h"
#include "platform/TClassRegistry.h"
#include "platform/TForm.h"
#include "platform/TGauge.h"
#include "platform/TGroupBox.h"
#include "platform/TLabel.h"
#include "platform/TPanel.h"

namespace {

// One log shared by all forms and probes of the program, made at first use. It is not emptied by
// itself, so a test that compares it has to clear it first.
std::vector<std::string>& LoadedLog() {
  static std::vector<std::string> log;
  return log;
}

// A non-visual component with list and collection properties, like a data module's parts.
class TProbe : public TComponent {
 public:
  std::string ClassName() const override { return "TProbe"; }
  // A known name with a value of the wrong kind falls through to the base class like an unknown
  // name, except Ratio, where AsFloat does the checking.
  void SetProperty(const std::string& name, const TPropertyValue& value) override {
    if (name == "Lines.Strings" && value.Kind == TPropertyValue::TKind::StringList)
      Lines = value.Items;
    else if (name == "Defs" && value.Kind == TPropertyValue::TKind::Collection)
      Defs = value.Collection;
    else if (name == "Ratio")
      Ratio = value.AsFloat(name);
    else
      TComponent::SetProperty(name, value);
  }
  // Logs the name, which is why the description has to have set it before Loaded is called.
  void Loaded() override { LoadedLog().push_back(Name()); }

  std::vector<std::string> Lines;
  std::vector<std::vector<TPropertyItem>> Defs;
  double Ratio = 0;
};

class TTestForm : public TForm {
 public:
  // Everything the description refers to by name has to exist before it is read: the class TProbe,
  // the component prbFixed and the handler BtnOKClick. The registration runs again for each form
  // built, so the registry has to accept a name it already has.
  TTestForm() {
    RegisterComponentClass("TProbe", [] { return std::make_unique<TProbe>(); });
    // Made by the constructor, as a base class makes its parts; the description only sets it.
    Fixed = CreateComponent<TProbe>(this);
    // The reader matches an object in the description to an existing component by this name, so it
    // must equal the one written there.
    Fixed->SetName("prbFixed");
    PublishMethod("BtnOKClick", [this](TComponent* sender) { Clicks.push_back(sender); });
  }
  std::string ClassName() const override { return "TTestForm"; }
  void Loaded() override { LoadedLog().push_back("root"); }

  // Not an owning pointer: the form owns the probe through CreateComponent and frees it.
  TProbe* Fixed = nullptr;
  std::vector<TComponent*> Clicks;
};

// The caption of lbl01 combines the ways to write text. A doubled quote and #39 both give an
// apostrophe, #$4E2D is a character code in hexadecimal and #25991 one in decimal, together 中文,
// and "+" joins the string on the next line.
constexpr const char* kGoodForm = R"(object frmTest: TTestForm
  Left = 296
  Top = 188
  BorderIcons = [biSystemMenu]
  BorderStyle = bsSingle
  Caption = '重新过账-借出异动明细档'
  ClientHeight = 253
  ClientWidth = 348
  Color = clBtnFace
  Font.Charset = GB2312_CHARSET
  Font.Height = -12
  Font.Name = '宋体'
  Font.Style = []
  Position = poDesigned
  PixelsPerInch = 96
  TextHeight = 12
  object Panel1: TPanel
    Left = 0
    Width = 348
    Height = 40
    Align = alTop
    BevelInner = bvRaised
    BevelOuter = bvLowered
    ParentColor = True
    object lbl01: TLabel
      Left = 4
      Caption = 'It''s '#39'quoted'#39' '#$4E2D#25991 +
        ' and continued'
      Transparent = True
    end
  end
  object Bevel1: TBevel
    Shape = bsTopLine
  end
  object BtnOK: TBitBtn
    Caption = '运行'
    Default = True
    Glyph = 'tick'
    NumGlyphs = 2
    OnClick = BtnOKClick
  end
  object Gauge1: TGauge
    ForeColor = clNavy
    BackColor = 14081996
    MaxValue = 14
  end
  object prbFixed: TProbe
    Lines.Strings = (
      'line1'
      'line2'#39)
    Ratio = 2.5E-1
    Defs = <
      item
        Name = 'JGA001'
        DataType = ftString
        Size = 2
      end
      item
        Name = 'JGA002'
      end>
  end
  object prbCreated: TProbe
  end
end
)";

}  // namespace

TEST(FormReaderTest, GoodDescriptionBuildsAndWiresTheForm) {
  // Forms built by other tests write to the same log, and their entries would spoil the comparison
  // at the end.
  LoadedLog().clear();
  TTestForm form;
  ReadComponentResource(form, kGoodForm);

  EXPECT_EQ(form.Name(), "frmTest");
  EXPECT_EQ(form.Caption(), "重新过账-借出异动明细档");
  EXPECT_EQ(form.ClientHeight(), 253);
  EXPECT_EQ(form.Left(), 296);
  EXPECT_EQ(form.BorderStyle(), TFormBorderStyle::bsSingle);
  EXPECT_EQ(form.BorderIcons(), std::vector<TBorderIcon>{TBorderIcon::biSystemMenu});
  EXPECT_FALSE(form.HasBorderIcon(TBorderIcon::biMaximize));
  // The description gives the name GB2312_CHARSET, which the reader turns into its number.
  EXPECT_EQ(form.Font().Charset, 134);
  EXPECT_EQ(form.Font().Name, "宋体");

  TPanel* panel = nullptr;
  TLabel* label = nullptr;
  TBevel* bevel = nullptr;
  TBitBtn* button = nullptr;
  TGauge* gauge = nullptr;
  TProbe* created = nullptr;
  // Binding also checks the class of each component, since a wrong or missing one throws and ends
  // the test.
  form.BindComponent(panel, "Panel1");
  form.BindComponent(label, "lbl01");
  form.BindComponent(bevel, "Bevel1");
  form.BindComponent(button, "BtnOK");
  form.BindComponent(gauge, "Gauge1");
  form.BindComponent(created, "prbCreated");

  // Nested objects are owned by the root but sit in the control they are written in.
  EXPECT_EQ(label->Owner(), &form);
  EXPECT_EQ(label->Parent(), panel);
  EXPECT_EQ(panel->Parent(), &form);
  EXPECT_EQ(panel->Align(), TAlign::alTop);
  EXPECT_EQ(panel->BevelInner(), TBevelCut::bvRaised);
  // The panel has ParentColor set and no colour of its own, so this is the form's colour.
  EXPECT_EQ(panel->Color(), clBtnFace);
  EXPECT_EQ(label->Caption(), "It's 'quoted' 中文 and continued");
  EXPECT_TRUE(label->Transparent());
  EXPECT_EQ(bevel->Shape(), TBevelShape::bsTopLine);
  EXPECT_EQ(button->Glyph(), "tick");
  EXPECT_EQ(button->NumGlyphs(), 2);
  EXPECT_EQ(gauge->ForeColor(), clNavy);
  // Written in the description as the decimal 14081996, which is the same number.
  EXPECT_EQ(gauge->BackColor(), 0xD6DFCC);
  EXPECT_EQ(gauge->MaxValue(), 14);

  // Shows that OnClick was connected to the published method and that the button passes itself as
  // the sender.
  button->Click();
  EXPECT_EQ(form.Clicks, std::vector<TComponent*>{button});

  // The constructor's component got the properties; no second one was made.
  EXPECT_EQ(form.FindComponent("prbFixed"), form.Fixed);
  // Panel1, lbl01, Bevel1, BtnOK, Gauge1, prbFixed and prbCreated: the nested label counts because
  // the root owns it, and prbFixed counts once.
  EXPECT_EQ(form.ComponentCount(), 7);
  // A quoted part and a character code with nothing between them form one string, so the list has
  // two lines and not three.
  EXPECT_EQ(form.Fixed->Lines, (std::vector<std::string>{"line1", "line2'"}));
  EXPECT_DOUBLE_EQ(form.Fixed->Ratio, 0.25);
  ASSERT_EQ(form.Fixed->Defs.size(), 2u);
  ASSERT_EQ(form.Fixed->Defs[0].size(), 3u);
  // Properties of an item keep the order they are written in, so they can be read by index: Name,
  // DataType, Size.
  EXPECT_EQ(form.Fixed->Defs[0][0].Value.Text, "JGA001");
  // A bare word such as ftString stays an identifier and is not turned into text, so the component
  // can tell it from a quoted string.
  EXPECT_EQ(form.Fixed->Defs[0][1].Value.Kind, TPropertyValue::TKind::Identifier);
  EXPECT_EQ(form.Fixed->Defs[0][2].Value.Integer, 2);

  // Only probes and the root write to the log. The root comes last, so its Loaded can count on the
  // components inside it being complete.
  EXPECT_EQ(LoadedLog(), (std::vector<std::string>{"prbFixed", "prbCreated", "root"}));
}

// Every fault must be reported as EPropertyError with the line it is on, including those raised by
// a component's own setter, such as "below MinValue" from the gauge.
TEST(FormReaderTest, FaultsNameTheirLine) {
  struct TCase {
    const char* Description;
    int Line;
    const char* Fragment;
  };
  const std::vector<TCase> cases = {
      {"object frmTest: TOtherForm\nend", 1, "TOtherForm"},
      {"object frmTest: TTestForm\n  object X: TMissing\n  end\nend", 2, "unknown class TMissing"},
      {"object frmTest: TTestForm\n  object L: TLabel\n    Colour = clRed\n  end\nend", 3,
       "'Colour'"},
      {"object frmTest: TTestForm\n  object L: TLabel\n\n    Left = 'ten'\n  end\nend", 4,
       "'Left'"},
      {"object frmTest: TTestForm\n  Color = clMauve\nend", 2, "clMauve"},
      {"object frmTest: TTestForm\n  BorderStyle = bsRound\nend", 2, "bsRound"},
      {"object frmTest: TTestForm\n  BorderIcons = [biSystemMenu, biClose]\nend", 2, "biClose"},
      {"object frmTest: TTestForm\n  object B: TBitBtn\n    OnClick = Missing\n  end\nend", 3,
       "handler 'Missing'"},
      {"object frmTest: TTestForm\n  object L: TLabel\n    OnClick = BtnOKClick\n  end\nend", 3,
       "no event 'OnClick'"},
      {"object frmTest: TTestForm\n  Caption = 'open\nend", 2, "not closed"},
      {"object frmTest: TTestForm\n  Caption = 'a' +\n    12\nend", 3, "after '+'"},
      {"object frmTest: TTestForm\n  Caption = #\nend", 2, "character code"},
      {"object frmTest: TTestForm\n  Caption = #1114112\nend", 2, "character code"},
      {"object frmTest: TTestForm\n  Left 5\nend", 2, "expected '='"},
      {"object frmTest: TTestForm\n  Left = 12abc\nend", 2, "not a number"},
      {"object frmTest: TTestForm\n  Left = 99999999999\nend", 2, "out of range"},
      {"object frmTest: TTestForm\n  Left = ;\nend", 2, "unexpected character"},
      {"object frmTest: TTestForm\n  object L: TLabel\n  end\n  object l: TLabel\n  end\nend", 4,
       "second object"},
      {"object frmTest: TTestForm\n  object prbFixed: TLabel\n  end\nend", 2, "is a TProbe"},
      {"object frmTest: TTestForm\n  object G: TGauge\n    MaxValue = -1\n  end\nend", 3,
       "below MinValue"},
      {"object frmTest: TTestForm\n  object L: TLabel\n    Caption = 'x'\n", 4,
       "not closed by 'end'"},
      {"object frmTest: TTestForm\nend\nobject", 3, "end of the text"},
      {"object frmTest: TTestForm\n  object prbFixed: TProbe\n    Defs = < item Name = 'x' >\n"
       "  end\nend",
       3, "'>'"},
      {"object frmTest: TTestForm\n  object prbFixed: TProbe\n    Lines.Strings = ( 'a' b )\n"
       "  end\nend",
       3, "in the list"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Description);
    // A failed read may stop halfway, so each case gets its own form; components left from one
    // case could otherwise be taken for second objects in the next.
    TTestForm form;
    try {
      ReadComponentResource(form, test.Description);
      // Unlike FAIL(), this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const EPropertyError& error) {
      std::string message = error.what();
      EXPECT_NE(message.find("line " + std::to_string(test.Line) + ":"), std::string::npos)
          << message;
      EXPECT_NE(message.find(test.Fragment), std::string::npos) << message;
    }
  }
}

TEST(FormReaderTest, PlatformClassesAreRegistered) {
  for (const char* name : {"TLabel", "TPanel", "TBevel", "TGroupBox", "TBitBtn", "TGauge"}) {
    SCOPED_TRACE(name);
    TComponentFactory factory = FindComponentClass(name);
    ASSERT_TRUE(factory);
    // Makes an object and asks its class, which catches a name registered with the factory of
    // another class.
    EXPECT_EQ(factory()->ClassName(), name);
  }
  // Class names ignore case too, and an unknown one gives an empty factory; turning that into an
  // error with a line number is left to the reader.
  EXPECT_TRUE(FindComponentClass("tlabel"));
  EXPECT_FALSE(FindComponentClass("TMemo"));
}
