// The client data set's field definitions from a form description.
#include "host/TkqClientDataSet.h"

#include "platform/EPropertyError.h"

namespace {

// Turns a FieldDefs collection into field definitions, one per item in the same order, and rejects
// what it does not recognise with an error naming the place, such as
// cdsMaster.FieldDefs[0].DataType for a bad type in the first item.
TFieldType FieldTypeOf(const std::string& identifier, const std::string& where) {
  if (identifier == "ftString") return TFieldType::ftString;
  if (identifier == "ftFloat") return TFieldType::ftFloat;
  if (identifier == "ftInteger") return TFieldType::ftInteger;
  throw EPropertyError(where + ": unknown field type " + identifier +
                       " (ftString, ftFloat or ftInteger)");
}

}  // namespace

void TkqClientDataSet::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (name != "FieldDefs") {
    TComponent::SetProperty(name, value);
    return;
  }
  if (value.Kind != TPropertyValue::TKind::Collection) {
    throw EPropertyError(Name() + ".FieldDefs: a collection <item ... end> is expected");
  }
  // Built apart and moved in at the end, so an item that throws leaves the earlier definitions as
  // they were; an empty collection clears them.
  std::vector<TFieldDef> defs;
  for (size_t i = 0; i < value.Collection.size(); ++i) {
    std::string where = Name() + ".FieldDefs[" + std::to_string(i) + "]";
    // Fresh for each item: left out, DataType stays ftString and Size stays 0.
    TFieldDef def;
    for (const TPropertyItem& item : value.Collection[i]) {
      std::string property = where + "." + item.Name;
      if (item.Name == "Name") {
        def.Name = item.Value.AsString(property);
      } else if (item.Name == "DataType") {
        def.DataType = FieldTypeOf(item.Value.AsIdentifier(property), property);
      } else if (item.Name == "Size") {
        def.Size = static_cast<int>(item.Value.AsInteger(property));
      } else {
        throw EPropertyError(where + ": unknown property " + item.Name);
      }
    }
    // Checked after the loop because an item's properties may come in any order.
    if (def.Name.empty()) throw EPropertyError(where + ": the field has no Name");
    defs.push_back(std::move(def));
  }
  FFieldDefs = std::move(defs);
}
