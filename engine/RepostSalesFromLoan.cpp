// The sales-from-loan-out pass: type "33" ledger rows, one per lot row, valued from the source
// loan-out line's ledger row.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/LedgerNumber.h"
#include "engine/LedgerValues.h"
#include "engine/Lookup.h"
#include "engine/LookupTemplates.h"
#include "engine/PassFrame.h"
#include "engine/TdmVarnex.h"
#include "host/TkqDECoder.h"
#include "platform/TDataSet.h"

namespace {

constexpr std::string_view kSalesDelete = " delete JSKKCA where  (KCA001='33') ";
// The left join keeps a line without lot rows as a single row with null KEC columns, while a line
// with three lot rows comes back three times. Only lines whose source type is '43' are taken. The
// date range is added behind the last condition.
constexpr std::string_view kSalesSelect =
    " select * from JSKKEA,JSKKEB  LEFT join JSKKEC ON (KEC001 = KEB001) AND (KEC002 = KEB002 )  "
    "where (KEA001=KEB001) and (KEB015='43') and (KEB021 = 'T') ";
static_assert(kSalesDelete.size() == 36);
static_assert(kSalesSelect.size() == 151);

// The line number column is the same on all lot rows of a line, so a conversion error names the
// line but not the lot.
constexpr TPassKind kSalesKind{.TypeCode = "33",
                               .DeleteText = kSalesDelete,
                               .HeaderDateColumn = "KEA003",
                               .SelectText = kSalesSelect,
                               .Caption = "销货单",
                               .DocumentNumberColumn = "KEB001",
                               .LineNumberColumn = "KEB002"};

// The lot of a line sold without lot rows.
constexpr std::string_view kNoLot = "********************";
static_assert(kNoLot.size() == 20);

// The select's columns, resolved once per pass.
struct TSalesColumns {
  // The KEC columns belong to the select even where no lot row matched, so they resolve here in
  // any case and only their values are null.
  explicit TSalesColumns(TDataSet& s)
      : KEA002(s.FieldByName("KEA002")),
        KEA003(s.FieldByName("KEA003")),
        KEA004(s.FieldByName("KEA004")),
        KEA005(s.FieldByName("KEA005")),
        KEA006(s.FieldByName("KEA006")),
        KEA007(s.FieldByName("KEA007")),
        KEA008(s.FieldByName("KEA008")),
        KEA009(s.FieldByName("KEA009")),
        KEA010(s.FieldByName("KEA010")),
        KEB001(s.FieldByName("KEB001")),
        KEB002(s.FieldByName("KEB002")),
        KEB003(s.FieldByName("KEB003")),
        KEB005(s.FieldByName("KEB005")),
        KEB006(s.FieldByName("KEB006")),
        KEB007(s.FieldByName("KEB007")),
        KEB010(s.FieldByName("KEB010")),
        KEB011(s.FieldByName("KEB011")),
        KEB012(s.FieldByName("KEB012")),
        KEB015(s.FieldByName("KEB015")),
        KEB016(s.FieldByName("KEB016")),
        KEB017(s.FieldByName("KEB017")),
        KEC003(s.FieldByName("KEC003")),
        KEC004(s.FieldByName("KEC004")) {}
  TField KEA002, KEA003, KEA004, KEA005, KEA006, KEA007, KEA008, KEA009, KEA010;
  TField KEB001, KEB002, KEB003, KEB005, KEB006, KEB007, KEB010, KEB011, KEB012;
  TField KEB015, KEB016, KEB017, KEC003, KEC004;
};

// The lookups of one sales row, built as the fill builds them.
TRowAhead SalesLookups(TDataSet& source) {
  // Pushed in the fill's order, with the source header last because the fill opens it last.
  // Neither lot column enters a lookup, so the lot rows of one line name identical statements.
  return [c = TSalesColumns(source)](std::vector<std::string>& statements) {
    const std::string number = c.KEB016.AsString();
    statements.push_back(WarehouseAttributeStatement(c.KEB006.AsString()));
    statements.push_back(StockUnitStatement(c.KEB003.AsString()));
    UnitRateLookups(c.KEB003.AsString(), c.KEB005.AsString(), statements);
    statements.push_back(
        StatementText(kSalesSourceCostLookup, {c.KEB015.AsString(), number, c.KEB017.AsString()}));
    statements.push_back(StatementText(kSalesSourceHeaderLookup, {number}));
  };
}

}  // namespace

// Writes one ledger row per row of the join, so lot rows of one sales line share KCA002 and KCA003
// and differ in lot and quantities. Unit cost comes from the source loan-out's ledger row, which
// therefore has to be up to date before this pass runs.
void TdmVarnex::RepostSalesFromLoan() {
  RunPass(*this, kSalesKind, SalesLookups, [this](TDataSet& source) -> TRowFill {
    return [this, c = TSalesColumns(source), open = QueryOpener()] {
      TLedgerRow& row = FLedgerRow;
      row[FKCA001] = kSalesKind.TypeCode;
      row[FKCA002] = c.KEB001.AsString();
      row[FKCA003] = c.KEB002.AsString();
      row[FKCA004] = c.KEA004.AsString();
      row[FKCA005] = c.KEA003.AsString();
      row[FKCA006] = c.KEB003.AsString();
      row[FKCA007] = c.KEB006.AsString();
      row[FKCA008] = WarehouseAttribute(*this, row[FKCA007]);

      // A lot row without a lot number counts as the line itself.
      std::string lot = c.KEC003.AsString();
      // Must be decided while the lot is still as read: once the placeholder below is in, the lot
      // is no longer empty and KEC004 would be picked for a line without lots. A line of 10 split
      // into lots of 6 and 4 gives rows of 6 and 4; without lot rows it gives one row of 10.
      const TField& quantityColumn = lot.empty() ? c.KEB007 : c.KEC004;
      if (lot.empty()) lot = kNoLot;
      // The text and the number are taken from the same column, so KCA013 and the converted
      // quantity cannot disagree.
      row[FKCA013] = quantityColumn.AsString();
      const double quantity = quantityColumn.AsFloat();

      row[FKCA009] = c.KEA002.AsString();
      row[FKCA010] = c.KEA008.AsString();
      row[FKCA011] = c.KEA009.AsString();
      row[FKCA012] = c.KEB005.AsString();
      row[FKCA014] = c.KEB010.AsString();
      row[FKCA015] = c.KEB011.AsString();
      row[FKCA016] = c.KEB012.AsString();
      row[FKCA017] = StockUnit(*this, row[FKCA006]);

      const double factor = GetUnitRate(row[FKCA006], row[FKCA012], open);
      // For the lot of 6 and a factor of 12 this is 72, the lot's share alone.
      const double stockQuantity = quantity * factor;
      row[FKCA018] = LedgerNumber("KCA018", stockQuantity);

      // Set ahead of the cost lookup, which takes its three keys from these fields; the header
      // lookup further down reads KCA027 as well.
      row[FKCA026] = c.KEB015.AsString();
      row[FKCA027] = c.KEB016.AsString();
      row[FKCA028] = c.KEB017.AsString();
      if (const std::optional<double> unitCost = SourceUnitCost(
              *this, kSalesSourceCostLookup, row[FKCA026], row[FKCA027], row[FKCA028])) {
        // The cost is the source row's KCA019, taken over unchanged. At a cost of 2 and a stock
        // quantity of 72, KCA020 gets 144.
        row[FKCA019] = LedgerNumber("KCA019", *unitCost);
        // This row's own stock quantity: on lot rows the line's whole quantity would be
        // counted once per lot.
        row[FKCA020] = LedgerNumber("KCA020", *unitCost * stockQuantity);
      } else {
        // Without a source cost, the row is still written, with kNoValue in place of a zero cost.
        row[FKCA019] = kNoValue;
        row[FKCA020] = kNoValue;
      }

      row[FKCA021] = kOutOfLoanedStock;
      row[FKCA022] = c.KEA005.AsString();
      row[FKCA023] = c.KEA006.AsString();
      row[FKCA024] = c.KEA007.AsString();
      row[FKCA025] = c.KEA010.AsString();
      // The date of the source loan-out, found by its number alone. The line number is not needed,
      // since KAA003 is a header column.
      row[FKCA029] =
          LookupText(*this, StatementText(kSalesSourceHeaderLookup, {row[FKCA027]}), "KAA003");
      row[FKCA030] = kRepostedFlag;
      row[FKCA901] = DECoder().GetInfo(kUserNode, kUserKey);
      // Holds either the real lot number or the twenty-character placeholder, never an empty text.
      // The move comes last because the string is not usable afterwards.
      row[FKCA043] = std::move(lot);
    };
  });
}
