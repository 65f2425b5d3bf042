// Starts writing the log's new pages to disk every few dozen writes. A checkpoint must sync
// the log before it copies pages out of it; with the pages already on their way, that sync
// finds little left to write instead of the whole log at once. Nothing becomes less durable:
// pages only reach the disk sooner, and each once, as the log is only appended to until it
// starts over.
#pragma once

#include <sqlite3.h>

class TLogWriteback {
 public:
  TLogWriteback() = default;
  ~TLogWriteback();
  TLogWriteback(const TLogWriteback&) = delete;
  TLogWriteback& operator=(const TLogWriteback&) = delete;

  // After each statement that wrote on `db`.
  void Written(sqlite3* db);

 private:
  int FDescriptor = -1;
  int FWrites = 0;
};
