// Error raised for a form description or property that cannot be applied.
#pragma once

#include <stdexcept>
#include <string>

class EPropertyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // Out of line so the type info lives once, in the platform library.
  ~EPropertyError() override;
};
