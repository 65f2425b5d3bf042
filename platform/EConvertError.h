// Error raised when a value cannot be converted (text to number, number to text, format).
#pragma once

#include <stdexcept>

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // Out of line so the type info lives once, in the platform library.
  ~EConvertError() override;
};
