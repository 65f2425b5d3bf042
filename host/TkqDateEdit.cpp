// The host's date edit: its text, its display form and the properties of its label and button.
#include "host/TkqDateEdit.h"

#include <algorithm>

#include "host/DateDisplay.h"
#include "platform/EPropertyError.h"

namespace {

constexpr std::string_view kEditLabel = "EditLabel.";
constexpr std::string_view kLabelFont = "EditLabel.Font.";

TColor ColorValue(const TPropertyValue& value, const std::string& property) {
  if (value.Kind == TPropertyValue::TKind::Integer) return static_cast<TColor>(value.Integer);
  const std::string& name = value.AsIdentifier(property);
  if (auto color = IdentToColor(name)) return *color;
  throw EPropertyError(property + ": unknown colour " + name);
}

int CharsetValue(const TPropertyValue& value, const std::string& property) {
  if (value.Kind == TPropertyValue::TKind::Integer) return static_cast<int>(value.Integer);
  const std::string& name = value.AsIdentifier(property);
  if (name == "ANSI_CHARSET") return 0;
  if (name == "DEFAULT_CHARSET") return 1;
  if (name == "GB2312_CHARSET") return 134;
  throw EPropertyError(property + ": unknown character set " + name);
}

int IntValue(const TPropertyValue& value, const std::string& property) {
  return static_cast<int>(value.AsInteger(property));
}

}  // namespace

void TkqDateEdit::SetText(std::string text) {
  // The run reads the text straight into its delete: what is not a day of the calendar is no
  // date at all, and the run's own check refuses an empty one.
  if (!IsCalendarDay(text)) text.clear();
  if (FText == text) return;
  FText = std::move(text);
  Changed(TControlProperty::Caption);
}

std::string TkqDateEdit::ShownFormat() const {
  if (FFormatFlag && !FFormat.empty()) return FFormat;
  const std::string separator(1, FDateSeparator);
  return "yyyy" + separator + "mm" + separator + "dd";
}

std::string TkqDateEdit::DisplayText() const {
  if (FText.empty()) return FText;
  const std::string format = ShownFormat();
  std::string_view text = FText;
  return FormatDateDisplay(text.substr(0, 4), text.substr(4, 2), text.substr(6, 2), format);
}

void TkqDateEdit::SetDisplayText(const std::string& shown) {
  SetText(ReadDateDisplay(shown, ShownFormat()));
}

void TkqDateEdit::SetDateFormat(bool flag, std::string format) {
  FFormatFlag = flag;
  FFormat = std::move(format);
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
  if (name.starts_with(kLabelFont)) {
    std::string_view part = std::string_view(name).substr(kLabelFont.size());
    if (part == "Name") {
      FLabelFont.Name = value.AsString(property);
    } else if (part == "Charset") {
      FLabelFont.Charset = CharsetValue(value, property);
    } else if (part == "Color") {
      FLabelFont.Color = ColorValue(value, property);
    } else if (part == "Height") {
      FLabelFont.Height = IntValue(value, property);
    } else if (part == "Style") {
      if (value.Kind != TPropertyValue::TKind::Set) {
        throw EPropertyError(property + ": a set [fsBold, fsItalic] is expected");
      }
      FLabelFont.Bold = FLabelFont.Italic = false;
      for (const std::string& style : value.Items) {
        if (style == "fsBold") {
          FLabelFont.Bold = true;
        } else if (style == "fsItalic") {
          FLabelFont.Italic = true;
        } else {
          throw EPropertyError(property + ": unsupported font style " + style);
        }
      }
    } else {
      throw EPropertyError(property + ": unknown property of " + ClassName());
    }
  } else if (name.starts_with(kEditLabel)) {
    std::string_view part = std::string_view(name).substr(kEditLabel.size());
    if (part == "Caption") {
      FLabelCaption = value.AsString(property);
    } else if (part == "Width") {
      FLabelWidth = IntValue(value, property);
    } else if (part == "Height") {
      FLabelHeight = IntValue(value, property);
    } else if (part == "Transparent") {
      FLabelTransparent = value.AsBoolean(property);
    } else {
      throw EPropertyError(property + ": unknown property of " + ClassName());
    }
  } else if (name == "Text") {
    SetText(value.AsString(property));
    return;
  } else if (name == "LabelPosition") {
    // The field is drawn with its label on the left only.
    if (value.AsIdentifier(property) != "lpLeft") {
      throw EPropertyError(property + ": only lpLeft is supported, not " + value.Text);
    }
  } else if (name == "LabelSpacing") {
    FLabelSpacing = IntValue(value, property);
  } else if (name == "ButtonWidth") {
    FButtonWidth = IntValue(value, property);
  } else if (name == "ButtonFlat") {
    FButtonFlat = value.AsBoolean(property);
  } else if (name == "ButtonGlyph") {
    FButtonGlyph = IntValue(value, property);
  } else if (name == "ButtonCursor") {
    FButtonCursor = value.AsIdentifier(property);
  } else if (name == "MaxLength") {
    FMaxLength = IntValue(value, property);
  } else if (name == "DateSeparator") {
    const std::string& separator = value.AsString(property);
    if (separator.size() != 1) {
      throw EPropertyError(property + ": one character is expected, not '" + separator + "'");
    }
    FDateSeparator = separator[0];
  } else if (name == "HotKey") {
    FHotKey = static_cast<uint16_t>(value.AsInteger(property));
  } else if (name == "BorderStyle") {
    const std::string& style = value.AsIdentifier(property);
    if (style != "bsNone" && style != "bsSingle") {
      throw EPropertyError(property + ": bsNone or bsSingle is expected, not " + style);
    }
    FBorderNone = style == "bsNone";
  } else if (name == "BorderColor") {
    SetBorderColor(ColorValue(value, property));
    return;
  } else if (name == "ReadOnly") {
    FReadOnly = value.AsBoolean(property);
  } else {
    TControl::SetProperty(name, value);
    return;
  }
  Changed(TControlProperty::Other);
}

void TkqDateEdit::SetEvent(const std::string& name, TNotifyEvent handler) {
  if (name == "OnButtonClick") {
    OnButtonClick = std::move(handler);
    return;
  }
  TControl::SetEvent(name, std::move(handler));
}
