// What a traced run read ahead: whether a lookup's turn had been read before it came.
#pragma once

#include <string>
#include <vector>

// Whether `lookup` was read ahead by one of `readAhead` (the traced selects marked as read
// ahead): as its own text, or in a key set of its lookup that names each of its values, in
// either spelling: PostgreSQL's arrays joined laterally (k.key0::type, each value "quoted" in
// the array) or MariaDB's numbered values (elt(k.varnex_set, 'value', ...)).
bool ReadAheadBy(const std::string& lookup, const std::vector<std::string>& readAhead);
