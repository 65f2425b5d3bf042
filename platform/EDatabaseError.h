// Error raised by a database: the database's message and the statement it was running.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

class EDatabaseError : public std::runtime_error {
 public:
  EDatabaseError(const std::string& message, std::string statement, bool deferred = false)
      : std::runtime_error(statement.empty() ? message : message + "\n  statement: " + statement),
        FStatement(std::move(statement)),
        FDeferred(deferred) {}
  // Out of line so the type info lives once, in the platform library.
  ~EDatabaseError() override;
  const std::string& Statement() const { return FStatement; }
  // The failed statement was sent earlier without waiting; a later one raised its failure.
  bool Deferred() const { return FDeferred; }

 private:
  std::string FStatement;
  bool FDeferred;
};
