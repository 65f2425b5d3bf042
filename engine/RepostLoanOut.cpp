// The loan-out slip pass: type "43" ledger rows, converted to the stock unit and valued.
#include <string>
#include <string_view>
#include <vector>

#include "engine/LedgerNumber.h"
#include "engine/LedgerValues.h"
#include "engine/Lookup.h"
#include "engine/PassFrame.h"
#include "engine/TdmVarnex.h"
#include "host/TkqDECoder.h"
#include "platform/TDataSet.h"

namespace {

// RunPass appends " and " and the module's range condition, so the text must already hold a where
// clause. The type code in it has to equal the TypeCode below, or the pass would delete one kind's
// rows and insert another's.
constexpr std::string_view kLoanOutDelete = " delete JSKKCA where ( KCA001='43' ) ";
// Gives one row per document line, header columns repeated on each. RunPass adds the date range on
// KAA003 behind the last condition, so nothing such as an order clause may follow it here.
constexpr std::string_view kLoanOutSelect =
    " select * from JSKKAA,JSKKAB where (KAA001=KAB001) and (KAB023 = 'T') ";
// Checks the length only: another two-character type code would still pass.
static_assert(kLoanOutDelete.size() == 37);

// The document and line number columns serve RunPass itself, for the progress label and for naming
// the line in a conversion error. They must be columns of the select above.
constexpr TPassKind kLoanOutKind{.TypeCode = "43",
                                 .DeleteText = kLoanOutDelete,
                                 .HeaderDateColumn = "KAA003",
                                 .SelectText = kLoanOutSelect,
                                 .Caption = "借出单",
                                 .DocumentNumberColumn = "KAB001",
                                 .LineNumberColumn = "KAB002"};

// The select's columns, resolved once per pass.
struct TLoanOutColumns {
  // A column missing from the select shows up here, before the first row is filled, not in the
  // middle of the loop.
  explicit TLoanOutColumns(TDataSet& s)
      : KAA002(s.FieldByName("KAA002")),
        KAA003(s.FieldByName("KAA003")),
        KAA004(s.FieldByName("KAA004")),
        KAA005(s.FieldByName("KAA005")),
        KAA006(s.FieldByName("KAA006")),
        KAA007(s.FieldByName("KAA007")),
        KAA008(s.FieldByName("KAA008")),
        KAA009(s.FieldByName("KAA009")),
        KAA010(s.FieldByName("KAA010")),
        KAB001(s.FieldByName("KAB001")),
        KAB002(s.FieldByName("KAB002")),
        KAB003(s.FieldByName("KAB003")),
        KAB005(s.FieldByName("KAB005")),
        KAB006(s.FieldByName("KAB006")),
        KAB007(s.FieldByName("KAB007")),
        KAB008(s.FieldByName("KAB008")),
        KAB009(s.FieldByName("KAB009")),
        KAB010(s.FieldByName("KAB010")),
        KAB017(s.FieldByName("KAB017")),
        KAB018(s.FieldByName("KAB018")),
        KAB019(s.FieldByName("KAB019")),
        KAB035(s.FieldByName("KAB035")) {}
  // Each field reads the row the data set currently stands on, so the same set of columns serves
  // every line, and also the rows viewed ahead.
  TField KAA002, KAA003, KAA004, KAA005, KAA006, KAA007, KAA008, KAA009, KAA010;
  TField KAB001, KAB002, KAB003, KAB005, KAB006, KAB007, KAB008, KAB009, KAB010;
  TField KAB017, KAB018, KAB019, KAB035;
};

// The lookups of one loan-out line, built as the fill builds them.
TRowAhead LoanOutLookups(TDataSet& source) {
  // The order follows the fill: warehouse attribute, stock unit, unit rate, item cost. A change to
  // a lookup's arguments in the fill has to be made here too, or the statement read ahead is not
  // the one the fill opens.
  return [c = TLoanOutColumns(source)](std::vector<std::string>& statements) {
    const std::string item = c.KAB003.AsString();
    const std::string warehouse = c.KAB006.AsString();
    statements.push_back(WarehouseAttributeStatement(warehouse));
    statements.push_back(StockUnitStatement(item));
    UnitRateLookups(item, c.KAB005.AsString(), statements);
    ItemCostLookups(c.KAA003.AsString(), item, warehouse, c.KAB035.AsString(), statements);
  };
}

}  // namespace

// The outer lambda runs once per pass and resolves the columns and the query opener. The inner one
// runs per line and only fills FLedgerRow; RunPass inserts the row afterwards. Several steps read
// fields set earlier in the same row, so their order matters.
void TdmVarnex::RepostLoanOut() {
  RunPass(*this, kLoanOutKind, LoanOutLookups, [this](TDataSet& source) -> TRowFill {
    return [this, c = TLoanOutColumns(source), open = QueryOpener()] {
      TLedgerRow& row = FLedgerRow;
      row[FKCA001] = kLoanOutKind.TypeCode;
      row[FKCA002] = c.KAB001.AsString();
      row[FKCA003] = c.KAB002.AsString();
      row[FKCA004] = c.KAA004.AsString();
      row[FKCA005] = c.KAA003.AsString();
      row[FKCA006] = c.KAB003.AsString();
      row[FKCA007] = c.KAB006.AsString();
      row[FKCA008] = WarehouseAttribute(*this, row[FKCA007]);
      row[FKCA009] = c.KAA002.AsString();
      row[FKCA010] = c.KAA008.AsString();
      row[FKCA011] = c.KAA009.AsString();
      row[FKCA012] = c.KAB005.AsString();
      row[FKCA013] = c.KAB007.AsString();
      row[FKCA014] = c.KAB008.AsString();
      row[FKCA015] = c.KAB009.AsString();
      row[FKCA016] = c.KAB010.AsString();
      row[FKCA017] = StockUnit(*this, row[FKCA006]);

      // The factor turns the quantity in the line's own unit into the stock unit. With 3 in KAB007
      // and a factor of 12, KCA018 gets 36 while KCA013 keeps the 3.
      const double factor = GetUnitRate(row[FKCA006], row[FKCA012], open);
      const double stockQuantity = c.KAB007.AsFloat() * factor;
      row[FKCA018] = LedgerNumber("KCA018", stockQuantity);

      std::string lot = c.KAB035.AsString();
      // Costing takes the converted quantity, not the entered one, together with the document
      // date, item, warehouse and lot already gathered.
      const auto [unitCost, costAmount] =
          GetItemCost(row[FKCA005], row[FKCA006], open, stockQuantity, row[FKCA007], lot);
      row[FKCA019] = LedgerNumber("KCA019", unitCost);
      row[FKCA020] = LedgerNumber("KCA020", costAmount);

      row[FKCA021] = kIntoLoanedStock;
      row[FKCA022] = c.KAA005.AsString();
      row[FKCA023] = c.KAA006.AsString();
      row[FKCA024] = c.KAA007.AsString();
      row[FKCA025] = c.KAA010.AsString();
      row[FKCA026] = c.KAB017.AsString();
      row[FKCA027] = c.KAB018.AsString();
      row[FKCA028] = c.KAB019.AsString();
      // A loan-out is its own source, so its own date stands here. The return and sales passes put
      // the source loan-out's KAA003 in this field.
      row[FKCA029] = row[FKCA005];
      row[FKCA030] = kRepostedFlag;
      row[FKCA901] = DECoder().GetInfo(kUserNode, kUserKey);
      // The lot is moved out only now, after the costing above has used it.
      row[FKCA043] = std::move(lot);
    };
  });
}
