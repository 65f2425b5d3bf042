// The widgets of the platform's own controls, and the registry that others add theirs to.
#include "platform/qt/TQtViewRegistry.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <map>

#include "platform/TBevel.h"
#include "platform/TBitBtn.h"
#include "platform/TGauge.h"
#include "platform/TGroupBox.h"
#include "platform/TLabel.h"
#include "platform/TPanel.h"
#include "platform/qt/ButtonGlyphs.h"
#include "platform/qt/QtConvert.h"
#include "platform/qt/QtEventErrors.h"

namespace {

const QColor kShadow(128, 128, 128), kHighlight(255, 255, 255);

// Top-left and bottom-right edge colours of a bevel cut.
std::pair<QColor, QColor> EdgeColours(bool raised) {
  return raised ? std::pair{kHighlight, kShadow} : std::pair{kShadow, kHighlight};
}

void DrawFrame(QPainter& painter, const QRect& r, const QColor& topLeft,
               const QColor& bottomRight) {
  painter.setPen(topLeft);
  painter.drawLine(r.left(), r.top(), r.right(), r.top());
  painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
  painter.setPen(bottomRight);
  painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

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

// A panel: its colour, its two bevels and its caption in the middle.
class TQtPanelWidget : public QWidget {
 public:
  using QWidget::QWidget;
  TBevelCut Outer = TBevelCut::bvRaised, Inner = TBevelCut::bvNone;
  QString Caption;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QRect r = rect();
    for (TBevelCut cut : {Outer, Inner}) {
      if (cut == TBevelCut::bvNone) continue;
      auto [topLeft, bottomRight] = EdgeColours(cut == TBevelCut::bvRaised);
      DrawFrame(painter, r, topLeft, bottomRight);
      r.adjust(1, 1, -1, -1);
    }
    if (!Caption.isEmpty()) {
      painter.setPen(palette().color(QPalette::WindowText));
      painter.drawText(r, Qt::AlignCenter, Caption);
    }
  }
};

class TQtPanelView : public TQtControlView {
 public:
  TQtPanelView(TQtViewHost& host, TPanel& panel, QWidget* parent)
      : TQtControlView(host, panel), FPanel(new TQtPanelWidget(parent)) {
    FPanel->setFocusPolicy(Qt::NoFocus);
  }
  QWidget* Widget() const override { return FPanel; }

 protected:
  void Apply(unsigned changed) override {
    const auto& panel = static_cast<const TPanel&>(Control());
    FPanel->Outer = panel.BevelOuter();
    FPanel->Inner = panel.BevelInner();
    if ((changed & Bit(TControlProperty::Caption)) != 0) {
      FPanel->Caption = ToQString(panel.Caption());
      FPanel->update();
    }
    TQtControlView::Apply(changed);
  }

 private:
  TQtPanelWidget* FPanel;
};

// A bevel: a sunk line or frame, drawn over its parent's background.
class TQtBevelWidget : public QWidget {
 public:
  using QWidget::QWidget;
  TBevelShape Shape = TBevelShape::bsBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect r = rect();
    switch (Shape) {
      case TBevelShape::bsBox:
        DrawFrame(painter, r, kShadow, kHighlight);
        break;
      case TBevelShape::bsFrame:
        DrawFrame(painter, r.adjusted(1, 1, 0, 0), kHighlight, kHighlight);
        DrawFrame(painter, r.adjusted(0, 0, -1, -1), kShadow, kShadow);
        break;
      case TBevelShape::bsTopLine:
        Line(painter, r.left(), r.top(), r.right(), r.top(), 0, 1);
        break;
      case TBevelShape::bsBottomLine:
        Line(painter, r.left(), r.bottom() - 1, r.right(), r.bottom() - 1, 0, 1);
        break;
      case TBevelShape::bsLeftLine:
        Line(painter, r.left(), r.top(), r.left(), r.bottom(), 1, 0);
        break;
      case TBevelShape::bsRightLine:
        Line(painter, r.right() - 1, r.top(), r.right() - 1, r.bottom(), 1, 0);
        break;
    }
  }

 private:
  // The shadow line and, beside it, the highlight.
  static void Line(QPainter& painter, int x1, int y1, int x2, int y2, int dx, int dy) {
    painter.setPen(kShadow);
    painter.drawLine(x1, y1, x2, y2);
    painter.setPen(kHighlight);
    painter.drawLine(x1 + dx, y1 + dy, x2 + dx, y2 + dy);
  }
};

class TQtBevelView : public TQtControlView {
 public:
  TQtBevelView(TQtViewHost& host, TBevel& bevel, QWidget* parent)
      : TQtControlView(host, bevel), FBevel(new TQtBevelWidget(parent)) {
    FBevel->setFocusPolicy(Qt::NoFocus);
    FBevel->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QWidget* Widget() const override { return FBevel; }

 protected:
  bool FillsBackground() const override { return false; }
  void Apply(unsigned changed) override {
    FBevel->Shape = static_cast<const TBevel&>(Control()).Shape();
    FBevel->update();
    TQtControlView::Apply(changed);
  }

 private:
  TQtBevelWidget* FBevel;
};

class TQtGroupBoxView : public TQtControlView {
 public:
  TQtGroupBoxView(TQtViewHost& host, TGroupBox& box, QWidget* parent)
      : TQtControlView(host, box), FBox(new QGroupBox(parent)) {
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

class TQtBitBtnView : public TQtControlView {
 public:
  TQtBitBtnView(TQtViewHost& host, TBitBtn& button, QWidget* parent)
      : TQtControlView(host, button), FButton(new QPushButton(parent)) {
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

// A gauge: a bar of the fore colour on the back colour with the share done in the middle, the
// text in the opposite colour where the bar lies under it.
class TQtGaugeWidget : public QWidget {
 public:
  using QWidget::QWidget;
  QColor Fore = Qt::black, Back = Qt::white;
  int Percent = 0;
  double Share = 0;
  int Value = 0, Minimum = 0, Maximum = 100;

  // Pixels of bar the share fills inside the border.
  int FilledWidth() const { return static_cast<int>(Share * (width() - 2)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // The border filled edge by edge: a stroked one-pixel rectangle loses its right and bottom
    // edges at fractional scales.
    const QRect r = rect();
    for (const QRect& edge :
         {QRect(r.left(), r.top(), r.width(), 1), QRect(r.left(), r.bottom(), r.width(), 1),
          QRect(r.left(), r.top(), 1, r.height()), QRect(r.right(), r.top(), 1, r.height())}) {
      painter.fillRect(edge, Qt::black);
    }
    painter.fillRect(inner, Back);
    const QRect filled(inner.left(), inner.top(), FilledWidth(), inner.height());
    painter.fillRect(filled, Fore);
    const QString text = QString::number(Percent) + QLatin1Char('%');
    painter.setFont(font());
    painter.setClipRect(filled);
    painter.setPen(Back);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRegion(QRegion(inner).subtracted(filled));
    painter.setPen(Fore);
    painter.drawText(inner, Qt::AlignCenter, text);
  }
};

// A gauge to assistive technology: a progress bar with its value, its range and the share done.
class TQtGaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit TQtGaugeAccessible(TQtGaugeWidget* gauge)
      : QAccessibleWidget(gauge, QAccessible::ProgressBar), FGauge(gauge) {}

  static QAccessibleInterface* Factory(const QString& /*className*/, QObject* object) {
    auto* gauge = dynamic_cast<TQtGaugeWidget*>(object);
    return gauge == nullptr ? nullptr : new TQtGaugeAccessible(gauge);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value) return QString::number(FGauge->Percent) + QLatin1Char('%');
    return QAccessibleWidget::text(type);
  }
  QVariant currentValue() const override { return FGauge->Value; }
  void setCurrentValue(const QVariant&) override {}  // shows progress, takes none
  QVariant maximumValue() const override { return FGauge->Maximum; }
  QVariant minimumValue() const override { return FGauge->Minimum; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  TQtGaugeWidget* FGauge;
};

class TQtGaugeView : public TQtControlView {
 public:
  TQtGaugeView(TQtViewHost& host, TGauge& gauge, QWidget* parent)
      : TQtControlView(host, gauge), FGauge(new TQtGaugeWidget(parent)) {
    FGauge->setFocusPolicy(Qt::NoFocus);
    static const bool installed = [] {
      QAccessible::installFactory(&TQtGaugeAccessible::Factory);
      return true;
    }();
    (void)installed;
  }
  QWidget* Widget() const override { return FGauge; }

 protected:
  bool FillsBackground() const override { return false; }
  void Apply(unsigned changed) override {
    const auto& gauge = static_cast<const TGauge&>(Control());
    bool looksChanged = false;
    if ((changed & Bits({TControlProperty::Color, TControlProperty::Other})) != 0) {
      FGauge->Fore = ToQColor(gauge.ForeColor());
      FGauge->Back = ToQColor(gauge.BackColor());
      looksChanged = true;
    }
    if ((changed & Bits({TControlProperty::Value, TControlProperty::Bounds})) != 0) {
      const int range = gauge.MaxValue() - gauge.MinValue();
      const double share =
          range <= 0 ? 0.0
                     : std::clamp(static_cast<double>(gauge.Progress() - gauge.MinValue()) / range,
                                  0.0, 1.0);
      const int before = FGauge->FilledWidth();
      const int percentBefore = FGauge->Percent;
      FGauge->Share = share;
      FGauge->Percent = gauge.PercentDone();
      const bool valueChanged = FGauge->Value != gauge.Progress();
      FGauge->Value = gauge.Progress();
      FGauge->Minimum = gauge.MinValue();
      FGauge->Maximum = gauge.MaxValue();
      if (valueChanged && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(FGauge, FGauge->Value);
        QAccessible::updateAccessibility(&event);
      }
      // Most steps of a long pass move neither the bar nor the percentage.
      looksChanged =
          looksChanged || before != FGauge->FilledWidth() || percentBefore != FGauge->Percent;
    }
    TQtControlView::Apply(changed);
    if (looksChanged) FGauge->update();
  }

 private:
  TQtGaugeWidget* FGauge;
};

template <class TView, class TControlClass>
TQtViewFactory Factory() {
  return
      [](TQtViewHost& host, TControl& control, QWidget* parent) -> std::unique_ptr<TQtControlView> {
        return std::make_unique<TView>(host, dynamic_cast<TControlClass&>(control), parent);
      };
}

std::map<std::string, TQtViewFactory, std::less<>>& Registry() {
  static std::map<std::string, TQtViewFactory, std::less<>> registry{
      {"TLabel", Factory<TQtLabelView, TLabel>()},
      {"TPanel", Factory<TQtPanelView, TPanel>()},
      {"TBevel", Factory<TQtBevelView, TBevel>()},
      {"TGroupBox", Factory<TQtGroupBoxView, TGroupBox>()},
      {"TBitBtn", Factory<TQtBitBtnView, TBitBtn>()},
      {"TGauge", Factory<TQtGaugeView, TGauge>()},
  };
  return registry;
}

}  // namespace

void RegisterQtView(const std::string& className, TQtViewFactory factory) {
  Registry()[className] = std::move(factory);
}

TQtViewFactory FindQtView(std::string_view className) {
  auto found = Registry().find(className);
  return found == Registry().end() ? TQtViewFactory() : found->second;
}
