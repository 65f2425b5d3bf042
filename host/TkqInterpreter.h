// The base data module's interpreter; holds the master metadata text (Metaphor).
#pragma once

#include <string>
#include <vector>

#include "platform/TComponent.h"

class TkqInterpreter : public TComponent {
 public:
  std::string ClassName() const override { return "TkqInterpreter"; }
  const std::vector<std::string>& Metaphor() const { return FMetaphor; }
  void SetProperty(const std::string& name,
                   const TPropertyValue& value) override;  // Metaphor.Strings

 private:
  std::vector<std::string> FMetaphor;
};
