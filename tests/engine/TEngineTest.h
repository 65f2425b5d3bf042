// The engine tests' fixture: a fresh database per backend, a session and a real re-post window
// owning the data module under test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/TdmVarnex.h"
#include "host/TLedgerSlot.h"
#include "host/TkqDECoder.h"
#include "shell/TfrmVarnex.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

// One ledger row as the database holds it: 32 texts in slot order.
using TStoredRow = std::vector<std::string>;
// Expected texts of some slots of a row.
using TSlotValues = std::vector<std::pair<TLedgerSlot, std::string>>;

class TEngineTest : public ::testing::TestWithParam<TBackend> {
 protected:
  static constexpr const char* kUser = "U01";

  // The master fixture (company, closing, warehouses, items, conversions) is always loaded.
  void SetUp() override;
  void Load(const std::string& fixture);
  // Puts the dates into the window and the ledger condition into the data module, as a run does.
  void SetRange(const std::string& start, const std::string& end);
  // The documents fixture, with the range it is written for: February 2026.
  void LoadFebruaryDocuments();

  // The rows of one kind, ordered by document number, line and lot.
  std::vector<TStoredRow> Ledger(std::string_view type);
  // The one row of that kind and key; an empty row (and a failure) when there is none.
  TStoredRow LedgerRow(std::string_view type, std::string_view number, std::string_view line,
                       std::string_view lot = {});
  // "number/line/lot" of every row of the kind, in the order of Ledger.
  std::vector<std::string> LedgerKeys(std::string_view type);

  std::unique_ptr<TTestDatabase> FDatabase;
  std::unique_ptr<TkqDECoder> FSession;
  std::unique_ptr<TfrmVarnex> FForm;
  TdmVarnex* FModule = nullptr;
};

// The column a slot is written to ("KCA019").
std::string SlotColumn(int slot);
void ExpectSlots(const TStoredRow& row, const TSlotValues& expected);
// Every slot, for a full-row check.
void ExpectRow(const TStoredRow& row, const std::vector<std::string>& expected);
