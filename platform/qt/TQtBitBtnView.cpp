// The button view: a QPushButton with the glyph as its icon.
#include "platform/qt/TQtBitBtnView.h"

#include <QPushButton>

#include "platform/TBitBtn.h"
#include "platform/qt/ButtonGlyphs.h"
#include "platform/qt/QtConvert.h"
#include "platform/qt/QtEventErrors.h"

namespace {

// Shows a TBitBtn as a push button and carries clicks back to it. Apply writes the caption, icon
// and default state when their change bits are set, then leaves the shared properties to the base.
// A click runs the control's Click through RunGuarded, unless the host is already being destroyed.
// The click handler holds the control by reference, so the widget must not outlive it.
class TQtBitBtnView : public TQtControlView {
 public:
  TQtBitBtnView(TQtViewHost& host, TBitBtn& button, QWidget* parent)
      : TQtControlView(host, button), FButton(new QPushButton(parent)) {
    // Stops Qt from making the button a default one by itself; the control's Default() decides
    // that in Apply.
    FButton->setAutoDefault(false);
    FButton->setFocusPolicy(Qt::StrongFocus);
    FButton->setIconSize(QSize(18, 18));
    QObject::connect(FButton, &QPushButton::clicked, [this, &button] {
      if (!Host().Destroying()) RunGuarded([&button] { button.Click(); });
    });
  }
  QWidget* Widget() const override { return FButton; }

 protected:
  void Apply(unsigned changed) override {
    const auto& button = static_cast<const TBitBtn&>(Control());
    if ((changed & Bit(TControlProperty::Caption)) != 0)
      FButton->setText(ToQString(button.Caption()));
    if ((changed & Bit(TControlProperty::Other)) != 0) {
      FButton->setIcon(ButtonGlyphIcon(DrawButtonGlyph(button.Glyph()), button.NumGlyphs()));
      FButton->setDefault(button.Default());
    }
    TQtControlView::Apply(changed);
  }

 private:
  QPushButton* FButton;
};

}  // namespace

TQtViewFactory QtBitBtnViewFactory() {
  return QtViewFactory<TQtBitBtnView, TBitBtn>();
}
