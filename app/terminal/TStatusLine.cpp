// The rewritten status line: carriage return, clear to the end, and text that cannot wrap.
#include "app/terminal/TStatusLine.h"

#include "app/terminal/DisplayWidth.h"
#include "app/terminal/TerminalColumns.h"

namespace {

constexpr const char* kClearLine = "\r\x1b[K";

}  // namespace

TStatusLine::TStatusLine(std::ostream& out, int fd) : FOut(&out), FFd(fd) {}

int TStatusLine::Columns() const {
  return TerminalColumns(FFd);
}

void TStatusLine::Show(const std::string& text) {
  Show(std::vector<std::string>{text});
}

void TStatusLine::Show(const std::vector<std::string>& parts) {
  // The last column is left free: some terminals wrap as soon as it is written, and a wrapped
  // line is one that \r cannot take back.
  const int columns = Columns();
  const size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 1;
  std::string line = parts.empty() ? std::string() : FitToWidth(parts.front(), room);
  size_t width = DisplayWidth(line);
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t more = 2 + DisplayWidth(parts[i]);
    if (width + more > room) break;
    line += "  " + parts[i];
    width += more;
  }
  *FOut << kClearLine << line << std::flush;
  FOpen = true;
}

void TStatusLine::Clear() {
  if (!FOpen) return;
  *FOut << kClearLine << std::flush;
  FOpen = false;
}
