// Every lookup the passes open, declared once: their texts, what is read ahead of a line and
// what the session recognises are all built from these.
#pragma once

#include <array>

#include "host/db/TQueryTemplate.h"

// Warehouses.
inline constexpr TQueryTemplate kWarehouseAttributeLookup{
    .Table = "QZLDDA",
    .Keys = {{{"DDA001", "="}}},
    .KeyCount = 1,
    .Selected = "DDA002",
    .Pieces = {"select DDA002 from QZLDDA where DDA001=", ""}};
// Selects the key column as well as DDA002, so its text differs from the attribute lookup's even
// for the same warehouse. The two stay separate statements and neither's text can stand for the
// other's.
inline constexpr TQueryTemplate kWarehouseCostingLookup{
    .Table = "QZLDDA",
    .Keys = {{{"DDA001", "="}}},
    .KeyCount = 1,
    .Selected = "DDA001,DDA002",
    .Pieces = {"select DDA001,DDA002 from QZLDDA where DDA001=", ""}};

// Items.
inline constexpr TQueryTemplate kStockUnitLookup{
    .Table = "QZLDEA",
    .Keys = {{{"DEA001", "="}}},
    .KeyCount = 1,
    .Selected = "DEA003",
    .Pieces = {"select DEA003 from QZLDEA where DEA001=", ""}};
// Same row as the stock unit lookup, but with DEA001 selected too. A caller that names a statement
// ahead must build it from the same template the fill uses, since the texts are matched as a
// whole.
inline constexpr TQueryTemplate kItemUnitLookup{
    .Table = "QZLDEA",
    .Keys = {{{"DEA001", "="}}},
    .KeyCount = 1,
    .Selected = "DEA001,DEA003",
    .Pieces = {"select DEA001,DEA003 from QZLDEA where DEA001=", ""}};
inline constexpr TQueryTemplate kItemMethodLookup{
    .Table = "QZLDEA",
    .Keys = {{{"DEA001", "="}}},
    .KeyCount = 1,
    .Selected = "DEA056",
    .Pieces = {"select DEA056 from QZLDEA where DEA001=", ""}};
inline constexpr TQueryTemplate kItemCostLookup{
    .Table = "QZLDEA",
    .Keys = {{{"DEA001", "="}}},
    .KeyCount = 1,
    .Selected = "DEA022",
    .Pieces = {"select DEA022 from QZLDEA where DEA001=", ""}};
// Two keys take three pieces: the first key's value goes between the first and second piece, the
// next between the second and third. The brackets are split across the pieces, so each piece
// closes the one opened before it. The blanks after the commas in Selected repeat those in the
// text.
inline constexpr TQueryTemplate kUnitConversionLookup{
    .Table = "QZLDEC",
    .Keys = {{{"DEC001", "="}, {"DEC002", "="}}},
    .KeyCount = 2,
    .Selected = "DEC001, DEC002, DEC003, DEC004",
    .Pieces = {
        "select DEC001, DEC002, DEC003, DEC004 from QZLDEC where (DEC001=", ") and (DEC002=", ")"}};

// Company and closing, read as they stand.
inline constexpr TQueryTemplate kDecimalsLookup{.Table = "QZLCAA",
                                                .Selected = "CAA011,CAA013",
                                                .Pieces = {"select CAA011,CAA013 from QZLCAA "}};
// With no keys there is no value to insert, so the single piece is the whole statement, its
// trailing blank included.
inline constexpr TQueryTemplate kClosingPeriodLookup{
    .Table = "QZLCBA",
    .Selected = "CBA003,CBA004",
    .Pieces = {"select CBA003,CBA004 from QZLCBA "}};

// Monthly and dated costs.
inline constexpr TQueryTemplate kMonthMethodLookup{
    .Table = "JSKLPA",
    .Keys = {{{"LPA001", "="}, {"LPA002", "="}}},
    .KeyCount = 2,
    .Selected = "LPA006",
    .Pieces = {"select LPA006 from JSKLPA where LPA001=", " and LPA002=", ""}};
// The "<=" key and the descending order work together: the first row is the latest one not after
// the value asked for. With LQA002 values 10, 20 and 30 and a key of 25, the rows come as 20, then
// 10. Without the order, the first row could be any of the earlier ones.
inline constexpr TQueryTemplate kDatedCostLookup{
    .Table = "JSKLQA",
    .Keys = {{{"LQA001", "="}, {"LQA002", "<="}}},
    .KeyCount = 2,
    .Selected = "LQA003",
    .Order = "LQA002 DESC",
    .Pieces = {
        "select LQA003 from JSKLQA where LQA001=", " and LQA002<=", " order by LQA002 DESC"}};
// Without a lot and of one lot: two texts.
inline constexpr TQueryTemplate kPeriodCostLookup{
    .Table = "JSKLPA",
    .Keys = {{{"LPA001", "="}, {"LPA002", "<="}}},
    .KeyCount = 2,
    .Selected = "LPA005,LPA007",
    .Order = "LPA002 DESC",
    .Pieces = {"select LPA005,LPA007 from JSKLPA where LPA001=", " and LPA002<=",
               " order by LPA002 DESC"}};
// The lot is the third key, so values must be handed over as item, period, lot. The order clause
// sits in the last piece because it has to follow the final key.
inline constexpr TQueryTemplate kLotPeriodCostLookup{
    .Table = "JSKLPA",
    .Keys = {{{"LPA001", "="}, {"LPA002", "<="}, {"LPA017", "="}}},
    .KeyCount = 3,
    .Selected = "LPA005,LPA007",
    .Order = "LPA002 DESC",
    .Pieces = {"select LPA005,LPA007 from JSKLPA where LPA001=", " and LPA002<=", " and LPA017=",
               " order by LPA002 DESC"}};

// The source loan-out documents.
inline constexpr TQueryTemplate kReturnSourceHeaderLookup{
    .Table = "JSKKAA",
    .Keys = {{{"KAA001", "="}}},
    .KeyCount = 1,
    .Selected = "KAA003,KAA008,KAA009",
    .Pieces = {"select KAA003,KAA008,KAA009 from JSKKAA where KAA001=", ""}};
// Both table names share one string, parted by a comma without a blank: the compile-time check in
// PassFrame.cpp splits it there and compares each part exactly. The join condition is fixed text
// in the first piece, so only the document number and the line number are keys.
inline constexpr TQueryTemplate kReturnSourceLineLookup{
    .Table = "JSKKAA,JSKKAB",
    .Keys = {{{"KAA001", "="}, {"KAB002", "="}}},
    .KeyCount = 2,
    .Selected = "KAA009,KAB008",
    .Pieces = {"select KAA009,KAB008 from JSKKAA,JSKKAB where (KAA001=KAB001) and (KAA001=",
               ") and (KAB002=", ")"}};
inline constexpr TQueryTemplate kSalesSourceHeaderLookup{
    .Table = "JSKKAA",
    .Keys = {{{"KAA001", "="}}},
    .KeyCount = 1,
    .Selected = "KAA003",
    .Pieces = {"select KAA003 from JSKKAA where KAA001=", ""}};

// The ledger row of a source line (kind, number, line): the passes differ in what they select.
inline constexpr TQueryTemplate kReturnSourceCostLookup{
    .Table = "JSKKCA",
    .Keys = {{{"KCA001", "="}, {"KCA002", "="}, {"KCA003", "="}}},
    .KeyCount = 3,
    .Selected = "KCA018,KCA019",
    .Pieces = {"select KCA018,KCA019 from JSKKCA where (KCA001=", ") and (KCA002=",
               ") and (KCA003=", ")"}};
// Reads the ledger table that the passes themselves write, which PassFrame.cpp accepts as its
// written table and not as one of the tables only read.
inline constexpr TQueryTemplate kSalesSourceCostLookup{
    .Table = "JSKKCA",
    .Keys = {{{"KCA001", "="}, {"KCA002", "="}, {"KCA003", "="}}},
    .KeyCount = 3,
    .Selected = "KCA019",
    .Pieces = {
        "select KCA019 from JSKKCA where (KCA001=", ") and (KCA002=", ") and (KCA003=", ")"}};

// Every one of them, for the session to recognise.
inline constexpr std::array<const TQueryTemplate*, 18> kEngineLookups{
    &kWarehouseAttributeLookup, &kWarehouseCostingLookup,   &kStockUnitLookup,
    &kItemUnitLookup,           &kItemMethodLookup,         &kItemCostLookup,
    &kUnitConversionLookup,     &kDecimalsLookup,           &kClosingPeriodLookup,
    &kMonthMethodLookup,        &kDatedCostLookup,          &kPeriodCostLookup,
    &kLotPeriodCostLookup,      &kReturnSourceHeaderLookup, &kReturnSourceLineLookup,
    &kSalesSourceHeaderLookup,  &kReturnSourceCostLookup,   &kSalesSourceCostLookup};

// Runs at compile time, so a malformed template stops the build. Only templates listed in the
// array above are checked, and a new one needs both its entry and a higher array size: too small a
// size does not compile, and too large a one leaves a null entry whose use here fails the build as
// well.
static_assert([] {
  for (const TQueryTemplate* lookup : kEngineLookups)
    if (!lookup->WellFormed()) return false;
  return true;
}());
