// erphost-manual DIR VERSION: writes erphost's manual pages (DIR/man1/*.1) and its completion for
// bash, zsh and fish (DIR/completion/erphost, _erphost, erphost.fish) from the command line's
// declarations; run by the build.
// erphost-manual --declarations prints those declarations as JSON, which the docs' test reads.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/cli/CommandLineSpec.h"
#include "app/manual/BashCompletion.h"
#include "app/manual/DeclarationsJson.h"
#include "app/manual/FishCompletion.h"
#include "app/manual/ManualPage.h"
#include "app/manual/ZshCompletion.h"

namespace {

// Generates the manual pages and the completion script under the folder given as first argument,
// with the second as the version shown in the pages. The declarations are read once and passed to
// each generator, and Write stores each result, creating its folder when needed and replacing an
// older file.
void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // Tested after close, since buffered text may fail only when flushed; a failed open also ends up
  // here.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--declarations") {
    std::cout << DeclarationsJson(CommandLineSpec());
    return std::cout.flush() ? 0 : 1;
  }
  if (argc != 3) {
    std::cerr << "usage: erphost-manual DIR VERSION | --declarations\n";
    return 64;
  }
  try {
    const std::filesystem::path folder = argv[1];
    const std::string version = argv[2];
    const TCommandLineSpec spec = CommandLineSpec();
    Write(folder / "man1" / "erphost.1", OverviewPage(spec, version));
    for (const TCommandSpec& command : spec.Commands) {
      Write(folder / "man1" / ("erphost-" + command.Name + ".1"),
            CommandPage(spec, command, version));
    }
    Write(folder / "completion" / "erphost", BashCompletion(spec));
    Write(folder / "completion" / "_erphost", ZshCompletion(spec));
    Write(folder / "completion" / "erphost.fish", FishCompletion(spec));
  } catch (const std::exception& error) {
    std::cerr << "erphost-manual: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
