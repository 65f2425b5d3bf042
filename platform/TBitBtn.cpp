// A button's press and its own properties.
#include "platform/TBitBtn.h"

#include "platform/PropertyReads.h"

// Runs a button's press and applies its own properties and event, passing names it does not handle
// to TControl. A press needs both an enabled button and an assigned handler, since calling an
// empty std::function would throw.
void TBitBtn::Click() {
  if (Enabled() && OnClick) OnClick(this);
}

void TBitBtn::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (SameText(name, "Cancel")) {
    FCancel = value.AsBoolean(name);
  } else if (SameText(name, "Default")) {
    FDefault = value.AsBoolean(name);
  } else if (SameText(name, "Glyph")) {
    FGlyph = value.AsString(name);
    Changed(TControlProperty::Other);
  } else if (SameText(name, "NumGlyphs")) {
    int count = IntProperty(name, value);
    // Checked before the assignment, so a value such as 5 raises and the earlier count stays.
    if (count < 1 || count > 4)
      throw EPropertyError("property 'NumGlyphs': " + std::to_string(count) + " is not 1 to 4");
    FNumGlyphs = count;
    Changed(TControlProperty::Other);
  } else {
    TControl::SetProperty(name, value);
  }
}

void TBitBtn::SetEvent(const std::string& name, TNotifyEvent handler) {
  if (SameText(name, "OnClick"))
    OnClick = std::move(handler);
  else
    TControl::SetEvent(name, std::move(handler));
}
