// What a realisation (widgets on a screen) learns from the controls it mirrors.
#pragma once

class TControl;

enum class TControlProperty {
  Bounds,   // Left, Top, Width, Height (and a form's client size)
  Caption,  // Caption, or the text of an edit
  Enabled,
  Visible,
  Color,  // Color, a gauge's ForeColor/BackColor, an edit's border colour
  Value,  // a gauge's MinValue/MaxValue/Progress, a check box's Checked
  Other
};

class TControlObserver {
 public:
  virtual ~TControlObserver() = default;
  virtual void ControlChanged(TControl& control, TControlProperty property) = 0;
  // An explicit Repaint/Refresh: the realisation paints now (it may coalesce bursts).
  virtual void RepaintControl(TControl& control) = 0;
};
