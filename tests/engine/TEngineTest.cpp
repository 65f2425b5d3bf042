// The engine tests' fixture and ledger row helpers.
#include "tests/engine/TEngineTest.h"

#include "host/Libqzl.h"
#include "host/QuotedStr.h"
#include "host/TkqDateEdit.h"

namespace {

constexpr const char* kLedgerColumns =
    "KCA001,KCA002,KCA003,KCA004,KCA005,KCA006,KCA007,KCA008,KCA009,KCA010,KCA011,KCA012,KCA013,"
    "KCA014,KCA015,KCA016,KCA017,KCA018,KCA019,KCA020,KCA021,KCA022,KCA023,KCA024,KCA025,KCA026,"
    "KCA027,KCA028,KCA029,KCA030,KCA901,KCA043";

}  // namespace

void TEngineTest::SetUp() {
  FDatabase = std::make_unique<TTestDatabase>(GetParam());
  Load("engine-master.sql");
  FSession = FDatabase->MakeSession();
  FSession->SetUserId(kUser);
  FForm = std::make_unique<TfrmVarnex>(*FSession);
  FForm->CreateDataModuleOnce();
  FModule = &dynamic_cast<TdmVarnex&>(*FForm->DataModule());
}

void TEngineTest::Load(const std::string& fixture) {
  FDatabase->RunFile(FixturePath(fixture));
}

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
  return FDatabase->Query(std::string("select ") + kLedgerColumns + " from JSKKCA where KCA001=" +
                          QuotedStr(type) + " order by KCA002, KCA003, KCA043");
}

TStoredRow TEngineTest::LedgerRow(std::string_view type, std::string_view number,
                                  std::string_view line, std::string_view lot) {
  std::vector<TStoredRow> found;
  for (TStoredRow& row : Ledger(type))
    if (row[FKCA002] == number && row[FKCA003] == line && (lot.empty() || row[FKCA043] == lot))
      found.push_back(std::move(row));
  if (found.size() != 1) {
    ADD_FAILURE() << found.size() << " ledger rows of type " << type << " for " << number << "/"
                  << line << "/" << lot;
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
  if (slot == FKCA901) return "KCA901";
  if (slot == FKCA043) return "KCA043";
  std::string digits = std::to_string(slot + 1);
  return "KCA" + std::string(3 - digits.size(), '0') + digits;
}

void ExpectSlots(const TStoredRow& row, const TSlotValues& expected) {
  ASSERT_EQ(row.size(), static_cast<size_t>(LedgerSlotCount));
  for (const auto& [slot, value] : expected) EXPECT_EQ(row[slot], value) << SlotColumn(slot);
}

void ExpectRow(const TStoredRow& row, const std::vector<std::string>& expected) {
  ASSERT_EQ(expected.size(), static_cast<size_t>(LedgerSlotCount));
  ASSERT_EQ(row.size(), expected.size());
  for (int slot = 0; slot < LedgerSlotCount; ++slot)
    EXPECT_EQ(row[slot], expected[slot]) << SlotColumn(slot);
}
