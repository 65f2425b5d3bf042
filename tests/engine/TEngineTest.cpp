// The engine tests' fixture and ledger row helpers.
#include "tests/engine/TEngineTest.h"

#include "host/Libqzl.h"
#include "host/QuotedStr.h"
#include "host/TkqDateEdit.h"

// Builds the chain each engine test runs on: database, master data, session, window and, inside
// the window, the data module. The order is fixed, as each step needs the one before. Tests then
// load documents, set the range, run passes and read the ledger back through Ledger, on which
// LedgerRow and LedgerKeys are built.
void TEngineTest::SetUp() {
  FDatabase = std::make_unique<TTestDatabase>(GetParam());
  Load("engine-master.sql");
  FSession = FDatabase->MakeSession();
  FSession->SetUserId(kUser);
  FForm = std::make_unique<TfrmVarnex>(*FSession);
  FForm->CreateDataModuleOnce();
  // A borrowed pointer: the window owns the module. The cast to a reference throws if the window
  // made a module of another type.
  FModule = &dynamic_cast<TdmVarnex&>(*FForm->DataModule());
}

void TEngineTest::Load(const std::string& fixture) {
  FDatabase->RunFile(FixturePath(fixture));
}

// The range is kept in two places that must agree: the window's dates select the documents, the
// module's condition limits the ledger delete. If they differed, a pass would delete rows it does
// not rebuild.
void TEngineTest::SetRange(const std::string& start, const std::string& end) {
  FForm->edDate01->SetText(start);
  FForm->edDate02->SetText(end);
  FModule->FRangeCondition = GenStartEndSQL("", "KCA005", start, end);
}

void TEngineTest::LoadFebruaryDocuments() {
  Load("engine-documents.sql");
  SetRange("20260201", "20260228");
}

std::vector<TStoredRow> TEngineTest::Ledger(std::string_view type) {
  // As the host does where a run ends: a server may still owe the session's last write.
  FSession->Database().Flush();
  // The columns come in slot order, so a row can be indexed with FKCA constants.
  return FDatabase->Query("select " + LedgerColumnList() + " from JSKKCA where KCA001=" +
                          QuotedStr(type) + " order by KCA002, KCA003, KCA043");
}

TStoredRow TEngineTest::LedgerRow(std::string_view type, std::string_view number,
                                  std::string_view line, std::string_view lot) {
  std::vector<TStoredRow> found;
  for (TStoredRow& row : Ledger(type))
    if (row[FKCA002] == number && row[FKCA003] == line && (lot.empty() || row[FKCA043] == lot))
      found.push_back(std::move(row));
  // Several matches fail just like none, so a duplicate row cannot pass unnoticed.
  if (found.size() != 1) {
    ADD_FAILURE() << found.size() << " ledger rows of type " << type << " for " << number << "/"
                  << line << "/" << lot;
    // Full width, so that callers can still index slots after the failure.
    return TStoredRow(LedgerSlotCount);
  }
  return found.front();
}

std::vector<std::string> TEngineTest::LedgerKeys(std::string_view type) {
  std::vector<std::string> keys;
  for (const TStoredRow& row : Ledger(type))
    keys.push_back(row[FKCA002] + "/" + row[FKCA003] + "/" + row[FKCA043]);
  return keys;
}

std::string SlotColumn(int slot) {
  return std::string(LedgerColumn(static_cast<TLedgerSlot>(slot)));
}

void ExpectSlots(const TStoredRow& row, const TSlotValues& expected) {
  // Guards the indexing below.
  ASSERT_EQ(row.size(), static_cast<size_t>(LedgerSlotCount));
  for (const auto& [slot, value] : expected) EXPECT_EQ(row[slot], value) << SlotColumn(slot);
}

void ExpectRow(const TStoredRow& row, const std::vector<std::string>& expected) {
  // A value left out of the list is reported here instead of shifting all later comparisons.
  ASSERT_EQ(expected.size(), static_cast<size_t>(LedgerSlotCount));
  ASSERT_EQ(row.size(), expected.size());
  for (int slot = 0; slot < LedgerSlotCount; ++slot)
    EXPECT_EQ(row[slot], expected[slot]) << SlotColumn(slot);
}
