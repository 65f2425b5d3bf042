// The host's check box.
#include "host/TkqCheckBox.h"

#include "platform/TextCase.h"

// Setting the state already held returns early, so Changed runs only on a real flip; Checked set
// by name takes the same path.
void TkqCheckBox::SetChecked(bool value) {
  if (FChecked == value) return;
  FChecked = value;
  Changed(TControlProperty::Value);
}

void TkqCheckBox::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (SameText(name, "Checked")) {
    SetChecked(value.AsBoolean(Name() + ".Checked"));
    return;
  }
  TControl::SetProperty(name, value);
}
