// MariaDB's spelling of a key-set read (TBackendDialect::KeySetJoin): it has no lateral join.
#pragma once

#include <string>
#include <vector>

#include "host/db/TQueryTemplate.h"

// One select of `lookup` for every key of `keys`, of the form TBackendDialect::KeySetJoin
// describes; empty where the lookup's pieces are not of the form it rewrites.
std::string MariadbKeySetSelect(const TQueryTemplate& lookup,
                                const std::vector<const TLookupKey*>& keys);
