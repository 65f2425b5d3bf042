// The front end without a screen: messages on a stream, the window driven by an action.
#pragma once

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "host/TFrontEnd.h"

class TPassWatcher;
class TProgressPrinter;

class THeadlessFrontEnd : public TFrontEnd {
 public:
  // What RunWindow does with the window; without one it closes the window at once.
  using TWindowAction = std::function<int32_t(TfrmRadical& form)>;

  explicit THeadlessFrontEnd(std::ostream& messages);

  void SetWindowAction(TWindowAction action) { FWindowAction = std::move(action); }
  // Watches the window's progress from FormCreated on; may be nullptr (quiet). A message clears
  // the line of `printer` (may be nullptr) first.
  void SetProgress(TPassWatcher* progress, TProgressPrinter* printer = nullptr) {
    FProgress = progress;
    FPrinter = printer;
  }

  void FormCreated(TfrmRadical& form) override;
  int32_t RunWindow(TfrmRadical& form) override;
  // Messages recorded but not printed, as the final messages of a re-post are for a check, which
  // tells its own outcome.
  void SetUnprinted(std::set<std::string> ids) { FUnprinted = std::move(ids); }
  // Asked when the run's failure is shown: true when the run was rolled back, which the failure
  // then says in place of the job's "what ran stays".
  void SetRolledBack(std::function<bool()> rolledBack) { FRolledBack = std::move(rolledBack); }
  // The failure said that the run was rolled back.
  bool ToldRolledBack() const { return FToldRolledBack; }
  // Prints "[id] text".
  void ShowMessage(const std::string& id, const std::string& text) override;
  // No calendar without a screen: nothing is chosen.
  std::string OpenPartner(const std::string& partnerId,
                          const std::vector<std::string>& args) override;

  // Empty when no message was shown.
  const std::string& LastMessageId() const { return FLastMessageId; }

 private:
  std::ostream* FMessages;
  TWindowAction FWindowAction;
  TPassWatcher* FProgress = nullptr;
  TProgressPrinter* FPrinter = nullptr;
  std::string FLastMessageId;
  std::set<std::string> FUnprinted;
  std::function<bool()> FRolledBack;
  bool FToldRolledBack = false;
};
