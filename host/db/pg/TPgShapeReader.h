// How the PostgreSQL connection reads a statement text: one statement or several, whether it
// writes or opens a transaction, and its literals lifted out as parameters $1..$n.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What a statement is to the connection.
struct TPgShape {
  bool Single = false;   // one statement: the pipeline (the extended protocol) takes no more
  bool Plain = false;    // neither opens nor ends a transaction
  bool Write = false;    // an insert, update or delete
  std::string Numbered;  // the text with its literals as $1..$n; empty when it does not prepare
  std::vector<std::string> Literals;  // their values, for Numbered's parameters
  // Where Numbered's row of values begins when it is "insert into T (a, ...) values ($1, ...)"
  // and nothing else, and that T in lower case; npos and empty for any other text.
  size_t Tuple = std::string::npos;
  std::string Table;
  // A sure select's names (TStatementAccess::Read), null for any other statement.
  std::shared_ptr<const std::vector<std::string>> Reads;
};

// Invariant: the reading of a skeleton (the text with its literals as `?`) depends on the
// skeleton alone, so it is made once and kept, for at most kMaxSkeletons skeletons; texts of
// more are read afresh each time, never dropped from memory piecemeal.
class TPgShapeReader {
 public:
  static constexpr size_t kMaxSkeletons = 1024;
  // The statement's shape: it prepares when it is one query (a select, insert, update or
  // delete) with no dollar signs of its own, and every `?` of its skeleton a lifted literal.
  TPgShape Read(std::string_view sql);

 private:
  struct TReading {
    bool Single = false;
    bool Plain = false;
    bool Write = false;
    bool Query = false;    // a select, insert, update or delete, which may be prepared
    size_t Marks = 0;      // the skeleton's `?`, lifted or not
    std::string Numbered;  // each `?` as $1..$n
    size_t Tuple = std::string::npos;
    std::string Table;
    std::shared_ptr<const std::vector<std::string>> Reads;
  };
  std::unordered_map<std::string, TReading> FReadings;
  // The last statement lifted, kept so that the next one allocates nothing for it.
  std::string FSkeleton;
  std::vector<std::string_view> FLiteralViews;
};
