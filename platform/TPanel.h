// A panel holding other controls, with an inner and an outer bevel.
#pragma once

#include "platform/TControl.h"

enum class TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TControl {
 public:
  std::string ClassName() const override { return "TPanel"; }
  TBevelCut BevelInner() const { return FBevelInner; }
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetProperty(const std::string& name,
                   const TPropertyValue& value) override;  // + BevelInner/Outer

 private:
  TBevelCut FBevelInner = TBevelCut::bvNone;
  TBevelCut FBevelOuter = TBevelCut::bvRaised;
};
