// A line or frame drawn as a bevel.
#pragma once

#include "platform/TControl.h"

enum class TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine };

class TBevel : public TControl {
 public:
  std::string ClassName() const override { return "TBevel"; }
  TBevelShape Shape() const { return FShape; }
  void SetProperty(const std::string& name, const TPropertyValue& value) override;  // + Shape

 private:
  TBevelShape FShape = TBevelShape::bsBox;
};
