// Suggestions for a mistyped command or option.
#pragma once

#include <string>
#include <vector>

// "; did you mean 'x'?" for the candidates nearest to a mistyped `word` (two edits at most, or
// one that starts with it), empty when none is near.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);
