// The catalogue messages that end or refuse a run, and what each means for the run.
#pragma once

#include <string_view>

// The job shows exactly one of these when a run of its window ends, or refuses to start one.
inline constexpr std::string_view kMsgRunDone = "200221002";
inline constexpr std::string_view kMsgRunFailed = "203021002";
// A run refused by the window's checks, before anything is written.
inline constexpr std::string_view kMsgDateEmpty = "203031003";
inline constexpr std::string_view kMsgBeforeClosing = "263011000";
inline constexpr std::string_view kMsgNoKindTicked = "373011000";
// The host's own box, beside the catalogue's: another run holds the ledger.
inline constexpr std::string_view kMsgLedgerBusy = "erphost-busy";

enum class TMessageMeaning {
  Other,    // not an end of a run: the run, if any, goes on
  Done,     // the run finished
  Failed,   // the run stopped at an error; the host's log has the cause
  Refused,  // the run was refused before it wrote anything
};

constexpr TMessageMeaning MeaningOf(std::string_view id) {
  if (id == kMsgRunDone) return TMessageMeaning::Done;
  if (id == kMsgRunFailed) return TMessageMeaning::Failed;
  if (id == kMsgDateEmpty || id == kMsgBeforeClosing || id == kMsgNoKindTicked) {
    return TMessageMeaning::Refused;
  }
  return TMessageMeaning::Other;
}

// The job's last word on a run that it started: done or failed.
constexpr bool EndsRun(std::string_view id) {
  const TMessageMeaning meaning = MeaningOf(id);
  return meaning == TMessageMeaning::Done || meaning == TMessageMeaning::Failed;
}
