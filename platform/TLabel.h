// A static text.
#pragma once

#include "platform/TControl.h"

// A control that adds one flag, Transparent, off by default and set by name through SetProperty.
class TLabel : public TControl {
 public:
  std::string ClassName() const override { return "TLabel"; }
  bool Transparent() const { return FTransparent; }
  void SetProperty(const std::string& name, const TPropertyValue& value) override;  // + Transparent

 private:
  bool FTransparent = false;
};
