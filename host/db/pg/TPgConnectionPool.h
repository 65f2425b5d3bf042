// The connections of one PostgreSQL database: one while nothing streams, one more per data set
// that is still being read, so statements can run while a large select is open.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/db/pg/TPgConnection.h"

class TPgConnectionPool {
 public:
  // Opens the first connection at once, so a wrong target fails here.
  explicit TPgConnectionPool(std::string target);

  // A connection that no data set streams from (the one inside a caller's transaction, if
  // any); opens one when every connection streams.
  TPgConnection& Acquire();
  // The target with its password masked.
  const std::string& Described() const { return FDescribed; }
  size_t ConnectionCount() const { return FConnections.size(); }

 private:
  std::string FTarget;
  std::string FDescribed;
  std::string FSecret;
  std::vector<std::unique_ptr<TPgConnection>> FConnections;
};
