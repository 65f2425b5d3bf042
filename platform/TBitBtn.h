// A push button with a picture; Cancel makes Esc press it.
#pragma once

#include "platform/TControl.h"

class TBitBtn : public TControl {
 public:
  std::string ClassName() const override { return "TBitBtn"; }
  // Runs OnClick, as a press of the button does; a disabled button is not pressed.
  void Click();
  TNotifyEvent OnClick;
  bool Cancel() const { return FCancel; }
  bool Default() const { return FDefault; }
  // Name of the picture ("tick", "cross") and the number of looks side by side in it.
  const std::string& Glyph() const { return FGlyph; }
  int NumGlyphs() const { return FNumGlyphs; }
  void SetProperty(const std::string& name,
                   const TPropertyValue& value) override;  // + Cancel, Default, Glyph, NumGlyphs
  void SetEvent(const std::string& name, TNotifyEvent handler) override;  // OnClick

 private:
  bool FCancel = false, FDefault = false;
  std::string FGlyph;
  int FNumGlyphs = 1;
};
