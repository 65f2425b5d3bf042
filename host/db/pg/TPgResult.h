// Owning handle of one libpq result.
#pragma once

#include <libpq-fe.h>

#include <memory>

struct TPgResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};

using TPgResult = std::unique_ptr<PGresult, TPgResultDeleter>;
