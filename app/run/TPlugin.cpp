// Loading the plug-in with dlopen and calling its StartPlug.
#include "app/run/TPlugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/run/EPluginError.h"

namespace {

// Loads the plug-in library into the process and calls its single entry. DefaultPath offers a path
// when none is given. The constructor opens the library and resolves the entry, so a constructed
// object always holds a handle and a callable pointer, and StartPlug merely packs its text and
// calls through. The handle belongs to the object until its destructor.
constexpr const char* kLibraryName = "libvarnex.so";
constexpr const char* kEntryName = "StartPlug";
constexpr size_t kMostTextBytes = 255;

std::filesystem::path ProgramFolder() {
  std::error_code error;
  // The error_code overload does not throw: if the link cannot be read, the search starts from the
  // current directory instead.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}

}  // namespace

std::string TPlugin::DefaultPath() {
  const auto folder = ProgramFolder();
  const std::filesystem::path places[] = {
      folder / kLibraryName,
      (folder / ".." / "lib" / kLibraryName).lexically_normal(),
      (folder / VARNEX_PLUGIN_FROM_BIN / kLibraryName).lexically_normal(),
  };
  for (const auto& place : places) {
    if (std::filesystem::exists(place)) return place.string();
  }
  // Named in the loader's refusal: the first place looked.
  return places[0].string();
}

TPlugin::TPlugin(std::string path) : FPath(std::move(path)) {
  // RTLD_NODELETE: the platform's class registry may still hold the library's factories when
  // the program ends, so the code must stay mapped after dlclose.
  FHandle = dlopen(FPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (FHandle == nullptr) {
    const char* reason = dlerror();
    throw EPluginError("cannot load the plug-in " + FPath + ": " +
                       (reason != nullptr ? reason : "unknown reason") +
                       " (give its path with --plugin PATH)");
  }
  void* entry = dlsym(FHandle, kEntryName);
  if (entry == nullptr) {
    // The destructor does not run for a constructor that throws, so the handle has to be released
    // here.
    dlclose(FHandle);
    throw EPluginError("the plug-in " + FPath + " has no entry " + kEntryName);
  }
  FStartPlug = reinterpret_cast<TStartPlug>(entry);
}

TPlugin::~TPlugin() {
  dlclose(FHandle);
}

int32_t TPlugin::StartPlug(int32_t param, std::string_view text) const {
  if (text.size() > kMostTextBytes) {
    throw std::invalid_argument("StartPlug text longer than 255 bytes: " + std::string(text));
  }
  // One length byte plus up to 255 text bytes: "AB" becomes 2, 'A', 'B', and the rest stays zero.
  // A longer text would not fit the length byte.
  std::array<unsigned char, kMostTextBytes + 1> buffer{};
  buffer[0] = static_cast<unsigned char>(text.size());
  std::copy(text.begin(), text.end(), buffer.begin() + 1);
  return FStartPlug(param, buffer.data());
}
