// Error raised by a database: the database's message and the statement it was running.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

class EDatabaseError : public std::runtime_error {
 public:
  EDatabaseError(const std::string& message, std::string statement, bool deferred = false,
                 int behind = 1)
      : std::runtime_error(statement.empty() ? message : message + "\n  statement: " + statement),
        FStatement(std::move(statement)),
        FDeferred(deferred),
        FBehind(deferred ? behind : 0) {}
  // Out of line so the type info lives once, in the platform library.
  ~EDatabaseError() override;
  const std::string& Statement() const { return FStatement; }
  // The failed statement was sent earlier without waiting; a later one raised its failure.
  bool Deferred() const { return FDeferred; }
  // Of the statements sent before the one that raised, how many took no effect: the failed
  // one and those sent after it (0 unless deferred).
  int Behind() const { return FBehind; }

 private:
  std::string FStatement;
  bool FDeferred;
  int FBehind;
};
