// The early writeback of the SQLite log, where the system offers a ranged sync.
#include "host/db/sqlite/TLogWriteback.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes after which the disk writing of the log's new pages is started (a few hundred pages).
constexpr int kWritebackWrites = 64;

}  // namespace

TLogWriteback::~TLogWriteback() {
  if (FDescriptor >= 0) close(FDescriptor);
}

void TLogWriteback::Written([[maybe_unused]] sqlite3* db) {
  if (++FWrites < kWritebackWrites) return;
  FWrites = 0;
#ifdef SYNC_FILE_RANGE_WRITE
  // Our own descriptor: SQLite keeps the log's file for as long as the connection is open.
  if (FDescriptor < 0) {
    const char* database = sqlite3_db_filename(db, "main");
    if (database == nullptr || *database == '\0') return;  // in memory: no log file
    FDescriptor = open(sqlite3_filename_wal(database), O_RDONLY | O_CLOEXEC);
  }
  if (FDescriptor >= 0) sync_file_range(FDescriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}
