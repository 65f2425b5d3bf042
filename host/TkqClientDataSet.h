// The base data module's client data set; holds field definitions.
#pragma once

#include <string>
#include <vector>

#include "platform/TComponent.h"

enum class TFieldType { ftString, ftFloat, ftInteger };

struct TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftString;
  int Size = 0;
};

class TkqClientDataSet : public TComponent {
 public:
  std::string ClassName() const override { return "TkqClientDataSet"; }
  const std::vector<TFieldDef>& FieldDefs() const { return FFieldDefs; }
  // FieldDefs = <item Name = 'X' DataType = ftString Size = 2 end ...>
  void SetProperty(const std::string& name, const TPropertyValue& value) override;

 private:
  std::vector<TFieldDef> FFieldDefs;
};
