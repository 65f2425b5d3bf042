// The library's only export: the host's entry into the job.
#include <cstdint>
#include <cstring>
#include <string>

#include "host/Libplugin.h"
#include "host/TFormClass.h"
#include "shell/TfrmVarnex.h"

namespace {

constexpr const char* kWindowClassName = "TfrmVarnex";
// A length byte and at most 255 characters.
constexpr size_t kShortStringSize = 256;

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t StartPlug(int32_t param,
                                                                    const unsigned char* text) {
  // The caller's buffer is only read, and only up to its length byte.
  unsigned char copy[kShortStringSize];
  copy[0] = text[0];
  std::memcpy(copy + 1, text + 1, copy[0]);
  return DsPlugIn(ClassOf<TfrmVarnex>(kWindowClassName), param,
                  std::string(reinterpret_cast<const char*>(copy + 1), copy[0]));
}
