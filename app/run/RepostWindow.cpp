// The window action of `erphost repost`.
#include "app/run/RepostWindow.h"

#include <algorithm>

#include "app/run/FindControl.h"
#include "app/run/TDocumentKind.h"
#include "host/TkqCheckBox.h"
#include "host/TkqDateEdit.h"
#include "host/WindowControls.h"
#include "platform/TBitBtn.h"
#include "platform/TForm.h"

// Fills in the form's dates and check boxes before clicking the run button, then closes the form.
// FindControl throws for a missing control, which leaves the form open.
void RunRepostWindow(TForm& form, const std::string& from, const std::string& to,
                     const std::vector<std::string>& kinds) {
  FindControl<TkqDateEdit>(form, kStartDateControl).SetText(from);
  FindControl<TkqDateEdit>(form, kEndDateControl).SetText(to);
  for (const TDocumentKind& kind : kDocumentKinds) {
    const bool wanted = std::find(kinds.begin(), kinds.end(), kind.Code) != kinds.end();
    // Unlisted kinds are unticked too: with only "43" given, "44" and "33" are cleared.
    FindControl<TkqCheckBox>(form, kind.CheckBox).SetChecked(wanted);
  }
  FindControl<TBitBtn>(form, kRunButton).Click();
  form.Close();
}
