// The host's date edit: text yyyymmdd, a label to its left, a lookup button to its right.
#pragma once

#include <string>

#include "platform/TControl.h"

class TkqDateEdit : public TControl {
 public:
  std::string ClassName() const override { return "TkqDateEdit"; }

  // The date as eight digits yyyymmdd, empty when nothing was entered.
  std::string GetText() const { return FText; }
  // Text that is not eight digits naming a day of the calendar leaves the edit empty.
  void SetText(std::string text);
  // What the field shows: the date by the company's format, else with the separator
  // ("2026/12/01"); the rejected text as it was typed.
  std::string DisplayText() const;
  // Typed text back to the date, read by the same format; text that names no calendar day
  // (a partial entry, "2026/13/45") leaves the edit empty, but is kept as Rejected().
  void SetDisplayText(const std::string& shown);
  // Typed text that names no calendar day: the field goes on showing it, marked as wrong, so
  // that it is neither wiped nor taken for a date; empty when the field holds a date or
  // nothing was typed. SetText and a date typed clear it.
  const std::string& Rejected() const { return FRejected; }
  // Why Rejected() is no date, for a person (Chinese / English); empty when nothing is.
  std::string RejectedReason() const;
  void SetDateFormat(bool flag, std::string format);
  bool DateFormatFlag() const { return FFormatFlag; }
  const std::string& DateFormat() const { return FFormat; }
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor color);

  // Label to the left of the field (EditLabel.*), lookup button to the right.
  const std::string& LabelCaption() const { return FLabelCaption; }
  int LabelWidth() const { return FLabelWidth; }
  int LabelHeight() const { return FLabelHeight; }
  int LabelSpacing() const { return FLabelSpacing; }
  const TFont& LabelFont() const { return FLabelFont; }
  int ButtonWidth() const { return FButtonWidth; }
  bool ButtonFlat() const { return FButtonFlat; }
  int ButtonGlyph() const { return FButtonGlyph; }
  int MaxLength() const { return FMaxLength; }
  char DateSeparator() const { return FDateSeparator; }
  bool BorderNone() const { return FBorderNone; }
  bool LabelTransparent() const { return FLabelTransparent; }
  bool ReadOnly() const { return FReadOnly; }
  // The lookup's hot key and the button's cursor, as the form description sets them. Kept so
  // a description is read in full and checked, though nothing acts on them: the window's only
  // ones are F2 (113) and the arrow, which the base window and the views apply themselves.
  uint16_t HotKey() const { return FHotKey; }
  const std::string& ButtonCursor() const { return FButtonCursor; }
  // The lookup button was pressed (the window binds kqDBButtonEditDialog here).
  void ButtonClick();
  TNotifyEvent OnButtonClick;

  // Text, EditLabel.Caption/Width/Height/Transparent/Font.(Name, Charset, Color, Height,
  // Style), LabelPosition (lpLeft), LabelSpacing, ButtonWidth, ButtonFlat, ButtonGlyph,
  // ButtonCursor, MaxLength, DateSeparator, HotKey, BorderStyle (bsNone, bsSingle),
  // BorderColor, ReadOnly; the rest as for every control. Names and identifiers in any case.
  void SetProperty(const std::string& name, const TPropertyValue& value) override;
  void SetEvent(const std::string& name, TNotifyEvent handler) override;  // OnButtonClick

 private:
  // The format the field shows its date in.
  std::string ShownFormat() const;
  void Hold(std::string text, std::string rejected);

  std::string FText;
  std::string FRejected;
  bool FFormatFlag = false;
  std::string FFormat;
  TColor FBorderColor = clBlack;
  std::string FLabelCaption;
  int FLabelWidth = 0, FLabelHeight = 12, FLabelSpacing = 3;
  TFont FLabelFont;
  int FButtonWidth = 23, FButtonGlyph = 2, FMaxLength = 10;
  bool FButtonFlat = true, FBorderNone = true;
  char FDateSeparator = '/';
  uint16_t FHotKey = 113;
  bool FLabelTransparent = true, FReadOnly = false;
  std::string FButtonCursor = "crArrow";
};
