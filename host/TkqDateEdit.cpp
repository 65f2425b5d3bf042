// The host's date edit: its text, its display form and the properties of its label and button.
#include "host/TkqDateEdit.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "host/DateDisplay.h"
#include "platform/EPropertyError.h"
#include "platform/PropertyReads.h"
#include "platform/TextCase.h"

namespace {

// Keeps either a date as eight digits or the typed text that was refused, never both, and turns
// whichever is held into what the field shows. SetText and SetDisplayText both end in Hold, which
// stores the pair and announces the change. Display and reading back share ShownFormat, so a shown
// date is read by the pattern it was written with. SetProperty routes the named values of a form
// to these setters or straight into fields.
constexpr std::string_view kEditLabel = "EditLabel.";
constexpr std::string_view kFont = "Font.";

enum class TBorderStyle { bsNone, bsSingle };
constexpr std::array<std::pair<const char*, TBorderStyle>, 2> kBorderStyleNames{{
    {"bsNone", TBorderStyle::bsNone},
    {"bsSingle", TBorderStyle::bsSingle},
}};

// The field is drawn with its label on the left only.
enum class TLabelPosition { lpLeft };
constexpr std::array<std::pair<const char*, TLabelPosition>, 1> kLabelPositionNames{{
    {"lpLeft", TLabelPosition::lpLeft},
}};

// A prefix of a dotted property name, whatever its case.
bool StartsWithText(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && SameText(name.substr(0, prefix.size()), prefix);
}

}  // namespace

void TkqDateEdit::SetText(std::string text) {
  // The run reads the text straight into its delete: what is not a day of the calendar is no
  // date at all, and the run's own check refuses an empty one.
  if (!IsCalendarDay(text)) text.clear();
  // The empty second argument drops an earlier rejected entry too, even when the new text was
  // itself refused just above.
  Hold(std::move(text), std::string());
}

void TkqDateEdit::Hold(std::string text, std::string rejected) {
  if (FText == text && FRejected == rejected) return;
  // Worked out before FRejected is overwritten below, since it compares the old entry with the new
  // one.
  const bool cleared = !FRejected.empty() && rejected.empty();
  FText = std::move(text);
  FRejected = std::move(rejected);
  Changed(TControlProperty::Caption);
  // Told apart from the text, which a field being typed into does not take back: the mark of
  // a wrong entry goes as soon as a date replaces it.
  if (cleared) Changed(TControlProperty::Color);
}

// The company's format needs both its flag and a nonempty text; otherwise the pattern is built
// from the separator, so '-' gives "yyyy-mm-dd".
std::string TkqDateEdit::ShownFormat() const {
  if (FFormatFlag && !FFormat.empty()) return FFormat;
  const std::string separator(1, FDateSeparator);
  return "yyyy" + separator + "mm" + separator + "dd";
}

std::string TkqDateEdit::DisplayText() const {
  if (!FRejected.empty()) return FRejected;
  if (FText.empty()) return FText;
  const std::string format = ShownFormat();
  std::string_view text = FText;
  // Cuts by fixed places, "20261201" into "2026", "12" and "01"; a nonempty FText must therefore
  // be the full eight digits, or substr could throw.
  return FormatDateDisplay(text.substr(0, 4), text.substr(4, 2), text.substr(6, 2), format);
}

void TkqDateEdit::SetDisplayText(const std::string& shown) {
  const std::string day = ReadDateDisplay(shown, ShownFormat());
  // Separators and blanks alone are an empty field (a masked field shows them when empty).
  const bool typed = std::any_of(shown.begin(), shown.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  // "2026/13/45" yields no day but has digits, so it is held as rejected with an empty date; "  /
  // /  " yields neither, so the field becomes plainly empty.
  Hold(day, day.empty() && typed ? shown : std::string());
}

std::string TkqDateEdit::RejectedReason() const {
  if (FRejected.empty()) return {};
  const std::string format = ShownFormat();
  const auto count = [](const std::string& text, auto predicate) {
    return std::count_if(text.begin(), text.end(), predicate);
  };
  const auto digits = count(FRejected, [](char c) { return c >= '0' && c <= '9'; });
  const auto places = count(format, [](char c) {
    return c == 'y' || c == 'Y' || c == 'm' || c == 'M' || c == 'd' || c == 'D';
  });
  // With "yyyy/mm/dd" there are eight places: "2026/1" has five digits and is called incomplete,
  // while "2026/13/45" has eight and is called no calendar day.
  if (digits < places) {
    return "日期不完整，请按 " + format + " 输入 / The date is incomplete: enter it as " + format;
  }
  return "“" + FRejected + "”不是日历上的日期，请按 " + format + " 输入 / “" + FRejected +
         "” is not a day of the calendar: enter it as " + format;
}

void TkqDateEdit::SetDateFormat(bool flag, std::string format) {
  FFormatFlag = flag;
  FFormat = std::move(format);
  // The held date stays the same, but DisplayText may now spell it differently.
  Changed(TControlProperty::Caption);
}

void TkqDateEdit::SetBorderColor(TColor color) {
  if (FBorderColor == color) return;
  FBorderColor = color;
  Changed(TControlProperty::Color);
}

void TkqDateEdit::ButtonClick() {
  if (Enabled() && OnButtonClick) OnButtonClick(this);
}

void TkqDateEdit::SetProperty(const std::string& name, const TPropertyValue& value) {
  const std::string property = Name() + "." + name;
  // Stays empty for a name without the prefix. "EditLabel.Font.Color" leaves "Font.Color" here,
  // and the font branch passes on "Color".
  const std::string_view labelPart =
      StartsWithText(name, kEditLabel) ? std::string_view(name).substr(kEditLabel.size()) : "";
  // Tested before the other label names, because the branch after it raises for any label part it
  // does not know.
  if (StartsWithText(labelPart, kFont)) {
    if (!FontProperty(FLabelFont, labelPart.substr(kFont.size()), property, value)) {
      throw EPropertyError(property + ": unknown property of " + ClassName());
    }
  } else if (!labelPart.empty()) {
    if (SameText(labelPart, "Caption")) {
      FLabelCaption = value.AsString(property);
    } else if (SameText(labelPart, "Width")) {
      FLabelWidth = IntProperty(property, value);
    } else if (SameText(labelPart, "Height")) {
      FLabelHeight = IntProperty(property, value);
    } else if (SameText(labelPart, "Transparent")) {
      FLabelTransparent = value.AsBoolean(property);
    } else {
      throw EPropertyError(property + ": unknown property of " + ClassName());
    }
  } else if (SameText(name, "Text")) {
    SetText(value.AsString(property));
    // Returns early because Hold has already announced whatever changed; BorderColor does the same
    // through its setter.
    return;
  } else if (SameText(name, "LabelPosition")) {
    // The value is only read against the table of names and not stored, as there is a single
    // position.
    EnumProperty(property, value, kLabelPositionNames);
  } else if (SameText(name, "LabelSpacing")) {
    FLabelSpacing = IntProperty(property, value);
  } else if (SameText(name, "ButtonWidth")) {
    FButtonWidth = IntProperty(property, value);
  } else if (SameText(name, "ButtonFlat")) {
    FButtonFlat = value.AsBoolean(property);
  } else if (SameText(name, "ButtonGlyph")) {
    FButtonGlyph = IntProperty(property, value);
  } else if (SameText(name, "ButtonCursor")) {
    FButtonCursor = value.AsIdentifier(property);
  } else if (SameText(name, "MaxLength")) {
    FMaxLength = IntProperty(property, value);
  } else if (SameText(name, "DateSeparator")) {
    const std::string& separator = value.AsString(property);
    // Counts bytes, so a character encoded in several bytes is refused as well as an empty text.
    if (separator.size() != 1) {
      throw EPropertyError(property + ": one character is expected, not '" + separator + "'");
    }
    FDateSeparator = separator[0];
  } else if (SameText(name, "HotKey")) {
    const int key = IntProperty(property, value);
    // Checked before the cast, which would otherwise wrap silently: 65536 would become key 0.
    if (key < 0 || key > std::numeric_limits<uint16_t>::max()) {
      throw EPropertyError("property '" + property + "': key code " + std::to_string(key) +
                           " is out of range");
    }
    FHotKey = static_cast<uint16_t>(key);
  } else if (SameText(name, "BorderStyle")) {
    FBorderNone = EnumProperty(property, value, kBorderStyleNames) == TBorderStyle::bsNone;
  } else if (SameText(name, "BorderColor")) {
    SetBorderColor(ColorProperty(property, value));
    return;
  } else if (SameText(name, "ReadOnly")) {
    FReadOnly = value.AsBoolean(property);
  } else {
    // Names matched by no branch go to the base class, and the Other notice below is left out for
    // them.
    TControl::SetProperty(name, value);
    return;
  }
  Changed(TControlProperty::Other);
}

void TkqDateEdit::SetEvent(const std::string& name, TNotifyEvent handler) {
  // Compared exactly, case included, unlike the property names above.
  if (name == "OnButtonClick") {
    OnButtonClick = std::move(handler);
    return;
  }
  TControl::SetEvent(name, std::move(handler));
}
