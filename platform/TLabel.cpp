// A static text's own property.
#include "platform/TLabel.h"

#include "platform/TextCase.h"

// Stores Transparent itself, without a notice to the observer, and leaves other names to TControl.
void TLabel::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (SameText(name, "Transparent"))
    FTransparent = value.AsBoolean(name);
  else
    TControl::SetProperty(name, value);
}
