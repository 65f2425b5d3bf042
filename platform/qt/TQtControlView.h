// The widgets that show one control, kept in step with it as its observer.
#pragma once

#include <QRegion>
#include <QWidget>
#include <initializer_list>
#include <vector>

#include "platform/TControl.h"
#include "platform/TControlObserver.h"
#include "platform/qt/TQtViewHost.h"

class TQtControlView : public TControlObserver {
 public:
  TQtControlView(TQtViewHost& host, TControl& control);
  ~TQtControlView() override;
  TQtControlView(const TQtControlView&) = delete;
  TQtControlView& operator=(const TQtControlView&) = delete;

  TControl& Control() const { return *FControl; }
  TQtViewHost& Host() const { return *FHost; }
  // The widget placed at the control's bounds.
  virtual QWidget* Widget() const = 0;
  // Where the widgets of the control's children go.
  virtual QWidget* ChildHost() const { return Widget(); }
  // Every widget that belongs to the control (for keys and focus), the main one first.
  virtual std::vector<QWidget*> Widgets() const { return {Widget()}; }
  // What a repaint of the control covers, in the window's coordinates.
  virtual QRegion PaintRegion() const;

  // Brings the widgets up to the control's state for the properties changed since the last call.
  void Sync();
  // Stops observing the control without touching it again (it is being freed).
  void Detach() { FControl = nullptr; }

  void ControlChanged(TControl& control, TControlProperty property) override;
  void RepaintControl(TControl& control) override;

 protected:
  static unsigned Bit(TControlProperty property) { return 1u << static_cast<unsigned>(property); }
  static unsigned Bits(std::initializer_list<TControlProperty> properties);
  static constexpr unsigned AllProperties = ~0u;
  // Applies the changed properties; the base handles bounds, enabled, visible, colour and font
  // of Widget(). Subclasses handle theirs and call the base for the rest.
  virtual void Apply(unsigned changed);
  // Whether the widget fills its background with the control's colour.
  virtual bool FillsBackground() const { return true; }
  // Records a widget change made by a person, so that the observer call it causes is not echoed.
  class TEchoGuard {
   public:
    explicit TEchoGuard(TQtControlView& view) : FView(view) { ++FView.FEchoDepth; }
    ~TEchoGuard() { --FView.FEchoDepth; }
    TEchoGuard(const TEchoGuard&) = delete;
    TEchoGuard& operator=(const TEchoGuard&) = delete;

   private:
    TQtControlView& FView;
  };
  bool Echoing() const { return FEchoDepth > 0; }

 private:
  TQtViewHost* FHost;
  TControl* FControl;
  unsigned FChanged = AllProperties;
  int FEchoDepth = 0;
};
