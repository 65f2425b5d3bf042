// Checked reads of a property value from a form description.
#include "platform/TPropertyValue.h"

#include "platform/EPropertyError.h"

namespace {

// Reads check Kind and return the member that belongs to it; on a wrong kind Mismatch throws
// EPropertyError. The property argument serves only that message. Texts and identifiers share the
// Text member, so Kind alone tells them apart.
const char* KindName(TPropertyValue::TKind kind) {
  switch (kind) {
    case TPropertyValue::TKind::String:
      return "a text";
    case TPropertyValue::TKind::Integer:
      return "an integer";
    case TPropertyValue::TKind::Float:
      return "a number";
    case TPropertyValue::TKind::Boolean:
      return "True or False";
    case TPropertyValue::TKind::Identifier:
      return "an identifier";
    case TPropertyValue::TKind::Set:
      return "a set";
    case TPropertyValue::TKind::StringList:
      return "a list of texts";
    case TPropertyValue::TKind::Collection:
      return "a collection";
  }
  return "a value";
}

[[noreturn]] void Mismatch(const std::string& property, TPropertyValue::TKind wanted,
                           const TPropertyValue& value) {
  std::string message =
      "property '" + property + "' needs " + KindName(wanted) + ", not " + KindName(value.Kind);
  // These two kinds also show their text, as in: property 'Caption' needs a text, not an
  // identifier (clRed).
  if (value.Kind == TPropertyValue::TKind::String ||
      value.Kind == TPropertyValue::TKind::Identifier)
    message += " (" + value.Text + ")";
  throw EPropertyError(message);
}

}  // namespace

// The reference points into this value, so it must not be used after the value is gone.
const std::string& TPropertyValue::AsString(const std::string& property) const {
  if (Kind != TKind::String) Mismatch(property, TKind::String, *this);
  return Text;
}

int64_t TPropertyValue::AsInteger(const std::string& property) const {
  if (Kind != TKind::Integer) Mismatch(property, TKind::Integer, *this);
  return Integer;
}

double TPropertyValue::AsFloat(const std::string& property) const {
  // A whole number is welcome where a float is wanted, so 12 reads as 12.0. The reverse fails:
  // AsInteger rejects a Float, even 12.0.
  if (Kind == TKind::Integer) return static_cast<double>(Integer);
  if (Kind != TKind::Float) Mismatch(property, TKind::Float, *this);
  return Number;
}

bool TPropertyValue::AsBoolean(const std::string& property) const {
  if (Kind != TKind::Boolean) Mismatch(property, TKind::Boolean, *this);
  return Boolean;
}

const std::string& TPropertyValue::AsIdentifier(const std::string& property) const {
  if (Kind != TKind::Identifier) Mismatch(property, TKind::Identifier, *this);
  return Text;
}
