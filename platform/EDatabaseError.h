// Error raised by a database: the database's message and the statement it was running.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

class EDatabaseError : public std::runtime_error {
 public:
  EDatabaseError(const std::string& message, std::string statement)
      : std::runtime_error(statement.empty() ? message : message + "\n  statement: " + statement),
        FStatement(std::move(statement)) {}
  // Out of line so the type info lives once, in the platform library.
  ~EDatabaseError() override;
  const std::string& Statement() const { return FStatement; }

 private:
  std::string FStatement;
};
