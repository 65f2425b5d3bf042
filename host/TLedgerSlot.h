// The suite's ledger table JSKKCA as the job writes it: its 32 columns in the order of the
// ledger insert, each with the slot of the row buffer that fills it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

enum TLedgerSlot : int {
  FKCA001,
  FKCA002,
  FKCA003,
  FKCA004,
  FKCA005,
  FKCA006,
  FKCA007,
  FKCA008,
  FKCA009,
  FKCA010,
  FKCA011,
  FKCA012,
  FKCA013,
  FKCA014,
  FKCA015,
  FKCA016,
  FKCA017,
  FKCA018,
  FKCA019,
  FKCA020,
  FKCA021,
  FKCA022,
  FKCA023,
  FKCA024,
  FKCA025,
  FKCA026,
  FKCA027,
  FKCA028,
  FKCA029,
  FKCA030,
  FKCA901,
  FKCA043,
  LedgerSlotCount
};

// Each slot beside its column, in slot order.
inline constexpr std::array<std::pair<TLedgerSlot, std::string_view>, LedgerSlotCount>
    kLedgerColumns{{
        {FKCA001, "KCA001"}, {FKCA002, "KCA002"}, {FKCA003, "KCA003"}, {FKCA004, "KCA004"},
        {FKCA005, "KCA005"}, {FKCA006, "KCA006"}, {FKCA007, "KCA007"}, {FKCA008, "KCA008"},
        {FKCA009, "KCA009"}, {FKCA010, "KCA010"}, {FKCA011, "KCA011"}, {FKCA012, "KCA012"},
        {FKCA013, "KCA013"}, {FKCA014, "KCA014"}, {FKCA015, "KCA015"}, {FKCA016, "KCA016"},
        {FKCA017, "KCA017"}, {FKCA018, "KCA018"}, {FKCA019, "KCA019"}, {FKCA020, "KCA020"},
        {FKCA021, "KCA021"}, {FKCA022, "KCA022"}, {FKCA023, "KCA023"}, {FKCA024, "KCA024"},
        {FKCA025, "KCA025"}, {FKCA026, "KCA026"}, {FKCA027, "KCA027"}, {FKCA028, "KCA028"},
        {FKCA029, "KCA029"}, {FKCA030, "KCA030"}, {FKCA901, "KCA901"}, {FKCA043, "KCA043"},
    }};

constexpr bool InSlotOrder() {
  for (int slot = 0; slot < LedgerSlotCount; ++slot) {
    if (kLedgerColumns[slot].first != slot) return false;
  }
  return true;
}
static_assert(InSlotOrder(), "kLedgerColumns must list the slots in their order");

inline constexpr std::string_view LedgerColumn(TLedgerSlot slot) {
  return kLedgerColumns[slot].second;
}

// The columns in slot order, comma-separated without blanks: "KCA001,KCA002,...,KCA043".
std::string LedgerColumnList();

using TLedgerRow = std::array<std::string, LedgerSlotCount>;
