// The nearest candidates by edit distance.
#include "app/cli/DidYouMean.h"

#include <algorithm>

namespace {

// Edits (insert, delete, replace, swap of two neighbours) that turn `a` into `b`.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the edit count between the first i characters of `a` and the first j of `b`; row
  // and column 0 stand for the empty prefix.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Swapped neighbours cost one edit, not two: "hlep" is 1 from "help".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  std::vector<std::string> best;
  // One above the largest distance accepted.
  size_t bestDistance = 3;
  for (const std::string& candidate : candidates) {
    // A word of four or more characters that begins a candidate counts as one edit: "hist" finds
    // "history", really three away.
    const size_t distance =
        candidate.starts_with(word) && word.size() > 3 ? 1 : EditDistance(word, candidate);
    if (distance > 2) continue;
    // A strictly nearer candidate drops the farther ones; ties stay.
    if (distance < bestDistance) best.clear();
    if (distance <= bestDistance && std::find(best.begin(), best.end(), candidate) == best.end()) {
      bestDistance = distance;
      best.push_back(candidate);
    }
  }
  if (best.empty()) return {};
  std::sort(best.begin(), best.end());
  std::string text = "; did you mean '" + best[0] + "'";
  for (size_t i = 1; i < best.size(); ++i) {
    // Three candidates read 'a', 'b' or 'c'.
    text += (i + 1 == best.size() ? " or '" : ", '") + best[i] + "'";
  }
  return text + "?";
}
