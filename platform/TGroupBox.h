// A captioned frame around other controls.
#pragma once

#include "platform/TControl.h"

class TGroupBox : public TControl {
 public:
  ~TGroupBox() override;
  std::string ClassName() const override { return "TGroupBox"; }
};
