// The constants that make one kind of document's pass out of the common pass frame.
#pragma once

#include <string_view>

struct TPassKind {
  std::string_view TypeCode;              // written to KCA001
  std::string_view DeleteText;            // followed by " and " and the ledger range condition
  std::string_view HeaderDateColumn;      // the source header's date, for the source range
  std::string_view SelectText;            // followed by " and " and the source range
  std::string_view Caption;               // first value of the progress text
  std::string_view DocumentNumberColumn;  // second value of the progress text
  std::string_view LineNumberColumn;      // with the kind and the document, names a failed line
};
