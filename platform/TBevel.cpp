// A bevel's shape property.
#include "platform/TBevel.h"

#include "platform/PropertyReads.h"

namespace {

constexpr std::array<std::pair<const char*, TBevelShape>, 6> kShapeNames{{
    {"bsBox", TBevelShape::bsBox},
    {"bsFrame", TBevelShape::bsFrame},
    {"bsTopLine", TBevelShape::bsTopLine},
    {"bsBottomLine", TBevelShape::bsBottomLine},
    {"bsLeftLine", TBevelShape::bsLeftLine},
    {"bsRightLine", TBevelShape::bsRightLine},
}};

}  // namespace

// Matches Shape without regard to letter case and leaves other names to TControl.
void TBevel::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (SameText(name, "Shape")) {
    FShape = EnumProperty(name, value, kShapeNames);
    // Reached only once EnumProperty has returned: an unknown shape raises there, leaving FShape
    // as it was and no change reported.
    Changed(TControlProperty::Other);
  } else {
    TControl::SetProperty(name, value);
  }
}
