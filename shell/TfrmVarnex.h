// The re-post window: date range, document kinds, progress, run and exit.
#pragma once

#include <cstdint>
#include <string>

#include "host/TfrmRadical.h"

class TBevel;
class TBitBtn;
class TGauge;
class TGroupBox;
class TLabel;
class TPanel;
class TkqCheckBox;
class TkqDateEdit;
class TdmVarnex;

class TfrmVarnex : public TfrmRadical {
 public:
  explicit TfrmVarnex(TkqDECoder& session);
  std::string ClassName() const override { return "TfrmVarnex"; }

  TBevel* Bevel1 = nullptr;
  TkqDateEdit* edDate01 = nullptr;
  TkqDateEdit* edDate02 = nullptr;
  TLabel* lbl02 = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel* lbl01 = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TkqCheckBox* chk01 = nullptr;
  TkqCheckBox* chk02 = nullptr;
  TkqCheckBox* chk03 = nullptr;
  TPanel* Panel2 = nullptr;
  TGauge* Gauge1 = nullptr;
  TGauge* Gauge2 = nullptr;
  TBitBtn* BtnOK = nullptr;
  TBitBtn* BtnExit = nullptr;
  TLabel* Label1 = nullptr;

  TdmRadical* CreateDataModule() override;
  bool BeforeStart() override;
  void OpenF2Window(uint16_t& Key, TControl* Control) override;

  void BtnOKClick(TComponent* Sender);
  void BtnExitClick(TComponent* Sender);

  std::string FClosePeriod;
  std::string FCallerProgram;

 private:
  // The part of the window below the buttons: the progress line and the two gauges.
  static constexpr int kProgressAreaHeight = 40;

  TdmVarnex& Module() const;
};
