// The label view: a QLabel that widens to show all of its caption.
#include "platform/qt/TQtLabelView.h"

#include <QLabel>
#include <algorithm>

#include "platform/TLabel.h"
#include "platform/qt/QtConvert.h"

namespace {

class TQtLabelView : public TQtControlView {
 public:
  TQtLabelView(TQtViewHost& host, TLabel& label, QWidget* parent)
      : TQtControlView(host, label), FLabel(new QLabel(parent)) {
    FLabel->setTextFormat(Qt::PlainText);
    FLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FLabel->setFocusPolicy(Qt::NoFocus);
    FLabel->setContentsMargins(0, 0, 0, 0);
  }
  QWidget* Widget() const override { return FLabel; }

 protected:
  bool FillsBackground() const override {
    return !static_cast<const TLabel&>(Control()).Transparent();
  }
  void Apply(unsigned changed) override {
    // Per-row progress texts arrive here: convert only what differs from what is shown.
    if ((changed & Bit(TControlProperty::Caption)) != 0 && Control().Caption() != FShown) {
      FShown = Control().Caption();
      FLabel->setText(ToQString(FShown));
    }
    TQtControlView::Apply(changed);
    if ((changed & Bits({TControlProperty::Bounds, TControlProperty::Caption,
                         TControlProperty::Other})) != 0) {
      // Labels size themselves to their text: a caption filled in at run time is not cut off.
      const int textWidth = FLabel->fontMetrics().horizontalAdvance(FLabel->text());
      FLabel->resize(std::max(Control().Width(), textWidth), Control().Height());
    }
  }

 private:
  QLabel* FLabel;
  std::string FShown;
};

}  // namespace

TQtViewFactory QtLabelViewFactory() {
  return QtViewFactory<TQtLabelView, TLabel>();
}
