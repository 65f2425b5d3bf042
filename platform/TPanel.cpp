// A panel's bevel properties.
#include "platform/TPanel.h"

#include "platform/PropertyReads.h"

namespace {

// Adds two bevels to a control, both set by name and read through the same table. Each assignment
// sends an Other notice, even when the bevel stays the same.
constexpr std::array<std::pair<const char*, TBevelCut>, 3> kBevelCutNames{{
    {"bvNone", TBevelCut::bvNone},
    {"bvLowered", TBevelCut::bvLowered},
    {"bvRaised", TBevelCut::bvRaised},
}};

}  // namespace

void TPanel::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (SameText(name, "BevelInner")) {
    FBevelInner = EnumProperty(name, value, kBevelCutNames);
    Changed(TControlProperty::Other);
  } else if (SameText(name, "BevelOuter")) {
    FBevelOuter = EnumProperty(name, value, kBevelCutNames);
    Changed(TControlProperty::Other);
  } else {
    TControl::SetProperty(name, value);
  }
}
