// A front end that shows what the run guard did around the window's runs.
#include "app/TGuardedFrontEnd.h"

#include "app/FindControl.h"
#include "host/TRunGuard.h"
#include "host/TfrmRadical.h"
#include "host/TkqDateEdit.h"

namespace {

constexpr const char* kRunFailedId = "203021002";
// Ids of the host's own boxes, beside the catalogue's.
constexpr const char* kBusyId = "erphost-busy";
constexpr const char* kRolledBackId = "erphost-rolled-back";
constexpr const char* kRolledBackText =
    "The run was rolled back (--atomic): nothing was changed in the database.";

}  // namespace

void TGuardedFrontEnd::Watch(TRunGuard& guard) {
  FGuard = &guard;
  // The refusal goes straight to FInner under an id of its own, so the rollback note in
  // ShowMessage cannot follow it.
  FGuard->SetOnRefused([this](const std::string& text) { FInner.ShowMessage(kBusyId, text); });
}

std::string TGuardedFrontEnd::Range() const {
  // Between FormCreated and the end of RunWindow there are date fields to read; with no form the
  // range is empty.
  if (FForm == nullptr) return {};
  return FindControl<TkqDateEdit>(*FForm, "edDate01").GetText() + "-" +
         FindControl<TkqDateEdit>(*FForm, "edDate02").GetText();
}

void TGuardedFrontEnd::FormCreated(TfrmRadical& form) {
  FForm = &form;
  FInner.FormCreated(form);
}

int32_t TGuardedFrontEnd::RunWindow(TfrmRadical& form) {
  const int32_t result = FInner.RunWindow(form);
  // Dropped once the window has returned, so that a later Range() gives an empty text instead of
  // reading a closed form.
  FForm = nullptr;
  return result;
}

void TGuardedFrontEnd::ShowMessage(const std::string& id, const std::string& text) {
  // The failure itself is shown first, then the note that explains it. Without a guard, or when
  // the guard rolled nothing back, the message passes through alone.
  FInner.ShowMessage(id, text);
  if (id == kRunFailedId && FGuard != nullptr && FGuard->RolledBack())
    FInner.ShowMessage(kRolledBackId, kRolledBackText);
}

std::string TGuardedFrontEnd::OpenPartner(const std::string& partnerId,
                                          const std::vector<std::string>& args) {
  return FInner.OpenPartner(partnerId, args);
}
