// The host's controls and data-module parts, alone and as form descriptions set them.
#include <gtest/gtest.h>

#include "host/TdmRadical.h"
#include "host/TfrmRadical.h"
#include "host/TkqCheckBox.h"
#include "host/TkqClientDataSet.h"
#include "host/TkqDateEdit.h"
#include "host/TkqInterpreter.h"
#include "platform/EPropertyError.h"
#include "platform/FormReader.h"
#include "tests/support/TTestDatabase.h"

namespace {

// Checks a date edit directly, then feeds textual component descriptions through
// ReadComponentResource into a form or data module and inspects the parts afterwards. The
// description tests share a fixture whose database supplies the session that each form or module
// is built on. Form tests fetch the created controls by name with BindComponent, while the module
// test reads into parts the module already owns. Refused input must raise EPropertyError with a
// message that holds the offending name or a range complaint, which is what the substring helper
// looks for.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DateEditTest, ShowsTheDateByTheCompanyFormat) {
  struct TCase {
    std::string Text;
    bool Flag;
    std::string Format;
    std::string Shown;
  };
  // The format counts only when the flag is set and the format is not empty; otherwise yyyy/mm/dd
  // is used. Single letters drop the leading zero, so 20260501 by yyyy/m/d shows 2026/5/1, and yy
  // keeps the last two digits of the year.
  const TCase cases[] = {
      {"20261201", false, "", "2026/12/01"},
      {"20261201", false, "yyyy年mm月dd日", "2026/12/01"},
      {"20261201", true, "yyyy年mm月dd日", "2026年12月01日"},
      {"20260501", true, "yyyy/m/d", "2026/5/1"},
      {"20261201", true, "dd.mm.yy", "01.12.26"},
      {"20261201", true, "", "2026/12/01"},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    TkqDateEdit edit;
    edit.SetText(c.Text);
    edit.SetDateFormat(c.Flag, c.Format);
    EXPECT_EQ(edit.DisplayText(), c.Shown) << c.Text << " " << c.Format;
    // Formatting affects only what is shown: the held text stays in its eight-digit form.
    EXPECT_EQ(edit.GetText(), c.Text);
  }
  TkqDateEdit edit;
  edit.SetDisplayText("2026/12/01");
  EXPECT_EQ(edit.GetText(), "20261201");
  // The edit still holds 20261201 here, so this proves that empty typed text clears a held date.
  edit.SetDisplayText("");
  EXPECT_EQ(edit.GetText(), "");
}

class TDescribedForm : public TfrmRadical {
 public:
  using TfrmRadical::TfrmRadical;
  // The same name stands after the colon of the outer object in the descriptions read into this
  // form.
  std::string ClassName() const override { return "TDescribedForm"; }
};

class TDescribedModule : public TdmRadical {
 public:
  using TdmRadical::TdmRadical;
  std::string ClassName() const override { return "TDescribedModule"; }
};

class DescriptionTest : public testing::Test {
 protected:
  TTestDatabase Db;
  // Must stay below Db: members are built in declaration order and destroyed in reverse, so the
  // session is made from a live database and goes before it.
  std::unique_ptr<TkqDECoder> Session = Db.MakeSession();
};

TEST_F(DescriptionTest, AWindowDescriptionSetsEveryPropertyOfTheHostControls) {
  TDescribedForm form(*Session);
  int lookups = 0;
  // Published under the name that OnButtonClick gives in the description. The lambda holds lookups
  // by reference, so the counter has to outlive every click.
  form.PublishMethod("kqDBButtonEditDialog", [&](TComponent*) { ++lookups; });
  ReadComponentResource(form, R"(object frmDescribed: TDescribedForm
  object edDate01: TkqDateEdit
    Left = 63
    Top = 50
    Width = 69
    Height = 18
    EditLabel.Width = 24
    EditLabel.Height = 12
    EditLabel.Caption = '日期'
    EditLabel.Transparent = True
    EditLabel.Font.Charset = GB2312_CHARSET
    EditLabel.Font.Color = clWindowText
    EditLabel.Font.Height = -12
    EditLabel.Font.Name = '宋体'
    EditLabel.Font.Style = []
    LabelPosition = lpLeft
    LabelSpacing = 3
    BorderStyle = bsNone
    BorderColor = clGreen
    MaxLength = 10
    ReadOnly = False
    DateSeparator = '/'
    ButtonWidth = 23
    ButtonFlat = True
    ButtonCursor = crArrow
    ButtonGlyph = 2
    HotKey = 113
    TabOrder = 0
    OnButtonClick = kqDBButtonEditDialog
  end
  object chk01: TkqCheckBox
    Left = 33
    Caption = '借出单'
    Checked = True
  end
end
)");
  TkqDateEdit* edit = nullptr;
  TkqCheckBox* check = nullptr;
  // Both pointers start null and are filled by component name; the checks below dereference them.
  form.BindComponent(edit, "edDate01");
  form.BindComponent(check, "chk01");
  EXPECT_EQ(edit->Left(), 63);
  EXPECT_EQ(edit->Width(), 69);
  EXPECT_EQ(edit->LabelCaption(), "日期");
  EXPECT_EQ(edit->LabelWidth(), 24);
  EXPECT_EQ(edit->LabelHeight(), 12);
  EXPECT_TRUE(edit->LabelTransparent());
  // GB2312_CHARSET is the platform's constant 134, so the identifier was resolved to its number.
  EXPECT_EQ(edit->LabelFont().Charset, 134);
  EXPECT_EQ(edit->LabelFont().Height, -12);
  EXPECT_EQ(edit->LabelFont().Name, "宋体");
  EXPECT_FALSE(edit->LabelFont().Bold);
  EXPECT_EQ(edit->LabelSpacing(), 3);
  EXPECT_TRUE(edit->BorderNone());
  EXPECT_EQ(edit->BorderColor(), clGreen);
  EXPECT_EQ(edit->MaxLength(), 10);
  EXPECT_EQ(edit->DateSeparator(), '/');
  EXPECT_EQ(edit->ButtonWidth(), 23);
  EXPECT_TRUE(edit->ButtonFlat());
  EXPECT_EQ(edit->ButtonCursor(), "crArrow");
  EXPECT_EQ(edit->ButtonGlyph(), 2);
  EXPECT_EQ(edit->HotKey(), 113);
  EXPECT_EQ(edit->Parent(), &form);
  // Proves the link from description to handler: the click reaches the published lambda exactly
  // once.
  edit->ButtonClick();
  EXPECT_EQ(lookups, 1);
  EXPECT_TRUE(check->Checked());
  EXPECT_EQ(check->Caption(), "借出单");
}

TEST_F(DescriptionTest, BadHostPropertiesAreRefusedNamingThem) {
  struct TCase {
    std::string Property;
    std::string Named;
  };
  // Named is a fragment the error text must contain: the property when its form or name is wrong,
  // the value when an identifier is unknown. The range cases sit just past a power of two: 65536
  // is 2^16 and 4294967296 is 2^32, which would become 0 if cut to 32 bits.
  const TCase cases[] = {
      {"DateSeparator = '//'", "DateSeparator"},
      {"BorderStyle = bsDouble", "bsDouble"},
      {"BorderColor = clNoSuch", "clNoSuch"},
      {"LabelPosition = lpAbove", "lpAbove"},
      {"EditLabel.Font.Style = [fsUnderline]", "fsUnderline"},
      {"EditLabel.Margin = 1", "EditLabel.Margin"},
      {"HotKey = 'F2'", "HotKey"},
      {"HotKey = 65536", "out of range"},
      {"ButtonWidth = 4294967296", "out of range"},
      {"EditLabel.Font.Color = 4294967296", "out of range"},
      {"EditLabel.Font.Charset = NO_CHARSET", "NO_CHARSET"},
  };
  for (const auto& c : cases) {
    // A new form for each case, so that no component e is left over from the case before.
    TDescribedForm form(*Session);
    try {
      ReadComponentResource(form, "object f: TDescribedForm\n  object e: TkqDateEdit\n    " +
                                      c.Property + "\n  end\nend\n");
      // Unlike FAIL, ADD_FAILURE does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted " << c.Property;
    } catch (const EPropertyError& error) {
      EXPECT_TRUE(Contains(error.what(), c.Named)) << error.what();
    }
  }
}

// Names and identifiers ignore case, as they do for the platform's own controls.
TEST_F(DescriptionTest, HostControlsReadNamesInAnyCase) {
  TDescribedForm form(*Session);
  ReadComponentResource(form, R"(object f: TDescribedForm
  object edDate01: TkqDateEdit
    left = 7
    editlabel.caption = 'x'
    EDITLABEL.FONT.STYLE = [FSBOLD]
    EditLabel.Font.Charset = oem_charset
    labelposition = LPLEFT
    BORDERSTYLE = BSSINGLE
    bordercolor = CLGREEN
    buttonwidth = 30
    hotkey = 114
  end
  object chk01: TkqCheckBox
    CHECKED = true
  end
end
)");
  TkqDateEdit* edit = nullptr;
  TkqCheckBox* check = nullptr;
  form.BindComponent(edit, "edDate01");
  form.BindComponent(check, "chk01");
  EXPECT_EQ(edit->Left(), 7);
  EXPECT_EQ(edit->LabelCaption(), "x");
  EXPECT_TRUE(edit->LabelFont().Bold);
  // OEM_CHARSET is 255, found here from its lower-case spelling.
  EXPECT_EQ(edit->LabelFont().Charset, 255);
  EXPECT_FALSE(edit->BorderNone());
  EXPECT_EQ(edit->BorderColor(), clGreen);
  EXPECT_EQ(edit->ButtonWidth(), 30);
  EXPECT_EQ(edit->HotKey(), 114);
  EXPECT_TRUE(check->Checked());
}

TEST_F(DescriptionTest, ADataModuleDescriptionFillsItsOwnInterpreterAndDataSet) {
  TDescribedModule module(*Session);
  // The module has both parts before anything is read, registered under the names the description
  // uses. ASSERT stops the test here, since later lines dereference them.
  ASSERT_EQ(module.FindComponent("ipMaster"), module.ipMaster);
  ASSERT_EQ(module.FindComponent("cdsMaster"), module.cdsMaster);
  ReadComponentResource(module, R"(object dmDescribed: TDescribedModule
  object ipMaster: TkqInterpreter
    Metaphor.Strings = (
      '<?xml version="1.0"?>'
      '<Projects Version="0.19"></Projects>')
  end
  object cdsMaster: TkqClientDataSet
    FieldDefs = <
      item
        Name = 'JGA001'
        DataType = ftString
        Size = 2
      end
      item
        Name = 'JGA011'
        DataType = ftFloat
      end
      item
        Name = 'JGA021'
        DataType = ftInteger
      end>
  end
end
)");
  // Still two: the description filled the existing parts and added none beside them.
  EXPECT_EQ(module.ComponentCount(), 2);
  EXPECT_EQ(module.ipMaster->Metaphor(),
            (std::vector<std::string>{R"(<?xml version="1.0"?>)",
                                      R"(<Projects Version="0.19"></Projects>)"}));
  const auto& defs = module.cdsMaster->FieldDefs();
  // Checked with ASSERT because the lines below index up to defs[2].
  ASSERT_EQ(defs.size(), 3u);
  EXPECT_EQ(defs[0].Name, "JGA001");
  EXPECT_EQ(defs[0].DataType, TFieldType::ftString);
  EXPECT_EQ(defs[0].Size, 2);
  EXPECT_EQ(defs[1].DataType, TFieldType::ftFloat);
  // The second item gives no Size, which reads as 0.
  EXPECT_EQ(defs[1].Size, 0);
  EXPECT_EQ(defs[2].DataType, TFieldType::ftInteger);

  // A separate module keeps the refused field type apart from the definitions checked above.
  TDescribedModule other(*Session);
  try {
    ReadComponentResource(other, R"(object d: TDescribedModule
  object cdsMaster: TkqClientDataSet
    FieldDefs = <item Name = 'X' DataType = ftMemo end>
  end
end
)");
    FAIL() << "accepted ftMemo";
  } catch (const EPropertyError& error) {
    EXPECT_TRUE(Contains(error.what(), "ftMemo")) << error.what();
  }
}

}  // namespace
