// A select a PostgreSQL connection reads in single-row mode, one result at a time.
#pragma once

#include <string>

#include "host/db/pg/TPgResult.h"

class TPgConnection;
class TPgLink;

// States: none, or streaming (Start gave a row; nothing else may be sent on the connection
// until Next gives null or Abandon ends it). Invariant: a stream inside a transaction is never
// cancelled unless the caller allows it (a cancel would abort the transaction): it is read to
// its end instead.
class TPgStream {
 public:
  // Results read before an abandoned stream is cancelled instead of read to its end.
  static constexpr int kDrainBeforeCancel = 256;

  // Sends the statement and returns its first result: a row, the end of an empty result, or a
  // command's status. Raises for an error.
  TPgResult Start(TPgConnection& connection, const std::string& sql);
  // The next result; null once the stream is over. Raises for an error.
  TPgResult Next(TPgLink& link, const std::string& sql);
  // `mayCancel` cancels inside a transaction too.
  void Abandon(TPgLink& link, bool mayCancel);

 private:
  // Asked at Start: while the stream runs the server reports the connection only as busy.
  bool FInTransaction = false;
};
