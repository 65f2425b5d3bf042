// A data set still stepping its statement, as its connection sees it: one that can be told to
// take its remaining rows aside and let its statement go.
#pragma once

#include "host/db/sqlite/TSqliteAccess.h"

class TSteppingReader {
 public:
  // Spools the rows not yet read, releases the statement and unregisters from the connection.
  virtual void Detach() = 0;
  // What its select may read, so that a write inside a transaction detaches only its readers.
  virtual const TSqliteAccess& ReadAccess() = 0;

 protected:
  ~TSteppingReader() = default;
};
