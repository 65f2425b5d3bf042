// A visual control as plain properties; a realisation, if any, mirrors it through an observer.
#pragma once

#include <string>
#include <vector>

#include "platform/TColor.h"
#include "platform/TComponent.h"
#include "platform/TControlObserver.h"
#include "platform/TFont.h"

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TControl : public TComponent {
 public:
  TControl();
  ~TControl() override;

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  virtual int Height() const { return FHeight; }
  void SetLeft(int value);
  void SetTop(int value);
  void SetWidth(int value);
  virtual void SetHeight(int value);
  void SetBounds(int left, int top, int width, int height);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  // With ParentColor the control shows its parent's colour (Color() answers that colour).
  TColor Color() const;
  void SetColor(TColor value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool value);
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign value);
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& font);
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int value) { FTabOrder = value; }

  // The control it sits in (not its owner). Setting it lists this control among the parent's.
  TControl* Parent() const { return FParent; }
  void SetParent(TControl* parent);
  const std::vector<TControl*>& Controls() const { return FControls; }

  // Paints at once when realised; headless it costs nothing.
  void Repaint();
  TControlObserver* Observer() const { return FObserver; }
  void SetObserver(TControlObserver* observer) { FObserver = observer; }

  // Left, Top, Width, Height, Caption, Enabled, Visible, Color, ParentColor, Align, Font.*,
  // TabOrder.
  void SetProperty(const std::string& name, const TPropertyValue& value) override;

 protected:
  void Changed(TControlProperty property);
  virtual TColor DefaultColor() const { return clBtnFace; }

 private:
  // Notifies this control and the children that show its colour.
  void ColorChanged();

  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  std::string FCaption;
  bool FEnabled = true, FVisible = true, FParentColor = false, FColorSet = false;
  TColor FColor = clBtnFace;
  TAlign FAlign = TAlign::alNone;
  TFont FFont;
  int FTabOrder = -1;
  TControl* FParent = nullptr;
  std::vector<TControl*> FControls;
  TControlObserver* FObserver = nullptr;
};
