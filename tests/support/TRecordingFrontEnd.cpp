// The recording front end.
#include "tests/support/TRecordingFrontEnd.h"

void TRecordingFrontEnd::FormCreated(TfrmRadical& form) {
  ++FormsCreated;
  // Counted first, so the callback already sees this form in FormsCreated.
  if (OnFormCreated) OnFormCreated(form);
}

int32_t TRecordingFrontEnd::RunWindow(TfrmRadical& form) {
  ++WindowsRun;
  if (OnRun) OnRun(form);
  // Read after OnRun, so the callback can still choose the result.
  return RunResult;
}

void TRecordingFrontEnd::ShowMessage(const std::string& id, const std::string& text) {
  Messages.push_back({id, text});
}

std::string TRecordingFrontEnd::OpenPartner(const std::string& partnerId,
                                            const std::vector<std::string>& args) {
  // Recorded even when no answer is queued. With one queued answer "A", the first call returns "A"
  // and the second "".
  PartnerCalls.push_back({partnerId, args});
  if (PartnerAnswers.empty()) return {};
  // Moved out before pop_front destroys the element.
  std::string answer = std::move(PartnerAnswers.front());
  PartnerAnswers.pop_front();
  return answer;
}

std::vector<std::string> TRecordingFrontEnd::MessageIds() const {
  std::vector<std::string> ids;
  for (const TMessage& message : Messages) ids.push_back(message.Id);
  return ids;
}
