// The help text a completion shows, cut to its first clause.
#include "app/manual/CompletionHelp.h"

#include <algorithm>
#include <array>

std::string CompletionHelp(const std::string& help) {
  size_t end = help.size();
  for (const char* stop : std::array{": ", "; ", " (", ". ", ", e.g."}) {
    end = std::min(end, help.find(stop));
  }
  std::string text = help.substr(0, end);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}
