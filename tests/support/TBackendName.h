// Names the instances of a test parameterised over backends ("Sqlite", "Postgres", "Mariadb",
// "PostgresOdbc").
#pragma once

#include <string>

#include "tests/support/TTestDatabase.h"

// INSTANTIATE_TEST_SUITE_P(Backends, X, testing::ValuesIn(AvailableBackends()), TBackendName());
struct TBackendName {
  template <class TParamInfo>
  std::string operator()(const TParamInfo& info) const {
    return BackendName(info.param);
  }
};
