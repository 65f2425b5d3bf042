// The interpreter's master metadata text.
#include "host/TkqInterpreter.h"

#include "platform/EPropertyError.h"

// Replaces the whole metadata text when given a list under "Metaphor.Strings"; another kind of
// value raises first, leaving the old list, and other names go to TComponent.
void TkqInterpreter::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (name == "Metaphor.Strings") {
    if (value.Kind != TPropertyValue::TKind::StringList) {
      throw EPropertyError(Name() + ".Metaphor.Strings: a list of texts ('...' '...') is expected");
    }
    FMetaphor = value.Items;
    return;
  }
  TComponent::SetProperty(name, value);
}
