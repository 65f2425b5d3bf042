// The connections of one PostgreSQL database: one while nothing streams, one more per data set
// that is still being read, so statements can run while a large select is open.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/db/pg/TPgConnection.h"

// Why more than one: a connection streaming a select in single-row mode can run nothing else
// until the select is read to its end, and the job writes and looks rows up while it reads its
// source lines. Inside a transaction everything must stay on one connection, so there a select
// is read through a cursor instead.
class TPgConnectionPool {
 public:
  // Opens the first connection at once, so a wrong target fails here.
  explicit TPgConnectionPool(std::string target);

  // A connection that no data set streams from (the one holding a transaction, if any); opens
  // one when every connection streams. Raises when the transaction's connection is lost.
  std::shared_ptr<TPgConnection> Acquire();
  // The target with its password masked.
  const std::string& Described() const { return FDescribed; }

  // Reads the results of statements still on their way; raises the first failure.
  void Flush();

  // One transaction at a time, on one connection, until Commit or Rollback.
  void Begin();
  // The same, for a group of writes: a select it opens goes on reading after its commit.
  void BeginGroup();
  // Raises when the transaction failed (it is rolled back then) or none is open.
  void Commit();
  // Nothing to do when none is open.
  void Rollback();
  // The connection holding the transaction that Begin opened; null outside one.
  const TPgConnection* Transaction() const { return FTransaction.get(); }

 private:
  std::string FTarget;
  std::string FDescribed;
  std::string FSecret;
  std::vector<std::shared_ptr<TPgConnection>> FConnections;
  std::shared_ptr<TPgConnection> FTransaction;
};
