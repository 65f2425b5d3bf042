// A front end for tests: records what the host shows and asks, answers from a queue.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/TFrontEnd.h"

class TRecordingFrontEnd : public TFrontEnd {
 public:
  struct TMessage {
    std::string Id;
    std::string Text;
  };
  struct TPartnerCall {
    std::string PartnerId;
    std::vector<std::string> Args;
  };

  void FormCreated(TfrmRadical& form) override;
  // Runs OnRun (when set) on the window, then returns RunResult.
  int32_t RunWindow(TfrmRadical& form) override;
  void ShowMessage(const std::string& id, const std::string& text) override;
  // Records the call; answers with the front of PartnerAnswers, or "" when it is empty.
  std::string OpenPartner(const std::string& partnerId,
                          const std::vector<std::string>& args) override;

  // The ids of Messages, in order.
  std::vector<std::string> MessageIds() const;

  std::vector<TMessage> Messages;
  std::vector<TPartnerCall> PartnerCalls;
  std::deque<std::string> PartnerAnswers;
  std::function<void(TfrmRadical&)> OnFormCreated;
  std::function<void(TfrmRadical&)> OnRun;
  int32_t RunResult = 0;
  int FormsCreated = 0;
  int WindowsRun = 0;
};
