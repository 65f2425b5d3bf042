// erphost's command line declarations written as JSON.
#include "app/manual/DeclarationsJson.h"

#include <cstdio>

namespace {

// Bytes of 0x80 and up pass through as they are, so UTF-8 text stays UTF-8 in the JSON.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Options(const std::vector<TOptionSpec>& options) {
  std::string out = "[";
  for (const TOptionSpec& option : options) {
    // The opening bracket alone has size 1, so a longer text means an entry is already there and a
    // comma is due; no options give [].
    out += std::string(out.size() > 1 ? ",\n    " : "\n    ") +
           "{\"name\": " + Quoted(option.Name) + ", \"short\": " + Quoted(option.ShortName) +
           ", \"value\": " + Quoted(option.ValueName) + "}";
  }
  return out + "]";
}

std::string ExitStatuses(const std::vector<TExitStatusSpec>& statuses) {
  std::string out = "[";
  for (const TExitStatusSpec& status : statuses) {
    out += std::string(out.size() > 1 ? ",\n    " : "\n    ") +
           "{\"codes\": " + Quoted(status.Codes) + ", \"meaning\": " + Quoted(status.Meaning) + "}";
  }
  return out + "]";
}

}  // namespace

std::string DeclarationsJson(const TCommandLineSpec& spec) {
  std::string out = "{\"options\": " + Options(spec.Options) +
                    ",\n\"exitStatuses\": " + ExitStatuses(spec.ExitStatuses) +
                    ",\n\"commands\": [";
  for (size_t i = 0; i < spec.Commands.size(); ++i) {
    const TCommandSpec& command = spec.Commands[i];
    // The index decides the comma here, since out already holds the options and exit statuses
    // before the first command.
    out += std::string(i == 0 ? "\n" : ",\n") + "  {\"name\": " + Quoted(command.Name) +
           ", \"synopsis\": " + Quoted(command.Synopsis) +
           ",\n  \"options\": " + Options(command.Options) +
           ",\n  \"exitStatuses\": " + ExitStatuses(command.ExitStatuses) + "}";
  }
  return out + "]}\n";
}
