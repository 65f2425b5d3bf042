// Two selects of one connection read side by side, value for value as SQLite stores them.
#pragma once

#include <memory>
#include <string>

#include "host/db/TPrivateCopy.h"

class TSqliteConnection;

// As TPrivateCopy::TRowsAlike: values are alike when of one storage class and the same integer,
// the same real to the bit, or the same bytes; no value is turned into text to be compared.
bool SqliteRowsAlike(const std::shared_ptr<TSqliteConnection>& connection, const std::string& first,
                     const std::string& second, const TPrivateCopy::TEachRow& row);
