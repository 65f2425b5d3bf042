// The demo company generator: one closed month of history, two open months of loan-outs with
// their returns and sales, and the ledger as it stood before anyone re-posted it.
#include "app/TDemoCompany.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Schema.h"
#include "host/Libqzl.h"
#include "host/QuotedStr.h"
#include "host/TLedgerSlot.h"
#include "host/db/TDatabase.h"
#include "platform/FloatToStr.h"

namespace {

constexpr const char* kClosingYearMonth = "202610";
constexpr const char* kClosingDate = "20261031";
constexpr const char* kClosedMonthStart = "20261001";
// Loan-outs in the closed month fall on kClosedMonthStart plus 0 to 30 days, so the last possible
// day is kClosingDate. The four closing constants have to move together.
constexpr int kClosedMonthDays = 31;
// WriteLoans draws offsets 0 to 60 from TDemoCompany::kFrom and counts those lines as in range
// without checking the date, so this length must not reach past TDemoCompany::kTo.
constexpr int kOpenDays = 61;  // November and December
constexpr const char* kPostingUser = "demo";
constexpr const char* kNoLot = "";
// Categories repeat every 3 items and cost methods every 4, so 48 items give each of the 12
// pairings four times. WriteCosts singles out items by index up to 14, which a smaller count would
// drop.
constexpr int kItemCount = 48;

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : FState(seed) {}
  // The state advances by a constant with unsigned wraparound, then a copy of it is mixed. The
  // whole sequence therefore depends on the seed and on how many numbers were drawn before.
  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be positive, since zero would divide by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Uses up one draw whatever p is: Percent(0) is always false and Percent(100) always true, yet
  // both move the sequence on.
  bool Percent(int p) { return Below(100) < p; }

 private:
  uint64_t FState;
};

// Halves go away from zero, as std::round does: Round(2.25, 1) gives 2.3.
double Round(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

std::string Num(double value) {
  return FloatToStr(value);
}

// Pads with zeros but never cuts: Padded(101, 4) is "0101", while Padded(123456, 5) stays
// "123456". A number past the width makes the document number longer, not wrong.
std::string Padded(int64_t value, int width) {
  std::string text = std::to_string(value);
  return std::string(width > static_cast<int>(text.size()) ? width - text.size() : 0, '0') + text;
}

// Dates travel as yyyymmdd text. NewHeader cuts year and month out of them by position and
// LaterDate compares them as strings, so the result has to keep that form.
std::string AddDays(const std::string& date, int days) {
  return GetAfterNDays(date, days, 2);
}

struct TUnit {
  std::string Name;
  // Kept beside its two parts so the generator can work out stock quantities itself: a G is 1 /
  // 1000 = 0.001 KG, a BOX is 12 / 1 = 12 PCS.
  double StockPerUnit;  // DEC003 / DEC004
  double Dec003, Dec004;
};

struct TCategory {
  const char* Prefix;
  const char* StockUnit;
  std::array<TUnit, 2> Units;
  // The upper limit for quantities in the stock unit or a smaller one. Units larger than the stock
  // unit are capped at 10 in MakeLoanLine.
  int MostQuantity;
  // Allows one decimal in quantities; otherwise partial returns and sales are rounded to whole
  // numbers.
  bool Fractional;
};

const std::array<TCategory, 3> kCategories{{
    {"EL", "PCS", {{{"BOX", 12, 12, 1}, {"CTN", 48, 48, 1}}}, 40, false},
    {"CH", "KG", {{{"G", 0.001, 1, 1000}, {"DRUM", 200, 200, 1}}}, 100, true},
    {"CB", "M", {{{"CM", 0.01, 1, 100}, {"ROLL", 100, 100, 1}}}, 500, false},
}};
// A unit that some lines carry and no conversion row knows: those lines convert to 0.
constexpr const char* kUnconvertedUnit = "SET";

struct TWarehouse {
  const char* Code;
  const char* Attribute;
  // Share of the loan-out lines in percent. PickWarehouse draws from 0 to 99, so the weights must
  // add up to 100.
  int Weight;
};
// W03 holds samples whose movements carry no cost.
const std::array<TWarehouse, 4> kWarehouses{
    {{"W01", "1", 60}, {"W02", "1", 25}, {"W03", "0", 10}, {"W04", "1", 5}}};

struct TCurrency {
  const char* Code;
  double Rate;
};
// NewHeader takes the first entry for about 80 percent of the slips and picks one of the next two
// by a fixed range, so a fourth currency would never be drawn.
const std::array<TCurrency, 3> kCurrencies{{{"NTD", 1}, {"USD", 31.25}, {"JPY", 0.2134}}};
const std::array<const char*, 4> kLoanReasons{"DEMO", "TRIAL", "EXHIBIT", "REPAIR"};
// One remark holds an apostrophe and one is not ASCII, so the inserts work only if quoting and
// text encoding are handled properly on the way to the database.
const std::array<const char*, 5> kRemarks{"", "", "customer's trial unit", "展示用", "urgent"};
// WriteCosts recognises the open month by comparing with "202611"; the other three are written for
// each costed item.
const std::array<const char*, 4> kCostMonths{"202608", "202609", "202610", "202611"};
const std::array<const char*, 6> kCostDates{"20261005", "20261020", "20261104",
                                            "20261118", "20261202", "20261216"};

struct TItem {
  std::string Code;
  // Points into the constant kCategories table, so it stays valid when the item is moved into
  // FItems.
  const TCategory* Category;
  int Method;
  double Cost;   // DEA022
  double Price;  // per stock unit
  // Filled for items of method 4 and left empty for the rest.
  std::vector<std::string> Lots;
};

// One shape serves loan-outs, returns and sales. Returns and sales overwrite some of the drawn
// fields with those of the loan-out they come from.
struct THeader {
  std::string Number, Date, Customer, Department, Salesperson, Currency, Remark;
  double Rate = 1;
};

// Loan-out lines stay in memory after they are written, because returns and sales are derived from
// them later. Header and Item are borrowed pointers into what TGenerator owns.
struct TLoanLine {
  const THeader* Header;
  std::string Line;
  const TItem* Item;
  std::string Unit;
  // Stock units in one unit of the line: 1 for the stock unit or no unit, 0 for the unit without a
  // conversion, which makes the stock quantity 0 as well.
  double Factor;
  std::string Warehouse, WarehouseAttribute;
  double Quantity, Price;
  std::string Lot;
  // Unposted lines are never picked for a return or a sale.
  bool Posted;
  double LedgerCost;  // the unit cost the ledger holds for it
  // Set by WriteReturns and subtracted by WriteSales, so that a line is not returned and sold for
  // more than was lent.
  double Returned = 0;
};

// Builds and runs one insert per row; every value goes in as a quoted literal.
class TRowWriter {
 public:
  // Keeps pointers to both arguments, so the database and the progress callback must outlive the
  // writer.
  TRowWriter(TDatabase& database, const TDemoCompany::TProgress& progress)
      : FDatabase(&database), FProgress(&progress) {}

  // The part of the company the rows that follow belong to, for the progress report.
  void StartPart(const char* part) {
    // Stores just the pointer, so the name must outlive the writer's use of it; string literals
    // do.
    FPart = part;
    Report();
  }
  // Lets callers write columns and values as braced lists. Both are copied into vectors and handed
  // to the template below, which does the checking and the SQL.
  void Insert(std::string_view table, std::initializer_list<const char*> columns,
              std::initializer_list<std::string> values) {
    Insert(table, std::vector<std::string_view>(columns.begin(), columns.end()),
           std::vector<std::string>(values));
  }

  // TValues needs size() and iteration in column order. It is a vector of strings for ordinary
  // rows and a TLedgerRow for the ledger.
  template <class TValues>
  void Insert(std::string_view table, const std::vector<std::string_view>& columns,
              const TValues& values) {
    // Values are matched to columns by position alone, so a differing count is caught here, before
    // any SQL is built.
    if (columns.size() != values.size()) {
      throw std::logic_error("demo insert into " + std::string(table) + ": column count " +
                             std::to_string(columns.size()) + " and value count " +
                             std::to_string(values.size()) + " differ");
    }
    std::string statement = "insert into ";
    statement += table;
    statement += " (";
    bool first = true;
    for (const std::string_view column : columns) {
      if (!first) statement += ',';
      statement += column;
      first = false;
    }
    statement += ") values (";
    first = true;
    for (const std::string& value : values) {
      if (!first) statement += ',';
      statement += QuotedStr(value);
      first = false;
    }
    statement += ')';
    FDatabase->Execute(statement);
    // A row counts after its insert has succeeded. Reports come at rows 1000, 2000 and so on,
    // besides the one at the start of each part.
    if (++FRows % kRowsPerReport == 0) Report();
  }

 private:
  static constexpr int64_t kRowsPerReport = 1000;

  void Report() {
    // The callback may be empty, in which case nothing is reported.
    if (*FProgress) (*FProgress)(FPart, FRows);
  }

  TDatabase* FDatabase;
  const TDemoCompany::TProgress* FProgress;
  const char* FPart = "";
  int64_t FRows = 0;
};

// Makes the whole company from one random stream. The same seed and line count give the same rows
// only while the order and number of draws stay the same: one extra draw anywhere changes
// everything after it. An instance is meant for a single Run, as its lists and sequences are not
// reset.
class TGenerator {
 public:
  TGenerator(TDatabase& database, int64_t lines, uint64_t seed,
             const TDemoCompany::TProgress& progress)
      : FWriter(database, progress), FLines(lines), FRandom(seed) {}

  // The order matters. Costs and loan-outs read the items, returns and sales read the loan-outs,
  // and sales must follow returns because they sell what was not returned.
  TDemoSummary Run() {
    FSummary.ClosingYearMonth = kClosingYearMonth;
    FSummary.ClosingDate = kClosingDate;
    FSummary.From = TDemoCompany::kFrom;
    FSummary.To = TDemoCompany::kTo;
    FWriter.StartPart("company");
    WriteCompany();
    WriteWarehouses();
    FWriter.StartPart("items");
    WriteItems();
    FWriter.StartPart("costs");
    WriteCosts();
    // History in the closed month stays as it is; its ledger rows are outside every re-post.
    FWriter.StartPart("closed month");
    // These lines come on top of FLines: a twentieth of it, but at least 20. For 10000 lines that
    // is 500, for 100 lines it is 20. They stay in FLoans, so they too can be returned or sold in
    // the open months.
    WriteLoans(std::max<int64_t>(20, FLines / 20), kClosedMonthStart, kClosedMonthDays, false);
    FWriter.StartPart("loan-outs");
    WriteLoans(FLines, TDemoCompany::kFrom, kOpenDays, true);
    FWriter.StartPart("returns");
    WriteReturns();
    FWriter.StartPart("sales");
    WriteSales();
    return FSummary;
  }

 private:
  void WriteCompany() {
    FWriter.Insert("QZLCAA", {"CAA002", "CAA003", "CAA011", "CAA013"},
                   {"T", "yyyy/mm/dd", "4", "2"});
    FWriter.Insert("QZLCBA", {"CBA002", "CBA003", "CBA004"},
                   {kClosingYearMonth, kClosingDate, "20261105"});
  }

  void WriteWarehouses() {
    for (const TWarehouse& warehouse : kWarehouses) {
      FWriter.Insert("QZLDDA", {"DDA001", "DDA002"}, {warehouse.Code, warehouse.Attribute});
      ++FSummary.Warehouses;
      // Uses the same test as MakeLoanLine, which gives lines from such a warehouse a ledger cost
      // of 0.
      if (std::string_view(warehouse.Attribute) == "0") ++FSummary.UncostedWarehouses;
    }
  }

  void WriteItems() {
    for (int i = 0; i < kItemCount; ++i) {
      TItem item;
      // Item 0 is EL with method 1, item 1 is CH with method 2, item 2 is CB with method 3, item 3
      // is EL again with method 4.
      item.Category = &kCategories[i % kCategories.size()];
      item.Code = std::string(item.Category->Prefix) + "-" + Padded(101 + i, 4);
      item.Method = 1 + i % 4;
      // Costs run from 2.00 to 201.99, and prices from 1.30 to 1.99 times the cost.
      item.Cost = Round(2 + FRandom.Below(20000) / 100.0, 4);
      item.Price = Round(item.Cost * (1.3 + FRandom.Below(70) / 100.0), 2);
      if (item.Method == 4) {
        // Gives three lots such as B2608-003 for item 3. MakeLoanLine picks among them with
        // Below(3), so the number of months here and that range must agree.
        for (const char* month : {"2608", "2609", "2610"}) {
          item.Lots.push_back("B" + std::string(month) + "-" + Padded(i, 3));
        }
      }
      FWriter.Insert(
          "QZLDEA", {"DEA001", "DEA003", "DEA022", "DEA056"},
          {item.Code, item.Category->StockUnit, Num(item.Cost), std::to_string(item.Method)});
      for (const TUnit& unit : item.Category->Units) {
        FWriter.Insert("QZLDEC", {"DEC001", "DEC002", "DEC003", "DEC004"},
                       {item.Code, unit.Name, Num(unit.Dec003), Num(unit.Dec004)});
        ++FSummary.Conversions;
      }
      // Counted before the push below, which moves the lots out of the local item.
      FSummary.Lots += static_cast<int64_t>(item.Lots.size());
      FItems.push_back(std::move(item));
    }
    FSummary.Items = static_cast<int64_t>(FItems.size());
  }

  // Monthly costs up to the closing month for most items, a provisional row in the first open
  // month for some, and dated costs for the items costed by date.
  void WriteCosts() {
    for (int i = 0; i < kItemCount; ++i) {
      const TItem& item = FItems[i];
      // Skips items 11, 23, 35 and 47. All four have method 4, so their lots get no monthly cost
      // either.
      if (i % 12 == 11) continue;  // never costed: falls back to the item master
      for (const char* month : kCostMonths) {
        const bool openMonth = std::string_view(month) == "202611";
        // Special cases for the open month, chosen by item index. Items 5 and 7 would otherwise
        // have no row there; items 6 and 9 are multiples of three and have one anyway.
        const bool finalZero = i == 5, openZero = i == 6 || i == 7, otherMethod = i == 9;
        if (openMonth && i % 3 != 0 && !finalZero && !openZero && !otherMethod) continue;
        // A lot item gets one cost row per lot and month; an item without lots gets a single row
        // under kNoLot.
        const std::vector<std::string> lots =
            item.Lots.empty() ? std::vector<std::string>{kNoLot} : item.Lots;
        for (const std::string& lot : lots) {
          // Between 0.9 and 1.099 times the master cost. It is drawn even when the special cases
          // below replace it with 0, so they don't shift the numbers that follow.
          double cost = Round(item.Cost * (0.9 + FRandom.Below(200) / 1000.0), 4);
          std::string marker;
          int method = item.Method;
          if (openMonth && finalZero) {
            cost = 0;  // zero, and final: the walk stops here
            marker = "T";
          } else if (openMonth && openZero) {
            cost = 0;  // zero, not final: the walk goes on to the closed month
          } else if (openMonth && otherMethod) {
            // The row is written under a method that isn't the item's own: item 9 has method 2, so
            // its open month row says 1.
            method = item.Method == 1 ? 2 : 1;
          }
          FWriter.Insert("JSKLPA", {"LPA001", "LPA002", "LPA005", "LPA006", "LPA007", "LPA017"},
                         {item.Code, month, Num(cost), std::to_string(method), marker, lot});
          ++FSummary.MonthlyCosts;
        }
      }
    }
    for (int i = 0; i < kItemCount; ++i) {
      const TItem& item = FItems[i];
      // Method 3 belongs to items 2, 6, 10 and so on up to 46. Without item 2 that leaves 11 items
      // with 6 dates each, or 66 rows.
      if (item.Method != 3 || i == 2) continue;  // item 2: no dated cost, the monthly one applies
      for (const char* date : kCostDates) {
        double cost = Round(item.Cost * (0.95 + FRandom.Below(100) / 1000.0), 4);
        if (i == 14 && std::string_view(date) == "20261216") cost = 0;  // a dated zero counts
        FWriter.Insert("JSKLQA", {"LQA001", "LQA002", "LQA003"}, {item.Code, date, Num(cost)});
        ++FSummary.DatedCosts;
      }
    }
  }

  // Walks the weights, taking each off the draw until it fits. A draw of 72 fails W01 (60), leaves
  // 12 and lands in W02 (25); a draw of 90 leaves 30, then 5, and lands in W03.
  const TWarehouse& PickWarehouse() {
    int pick = FRandom.Below(100);
    for (const TWarehouse& warehouse : kWarehouses) {
      if (pick < warehouse.Weight) return warehouse;
      pick -= warehouse.Weight;
    }
    // Reached only if the weights add up to less than 100.
    return kWarehouses[0];
  }

  // Draws the fields the three kinds of slip share. The returned reference stays valid as the list
  // grows, because the vector holds pointers and the header itself does not move.
  THeader& NewHeader(std::vector<std::unique_ptr<THeader>>& headers, const char* prefix,
                     const std::string& date, int64_t& sequence) {
    auto header = std::make_unique<THeader>();
    header->Date = date;
    // The first loan-out, if dated 20261103, becomes LO2611-00001. The sequence runs on across
    // months instead of restarting, so numbers under one prefix never repeat.
    header->Number = std::string(prefix) + date.substr(2, 4) + "-" + Padded(++sequence, 5);
    header->Customer = "C" + Padded(1 + FRandom.Below(40), 4);
    header->Department = "D" + Padded(10 * (1 + FRandom.Below(3)), 2);
    header->Salesperson = "S" + Padded(1 + FRandom.Below(15), 2);
    // The second draw happens only for the slips that don't get the first currency.
    const TCurrency& currency = kCurrencies[FRandom.Percent(80) ? 0 : 1 + FRandom.Below(2)];
    header->Currency = currency.Code;
    header->Rate = currency.Rate;
    header->Remark = kRemarks[FRandom.Below(kRemarks.size())];
    headers.push_back(std::move(header));
    return *headers.back();
  }

  // Writes slips of one to eight lines until exactly `lines` lines exist. inRange affects only the
  // summary; the dates come from firstDay and days.
  void WriteLoans(int64_t lines, const std::string& firstDay, int days, bool inRange) {
    int64_t written = 0;
    while (written < lines) {
      const std::string date = AddDays(firstDay, FRandom.Below(days));
      THeader& header = NewHeader(FHeaders, "LO", date, FLoanSequence);
      const std::string reason = kLoanReasons[FRandom.Below(kLoanReasons.size())];
      FWriter.Insert(
          "JSKKAA",
          {"KAA001", "KAA002", "KAA003", "KAA004", "KAA005", "KAA006", "KAA007", "KAA008", "KAA009",
           "KAA010"},
          {header.Number, header.Customer, header.Date, header.Department, header.Salesperson,
           reason, AddDays(date, 30), header.Currency, Num(header.Rate), header.Remark});
      ++FSummary.LoanSlips;
      // The last slip is cut to what is left: with 17 of 20 lines written and a draw of 6, it gets
      // 3.
      const int64_t count = std::min<int64_t>(1 + FRandom.Below(8), lines - written);
      const size_t slipStart = FLoans.size();
      for (int64_t n = 1; n <= count; ++n) {
        FLoans.push_back(MakeLoanLine(header, n));
        WriteLoanLine(FLoans.back(), reason);
      }
      // Stored as indexes because FLoans may move its elements while it grows; pointers into it
      // are taken only once all loan-outs exist.
      FLoanSlips.push_back({slipStart, FLoans.size()});
      written += count;
      FSummary.LoanLines += count;
      if (inRange) FSummary.LoanLinesInRange += count;
    }
  }

  TLoanLine MakeLoanLine(const THeader& header, int64_t number) {
    TLoanLine line{};
    line.Header = &header;
    line.Line = Padded(number, 3);
    // The address is kept, so FItems must be complete before the first loan-out and must not grow
    // afterwards.
    line.Item = &FItems[FRandom.Below(kItemCount)];
    const TCategory& category = *line.Item->Category;
    const TWarehouse& warehouse = PickWarehouse();
    line.Warehouse = warehouse.Code;
    line.WarehouseAttribute = warehouse.Attribute;
    const int unitPick = FRandom.Below(100);
    // Out of 100 lines about 70 use the stock unit, 25 one of the category's other units, 3 no
    // unit and 2 the unit without a conversion.
    if (unitPick < 70) {
      line.Unit = category.StockUnit;
      line.Factor = 1;
    } else if (unitPick < 95) {
      const TUnit& unit = category.Units[FRandom.Below(2)];
      line.Unit = unit.Name;
      line.Factor = unit.StockPerUnit;
    } else if (unitPick < 98) {
      line.Unit = "";  // old lines without a unit count in the stock unit
      line.Factor = 1;
    } else {
      line.Unit = kUnconvertedUnit;
      line.Factor = 0;
    }
    // Keeps quantities plausible: at most 10 CTN, which is 480 PCS, rather than 40 CTN.
    const bool bigUnit = line.Factor > 1;
    const int most = bigUnit ? 10 : category.MostQuantity;
    // Fractional goods run from 0.5 to 100.4 in steps of 0.1; everything else is a whole number
    // from 1 to the limit.
    line.Quantity = category.Fractional && !bigUnit
                        ? Round(0.5 + FRandom.Below(most * 10) / 10.0, 1)
                        : 1 + FRandom.Below(most);
    // The price is per unit of the line: an item at 20.00 per PCS costs 240.00 per BOX. With a
    // factor of 0 the stock unit price stands, since multiplying would make the line free.
    line.Price = Round(line.Item->Price * (line.Factor > 0 ? line.Factor : 1), 2);
    line.Lot = line.Item->Lots.empty() ? kNoLot : line.Item->Lots[FRandom.Below(3)];
    line.Posted = FRandom.Percent(97);
    // What the ledger was written with when the slip was entered: the item master's cost.
    line.LedgerCost = line.WarehouseAttribute == "0" ? 0 : line.Item->Cost;
    return line;
  }

  // Writes the slip line and its ledger row together from the same figures. The ledger row is
  // written whether or not the line is posted.
  void WriteLoanLine(const TLoanLine& line, const std::string& reason) {
    const THeader& header = *line.Header;
    const double amount = Round(line.Quantity * line.Price, 2);
    // Converts the amount already rounded: 3 at 19.99 is 59.97, and at a rate of 31.25 that is
    // 1874.0625, stored as 1874.06.
    const double local = Round(amount * header.Rate, 2);
    const bool requested = FRandom.Percent(40);
    const std::string requestType = requested ? "41" : "";
    // The request number is drawn at random and matches no row this class writes. The draw is
    // skipped when there is no request.
    const std::string requestNumber =
        requested ? "LR" + header.Date.substr(2, 4) + "-" + Padded(FRandom.Below(90000), 5) : "";
    const std::string requestLine = requested ? "001" : "";
    FWriter.Insert("JSKKAB",
                   {"KAB001", "KAB002", "KAB003", "KAB005", "KAB006", "KAB007", "KAB008", "KAB009",
                    "KAB010", "KAB017", "KAB018", "KAB019", "KAB023", "KAB035"},
                   {header.Number, line.Line, line.Item->Code, line.Unit, line.Warehouse,
                    Num(line.Quantity), Num(line.Price), Num(amount), Num(local), requestType,
                    requestNumber, requestLine, line.Posted ? "T" : "F", line.Lot});
    if (!line.Posted) ++FSummary.LoanLinesNotPosted;
    // Two DRUM make 400 KG. For the unit without a conversion this is 0, and so is the ledger
    // value in FKCA020.
    const double stockQuantity = line.Quantity * line.Factor;
    // FKCA021 is 1 for a loan-out and -1 for returns and sales, while quantities stay positive in
    // all three. FKCA026 to FKCA028 name the source line: the request here, the loan-out in the
    // other two.
    WriteLedger({{FKCA001, "43"},
                 {FKCA002, header.Number},
                 {FKCA003, line.Line},
                 {FKCA004, header.Department},
                 {FKCA005, header.Date},
                 {FKCA006, line.Item->Code},
                 {FKCA007, line.Warehouse},
                 {FKCA008, line.WarehouseAttribute},
                 {FKCA009, header.Customer},
                 {FKCA010, header.Currency},
                 {FKCA011, Num(header.Rate)},
                 {FKCA012, line.Unit},
                 {FKCA013, Num(line.Quantity)},
                 {FKCA014, Num(line.Price)},
                 {FKCA015, Num(amount)},
                 {FKCA016, Num(local)},
                 {FKCA017, line.Item->Category->StockUnit},
                 {FKCA018, Num(stockQuantity)},
                 {FKCA019, Num(line.LedgerCost)},
                 {FKCA020, Num(Round(stockQuantity * line.LedgerCost, 2))},
                 {FKCA021, "1"},
                 {FKCA022, header.Salesperson},
                 {FKCA023, reason},
                 {FKCA024, AddDays(header.Date, 30)},
                 {FKCA025, header.Remark},
                 {FKCA026, requestType},
                 {FKCA027, requestNumber},
                 {FKCA028, requestLine},
                 {FKCA029, header.Date},
                 {FKCA030, "F"},
                 {FKCA901, kPostingUser},
                 {FKCA043, line.Lot}});
  }

  // A document dated `days` after `date`, moved into the open months; empty when it falls
  // after them (it has not happened yet).
  std::string LaterDate(const std::string& date, int days) {
    std::string later = AddDays(date, days);
    // A loan-out from 20261010 coming back 5 days later would land in the closed month, so it is
    // moved to one of the first ten days from kFrom.
    if (later < TDemoCompany::kFrom) later = AddDays(TDemoCompany::kFrom, FRandom.Below(10));
    return later > TDemoCompany::kTo ? std::string() : later;
  }

  // About three in ten loan-out lines come back by the end of the year, in part or whole, one
  // return slip per loan-out.
  void WriteReturns() {
    for (const auto& [first, last] : FLoanSlips) {
      std::vector<TLoanLine*> returning;
      for (size_t i = first; i < last; ++i) {
        // The posted test comes first, so unposted lines use up no draw.
        if (FLoans[i].Posted && FRandom.Percent(40)) returning.push_back(&FLoans[i]);
      }
      if (returning.empty()) continue;
      const std::string date = LaterDate(returning.front()->Header->Date, 2 + FRandom.Below(20));
      // Leaves before NewHeader is called, so a dropped return takes no number from the sequence.
      if (date.empty()) continue;
      const THeader& loan = *returning.front()->Header;
      THeader& header = NewHeader(FHeaders, "RT", date, FReturnSequence);
      // The goods come back from the customer who borrowed them. Currency and rate are likewise
      // taken from the loan-out in the ledger row below, not from this header.
      header.Customer = loan.Customer;
      FWriter.Insert(
          "JSKKBA",
          {"KBA001", "KBA002", "KBA003", "KBA004", "KBA005", "KBA006", "KBA007", "KBA008"},
          {header.Number, header.Customer, header.Date, header.Department, header.Salesperson,
           "RETURN", loan.Number, header.Remark});
      ++FSummary.ReturnSlips;
      int64_t number = 0;
      for (TLoanLine* source : returning) {
        // Either everything or one to nine tenths. Of 40 PCS a draw of three tenths returns 12; of
        // 7.5 KG it returns 2.3. Two PCS at one tenth round to 0, and the line is skipped.
        const double quantity = FRandom.Percent(40) || source->Quantity <= 1
                                    ? source->Quantity
                                    : Round(source->Quantity * (1 + FRandom.Below(9)) / 10.0,
                                            source->Item->Category->Fractional ? 1 : 0);
        if (quantity <= 0) continue;
        // Noted whether or not the return turns out to be posted, so WriteSales treats these goods
        // as gone either way.
        source->Returned = quantity;
        const bool posted = FRandom.Percent(96);
        // Counts only the lines that are kept, so numbering on the slip has no gaps.
        const std::string line = Padded(++number, 3);
        FWriter.Insert(
            "JSKKBB",
            {"KBB001", "KBB002", "KBB003", "KBB005", "KBB006", "KBB007", "KBB008", "KBB009",
             "KBB010", "KBB011", "KBB023"},
            {header.Number, line, source->Item->Code, source->Unit, source->Warehouse,
             Num(quantity), "43", loan.Number, source->Line, posted ? "T" : "F", source->Lot});
        ++FSummary.ReturnLines;
        const double amount = Round(quantity * source->Price, 2);
        const double stockQuantity = quantity * source->Factor;
        // Mirrors the loan-out's ledger row with the opposite sign, reusing its price, rate and
        // unit cost, so a full return cancels the loan-out in quantity and value.
        WriteLedger({{FKCA001, "44"},
                     {FKCA002, header.Number},
                     {FKCA003, line},
                     {FKCA004, header.Department},
                     {FKCA005, header.Date},
                     {FKCA006, source->Item->Code},
                     {FKCA007, source->Warehouse},
                     {FKCA008, source->WarehouseAttribute},
                     {FKCA009, header.Customer},
                     {FKCA010, loan.Currency},
                     {FKCA011, Num(loan.Rate)},
                     {FKCA012, source->Unit},
                     {FKCA013, Num(quantity)},
                     {FKCA014, Num(source->Price)},
                     {FKCA015, Num(amount)},
                     {FKCA016, Num(Round(amount * loan.Rate, 2))},
                     {FKCA017, source->Item->Category->StockUnit},
                     {FKCA018, Num(stockQuantity)},
                     {FKCA019, Num(source->LedgerCost)},
                     {FKCA020, Num(Round(stockQuantity * source->LedgerCost, 2))},
                     {FKCA021, "-1"},
                     {FKCA022, header.Salesperson},
                     {FKCA023, "RETURN"},
                     {FKCA024, loan.Number},
                     {FKCA025, header.Remark},
                     {FKCA026, "43"},
                     {FKCA027, loan.Number},
                     {FKCA028, source->Line},
                     {FKCA029, loan.Date},
                     {FKCA030, "F"},
                     {FKCA901, kPostingUser},
                     {FKCA043, source->Lot}});
      }
    }
  }

  // About three in ten loan-out lines are sold by the end of the year to the customer who borrowed
  // them; some sales slips carry ordinary lines besides, and lot items carry lot rows.
  void WriteSales() {
    for (const auto& [first, last] : FLoanSlips) {
      std::vector<TLoanLine*> sold;
      for (size_t i = first; i < last; ++i) {
        // Lines returned in full have nothing left to sell. As above, the draw is made only for
        // lines that pass the other tests.
        if (FLoans[i].Posted && FLoans[i].Quantity - FLoans[i].Returned > 0 &&
            FRandom.Percent(45)) {
          sold.push_back(&FLoans[i]);
        }
      }
      if (sold.empty()) continue;
      const THeader& loan = *sold.front()->Header;
      const std::string date = LaterDate(loan.Date, 3 + FRandom.Below(22));
      if (date.empty()) continue;
      THeader& header = NewHeader(FHeaders, "SA", date, FSalesSequence);
      header.Customer = loan.Customer;
      // The sale keeps the currency and rate of the loan-out, because its prices are marked up
      // from the loan-out's prices.
      header.Currency = loan.Currency;
      header.Rate = loan.Rate;
      // NewHeader has already advanced the sequence, so the first sale gets INV10000007 and each
      // later one is 7 higher.
      const std::string invoice = "INV" + Padded(FSalesSequence * 7 + 10000000, 8);
      const std::string taxKind = FRandom.Percent(90) ? "1" : "2";
      FWriter.Insert(
          "JSKKEA",
          {"KEA001", "KEA002", "KEA003", "KEA004", "KEA005", "KEA006", "KEA007", "KEA008", "KEA009",
           "KEA010"},
          {header.Number, header.Customer, header.Date, header.Department, header.Salesperson,
           invoice, taxKind, header.Currency, Num(header.Rate), header.Remark});
      ++FSummary.SalesSlips;
      int64_t number = 0;
      for (TLoanLine* source : sold) {
        const double open = source->Quantity - source->Returned;
        // Works like the quantity in WriteReturns, but on what is still out: 10 lent and 4
        // returned leave 6, and half of that sells 3.
        const double quantity = FRandom.Percent(50) || open <= 1
                                    ? open
                                    : Round(open * (1 + FRandom.Below(9)) / 10.0,
                                            source->Item->Category->Fractional ? 1 : 0);
        if (quantity <= 0) continue;
        WriteSalesLine(header, Padded(++number, 3), *source, quantity, invoice, taxKind);
      }
      // Written directly rather than through WriteSalesLine, which would add a ledger row. Its
      // source columns stay empty, and it gets no lot rows even for a lot item.
      if (FRandom.Percent(25)) {
        // An ordinary sale on the same slip: not from a loan-out, so never in this ledger.
        const TItem& item = FItems[FRandom.Below(kItemCount)];
        const double price = Round(item.Price * 1.2, 2);
        const double amount = Round(2 * price, 2);
        FWriter.Insert(
            "JSKKEB",
            {"KEB001", "KEB002", "KEB003", "KEB005", "KEB006", "KEB007", "KEB010", "KEB011",
             "KEB012", "KEB015", "KEB016", "KEB017", "KEB021"},
            {header.Number, Padded(++number, 3), item.Code, item.Category->StockUnit, "W01", "2",
             Num(price), Num(amount), Num(Round(amount * header.Rate, 2)), "", "", "", "T"});
        ++FSummary.SalesLines;
      }
    }
  }

  // Writes one sale of borrowed goods: the slip line, its lot rows if the item has lots, and the
  // ledger row.
  void WriteSalesLine(const THeader& header, const std::string& line, const TLoanLine& source,
                      double quantity, const std::string& invoice, const std::string& taxKind) {
    // Sells at 1.10 to 1.49 times the loan-out price.
    const double price = Round(source.Price * (1.1 + FRandom.Below(40) / 100.0), 2);
    const double amount = Round(quantity * price, 2);
    const double local = Round(amount * header.Rate, 2);
    const bool posted = FRandom.Percent(96);
    FWriter.Insert("JSKKEB",
                   {"KEB001", "KEB002", "KEB003", "KEB005", "KEB006", "KEB007", "KEB010", "KEB011",
                    "KEB012", "KEB015", "KEB016", "KEB017", "KEB021"},
                   {header.Number, line, source.Item->Code, source.Unit, source.Warehouse,
                    Num(quantity), Num(price), Num(amount), Num(local), "43", source.Header->Number,
                    source.Line, posted ? "T" : "F"});
    ++FSummary.SalesLines;
    ++FSummary.SalesLinesFromLoans;
    if (!source.Lot.empty()) {
      const int pick = FRandom.Below(100);
      // About 70 in 100 lines get one lot row, 20 are split over two lots, and the last 10 get
      // none. Quantities below 2 are never split, as the floor of their half would be 0.
      if (pick < 70 || quantity < 2) {
        WriteLotRow(header.Number, line, source.Lot, quantity);
      } else if (pick < 90) {
        // Part of the sale is taken from another lot of the same item.
        const double first = std::floor(quantity / 2);
        const auto& lots = source.Item->Lots;
        // Takes the next lot, wrapping round: after index 2 of three comes (2 + 1) % 3 = 0. With
        // three lots this is never the same one.
        const std::string other =
            lots[(std::find(lots.begin(), lots.end(), source.Lot) - lots.begin() + 1) %
                 lots.size()];
        WriteLotRow(header.Number, line, source.Lot, first);
        WriteLotRow(header.Number, line, other, quantity - first);
      }
    }
    const double stockQuantity = quantity * source.Factor;
    // The price is that of the sale, but the unit cost is the loan-out's. A line without a lot
    // puts asterisks in FKCA043, where loan-outs and returns write kNoLot.
    WriteLedger({{FKCA001, "33"},
                 {FKCA002, header.Number},
                 {FKCA003, line},
                 {FKCA004, header.Department},
                 {FKCA005, header.Date},
                 {FKCA006, source.Item->Code},
                 {FKCA007, source.Warehouse},
                 {FKCA008, source.WarehouseAttribute},
                 {FKCA009, header.Customer},
                 {FKCA010, header.Currency},
                 {FKCA011, Num(header.Rate)},
                 {FKCA012, source.Unit},
                 {FKCA013, Num(quantity)},
                 {FKCA014, Num(price)},
                 {FKCA015, Num(amount)},
                 {FKCA016, Num(local)},
                 {FKCA017, source.Item->Category->StockUnit},
                 {FKCA018, Num(stockQuantity)},
                 {FKCA019, Num(source.LedgerCost)},
                 {FKCA020, Num(Round(stockQuantity * source.LedgerCost, 2))},
                 {FKCA021, "-1"},
                 {FKCA022, header.Salesperson},
                 {FKCA023, invoice},
                 {FKCA024, taxKind},
                 {FKCA025, header.Remark},
                 {FKCA026, "43"},
                 {FKCA027, source.Header->Number},
                 {FKCA028, source.Line},
                 {FKCA029, source.Header->Date},
                 {FKCA030, "F"},
                 {FKCA901, kPostingUser},
                 {FKCA043, source.Lot.empty() ? "********************" : source.Lot}});
  }

  void WriteLotRow(const std::string& number, const std::string& line, const std::string& lot,
                   double quantity) {
    FWriter.Insert("JSKKEC", {"KEC001", "KEC002", "KEC003", "KEC004"},
                   {number, line, lot, Num(quantity)});
    ++FSummary.LotRows;
  }

  // A ledger row given slot by slot; every slot once.
  void WriteLedger(std::initializer_list<std::pair<TLedgerSlot, std::string>> slots) {
    TLedgerRow row;
    std::array<bool, LedgerSlotCount> given{};
    for (const auto& [slot, value] : slots) {
      // std::exchange sets the flag and returns its old value, which is true only when the slot
      // was seen before.
      if (std::exchange(given[slot], true)) {
        throw std::logic_error("demo ledger row: " + std::string(LedgerColumn(slot)) +
                               " is given twice");
      }
      row[slot] = value;
    }
    // With duplicates ruled out above, the right count proves that no slot was left out. Both
    // checks run before anything is inserted.
    if (slots.size() != LedgerSlotCount) {
      throw std::logic_error("demo ledger row: " + std::to_string(slots.size()) + " of " +
                             std::to_string(LedgerSlotCount) + " columns given");
    }
    std::vector<std::string_view> columns;
    // Insert pairs names and values by position, so kLedgerColumns must list the columns in the
    // slot order of TLedgerRow.
    for (const auto& [slot, column] : kLedgerColumns) columns.push_back(column);
    FWriter.Insert("JSKKCA", columns, row);
    ++FSummary.LedgerRows;
    const std::string& date = row[FKCA005];
    // Comparing text works because yyyymmdd sorts in date order. Closed month rows fall outside
    // and count only in LedgerRows.
    if (date >= TDemoCompany::kFrom && date <= TDemoCompany::kTo) ++FSummary.LedgerRowsInRange;
  }

  TRowWriter FWriter;
  int64_t FLines;
  TRandom FRandom;
  TDemoSummary FSummary;
  std::vector<TItem> FItems;
  // Owns every header. Loan-out lines point to them, so they are kept until the generator is gone.
  std::vector<std::unique_ptr<THeader>> FHeaders;
  std::vector<TLoanLine> FLoans;
  std::vector<std::pair<size_t, size_t>> FLoanSlips;  // [first, last) in FLoans
  // One counter per kind of slip, so the numbers under LO, RT and SA run independently.
  int64_t FLoanSequence = 0, FReturnSequence = 0, FSalesSequence = 0;
};

}  // namespace

TDemoCompany::TDemoCompany(int64_t lines, uint64_t seed) : FLines(lines), FSeed(seed) {}

// Each call builds a fresh generator from the stored seed, so it would produce the same rows
// again. Either the whole company is committed or the error is passed on after a rollback.
TDemoSummary TDemoCompany::Write(TDatabase& database, const TProgress& progress) const {
  const auto started = std::chrono::steady_clock::now();
  // The tables are found empty inside the transaction that fills them, after the lock that
  // lets one init at a time in (SQLite's transaction takes the database's write lock as it
  // begins): two inits at once must not both find them empty.
  database.Begin();
  TDemoSummary summary;
  try {
    if (database.Kind() == TDatabaseKind::Postgresql) database.Execute(kPostgresInitLock);
    // Looks at the three slip header tables and the ledger. The exception is thrown inside the try
    // block, so finding a row also ends the transaction.
    for (const char* table : {"JSKKAA", "JSKKBA", "JSKKEA", "JSKKCA"}) {
      if (!database.Open(std::string("select 1 as ANYROW from ") + table)->IsEmpty()) {
        throw std::runtime_error(std::string("the database already holds rows in ") + table +
                                 ": the demo company goes into a database without documents");
      }
    }
    summary = TGenerator(database, FLines, FSeed, progress).Run();
    database.Commit();
  } catch (...) {
    try {
      database.Rollback();
    } catch (...) {
      // The first error says what went wrong; a failed rollback adds nothing to it.
    }
    // The inner handler has finished by now, so this rethrows the error that stopped the
    // generator, not one from the rollback.
    throw;
  }
  // Includes the checks and the commit, and is set only on success.
  summary.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return summary;
}
