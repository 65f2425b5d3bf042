// A scratch folder with erphost run in it as a child process, and reads of the databases it left.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

using TRunOutput = TProgramRun;

class TErphostRun : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Db(const std::string& name = "demo.sqlite") const;
  // erphost with `args`, standard output and error each captured.
  TRunOutput Run(const std::vector<std::string>& args);
  // A bash script with "$ERPHOST" set; its own exit status, standard error captured.
  TRunOutput RunShell(const std::string& script);
  void InitDemo(int lines = 200, const std::string& db = "");
  // Every row of `sql`, each column as text.
  std::vector<std::vector<std::string>> Query(const std::string& sql, const std::string& db = "");
  // Every ledger row, in a fixed order.
  std::vector<std::vector<std::string>> Ledger(const std::string& db = "");

  std::filesystem::path FDir;
};

bool Contains(const std::string& text, const std::string& part);
