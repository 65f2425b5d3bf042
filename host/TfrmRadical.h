// The host's base window: session, data module, host state, and the lookup keys.
#pragma once

#include <cstdint>
#include <string>

#include "platform/TForm.h"

class TdmRadical;
class TkqDECoder;

class TfrmRadical : public TForm {
 public:
  explicit TfrmRadical(TkqDECoder& session);
  ~TfrmRadical() override;

  // The slots this base introduces, in this order.
  virtual TdmRadical* CreateDataModule();
  virtual bool BeforeStart();
  virtual void SetDataPhase();
  virtual void AfterStart();
  virtual void OpenF2Window(uint16_t& Key, TControl* Control);
  virtual void OpenF3Window(uint16_t& Key, TControl* Control);
  virtual void OpenF12Window(uint16_t& Key, TControl* Control);
  virtual void OpenHintWindow(uint16_t& Key, TControl* Control);
  virtual void HideCostField();

  // The launcher's step: CreateDataModule exactly once; the data module is kept.
  void CreateDataModuleOnce();
  TdmRadical* DataModule() const { return FDataModule; }
  TkqDECoder& DECoder() const { return *FSession; }

  // F2 (and F3, F12) in a control asks for its lookup.
  bool KeyDown(uint16_t& key, TControl* focused) override;
  // The lookup button of a date edit: the same as F2 in it.
  void kqDBButtonEditDialog(TComponent* Sender);

  // What the launcher handed over.
  int32_t PlugParam() const { return FPlugParam; }
  const std::string& PlugText() const { return FPlugText; }
  void SetPlugArguments(int32_t param, std::string text);

  int32_t FHostState = -1;  // the host's; a finished unattended run sets 0

 private:
  TkqDECoder* FSession;
  TdmRadical* FDataModule = nullptr;
  bool FDataModuleCreated = false;
  int32_t FPlugParam = 0;
  std::string FPlugText;
};
