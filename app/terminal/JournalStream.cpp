// Lines to the journal with their priorities.
#include "app/terminal/JournalStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

#include "host/RunMessages.h"
#include "platform/FileWrites.h"

namespace {

constexpr int kError = 3, kWarning = 4, kInfo = 6;

// Gathers whole lines and writes each with its prefix; a line is written once it is complete,
// so that one line never becomes two entries of the journal.
class TJournalBuffer : public std::streambuf {
 public:
  // What is left of a last line without its newline, at exit.
  void WriteRest() {
    if (!FLine.empty()) Emit();
  }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    FLine += static_cast<char>(c);
    if (c == '\n') Emit();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) overflow(static_cast<unsigned char>(text[i]));
    return count;
  }

 private:
  void Emit() {
    std::string_view line(FLine);
    if (line.ends_with('\n')) line.remove_suffix(1);
    // A line a terminal would rewrite in place is of no use in the journal; its last state is.
    if (const size_t back = line.rfind('\r'); back != std::string_view::npos) {
      line.remove_prefix(back + 1);
    }
    FPrevious = LinePriority(line, FPrevious);
    WriteAll(STDERR_FILENO, "<" + std::to_string(FPrevious) + ">" + std::string(line) + "\n");
    FLine.clear();
  }

  std::string FLine;
  int FPrevious = kInfo;
};

TJournalBuffer* gBuffer = nullptr;

}  // namespace

bool StderrIsTheJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  struct stat status {};
  if (fstat(STDERR_FILENO, &status) != 0) return false;
  return std::string(stream) == std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

int LinePriority(std::string_view line, int previous) {
  if (line.starts_with(' ') || line.starts_with('\t') || line.starts_with("usage: ")) {
    return previous;
  }
  if (line.starts_with("erphost: warning:")) return kWarning;
  if (line.starts_with("erphost: ")) return kError;
  if (line.starts_with('[')) {
    const size_t end = line.find(']');
    const TMessageMeaning meaning =
        end == std::string_view::npos ? TMessageMeaning::Other : MeaningOf(line.substr(1, end - 1));
    return meaning == TMessageMeaning::Failed || meaning == TMessageMeaning::Refused ? kError
                                                                                     : kInfo;
  }
  return kInfo;
}

void TellPrioritiesToTheJournal() {
  if (gBuffer != nullptr || !StderrIsTheJournal()) return;
  // Never freed: std::cerr may be written to until the process ends.
  gBuffer = new TJournalBuffer;
  std::cerr.rdbuf(gBuffer);
  std::atexit([] { gBuffer->WriteRest(); });
}
