// One status line on a terminal, rewritten in place and kept within the terminal's width.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class TStatusLine {
 public:
  // `fd` is the terminal behind `out`; its width is asked again at every rewrite, so a resized
  // window is followed.
  TStatusLine(std::ostream& out, int fd);

  // Replaces the line with `text`, cut to fit one row.
  void Show(const std::string& text);
  // Replaces the line with `parts` joined by two blanks, leaving out from the end those that do
  // not fit whole; the first is cut when even it does not fit alone.
  void Show(const std::vector<std::string>& parts);
  // Clears the line, so that other text starts on a clean row.
  void Clear();
  // The terminal's width now; 80 when the descriptor does not say.
  int Columns() const;

 private:
  std::ostream* FOut;
  int FFd;
  bool FOpen = false;
};
