// The hint to run `erphost init` where a command finds no company to work on.
#pragma once

#include <ostream>
#include <string>

class TDatabase;

// Asked before the command opens `db`: an SQLite path where there is no file yet, or an empty
// one, holds none of the suite's tables.
bool NeedsInit(const std::string& db);
// "erphost: run `erphost init --db DB` ..." with DB quoted for the shell.
std::string InitHint(const std::string& db);
// After a refusal: prints the hint when the company table is empty, the state that
// `erphost init` without --demo leaves.
void HintWhenNoCompany(TDatabase& database, const std::string& db, std::ostream& err);
