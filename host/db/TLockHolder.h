// Who holds a ledger's lock: the one line a holder leaves for the re-posts that find it taken.
#pragma once

#include <ctime>
#include <optional>
#include <string>

struct TLockHolder {
  std::string User;
  std::string Host;
  std::time_t Since = 0;
  std::string Range;  // yyyymmdd-yyyymmdd as the holder was given it
  long Process = 0;

  // The holder as this process is now: host name, process id, the time now.
  static TLockHolder Here(std::string user, std::string range);
  // One line of blank-free words, short because a server may cut it at 63 bytes: range,
  // seconds since 1970, process, user@host (what a cut takes is the end of the host).
  std::string Encode() const;
  // Empty when `line` is not what Encode writes.
  static std::optional<TLockHolder> Decode(const std::string& line);
  // For a person: "tester on host h (process 12) since 2026-12-22 05:27:29 UTC, re-posting
  // 20261101 to 20261231".
  std::string Describe() const;
};
