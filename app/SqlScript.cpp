// The statement splitter for schema scripts.
#include "app/SqlScript.h"

namespace {

// Text of nothing but blanks gives an empty string, which finish uses to skip blank statements.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> SplitSqlScript(std::string_view script) {
  std::vector<std::string> statements;
  std::string current;
  const auto finish = [&] {
    std::string statement = Trimmed(current);
    if (!statement.empty()) statements.push_back(std::move(statement));
    current.clear();
  };
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '\'' || c == '"') {
      // A doubled quote inside stays part of the quoted text.
      const size_t start = i;
      // A ';' or comment mark inside quotes is passed over here. If the quote is never closed, i
      // ends at the script's size and the rest is kept as quoted text.
      for (++i; i < script.size(); ++i) {
        if (script[i] == c) {
          if (i + 1 < script.size() && script[i + 1] == c) {
            ++i;
          } else {
            break;
          }
        }
      }
      current.append(script.substr(start, i - start + 1));
    } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
      while (i < script.size() && script[i] != '\n') ++i;
      // The comment leaves white space behind so that the words around it do not run together.
      current += '\n';
    } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
      const size_t end = script.find("*/", i + 2);
      // Stops on the closing '/', which the loop's own ++i then steps over. An unclosed comment
      // swallows the rest of the script.
      i = end == std::string_view::npos ? script.size() : end + 1;
      current += ' ';
    } else if (c == ';') {
      finish();
    } else {
      current += c;
    }
  }
  // The last statement may lack its ';'.
  finish();
  return statements;
}
