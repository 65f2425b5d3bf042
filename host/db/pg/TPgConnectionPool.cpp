// Handing out idle PostgreSQL connections, opening more while data sets stream.
#include "host/db/pg/TPgConnectionPool.h"

#include <algorithm>

#include "host/db/pg/PgConnInfo.h"
#include "platform/EDatabaseError.h"

namespace {

// Each open, unfinished large select holds one connection; more than this at once is a fault
// of the caller (data sets not freed), not a load the server should take.
constexpr size_t kMaxConnections = 16;

}  // namespace

TPgConnectionPool::TPgConnectionPool(std::string target)
    : FTarget(std::move(target)), FDescribed(MaskPassword(FTarget)), FSecret(PasswordOf(FTarget)) {
  FConnections.push_back(std::make_unique<TPgConnection>(FTarget, FDescribed, FSecret));
}

TPgConnection& TPgConnectionPool::Acquire() {
  // A connection lost while idle is dropped; the next statement reconnects.
  std::erase_if(FConnections, [](const std::unique_ptr<TPgConnection>& connection) {
    return !connection->Leased && connection->Broken();
  });
  // A caller's transaction lives on one connection: everything runs there until it ends.
  for (auto& connection : FConnections) {
    if (!connection->Leased && connection->InTransaction()) return *connection;
  }
  for (auto& connection : FConnections) {
    if (!connection->Leased) return *connection;
  }
  if (FConnections.size() >= kMaxConnections)
    throw EDatabaseError("more than " + std::to_string(kMaxConnections) +
                             " data sets are being read at once from " + FDescribed,
                         "");
  FConnections.push_back(std::make_unique<TPgConnection>(FTarget, FDescribed, FSecret));
  return *FConnections.back();
}
