// Raised when another re-post held the ledger's lock for longer than the run would wait.
#pragma once

#include <stdexcept>
#include <string>

class ELedgerBusy : public std::runtime_error {
 public:
  explicit ELedgerBusy(const std::string& message) : std::runtime_error(message) {}
  // Out of line so the type info lives once, in the host library.
  ~ELedgerBusy() override;
};
