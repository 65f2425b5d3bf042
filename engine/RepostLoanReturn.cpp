// The loan-out return pass: type "44" ledger rows, valued from the returned loan-out line.
#include <memory>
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

constexpr std::string_view kLoanReturnDelete = " delete JSKKCA where ( KCA001='44' ) ";
// The text ends without a blank, which is fine because RunPass joins the date range on with " and
// ", blanks included.
constexpr std::string_view kLoanReturnSelect =
    " select * from JSKKBA,JSKKBB where (KBA001=KBB001) and (KBB011='T')";
static_assert(kLoanReturnDelete.size() == 37);
static_assert(kLoanReturnSelect.size() == 67);

// KBA003, the return's own date, decides which documents fall in the range. The date of the
// loan-out it refers to plays no part in the selection.
constexpr TPassKind kLoanReturnKind{.TypeCode = "44",
                                    .DeleteText = kLoanReturnDelete,
                                    .HeaderDateColumn = "KBA003",
                                    .SelectText = kLoanReturnSelect,
                                    .Caption = "借出还入单",
                                    .DocumentNumberColumn = "KBB001",
                                    .LineNumberColumn = "KBB002"};

// The select's columns, resolved once per pass.
struct TLoanReturnColumns {
  explicit TLoanReturnColumns(TDataSet& s)
      : KBA002(s.FieldByName("KBA002")),
        KBA003(s.FieldByName("KBA003")),
        KBA004(s.FieldByName("KBA004")),
        KBA005(s.FieldByName("KBA005")),
        KBA006(s.FieldByName("KBA006")),
        KBA007(s.FieldByName("KBA007")),
        KBA008(s.FieldByName("KBA008")),
        KBB001(s.FieldByName("KBB001")),
        KBB002(s.FieldByName("KBB002")),
        KBB003(s.FieldByName("KBB003")),
        KBB005(s.FieldByName("KBB005")),
        KBB006(s.FieldByName("KBB006")),
        KBB007(s.FieldByName("KBB007")),
        KBB008(s.FieldByName("KBB008")),
        KBB009(s.FieldByName("KBB009")),
        KBB010(s.FieldByName("KBB010")),
        KBB023(s.FieldByName("KBB023")) {}
  TField KBA002, KBA003, KBA004, KBA005, KBA006, KBA007, KBA008;
  TField KBB001, KBB002, KBB003, KBB005, KBB006, KBB007, KBB008, KBB009, KBB010, KBB023;
};

// Shared by the read-ahead and the fill, so that both produce the same text. The number must come
// before the line, as the template's keys do.
std::string SourceLineStatement(std::string_view number, std::string_view line) {
  return StatementText(kReturnSourceLineLookup, {number, line});
}

// The lookups of one return line, built as the fill builds them.
TRowAhead LoanReturnLookups(TDataSet& source) {
  // Follows the order in which the fill opens its queries. The source number and line are the
  // return line's KBB009 and KBB010, not its own KBB001 and KBB002.
  return [c = TLoanReturnColumns(source)](std::vector<std::string>& statements) {
    const std::string number = c.KBB009.AsString();
    const std::string line = c.KBB010.AsString();
    statements.push_back(WarehouseAttributeStatement(c.KBB006.AsString()));
    statements.push_back(StatementText(kReturnSourceHeaderLookup, {number}));
    statements.push_back(SourceLineStatement(number, line));
    statements.push_back(StockUnitStatement(c.KBB003.AsString()));
    UnitRateLookups(c.KBB003.AsString(), c.KBB005.AsString(), statements);
    statements.push_back(
        StatementText(kReturnSourceCostLookup, {c.KBB008.AsString(), number, line}));
  };
}

}  // namespace

// Price, rate and unit cost come from the source loan-out and its ledger row, not from the return.
// Where that ledger row is itself being reposted, its pass has to run first, or this one values
// the return from the older row or from none.
void TdmVarnex::RepostLoanReturn() {
  RunPass(*this, kLoanReturnKind, LoanReturnLookups, [this](TDataSet& source) -> TRowFill {
    return [this, c = TLoanReturnColumns(source), open = QueryOpener()] {
      TLedgerRow& row = FLedgerRow;
      row[FKCA001] = kLoanReturnKind.TypeCode;
      row[FKCA002] = c.KBB001.AsString();
      row[FKCA003] = c.KBB002.AsString();
      row[FKCA004] = c.KBA004.AsString();
      row[FKCA005] = c.KBA003.AsString();
      row[FKCA006] = c.KBB003.AsString();
      row[FKCA007] = c.KBB006.AsString();
      row[FKCA008] = WarehouseAttribute(*this, row[FKCA007]);
      row[FKCA009] = c.KBA002.AsString();

      // Held as locals because three lookups below need them. They are moved into the row only
      // after the last of these.
      std::string sourceType = c.KBB008.AsString();
      std::string sourceNumber = c.KBB009.AsString();
      std::string sourceLine = c.KBB010.AsString();
      {
        // The block closes this query before the next one is opened.
        const std::unique_ptr<TDataSet> header =
            OpenQueryDataSet(StatementText(kReturnSourceHeaderLookup, {sourceNumber}), 0);
        // A return whose source header is gone still gets its ledger row. The three fields are
        // then set to empty text explicitly, because FLedgerRow is the same buffer for every line.
        const bool found = !header->IsEmpty();
        row[FKCA010] = found ? header->FieldByName("KAA008").AsString() : std::string();
        row[FKCA011] = found ? header->FieldByName("KAA009").AsString() : std::string();
        row[FKCA029] = found ? header->FieldByName("KAA003").AsString() : std::string();
      }

      row[FKCA012] = c.KBB005.AsString();
      row[FKCA013] = c.KBB007.AsString();

      // The quantity in the return line's own unit. The price is applied to it as it stands, while
      // the stock quantity further down is converted first.
      const double returned = c.KBB007.AsFloat();
      {
        const std::unique_ptr<TDataSet> line =
            OpenQueryDataSet(SourceLineStatement(sourceNumber, sourceLine), 0);
        // The query joins header and line, so it is empty when either is missing. Price and both
        // amounts then get kNoValue, which keeps an unknown price distinct from a price of zero.
        if (line->IsEmpty()) {
          row[FKCA014] = kNoValue;
          row[FKCA015] = kNoValue;
          row[FKCA016] = kNoValue;
        } else {
          const TField price = line->FieldByName("KAB008");
          row[FKCA014] = price.AsString();
          // Returning 4 at a price of 2.5 gives 10 for KCA015. With 6 in KAA009, KCA016 becomes
          // 60.
          const double amount = returned * price.AsFloat();
          row[FKCA015] = LedgerNumber("KCA015", amount);
          // Multiplies the unformatted amount, so whatever LedgerNumber does to the KCA015 text
          // does not carry over into KCA016.
          row[FKCA016] = LedgerNumber("KCA016", amount * line->FieldByName("KAA009").AsFloat());
        }
      }

      row[FKCA017] = StockUnit(*this, row[FKCA006]);
      // Needs KCA006 and KCA012 already set in the row. With 4 returned and a factor of 12, the
      // stock quantity is 48.
      const double factor = GetUnitRate(row[FKCA006], row[FKCA012], open);
      const double stockQuantity = returned * factor;
      row[FKCA018] = LedgerNumber("KCA018", stockQuantity);

      // An empty result means there is no unit cost to be had from the source ledger row, and it
      // must be tested before it is read. With a cost of 1.5 and a stock quantity of 48, KCA020
      // gets 72.
      if (const std::optional<double> unitCost = SourceUnitCost(
              *this, kReturnSourceCostLookup, sourceType, sourceNumber, sourceLine)) {
        row[FKCA019] = LedgerNumber("KCA019", *unitCost);
        // The quantity returned here, not the whole loan-out's: a partial return takes back
        // only its own share of the stock value.
        row[FKCA020] = LedgerNumber("KCA020", *unitCost * stockQuantity);
      } else {
        // Both fields are written in this branch too, so that no cost is made up for the line and
        // none from the line before remains.
        row[FKCA019] = kNoValue;
        row[FKCA020] = kNoValue;
      }

      row[FKCA021] = kOutOfLoanedStock;
      row[FKCA022] = c.KBA005.AsString();
      row[FKCA023] = c.KBA006.AsString();
      row[FKCA024] = c.KBA007.AsString();
      row[FKCA025] = c.KBA008.AsString();
      // From here on the three locals are empty or unspecified, so a lookup that needs them has to
      // go above this line.
      row[FKCA026] = std::move(sourceType);
      row[FKCA027] = std::move(sourceNumber);
      row[FKCA028] = std::move(sourceLine);
      row[FKCA030] = kRepostedFlag;
      row[FKCA901] = DECoder().GetInfo(kUserNode, kUserKey);
      row[FKCA043] = c.KBB023.AsString();
    };
  });
}
