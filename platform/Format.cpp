// Text formatting with %s placeholders.
#include "platform/Format.h"

#include "platform/EConvertError.h"

// Copies the template from left to right, replacing each %s with the next unused argument and %%
// with one percent sign. Inserted arguments are not scanned again, so a percent sign inside one
// stays as it is. Arguments left over at the end are ignored.
std::string Format(std::string_view templ, const std::vector<std::string>& args) {
  std::string result;
  result.reserve(templ.size() + 16);
  size_t next = 0;
  for (size_t i = 0; i < templ.size(); ++i) {
    char c = templ[i];
    if (c != '%') {
      result += c;
      continue;
    }
    if (i + 1 >= templ.size())
      throw EConvertError("Format '" + std::string(templ) + "': '%' at the end of the text");
    // Steps past the directive as well, so in "%%s" the second '%' is used up and the s is plain
    // text.
    char directive = templ[++i];
    if (directive == '%') {
      result += '%';
    } else if (directive == 's') {
      if (next >= args.size())
        throw EConvertError("Format '" + std::string(templ) + "': no argument for %s number " +
                            std::to_string(next + 1) + " (" + std::to_string(args.size()) +
                            " given)");
      result += args[next++];
    } else {
      throw EConvertError("Format '" + std::string(templ) + "': directive '%" + directive +
                          "' is not supported (only %s and %%)");
    }
  }
  return result;
}
