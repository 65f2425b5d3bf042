// Replays a statement trace of erphost (--trace-sql) against a database in one transaction and
// prints how long the database took: the floor under a run that issued those statements.
//
//   statement_replay --db DB --trace FILE [--statements database|all] [--in-flight 128]
//
// DB is a SQLite file or a PostgreSQL URI or conninfo, as erphost's --db. It prints one line,
// "seconds=S statements=N deleted=D inserted=I": the seconds from the transaction's begin to the
// end of its commit, the statements replayed and the ledger rows their deletes and inserts
// changed. Exit status 0, 1 when the replay failed (the statement named), 64 for a wrong line.
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "bench/PgReplay.h"
#include "bench/SqliteReplay.h"
#include "bench/StatementTrace.h"
#include "host/db/ServerTarget.h"

namespace {

constexpr const char* kUsage =
    "usage: statement_replay --db DB --trace FILE [--statements database|all] [--in-flight N]";

struct TArguments {
  std::string Db, Trace;
  TReplaySelection Selection = TReplaySelection::ReachedDatabase;
  // Enough to keep the server busy across a round trip of a slow network, few enough that a
  // failure wastes little.
  size_t InFlight = 128;
};

TArguments Read(int argc, char** argv) {
  TArguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument(option + " needs a value");
    const std::string value = argv[++i];
    if (option == "--db") {
      arguments.Db = value;
    } else if (option == "--trace") {
      arguments.Trace = value;
    } else if (option == "--statements" && (value == "database" || value == "all")) {
      arguments.Selection =
          value == "all" ? TReplaySelection::IssuedByJob : TReplaySelection::ReachedDatabase;
    } else if (option == "--in-flight" && value.find_first_not_of("0123456789") == value.npos &&
               !value.empty() && std::stoul(value) > 0) {
      arguments.InFlight = std::stoul(value);
    } else {
      throw std::invalid_argument("wrong argument " + option + " " + value);
    }
  }
  if (arguments.Db.empty() || arguments.Trace.empty())
    throw std::invalid_argument("give --db and --trace");
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  TArguments arguments;
  try {
    arguments = Read(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "statement_replay: " << error.what() << "\n" << kUsage << '\n';
    return 64;
  }
  try {
    const std::vector<std::string> statements =
        ReadStatementTrace(arguments.Trace, arguments.Selection);
    const TReplayResult result =
        IsPostgresTarget(arguments.Db)
            ? ReplayOnPostgres(arguments.Db, statements, arguments.InFlight)
            : ReplayOnSqlite(arguments.Db, statements);
    std::printf("seconds=%.6f statements=%lld deleted=%lld inserted=%lld\n", result.Seconds,
                static_cast<long long>(result.Statements), static_cast<long long>(result.Deleted),
                static_cast<long long>(result.Inserted));
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "statement_replay: " << error.what() << '\n';
    return 1;
  }
}
