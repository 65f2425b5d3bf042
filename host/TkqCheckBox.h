// The host's check box.
#pragma once

#include "platform/TControl.h"

// Holds a two-state value that starts unchecked and changes only through SetChecked, whether set
// directly or by property name.
class TkqCheckBox : public TControl {
 public:
  std::string ClassName() const override { return "TkqCheckBox"; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  void SetProperty(const std::string& name, const TPropertyValue& value) override;  // + Checked

 private:
  bool FChecked = false;
};
