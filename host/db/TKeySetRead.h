// Reading many keys of one declared lookup in one statement (TBackendDialect::KeySetSelect),
// and handing its rows back to each key.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/TBackendDialect.h"
#include "host/db/TKeptRows.h"
#include "host/db/TQueryTemplate.h"
#include "platform/TDataSet.h"

// The SQL text of an array of `values`, each element a double-quoted text (a backslash before
// every backslash and double quote inside), the whole placed by QuotedStr: no value reads as
// NULL or loses a blank.
std::string TextArrayLiteral(const std::vector<const std::string*>& values);

// The statement reading `keys` (of `lookup`) at once, or empty where the dialect has none.
// `types` are the casts of the key columns, in the lookup's order.
std::string KeySetStatement(const TBackendDialect& dialect, const TQueryTemplate& lookup,
                            const std::vector<std::string>& types,
                            const std::vector<const TLookupKey*>& keys);

// The rows of a key-set statement's result by set: element i the rows of key i, as its own
// statement would have given them. Empty when the result is not of that form.
std::vector<std::shared_ptr<TKeptRows>> SplitKeySets(TDataSet& result, size_t keys);
