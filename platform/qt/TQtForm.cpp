// The realisation of a form as a Qt window: building, change propagation and paced painting.
#include "platform/qt/TQtForm.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "platform/qt/QtConvert.h"
#include "platform/qt/QtEventErrors.h"
#include "platform/qt/TQtControlView.h"
#include "platform/qt/TQtViewRegistry.h"
#include "platform/qt/TUserInputBlock.h"

namespace {

// Qt key codes to the framework's virtual key codes; 0 for keys the forms do not handle.
uint16_t VirtualKey(int qtKey) {
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
    return static_cast<uint16_t>(112 + (qtKey - Qt::Key_F1));
  }
  switch (qtKey) {
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    default:
      return 0;
  }
}

constexpr std::chrono::milliseconds kExposeWait(2000);

bool HasFixedBorder(const TForm& form) {
  switch (form.BorderStyle()) {
    case TFormBorderStyle::bsSizeable:
    case TFormBorderStyle::bsSizeToolWin:
      return false;
    default:
      return true;
  }
}

Qt::WindowFlags WindowFlagsOf(const TForm& form) {
  Qt::WindowFlags flags = Qt::Window;
  if (form.BorderStyle() == TFormBorderStyle::bsNone) return flags | Qt::FramelessWindowHint;
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (HasFixedBorder(form)) flags |= Qt::MSWindowsFixedSizeDialogHint;
  if (form.HasBorderIcon(TBorderIcon::biSystemMenu)) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (form.HasBorderIcon(TBorderIcon::biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
    if (form.HasBorderIcon(TBorderIcon::biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
  }
  return flags;
}

}  // namespace

// The window itself: its close box and the keys that no child used reach the form.
class TQtFormWidget : public QWidget {
 public:
  explicit TQtFormWidget(TQtForm& realisation)
      : QWidget(nullptr, WindowFlagsOf(realisation.Form())), FRealisation(realisation) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (FRealisation.Destroying()) return;
    TForm& form = FRealisation.Form();
    if (!form.Closed()) RunGuarded([&form] { form.Close(); });
  }

  void keyPressEvent(QKeyEvent* event) override {
    uint16_t key = VirtualKey(event->key());
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (key == 0 || modifiers != Qt::NoModifier || FRealisation.Destroying()) {
      QWidget::keyPressEvent(event);
      return;
    }
    TControl* focused = FRealisation.ControlOf(QApplication::focusWidget());
    bool used = false;
    RunGuarded([&] { used = FRealisation.Form().KeyDown(key, focused); });
    if (used) {
      event->accept();
    } else {
      QWidget::keyPressEvent(event);
    }
  }

  // A window manager tells the frame's size only once it has framed the window.
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (!FRealisation.Destroying()) FRealisation.ReadFrameSize();
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    if (!FRealisation.Destroying()) FRealisation.ReadFrameSize();
  }

 public:
  TQtForm& Realisation() const { return FRealisation; }

 private:
  TQtForm& FRealisation;
};

namespace {

// The window to assistive technology: a dialog when its border is fixed (a window of a few
// fields and buttons, closed when done), else a window; named by its caption either way.
class TQtFormAccessible : public QAccessibleWidget {
 public:
  explicit TQtFormAccessible(TQtFormWidget* window, bool fixed)
      : QAccessibleWidget(window, fixed ? QAccessible::Dialog : QAccessible::Window) {}

  static QAccessibleInterface* Factory(const QString& /*className*/, QObject* object) {
    auto* window = dynamic_cast<TQtFormWidget*>(object);
    if (window == nullptr) return nullptr;
    return new TQtFormAccessible(window, HasFixedBorder(window->Realisation().Form()));
  }
};

// The form's own properties: caption, client size and position, colour.
// Where the window goes so that all of it, frame included, lies on the screen's free area: a
// position designed for one screen and scale can be off another (at a scale of 2, a 1280 by 800
// screen is 640 by 400 of Qt's units).
QPoint OnScreen(QPoint position, const TForm& form) {
  const QScreen* screen = QGuiApplication::screenAt(position);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return position;
  // The frame's size comes rounded to Qt's units: allow a unit more on each side.
  const int slack = static_cast<int>(std::ceil(screen->devicePixelRatio())) - 1;
  const QRect free = screen->availableGeometry().adjusted(slack, slack, -slack, -slack);
  const int x = std::max(free.left(), std::min(position.x(), free.right() + 1 - form.Width()));
  const int y = std::max(free.top(), std::min(position.y(), free.bottom() + 1 - form.Height()));
  return {x, y};
}

class TQtFormView : public TQtControlView {
 public:
  TQtFormView(TQtForm& realisation, TForm& form, QWidget* window)
      : TQtControlView(realisation, form), FWindow(window) {}
  QWidget* Widget() const override { return FWindow; }

 protected:
  void Apply(unsigned changed) override {
    auto& form = static_cast<TForm&>(Control());
    if ((changed & Bit(TControlProperty::Bounds)) != 0) {
      const QSize client(std::max(form.ClientWidth(), 0), std::max(form.ClientHeight(), 0));
      if (HasFixedBorder(form)) {
        FWindow->setFixedSize(client);
      } else {
        FWindow->resize(client);
      }
      // Only a new position moves the window: one the user dragged it to stays when the
      // form merely grows or shrinks, unless growing would take it off the screen.
      const QPoint position(form.Left(), form.Top());
      if (!FPlaced || *FPlaced != position) {
        FWindow->move(OnScreen(position, form));
        FPlaced = position;
      } else if (const QPoint fitted = OnScreen(FWindow->pos(), form); fitted != FWindow->pos()) {
        FWindow->move(fitted);
      }
    }
    if ((changed & Bit(TControlProperty::Caption)) != 0) {
      FWindow->setWindowTitle(ToQString(form.Caption()));
      FWindow->setAccessibleName(FWindow->windowTitle());
    }
    // A form's visibility is the front end's to decide (it shows the window when it runs it).
    TQtControlView::Apply(changed & ~Bits({TControlProperty::Bounds, TControlProperty::Visible}));
  }

 private:
  QWidget* FWindow;
  std::optional<QPoint> FPlaced;
};

}  // namespace

TQtForm& TQtForm::Realise(TForm& form) {
  if (TQtForm* existing = Of(form)) return *existing;
  return *CreateComponent<TQtForm>(&form, form);
}

TQtForm* TQtForm::Of(const TForm& form) {
  for (int i = 0; i < form.ComponentCount(); ++i) {
    if (auto* realisation = dynamic_cast<TQtForm*>(form.Components(i))) return realisation;
  }
  return nullptr;
}

TQtForm::TQtForm(TForm& form) : FForm(&form), FAlive(std::make_shared<TQtForm*>(this)) {
  if (QApplication::instance() == nullptr) {
    throw std::logic_error("TQtForm: a QApplication must exist before form " + form.Name() +
                           " is realised");
  }
  InstallFontSubstitutes();
  static const bool accessible = [] {
    QAccessible::installFactory(&TQtFormAccessible::Factory);
    return true;
  }();
  (void)accessible;
  FWindow = new TQtFormWidget(*this);
  FWindow->setAttribute(Qt::WA_DeleteOnClose, false);
  FWindow->setFocusPolicy(Qt::NoFocus);
  // The form is drawn in its own colours, as designed: every part of it takes them whole (a
  // check box's box and tick too), not some parts from a dark desktop palette.
  QPalette own(ToQColor(clBtnFace));
  own.setColor(QPalette::Base, ToQColor(clWindow));
  own.setColor(QPalette::Text, ToQColor(clWindowText));
  own.setColor(QPalette::WindowText, ToQColor(clWindowText));
  own.setColor(QPalette::ButtonText, ToQColor(clBtnText));
  FWindow->setPalette(own);
  auto formView = std::make_unique<TQtFormView>(*this, form, FWindow);
  FViewOf[&form] = formView.get();
  FControlOf[FWindow] = &form;
  FViews.push_back(std::move(formView));
  MarkDirty(*FViews.front());
  for (TControl* child : form.Controls()) Build(*child, FWindow);
  ApplyTabOrder();

  std::weak_ptr<TQtForm*> alive = FAlive;
  form.OnClose.push_back([alive](TForm&) {
    if (auto realisation = alive.lock()) (*realisation)->FormClosed();
  });
  FWindow->winId();  // the native window, so that its frame can be measured
  ReadFrameSize();
  Flush();
}

TQtForm::~TQtForm() {
  // Runs while the form is being freed: only the child controls are still whole, so the form
  // itself is not touched here.
  FDestroying = true;
  FAlive.reset();
  delete FWindow;
  FWindow = nullptr;
  FViews.front()->Detach();  // the form's view must not reach into the half-freed form
  FViews.clear();
}

void TQtForm::Build(TControl& control, QWidget* parent) {
  TQtViewFactory factory = FindQtView(control.ClassName());
  if (!factory) {
    throw std::runtime_error("TQtForm: no widget for class " + control.ClassName() + " (control " +
                             control.Name() + ")");
  }
  std::unique_ptr<TQtControlView> view = factory(*this, control, parent);
  TQtControlView* raw = view.get();
  FViewOf[&control] = raw;
  FViews.push_back(std::move(view));
  for (QWidget* widget : raw->Widgets()) AddWidget(widget, control);
  MarkDirty(*raw);
  for (TControl* child : control.Controls()) Build(*child, raw->ChildHost());
}

void TQtForm::AddWidget(QWidget* widget, TControl& control) {
  if (widget != nullptr) FControlOf[widget] = &control;
}

void TQtForm::ApplyTabOrder() {
  std::vector<QWidget*> chain;
  std::function<void(const TControl&)> walk = [&](const TControl& parent) {
    std::vector<TControl*> children = parent.Controls();
    std::stable_sort(children.begin(), children.end(), [](const TControl* a, const TControl* b) {
      return a->TabOrder() < b->TabOrder();
    });
    for (TControl* child : children) {
      if (TQtControlView* view = ViewOf(*child)) {
        for (QWidget* widget : view->Widgets()) {
          if (widget != nullptr && widget->focusPolicy() & Qt::TabFocus) chain.push_back(widget);
        }
      }
      walk(*child);
    }
  };
  walk(*FForm);
  for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

QWidget* TQtForm::Window() const {
  return FWindow;
}

TQtControlView* TQtForm::ViewOf(const TControl& control) const {
  auto found = FViewOf.find(&control);
  return found == FViewOf.end() ? nullptr : found->second;
}

QWidget* TQtForm::WidgetOf(const TControl& control) const {
  TQtControlView* view = ViewOf(control);
  return view == nullptr ? nullptr : view->Widget();
}

TControl* TQtForm::ControlOf(const QWidget* widget) const {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    auto found = FControlOf.find(widget);
    if (found != FControlOf.end()) return found->second;
  }
  return nullptr;
}

void TQtForm::MarkDirty(TQtControlView& view) {
  if (FDestroying) return;
  if (std::find(FDirty.begin(), FDirty.end(), &view) == FDirty.end()) FDirty.push_back(&view);
  PostIdleWork();
}

void TQtForm::Flush() {
  // Applying a change can change a control again (a person's edit written back); a few rounds
  // settle it, and a round limit keeps a feedback loop from hanging the window.
  bool applied = false;
  for (int round = 0; round < 8 && !FDirty.empty(); ++round) {
    std::vector<TQtControlView*> views;
    views.swap(FDirty);
    for (TQtControlView* view : views) view->Sync();
    applied = true;
  }
  if (applied) HideOutsideTheWindow();
}

// A control placed below the client area (the progress line of a window not yet running) is
// out of sight but would still be read out by assistive technology: it is hidden until the
// window grows over it.
void TQtForm::HideOutsideTheWindow() {
  const QRect client = FWindow->rect();
  for (const auto& view : FViews) {
    const TControl& control = view->Control();
    if (&control == FForm || control.Parent() != FForm) continue;
    for (QWidget* widget : view->Widgets()) {
      if (widget == nullptr || widget->parentWidget() != FWindow) continue;
      const bool shown = control.Visible() && client.intersects(widget->geometry());
      if (widget->isVisibleTo(FWindow) != shown) widget->setVisible(shown);
    }
  }
}

// The passes repaint the progress line for every row, thousands of times a second, and never
// return to the event loop. Painting each request at once would make the run wait on the display
// for frames no screen shows: so a request paints at once only when a frame's time has passed since
// the last paint, and the rest are gathered into the next paint.
void TQtForm::RequestPaint(TQtControlView& view) {
  if (FDestroying) return;
  if (std::find(FPaintWanted.begin(), FPaintWanted.end(), &view) == FPaintWanted.end()) {
    FPaintWanted.push_back(&view);
  }
  const auto now = std::chrono::steady_clock::now();
  if (FPaintCount > 0 && now - FLastPaint < FPaintInterval) {
    PostIdleWork();
    return;
  }
  PaintPending();
  AnswerWindowSystem();
  FLastPaint = std::chrono::steady_clock::now();
}

// A run holds the event loop for as long as it lasts. The window system must still hear from the
// window (exposes, the window manager's ping, or it offers to kill a run halfway), but nothing the
// user does may act on a run in progress: that is dropped, not kept for later.
void TQtForm::AnswerWindowSystem() {
  if (FAnswering) return;
  FAnswering = true;
  {
    TUserInputBlock block;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  FAnswering = false;
}

QRegion TQtForm::TakePaintRegion() {
  // What changed since the last paint shows with it, even when only one control asked.
  for (TQtControlView* dirty : FDirty) {
    if (std::find(FPaintWanted.begin(), FPaintWanted.end(), dirty) == FPaintWanted.end()) {
      FPaintWanted.push_back(dirty);
    }
  }
  Flush();
  QRegion region;
  for (TQtControlView* wanted : FPaintWanted) region += wanted->PaintRegion();
  FPaintWanted.clear();
  return region;
}

void TQtForm::PaintPending() {
  const QRegion region = TakePaintRegion();
  if (FWindow->isVisible() && !region.isEmpty()) {
    FWindow->repaint(region);
    ++FPaintCount;
  }
}

void TQtForm::PostIdleWork() {
  if (FIdlePosted || FDestroying) return;
  FIdlePosted = true;
  // Whatever a paced repaint skipped is painted when the event loop runs again.
  QMetaObject::invokeMethod(
      &FContext,
      [this] {
        FIdlePosted = false;
        if (FDestroying) return;
        const QRegion region = TakePaintRegion();
        if (!region.isEmpty()) FWindow->update(region);
      },
      Qt::QueuedConnection);
}

void TQtForm::Show() {
  Flush();
  FWindow->show();
  FWindow->activateWindow();
  // Qt drops paints of a window the platform has not exposed yet; a run started right away
  // would show nothing until it ends.
  const QWindow* handle = FWindow->windowHandle();
  QDeadlineTimer deadline(kExposeWait);
  while (handle != nullptr && !handle->isExposed() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

QImage TQtForm::Render() {
  Flush();
  QImage image(FWindow->size(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);
  image.fill(FWindow->palette().color(QPalette::Window));
  FWindow->render(&image, QPoint(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return image;
}

void TQtForm::FormClosed() {
  if (FDestroying) return;
  FWindow->hide();
  if (OnHidden) OnHidden();
}

void TQtForm::ReadFrameSize() {
  QWindow* handle = FWindow->windowHandle();
  if (handle == nullptr) return;
  const QMargins frame = handle->frameMargins();
  const int width = frame.left() + frame.right();
  const int height = frame.top() + frame.bottom();
  TForm& form = *FForm;
  if (form.Width() - form.ClientWidth() == width && form.Height() - form.ClientHeight() == height) {
    return;
  }
  // The client area is what the form was designed for; the frame only adds to it.
  const int clientWidth = form.ClientWidth();
  const int clientHeight = form.ClientHeight();
  form.SetNonClientSize(width, height);
  form.SetClientWidth(clientWidth);
  form.SetClientHeight(clientHeight);
}
