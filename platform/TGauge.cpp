// A gauge's range, progress and colours.
#include "platform/TGauge.h"

#include <algorithm>

#include "platform/PropertyReads.h"

// Keeps MinValue <= Progress <= MaxValue: moving a limit pulls the progress along, and a limit
// that would cross the other throws before anything is stored. Range and progress changes are
// announced as Value, colour changes as Color. Each limit is checked against the other's current
// value, so the order of calls matters: going from 0..100 to 200..300 needs MaxValue first.
void TGauge::SetMinValue(int value) {
  if (value == FMinValue) return;
  if (value > FMaxValue)
    throw EPropertyError("gauge '" + Name() + "': MinValue " + std::to_string(value) +
                         " is above MaxValue " + std::to_string(FMaxValue));
  FMinValue = value;
  FProgress = std::max(FProgress, FMinValue);
  Changed(TControlProperty::Value);
}

void TGauge::SetMaxValue(int value) {
  if (value == FMaxValue) return;
  if (value < FMinValue)
    throw EPropertyError("gauge '" + Name() + "': MaxValue " + std::to_string(value) +
                         " is below MinValue " + std::to_string(FMinValue));
  FMaxValue = value;
  // Lowering MaxValue from 100 to 40 with progress 70 brings the progress to 40, and one notice
  // covers both.
  FProgress = std::min(FProgress, FMaxValue);
  Changed(TControlProperty::Value);
}

void TGauge::SetProgress(int value) {
  // Kept inside the range, as a full gauge cannot be more than full.
  value = std::clamp(value, FMinValue, FMaxValue);
  if (value == FProgress) return;
  FProgress = value;
  Changed(TControlProperty::Value);
}

void TGauge::SetForeColor(TColor value) {
  if (value == FForeColor) return;
  FForeColor = value;
  Changed(TControlProperty::Color);
}

void TGauge::SetBackColor(TColor value) {
  if (value == FBackColor) return;
  FBackColor = value;
  Changed(TControlProperty::Color);
}

int TGauge::PercentDone() const {
  // Worked in 64 bits, since the span of two ints, or the product with 100, can exceed an int. The
  // division drops the fraction, so 2 of 3 gives 66.
  int64_t range = static_cast<int64_t>(FMaxValue) - FMinValue;
  if (range <= 0) return 0;
  return static_cast<int>((static_cast<int64_t>(FProgress) - FMinValue) * 100 / range);
}

void TGauge::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (SameText(name, "MinValue"))
    SetMinValue(IntProperty(name, value));
  else if (SameText(name, "MaxValue"))
    SetMaxValue(IntProperty(name, value));
  else if (SameText(name, "Progress"))
    SetProgress(IntProperty(name, value));
  else if (SameText(name, "ForeColor"))
    SetForeColor(ColorProperty(name, value));
  else if (SameText(name, "BackColor"))
    SetBackColor(ColorProperty(name, value));
  else
    TControl::SetProperty(name, value);
}
