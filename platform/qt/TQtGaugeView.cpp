// The gauge view, drawn by a widget of its own and shown to assistive technology.
#include "platform/qt/TQtGaugeView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>

#include "platform/TGauge.h"
#include "platform/qt/QtConvert.h"

namespace {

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

}  // namespace

TQtViewFactory QtGaugeViewFactory() {
  return QtViewFactory<TQtGaugeView, TGauge>();
}
