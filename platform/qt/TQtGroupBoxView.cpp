// The group box view: a QGroupBox with the caption as its title.
#include "platform/qt/TQtGroupBoxView.h"

#include <QGroupBox>

#include "platform/TGroupBox.h"
#include "platform/qt/QtConvert.h"

namespace {

// Mirrors a group box in a QGroupBox: a caption change becomes the frame's title, and the whole
// change mask then goes on to the base class, caption bit included.
class TQtGroupBoxView : public TQtControlView {
 public:
  TQtGroupBoxView(TQtViewHost& host, TGroupBox& box, QWidget* parent)
      : TQtControlView(host, box), FBox(new QGroupBox(parent)) {
    // Neither Tab nor a click can leave the keyboard focus on the frame itself.
    FBox->setFocusPolicy(Qt::NoFocus);
  }
  QWidget* Widget() const override { return FBox; }

 protected:
  void Apply(unsigned changed) override {
    if ((changed & Bit(TControlProperty::Caption)) != 0)
      FBox->setTitle(ToQString(Control().Caption()));
    TQtControlView::Apply(changed);
  }

 private:
  QGroupBox* FBox;
};

}  // namespace

TQtViewFactory QtGroupBoxViewFactory() {
  return QtViewFactory<TQtGroupBoxView, TGroupBox>();
}
