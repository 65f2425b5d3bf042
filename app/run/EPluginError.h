// Error raised when the plug-in library cannot be loaded or lacks its entry.
#pragma once

#include <stdexcept>

class EPluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
