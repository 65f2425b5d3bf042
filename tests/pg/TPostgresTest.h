// A test on a fresh database of the PostgreSQL test server; skipped where none is configured.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/support/TTestDatabase.h"

class TPostgresTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VARNEX_TEST_PG_URI") == nullptr)
      GTEST_SKIP() << "VARNEX_TEST_PG_URI is not set";
    Db = std::make_unique<TTestDatabase>(TBackend::Postgres);
  }
  TDatabase& Database() { return Db->Database(); }

  std::unique_ptr<TTestDatabase> Db;
};
