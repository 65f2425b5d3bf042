// What a control view asks of the window it is shown in.
#pragma once

class QWidget;
class TQtControlView;

class TQtViewHost {
 public:
  // The top-level window, for mapping a view's widgets into its coordinates.
  virtual QWidget* Window() const = 0;
  // True while the window is being torn down: views then ignore changes and signals.
  virtual bool Destroying() const = 0;
  // The view's control changed; the window brings the widgets up to date when it next can.
  virtual void MarkDirty(TQtControlView& view) = 0;
  // The view's control asked to be repainted now.
  virtual void RequestPaint(TQtControlView& view) = 0;

 protected:
  ~TQtViewHost() = default;
};
