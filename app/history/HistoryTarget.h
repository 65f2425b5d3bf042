// The database a run was asked for, as the history tells runs of one database apart.
#pragma once

#include <string>

#include "host/db/ServerTarget.h"

// A server target as it may be shown (its password masked), a file by its absolute path, so
// that `history --db DB` finds the runs on DB from any folder; empty for no target.
std::string HistoryTarget(const TServerTarget& target);
