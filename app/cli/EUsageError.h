// Error raised for a command line that erphost cannot use (exit status 64).
#pragma once

#include <stdexcept>

class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
