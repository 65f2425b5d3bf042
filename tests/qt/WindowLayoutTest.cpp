// The window's widgets stand where the form description puts them, with its captions and looks.
#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QToolButton>

#include "host/TkqDateEdit.h"
#include "platform/qt/ButtonGlyphs.h"
#include "tests/qt/TWindowTest.h"
#include "tests/support/THostScope.h"

namespace {

// Compares the realised Qt widgets with fixed pixel positions, captions, fonts and colours. Most
// tests look at the window through RunWindow, after start-up; one realises the form itself so that
// it can measure before and after BeforeStart. The placement table names controls, which
// ControlNamed finds on the form and the realisation turns into widgets. The glyph test needs no
// window and counts pixels of the drawn pictures.
struct TPlacement {
  const char* Control;
  const char* Parent;  // nullptr: the window
  int Left, Top, Width, Height;
  const char* Caption;
};

// The layout as designed; lbl01 as start-up fills in the closing year-month.
const TPlacement kPlacements[] = {
    {"Panel1", nullptr, 0, 0, 348, 40, ""},
    {"lbl01", "Panel1", 4, 7, 312, 12, "当发现关账年月(2026/10)之后的借出异动明细档信息有错误时, "},
    {"Label1", "Panel1", 4, 22, 108, 12, "可运行此作业来更新"},
    {"edDate01", nullptr, 63, 50, 69, 18, ""},
    {"edDate02", nullptr, 172, 50, 70, 18, ""},
    {"GroupBox1", nullptr, 30, 79, 293, 92, "请勾选您要重新过账的单据"},
    {"chk01", "GroupBox1", 33, 20, 80, 17, "借出单"},
    {"chk02", "GroupBox1", 33, 46, 88, 17, "借出还入单"},
    {"chk03", "GroupBox1", 33, 70, 122, 17, "销货单"},
    {"Bevel1", nullptr, 0, 175, 345, 2, ""},
    {"BtnOK", nullptr, 66, 181, 75, 29, "运行"},
    {"BtnExit", nullptr, 194, 181, 75, 29, "退出"},
    {"lbl02", nullptr, 5, 215, 102, 12, "进度:%s   单号:%s"},
    {"Panel2", nullptr, 1, 228, 347, 25, ""},
    {"Gauge1", "Panel2", 0, 0, 347, 12, ""},
    {"Gauge2", "Panel2", 0, 13, 347, 12, ""},
};

// Qt has no common caption accessor, so each kind is tried in turn; check boxes count as buttons.
// Any other widget gives a null string, which compares equal to the empty caption in the table.
QString CaptionShown(const QWidget* widget) {
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* box = qobject_cast<const QGroupBox*>(widget)) return box->title();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  return QString();
}

// An unknown name and a component that is not a control both end in a null cast, and so in the
// exception.
TControl& ControlNamed(TfrmVarnex& form, const char* name) {
  auto* control = dynamic_cast<TControl*>(form.FindComponent(name));
  if (control == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return *control;
}

// Drops the alpha byte, so that only red, green and blue are compared.
QRgb PixelAt(const QImage& image, int x, int y) {
  return image.pixel(x, y) & 0xFFFFFF;
}

}  // namespace

TEST_F(TWindowTest, EveryWidgetStandsWhereTheFormPutsIt) {
  RunWindow([](TfrmVarnex& form, TQtForm& realisation) {
    for (const TPlacement& placement : kPlacements) {
      SCOPED_TRACE(placement.Control);
      QWidget* widget = realisation.WidgetOf(ControlNamed(form, placement.Control));
      ASSERT_NE(widget, nullptr);
      QWidget* parent = placement.Parent == nullptr
                            ? realisation.Window()
                            : realisation.WidgetOf(ControlNamed(form, placement.Parent));
      // Geometry is relative to the parent, so the parent has to match too: chk01 at (33, 20)
      // inside GroupBox1 at (30, 79) stands at (63, 99) in the window.
      EXPECT_EQ(widget->parentWidget(), parent);
      const QString caption = QString::fromUtf8(placement.Caption);
      EXPECT_EQ(CaptionShown(widget), caption);
      // A label grows to its caption when that is wider than designed (lbl01 after start-up).
      const int width =
          qobject_cast<QLabel*>(widget) == nullptr
              ? placement.Width
              : std::max(placement.Width, widget->fontMetrics().horizontalAdvance(caption));
      // Only the width may exceed the design: a label designed 312 wide whose caption measures 330
      // must be 330 wide, with left, top and height unchanged.
      EXPECT_EQ(widget->geometry(), QRect(placement.Left, placement.Top, width, placement.Height));
    }
  });
}

TEST_F(TWindowTest, DateEditsHaveTheirLabelToTheLeftAndTheLookupButtonToTheRight) {
  struct TParts {
    const char* Edit;
    QRect Label;
    const char* LabelCaption;
    QRect Button;
  };
  // The numbers follow from the edits' places. Each label ends 3 pixels before its edit (36 + 24 =
  // 60 against 63, 163 + 6 = 169 against 172), and each button starts where its edit ends (63 + 69
  // = 132, 172 + 70 = 242).
  const TParts parts[] = {
      {"edDate01", QRect(36, 53, 24, 12), "日期", QRect(132, 50, 23, 18)},
      {"edDate02", QRect(163, 53, 6, 12), "~", QRect(242, 50, 23, 18)},
  };
  RunWindow([&parts](TfrmVarnex& form, TQtForm& realisation) {
    const QImage picture = realisation.Render();
    for (const TParts& part : parts) {
      SCOPED_TRACE(part.Edit);
      TControl& edit = ControlNamed(form, part.Edit);
      auto* label = PartOf<QLabel>(realisation, edit);
      auto* button = PartOf<QToolButton>(realisation, edit);
      ASSERT_NE(label, nullptr);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(label->geometry(), part.Label);
      EXPECT_EQ(label->text(), QString::fromUtf8(part.LabelCaption));
      EXPECT_EQ(button->geometry(), part.Button);
      EXPECT_TRUE(button->autoRaise());
      EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
      // Start-up made the border green: its top-left corner shows it.
      EXPECT_EQ(PixelAt(picture, edit.Left(), edit.Top()), qRgb(0, 128, 0) & 0xFFFFFF);
    }
    auto* field = PartOf<QLineEdit>(realisation, *form.edDate01);
    ASSERT_NE(field, nullptr);
    // The control takes eight bare digits while the field shows them with slashes; the ten
    // characters allowed are 4 + 1 + 2 + 1 + 2.
    form.edDate01->SetText("20261203");
    realisation.Flush();
    EXPECT_EQ(field->text(), "2026/12/03");
    EXPECT_EQ(field->maxLength(), 10);
  });
}

TEST_F(TWindowTest, StartUpTakesFortyPixelsOffTheDesignedClientArea) {
  THostScope scope(FDatabase.MakeSession(), FFrontEnd);
  // The form is built here and not by the launcher, so BeforeStart has not run yet and the
  // designed size can still be seen.
  TfrmVarnex form(scope.Session());
  TQtForm& realisation = TQtForm::Realise(form);
  QWidget* window = realisation.Window();
  // 253 is the lower edge of Panel2, 228 + 25.
  EXPECT_EQ(window->size(), QSize(348, 253));
  // What the height has beyond the client area; start-up must shrink the client area and leave
  // this difference alone.
  const int frame = form.Height() - form.ClientHeight();

  ASSERT_TRUE(form.BeforeStart());
  realisation.Flush();
  // At 213 the buttons, which end at 181 + 29 = 210, still fit, while lbl02 at 215 and Panel2 at
  // 228 lie below the visible edge.
  EXPECT_EQ(window->size(), QSize(348, 213));
  EXPECT_EQ(form.ClientHeight(), 213);
  EXPECT_EQ(form.Height() - form.ClientHeight(), frame);
  // A fixed single border with only the system menu and its close box.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("重新过账-借出异动明细档"));
}

TEST_F(TWindowTest, CaptionsAreInTheCjkFontAtTwelvePixels) {
  RunWindow([](TfrmVarnex& form, TQtForm& realisation) {
    for (const char* name : {"lbl01", "Label1", "GroupBox1", "chk01", "BtnOK"}) {
      SCOPED_TRACE(name);
      // QFontInfo tells which font Qt really uses after matching, whereas the widget's QFont would
      // only repeat the request. The test therefore needs this font installed.
      const QFontInfo font(realisation.WidgetOf(ControlNamed(form, name))->font());
      EXPECT_EQ(font.family(), "WenQuanYi Micro Hei");
      EXPECT_EQ(font.pixelSize(), 12);
    }
  });
}

TEST(ButtonGlyphs, TickAndCrossHaveANormalAndADisabledLookOnATransparentGround) {
  struct TGlyph {
    const char* Name;
    QRgb Colour;  // the colour that only the normal look has
  };
  for (const TGlyph& glyph : {TGlyph{"tick", qRgb(0, 128, 0)}, TGlyph{"cross", qRgb(255, 0, 0)}}) {
    SCOPED_TRACE(glyph.Name);
    const QImage picture = DrawButtonGlyph(glyph.Name);
    ASSERT_EQ(picture.size(), QSize(36, 18));
    // The picture holds two looks side by side, so 36 by 18 splits into two icons of 18 by 18.
    const QIcon icon = ButtonGlyphIcon(picture, 2);
    const QImage normal = icon.pixmap(QSize(18, 18), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(18, 18), QIcon::Disabled).toImage();
    // Counts the pixels for which `test` holds, so the same loop serves transparent, coloured and
    // opaque pixels.
    auto count = [](const QImage& look, auto test) {
      int n = 0;
      for (int y = 0; y < look.height(); ++y) {
        for (int x = 0; x < look.width(); ++x) n += test(look.pixel(x, y)) ? 1 : 0;
      }
      return n;
    };
    auto transparent = [](QRgb pixel) { return qAlpha(pixel) == 0; };
    auto coloured = [&glyph](QRgb pixel) {
      return qAlpha(pixel) == 255 && (pixel & 0xFFFFFF) == (glyph.Colour & 0xFFFFFF);
    };
    EXPECT_EQ(qAlpha(normal.pixel(0, 0)), 0);
    // More than 162 of the 324 pixels must be clear, so the glyph is a drawing on an open ground
    // and not a filled square.
    EXPECT_GT(count(normal, transparent), 18 * 18 / 2);
    EXPECT_GT(count(normal, coloured), 10);
    EXPECT_EQ(count(disabled, coloured), 0);
    // The disabled look has lost the colour but must still show something, hence the count of
    // opaque pixels of whatever colour.
    EXPECT_GT(count(disabled, [](QRgb pixel) { return qAlpha(pixel) == 255; }), 10);
  }
  EXPECT_TRUE(DrawButtonGlyph("no such picture").isNull());
}

// Under a dark desktop palette the form keeps its own light colours in all its parts, check
// boxes and fields included, instead of mixing the two.
TEST_F(TWindowTest, EveryPartOfTheFormKeepsTheFormsOwnColoursUnderADarkPalette) {
  // The palette belongs to the whole application, so it is kept here and put back at the end for
  // the tests that follow.
  const QPalette before = QApplication::palette();
  QPalette dark(QColor(45, 45, 45));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::ButtonText, Qt::white);
  QApplication::setPalette(dark);
  RunWindow([](TfrmVarnex& form, TQtForm& realisation) {
    realisation.Flush();
    // The search goes through all levels below the window, so parts nested in panels and the group
    // box are checked as well.
    for (QWidget* widget : realisation.Window()->findChildren<QWidget*>()) {
      SCOPED_TRACE(widget->metaObject()->className());
      const QPalette& palette = widget->palette();
      // Lightness runs from 0 to 255. The dark palette's grounds of 45 and 30 would fall below 150
      // and its white text of 255 above 100, so a part that took over the desktop's colours fails
      // here.
      EXPECT_GT(palette.color(QPalette::Window).lightness(), 150);
      EXPECT_GT(palette.color(QPalette::Base).lightness(), 150);
      EXPECT_LT(palette.color(QPalette::Text).lightness(), 100);
      EXPECT_LT(palette.color(QPalette::ButtonText).lightness(), 100);
    }
    (void)form;
  });
  QApplication::setPalette(before);
}
