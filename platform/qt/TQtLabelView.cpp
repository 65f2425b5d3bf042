// The label view: a QLabel that widens to show all of its caption, as far as the window lets it.
#include "platform/qt/TQtLabelView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

#include "platform/TLabel.h"
#include "platform/qt/QtConvert.h"

namespace {

// A label: its text is the caption, or the caption cut short where the window ends.
class TQtLabelWidget : public QLabel {
 public:
  using QLabel::QLabel;
  QString Caption;
};

// A label to assistive technology: its whole caption while it is in sight, nothing while it is
// hidden (a hidden label may still hold its form's template, which means nothing to a person).
class TQtLabelAccessible : public QAccessibleWidget {
 public:
  explicit TQtLabelAccessible(TQtLabelWidget* label)
      : QAccessibleWidget(label, QAccessible::StaticText), FLabel(label) {}

  static QAccessibleInterface* Factory(const QString& /*className*/, QObject* object) {
    auto* label = dynamic_cast<TQtLabelWidget*>(object);
    return label == nullptr ? nullptr : new TQtLabelAccessible(label);
  }

  QString text(QAccessible::Text type) const override {
    const bool shown = FLabel->isVisibleTo(FLabel->window());
    switch (type) {
      case QAccessible::Name:
        return shown ? FLabel->Caption : QString();
      case QAccessible::Description:
        return shown ? FLabel->toolTip() : QString();
      default:
        return QAccessibleWidget::text(type);
    }
  }

 private:
  TQtLabelWidget* FLabel;
};

class TQtLabelView : public TQtControlView {
 public:
  TQtLabelView(TQtViewHost& host, TLabel& label, QWidget* parent)
      : TQtControlView(host, label), FLabel(new TQtLabelWidget(parent)) {
    FLabel->setTextFormat(Qt::PlainText);
    FLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FLabel->setFocusPolicy(Qt::NoFocus);
    FLabel->setContentsMargins(0, 0, 0, 0);
    static const bool installed = [] {
      QAccessible::installFactory(&TQtLabelAccessible::Factory);
      return true;
    }();
    (void)installed;
  }
  QWidget* Widget() const override { return FLabel; }

 protected:
  bool FillsBackground() const override {
    return !static_cast<const TLabel&>(Control()).Transparent();
  }
  void Apply(unsigned changed) override {
    // Per-row progress texts arrive here: convert only what differs from what is shown.
    const bool captionChanged =
        (changed & Bit(TControlProperty::Caption)) != 0 && Control().Caption() != FShown;
    if (captionChanged) {
      FShown = Control().Caption();
      FLabel->Caption = ToQString(FShown);
    }
    TQtControlView::Apply(changed);
    if (captionChanged ||
        (changed & Bits({TControlProperty::Bounds, TControlProperty::Other})) != 0) {
      Fit();
    }
  }

 private:
  // Labels size themselves to their text, so that a caption filled in at run time is not cut
  // off; one wider than the window leaves room for ends in "…", whole in its tooltip (a line's
  // start is what it says first: the message puts there what must be seen).
  void Fit() {
    const QFontMetrics metrics = FLabel->fontMetrics();
    const int textWidth = metrics.horizontalAdvance(FLabel->Caption);
    const QWidget* window = Host().Window();
    const int left = FLabel->parentWidget() == nullptr
                         ? Control().Left()
                         : FLabel->parentWidget()->mapTo(window, QPoint(Control().Left(), 0)).x();
    const int room = std::max(window->width() - left, 0);
    QString text = FLabel->Caption;
    QString tip;
    int width = std::max(Control().Width(), textWidth);
    if (textWidth > room && room > 0) {
      text = metrics.elidedText(FLabel->Caption, Qt::ElideRight, room);
      tip = FLabel->Caption;
      width = room;
    }
    if (FLabel->text() != text) FLabel->setText(text);
    if (FLabel->toolTip() != tip) FLabel->setToolTip(tip);
    FLabel->resize(width, Control().Height());
  }

  TQtLabelWidget* FLabel;
  std::string FShown;
};

}  // namespace

TQtViewFactory QtLabelViewFactory() {
  return QtViewFactory<TQtLabelView, TLabel>();
}
