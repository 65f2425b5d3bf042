// Final messages of a run and the exit statuses they stand for.
#include "app/run/FinalMessage.h"

#include <map>

#include "app/run/TExitStatus.h"

std::optional<int> StatusOfFinalMessage(const std::string& id) {
  static const std::map<std::string, int> statuses{
      {"200221002", ExitDone},    {"203021002", ExitFailed},  {"203031003", ExitRefused},
      {"263011000", ExitRefused}, {"373011000", ExitRefused},
  };
  const auto found = statuses.find(id);
  if (found == statuses.end()) return std::nullopt;
  return found->second;
}
