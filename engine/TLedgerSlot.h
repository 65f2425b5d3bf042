// The 32 slots of the ledger row buffer, in the order of the ledger insert's column list.
#pragma once

#include <array>
#include <string>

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

using TLedgerRow = std::array<std::string, LedgerSlotCount>;
