// The columns of the ledger JSKKCA in the order the ledger insert names them.
#pragma once

#include <array>
#include <cstddef>

inline constexpr std::array<const char*, 32> kLedgerColumns{
    "KCA001", "KCA002", "KCA003", "KCA004", "KCA005", "KCA006", "KCA007", "KCA008",
    "KCA009", "KCA010", "KCA011", "KCA012", "KCA013", "KCA014", "KCA015", "KCA016",
    "KCA017", "KCA018", "KCA019", "KCA020", "KCA021", "KCA022", "KCA023", "KCA024",
    "KCA025", "KCA026", "KCA027", "KCA028", "KCA029", "KCA030", "KCA901", "KCA043"};

// Positions in kLedgerColumns of the columns that identify a row, and of the user's.
inline constexpr std::array<size_t, 4> kLedgerKey{0, 1, 2, 31};
inline constexpr size_t kLedgerUser = 30;
