// The host's base window.
#include "host/TfrmRadical.h"

#include <string>

#include "host/HostClasses.h"
#include "host/SessionInfo.h"
#include "host/THostApplication.h"
#include "host/TdmRadical.h"
#include "host/TkqDECoder.h"
#include "platform/BlankText.h"

namespace {

constexpr uint16_t kKeyF3 = 114;
constexpr uint16_t kKeyF12 = 123;

}  // namespace

TfrmRadical::TfrmRadical(TkqDECoder& session) : FSession(&session) {
  RegisterHostComponentClasses();
}

TfrmRadical::~TfrmRadical() = default;

TdmRadical* TfrmRadical::CreateDataModule() {
  return nullptr;
}
// No job starts for an unknown user: every row a job writes records who wrote it.
bool TfrmRadical::BeforeStart() {
  if (IsBlank(DECoder().GetInfo(kUserNode, kUserKey))) {
    THostApplication::Instance().LogError("no user is logged in: the window " + ClassName() +
                                          " was not started");
    return false;
  }
  return true;
}
void TfrmRadical::SetDataPhase() {}
void TfrmRadical::AfterStart() {}
// Headless there is no lookup of the host's own to show; a front end may add one.
void TfrmRadical::OpenF2Window(uint16_t& /*Key*/, TControl* /*Control*/) {}
void TfrmRadical::OpenF3Window(uint16_t& /*Key*/, TControl* /*Control*/) {}
void TfrmRadical::OpenF12Window(uint16_t& /*Key*/, TControl* /*Control*/) {}
void TfrmRadical::OpenHintWindow(uint16_t& /*Key*/, TControl* /*Control*/) {}
void TfrmRadical::HideCostField() {}

void TfrmRadical::CreateDataModuleOnce() {
  if (FDataModuleCreated) return;
  FDataModuleCreated = true;
  FDataModule = CreateDataModule();
}

bool TfrmRadical::KeyDown(uint16_t& key, TControl* focused) {
  switch (key) {
    case VK_F2:
      OpenF2Window(key, focused);
      return true;
    case kKeyF3:
      OpenF3Window(key, focused);
      return true;
    case kKeyF12:
      OpenF12Window(key, focused);
      return true;
    default:
      return TForm::KeyDown(key, focused);
  }
}

void TfrmRadical::kqDBButtonEditDialog(TComponent* Sender) {
  uint16_t key = VK_F2;
  OpenF2Window(key, dynamic_cast<TControl*>(Sender));
}

void TfrmRadical::SetPlugArguments(int32_t param, std::string text) {
  FPlugParam = param;
  FPlugText = std::move(text);
}
