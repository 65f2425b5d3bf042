// The plug-in library, loaded by path, and its one entry StartPlug.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TPlugin {
 public:
  // Raises EPluginError naming the path and the loader's reason.
  explicit TPlugin(std::string path);
  ~TPlugin();
  TPlugin(const TPlugin&) = delete;
  TPlugin& operator=(const TPlugin&) = delete;

  // Calls StartPlug as the suite does: the integer and a length-prefixed text (at most 255).
  int32_t StartPlug(int32_t param, std::string_view text) const;
  const std::string& Path() const { return FPath; }

  // libvarnex.so next to the running program, else in ../lib beside it, else where an install
  // puts it (../lib/<multiarch>/varnex).
  static std::string DefaultPath();

 private:
  using TStartPlug = int32_t (*)(int32_t, const unsigned char*);
  std::string FPath;
  void* FHandle = nullptr;
  TStartPlug FStartPlug = nullptr;
};
