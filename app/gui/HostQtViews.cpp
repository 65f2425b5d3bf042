// Widgets of the host's date edit (label, bordered field, flat lookup button) and check box.
#include "app/gui/HostQtViews.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "host/TkqCheckBox.h"
#include "host/TkqDateEdit.h"
#include "platform/qt/ButtonGlyphs.h"
#include "platform/qt/QtConvert.h"
#include "platform/qt/QtEventErrors.h"
#include "platform/qt/TQtControlView.h"
#include "platform/qt/TQtViewRegistry.h"

namespace {

constexpr int kLookupPicture = 2;

// An input mask that shows the separators of a date format ("yyyy/mm/dd" -> "9999/99/99").
QString DateMask(const std::string& format) {
  QString mask;
  for (char c : format) {
    switch (c) {
      case 'y':
      case 'Y':
      case 'm':
      case 'M':
      case 'd':
      case 'D':
        mask += QLatin1Char('9');
        break;
      default:
        // Characters with a meaning in masks are escaped to stand for themselves.
        if (QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{};").contains(QLatin1Char(c))) {
          mask += QLatin1Char('\\');
        }
        mask += QLatin1Char(c);
    }
  }
  return mask;
}

// The field: a flat edit inside a one-pixel border of the control's border colour.
// A click into an empty masked field puts the cursor where the date begins, not where the
// click fell among the blanks and separators.
class TQtDateLine : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  // Told whenever the field loses the focus: a masked edit reports no finished entry for a
  // partial one, which must still show as the control reads it.
  std::function<void()> OnLeft;

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    if (OnLeft) OnLeft();
  }
  void mousePressEvent(QMouseEvent* event) override {
    QLineEdit::mousePressEvent(event);
    const QString shown = text();
    if (std::none_of(shown.begin(), shown.end(), [](QChar c) { return c.isDigit(); })) {
      setCursorPosition(0);
    }
  }
};

// The field to assistive technology: named by its label, its value and text what was entered (a
// partial date without the separators after its last digit), never the blanks and separators of
// an empty mask.
class TQtDateLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TQtDateLineAccessible(TQtDateLine* line)
      : QAccessibleWidget(line, QAccessible::EditableText), FLine(line) {}

  static QAccessibleInterface* Factory(const QString& /*className*/, QObject* object) {
    auto* line = dynamic_cast<TQtDateLine*>(object);
    return line == nullptr ? nullptr : new TQtDateLineAccessible(line);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !FLine->isReadOnly();
    state.readOnly = FLine->isReadOnly();
    state.selectableText = true;
    return state;
  }
  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value) return Entered();
    return QAccessibleWidget::text(type);
  }

  // The text interface, over what was entered; positions are those of the field's text.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !FLine->hasSelectedText()) return;
    const int count = characterCount();
    *start = std::min(FLine->selectionStart(), count);
    *end = std::min(FLine->selectionStart() + FLine->selectionLength(), count);
  }
  int selectionCount() const override { return FLine->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int /*index*/) override { FLine->deselect(); }
  void setSelection(int /*index*/, int start, int end) override {
    FLine->setSelection(start, end - start);
  }
  int cursorPosition() const override {
    return std::min(FLine->cursorPosition(), characterCount());
  }
  void setCursorPosition(int position) override { FLine->setCursorPosition(position); }
  QString text(int start, int end) const override { return Entered().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Entered().size()); }
  QRect characterRect(int offset) const override {
    const QFontMetrics metrics = FLine->fontMetrics();
    const QString shown = FLine->displayText();
    const int x = FLine->textMargins().left() + metrics.horizontalAdvance(shown.left(offset));
    const int width = offset < shown.size() ? metrics.horizontalAdvance(shown.at(offset)) : 0;
    const QRect local(x, (FLine->height() - metrics.height()) / 2, width, metrics.height());
    return QRect(FLine->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return std::min(FLine->cursorPositionAt(FLine->mapFromGlobal(point)), characterCount());
  }
  void scrollToSubstring(int /*start*/, int /*end*/) override {}  // the field shows all of it
  QString attributes(int /*offset*/, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  QString Entered() const {
    const QString shown = FLine->displayText();
    qsizetype last = shown.size();
    while (last > 0 && !shown.at(last - 1).isDigit()) --last;
    return shown.left(last);
  }

  TQtDateLine* FLine;
};

class TQtDateField : public QWidget {
 public:
  explicit TQtDateField(QWidget* parent) : QWidget(parent), Edit(new TQtDateLine(this)) {
    Edit->setFrame(false);
    Edit->setTextMargins(1, 0, 0, 0);
    setFocusProxy(Edit);
    setFocusPolicy(Qt::StrongFocus);
  }
  TQtDateLine* Edit;
  QColor Border = Qt::black;
  bool Thick = false;  // a wrong entry's frame: it must show at a glance

 protected:
  void resizeEvent(QResizeEvent*) override { Edit->setGeometry(rect().adjusted(1, 1, -1, -1)); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Filled rather than stroked: a one-pixel pen at a fractional scale can fall outside the
    // widget on its right and bottom edges.
    const QRect r = rect();
    const int width = Thick ? 2 : 1;
    painter.fillRect(QRect(r.left(), r.top(), r.width(), width), Border);
    painter.fillRect(QRect(r.left(), r.bottom() + 1 - width, r.width(), width), Border);
    painter.fillRect(QRect(r.left(), r.top(), width, r.height()), Border);
    painter.fillRect(QRect(r.right() + 1 - width, r.top(), width, r.height()), Border);
  }
};

class TQtDateEditView : public TQtControlView {
 public:
  TQtDateEditView(TQtViewHost& host, TkqDateEdit& edit, QWidget* parent)
      : TQtControlView(host, edit),
        FField(new TQtDateField(parent)),
        FLabel(new QLabel(parent)),
        FButton(new QToolButton(parent)) {
    FLabel->setTextFormat(Qt::PlainText);
    FLabel->setFocusPolicy(Qt::NoFocus);
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setAutoRaise(true);
    FButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QObject::connect(FField->Edit, &QLineEdit::textEdited, [this, &edit](const QString& shown) {
      if (Host().Destroying()) return;
      TEchoGuard guard(*this);
      RunGuarded([&] { edit.SetDisplayText(FromQString(shown)); });
    });
    QObject::connect(FField->Edit, &QLineEdit::editingFinished, [this, &edit] {
      // The finished entry shows as the control reads it.
      if (!Host().Destroying()) ControlChanged(edit, TControlProperty::Caption);
    });
    FField->Edit->OnLeft = [this, &edit] {
      if (!Host().Destroying()) ControlChanged(edit, TControlProperty::Caption);
    };
    QObject::connect(FButton, &QToolButton::clicked, [this, &edit] {
      if (!Host().Destroying()) RunGuarded([&edit] { edit.ButtonClick(); });
    });
  }
  QWidget* Widget() const override { return FField; }
  std::vector<QWidget*> Widgets() const override { return {FField, FField->Edit, FLabel, FButton}; }

 protected:
  void Apply(unsigned changed) override {
    const auto& edit = static_cast<const TkqDateEdit&>(Control());
    if ((changed & Bits({TControlProperty::Bounds, TControlProperty::Other})) != 0) {
      const int labelWidth = edit.LabelWidth(), labelHeight = edit.LabelHeight();
      FLabel->setGeometry(edit.Left() - edit.LabelSpacing() - labelWidth,
                          edit.Top() + (edit.Height() - labelHeight) / 2, labelWidth, labelHeight);
      FButton->setGeometry(edit.Left() + edit.Width(), edit.Top(), edit.ButtonWidth(),
                           edit.Height());
    }
    if ((changed & Bit(TControlProperty::Other)) != 0) {
      FLabel->setText(ToQString(edit.LabelCaption()));
      // A screen reader names the field and its lookup by the label beside them.
      const QString name = ToQString(edit.LabelCaption()).remove(QLatin1Char(':'));
      FField->setAccessibleName(name);
      FField->Edit->setAccessibleName(name);
      FLabel->setBuddy(FField->Edit);
      FButton->setAccessibleName(name + QString::fromUtf8(" 日历 (F2)"));
      FButton->setToolTip(QString::fromUtf8("选择日期 (F2) / Choose a date (F2)"));
      FLabel->setFont(ToQFont(edit.LabelFont()));
      QPalette labelPalette = FLabel->palette();
      labelPalette.setColor(QPalette::WindowText, ToQColor(edit.LabelFont().Color));
      FLabel->setPalette(labelPalette);
      FLabel->setAutoFillBackground(!edit.LabelTransparent());
      FButton->setAutoRaise(edit.ButtonFlat());
      FButton->setCursor(Qt::ArrowCursor);
      FButton->setIcon(ButtonGlyphIcon(HostButtonPicture(edit.ButtonGlyph()), 2));
      FField->Edit->setReadOnly(edit.ReadOnly());
      ApplyFormat(edit);
    }
    if ((changed & Bits({TControlProperty::Color, TControlProperty::Caption})) != 0) {
      // Text that is no date stays in sight, in a red frame that says why.
      const bool rejected = !edit.Rejected().empty();
      FField->Border = rejected ? QColor(Qt::red) : ToQColor(edit.BorderColor());
      FField->Thick = rejected;
      FField->setToolTip(ToQString(edit.RejectedReason()));
      FField->Edit->setToolTip(FField->toolTip());
      FField->Edit->setAccessibleDescription(FField->toolTip());
      FField->update();
    }
    if ((changed & Bit(TControlProperty::Caption)) != 0) {
      ApplyFormat(edit);
      const QString shown = ToQString(edit.DisplayText());
      if (FField->Edit->text() != shown) {
        FField->Edit->setText(shown);
        // An empty masked field takes typing from its first place, not after the separators.
        if (edit.GetText().empty()) FField->Edit->setCursorPosition(0);
      }
    }
    if ((changed & Bit(TControlProperty::Enabled)) != 0) {
      FLabel->setEnabled(edit.Enabled());
      FButton->setEnabled(edit.Enabled());
    }
    if ((changed & Bit(TControlProperty::Visible)) != 0) {
      FLabel->setVisible(edit.Visible());
      FButton->setVisible(edit.Visible());
    }
    TQtControlView::Apply(changed);
    if ((changed & Bits({TControlProperty::Color, TControlProperty::Other})) != 0) {
      // The field is an edit: window colours, not the form's.
      QPalette palette = FField->Edit->palette();
      palette.setColor(QPalette::Base, ToQColor(clWindow));
      palette.setColor(QPalette::Text, ToQColor(edit.Font().Color));
      FField->Edit->setPalette(palette);
      FField->Edit->setFont(ToQFont(edit.Font()));
    }
  }
  bool FillsBackground() const override { return false; }

 private:
  // The date format decides which separators the field shows.
  void ApplyFormat(const TkqDateEdit& edit) {
    const std::string separator(1, edit.DateSeparator());
    const std::string format = edit.DateFormatFlag() && !edit.DateFormat().empty()
                                   ? edit.DateFormat()
                                   : "yyyy" + separator + "mm" + separator + "dd";
    const QString mask = DateMask(format);
    if (mask.size() <= edit.MaxLength()) {
      if (FField->Edit->inputMask() != mask + QStringLiteral("; ")) {
        FField->Edit->setInputMask(mask + QStringLiteral("; "));
      }
    } else {
      FField->Edit->setInputMask(QString());
    }
    FField->Edit->setMaxLength(edit.MaxLength());
  }

  TQtDateField* FField;
  QLabel* FLabel;
  QToolButton* FButton;
};

class TQtCheckBoxView : public TQtControlView {
 public:
  TQtCheckBoxView(TQtViewHost& host, TkqCheckBox& box, QWidget* parent)
      : TQtControlView(host, box), FBox(new QCheckBox(parent)) {
    FBox->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(FBox, &QCheckBox::toggled, [this, &box](bool checked) {
      if (Host().Destroying()) return;
      TEchoGuard guard(*this);
      RunGuarded([&] { box.SetChecked(checked); });
    });
  }
  QWidget* Widget() const override { return FBox; }

 protected:
  // Shows whatever it sits on (a group box draws its own ground).
  bool FillsBackground() const override { return false; }
  void Apply(unsigned changed) override {
    const auto& box = static_cast<const TkqCheckBox&>(Control());
    if ((changed & Bit(TControlProperty::Caption)) != 0) FBox->setText(ToQString(box.Caption()));
    if ((changed & Bit(TControlProperty::Value)) != 0 && FBox->isChecked() != box.Checked()) {
      const QSignalBlocker quiet(FBox);
      FBox->setChecked(box.Checked());
    }
    TQtControlView::Apply(changed);
  }

 private:
  QCheckBox* FBox;
};

template <class TView, class TControlClass>
TQtViewFactory Factory() {
  return
      [](TQtViewHost& host, TControl& control, QWidget* parent) -> std::unique_ptr<TQtControlView> {
        return std::make_unique<TView>(host, dynamic_cast<TControlClass&>(control), parent);
      };
}

// Three dots on a flat button: "choose from a list".
QImage LookupDots() {
  QImage look(12, 12, QImage::Format_RGB32);
  look.fill(GlyphBackground());
  for (int dot = 0; dot < 3; ++dot) {
    for (int y = 7; y < 9; ++y) {
      for (int x = 1 + dot * 4; x < 3 + dot * 4; ++x) look.setPixel(x, y, qRgb(0, 0, 0));
    }
  }
  return SideBySide(look, DisabledLook(look));
}

}  // namespace

QImage HostButtonPicture(int number) {
  return number == kLookupPicture ? LookupDots() : QImage();
}

void RegisterHostQtViews() {
  static const bool registered = [] {
    QAccessible::installFactory(&TQtDateLineAccessible::Factory);
    RegisterQtView("TkqDateEdit", Factory<TQtDateEditView, TkqDateEdit>());
    RegisterQtView("TkqCheckBox", Factory<TQtCheckBoxView, TkqCheckBox>());
    return true;
  }();
  (void)registered;
}
