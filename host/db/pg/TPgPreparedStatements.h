// The statements a PostgreSQL connection has prepared, by shape (literals as $n): new shapes are
// prepared as they come, up to a budget, so texts that differ only in their values share a plan.
#pragma once

#include <string>
#include <unordered_map>

// States of a shape: unknown (never tried, or forgotten: it is prepared when next sent),
// prepared under a name, or refused (it does not prepare, and runs as plain text for good).
// Invariants: a name is given once per connection; at most kMaxPrepared names are given, so
// that texts built with values outside quotes cannot grow the server's memory without bound.
class TPgPreparedStatements {
 public:
  static constexpr int kMaxPrepared = 512;
  enum class TState { Unknown, Prepared, Refused };

  TState StateOf(const std::string& shape) const {
    const auto known = FNames.find(shape);
    if (known == FNames.end()) return TState::Unknown;
    return known->second.empty() ? TState::Refused : TState::Prepared;
  }
  // The name a prepared shape runs under; null in the other states.
  const std::string* NameOf(const std::string& shape) const {
    const auto known = FNames.find(shape);
    return known == FNames.end() || known->second.empty() ? nullptr : &known->second;
  }
  // Whether a new shape may still be prepared.
  bool HasRoom() const { return FGiven < kMaxPrepared; }
  // A name no shape had: the caller prepares the shape under it, then calls Prepared.
  std::string NewName() { return "varnex_" + std::to_string(++FGiven); }
  const std::string& Prepared(const std::string& shape, std::string name) {
    return FNames.insert_or_assign(shape, std::move(name)).first->second;
  }
  void Refused(const std::string& shape) { FNames.insert_or_assign(shape, std::string()); }
  // Prepared afresh next time, against the table as it now is. The old plan stays on the
  // server until the connection closes: deallocating it could put a statement between results
  // still to be read.
  void Forget(const std::string& shape) { FNames.erase(shape); }

 private:
  std::unordered_map<std::string, std::string> FNames;  // "" for a refused shape
  int FGiven = 0;
};
