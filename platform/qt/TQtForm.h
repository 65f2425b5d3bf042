// The Qt realisation of a form: a window whose widgets mirror the form's controls.
#pragma once

#include <QObject>
#include <QRegion>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/TComponent.h"
#include "platform/TForm.h"
#include "platform/qt/TQtViewHost.h"

class QImage;
class QWidget;
class TQtControlView;
class TQtFormWidget;

class TQtForm : public TComponent, public TQtViewHost {
 public:
  // Realises `form` and every control in it; the realisation is owned by the form and freed
  // with it, before its controls. Needs a QApplication.
  static TQtForm& Realise(TForm& form);
  // The realisation of `form`, nullptr when it has none.
  static TQtForm* Of(const TForm& form);

  explicit TQtForm(TForm& form);
  ~TQtForm() override;
  std::string ClassName() const override { return "TQtForm"; }

  QWidget* Window() const override;
  // The main widget of a control of the form (the window for the form), nullptr when unknown.
  QWidget* WidgetOf(const TControl& control) const;
  TQtControlView* ViewOf(const TControl& control) const;
  // The control a widget belongs to (walking up to the nearest one), nullptr when none.
  TControl* ControlOf(const QWidget* widget) const;

  // Applies every pending change of the controls to the widgets (the event loop does it too).
  void Flush();
  // Shows the window and waits (briefly) until the platform has put it on the screen.
  void Show();
  // The client area as it stands, at one pixel per pixel.
  QImage Render();

  // Repaints come at most this often; a skipped one is painted by the next due repaint or by the
  // event loop, so the last state always shows. A due repaint also lets the window system's events
  // through (user input is dropped), so a window busy with a run still answers it.
  void SetPaintInterval(std::chrono::microseconds interval) { FPaintInterval = interval; }
  std::chrono::microseconds PaintInterval() const { return FPaintInterval; }
  // Synchronous paints done so far (explicit repaints that were due).
  long PaintCount() const { return FPaintCount; }
  // Runs when the form's close request has hidden the window.
  std::function<void()> OnHidden;

  void MarkDirty(TQtControlView& view) override;
  void RequestPaint(TQtControlView& view) override;
  bool Destroying() const override { return FDestroying; }
  TForm& Form() const { return *FForm; }

 private:
  friend class TQtFormWidget;
  void Build(TControl& control, QWidget* parent);
  void AddWidget(QWidget* widget, TControl& control);
  void PostIdleWork();
  // Applies pending changes and gives the area that the changed and the asking views cover.
  QRegion TakePaintRegion();
  void PaintPending();
  void AnswerWindowSystem();
  void FormClosed();
  void ReadFrameSize();
  void ApplyTabOrder();
  void HideOutsideTheWindow();

  TForm* FForm;
  TQtFormWidget* FWindow = nullptr;
  std::vector<std::unique_ptr<TQtControlView>> FViews;
  std::unordered_map<const TControl*, TQtControlView*> FViewOf;
  std::unordered_map<const QWidget*, TControl*> FControlOf;
  std::vector<TQtControlView*> FDirty;  // views with changes not yet applied, each once
  std::vector<TQtControlView*> FPaintWanted;
  QObject FContext;  // queued work dies with the realisation
  std::shared_ptr<TQtForm*> FAlive;
  bool FIdlePosted = false;
  bool FAnswering = false;
  bool FDestroying = false;
  std::chrono::microseconds FPaintInterval{16000};
  std::chrono::steady_clock::time_point FLastPaint{};
  long FPaintCount = 0;
};
