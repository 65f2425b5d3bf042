// Partner windows through the front end, and transfer of their results into controls.
#include "host/Partners.h"

#include "host/THostApplication.h"
#include "host/TkqDateEdit.h"

std::string OpenPartner(const std::string& partnerId, const std::vector<std::string>& args) {
  return THostApplication::Instance().FrontEnd().OpenPartner(partnerId, args);
}

namespace {

void PutInto(const std::string& text, TControl* control) {
  if (control == nullptr) return;
  if (auto* dateEdit = dynamic_cast<TkqDateEdit*>(control)) {
    dateEdit->SetText(text);
  } else {
    control->SetCaption(text);
  }
}

}  // namespace

void PutDatas(const std::string& text, TControl* control, TControl* second, TControl* third) {
  PutInto(text, control);
  PutInto(text, second);
  PutInto(text, third);
}
