// A progress gauge (MinValue..MaxValue, Progress) with fore and back colours.
#pragma once

#include "platform/TControl.h"

class TGauge : public TControl {
 public:
  std::string ClassName() const override { return "TGauge"; }
  int MinValue() const { return FMinValue; }
  int MaxValue() const { return FMaxValue; }
  int Progress() const { return FProgress; }
  // Progress is kept within MinValue..MaxValue; a range with MinValue above MaxValue raises
  // EPropertyError.
  void SetMinValue(int value);
  void SetMaxValue(int value);
  void SetProgress(int value);
  void AddProgress(int delta) { SetProgress(FProgress + delta); }
  TColor ForeColor() const { return FForeColor; }
  TColor BackColor() const { return FBackColor; }
  void SetForeColor(TColor value);
  void SetBackColor(TColor value);
  // Done share in percent, 0 when the range is empty.
  int PercentDone() const;
  void SetProperty(const std::string& name, const TPropertyValue& value)
      override;  // + Min/MaxValue, Progress, Fore/BackColor

 private:
  int FMinValue = 0, FMaxValue = 100, FProgress = 0;
  TColor FForeColor = clBlack, FBackColor = clWhite;
};
