// A session-private copy of a table and its one drop.
#include "host/db/TPrivateCopy.h"

#include <utility>

#include "platform/EDatabaseError.h"

// Keeps the names of a table and its session copy beside a one-shot callback that ends the copy.
// Drop and the destructor share that callback, so whichever comes first runs it.
TPrivateCopy::TPrivateCopy(std::string original, std::string copy, std::function<void()> drop,
                           TWriteOrder writeOrder, TRowsAlike rowsAlike)
    : FOriginal(std::move(original)),
      FCopy(std::move(copy)),
      FWriteOrder(std::move(writeOrder)),
      FRowsAlike(std::move(rowsAlike)),
      FDrop(std::move(drop)) {}

TPrivateCopy::~TPrivateCopy() {
  try {
    Drop();
  } catch (const EDatabaseError&) {
  }
}

void TPrivateCopy::Drop() {
  if (!FDrop) return;
  // FDrop is emptied before the call, so a drop that raises is not tried again by the destructor.
  std::function<void()> drop = std::move(FDrop);
  FDrop = nullptr;
  drop();
}

std::string TPrivateCopy::CopiedRows(const std::string& table, const std::string& leftOut) {
  return "select * from " + table + (leftOut.empty() ? "" : " where (" + leftOut + ") is not true");
}
