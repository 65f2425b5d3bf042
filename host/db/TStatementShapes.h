// What statements read or write, read once per statement shape: texts that differ only in the
// values of their literals share one reading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/db/TStatementAccess.h"

class TStatementShapes {
 public:
  // At most this many shapes are kept (a run issues a few dozen); texts of further shapes are
  // read each time.
  static constexpr size_t kMaxShapes = 1024;

  // The same as StatementAccess(sql). A text of a shape seen before costs its lifting
  // (LiftLiterals, which the backend's reuses) and a lookup: its access depends on its
  // literals' places, never on their values.
  const TStatementAccess& Access(std::string_view sql);

  size_t Shapes() const { return FShapes.size(); }

 private:
  std::unordered_map<std::string, TStatementAccess> FShapes;
  // Reused, so a repeated shape allocates nothing.
  std::string FKey;
  std::vector<std::string_view> FLiterals;
  TStatementAccess FUnshaped;
};
