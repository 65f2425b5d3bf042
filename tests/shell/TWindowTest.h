// A database with the window's company parameters, a recording host, and windows opened on it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/TkqDECoder.h"
#include "shell/TfrmVarnex.h"
#include "tests/support/TBackendName.h"
#include "tests/support/THostScope.h"
#include "tests/support/TRecordingFrontEnd.h"
#include "tests/support/TTestDatabase.h"

class TWindowTest : public ::testing::TestWithParam<TBackend> {
 protected:
  TWindowTest();

  // The host's session; launch parameters must be set before StartWindow.
  TkqDECoder& Session();
  void SetClosingYearMonth(const std::string& yearMonth);
  void SetDateFormat(const std::string& flag, const std::string& format);
  // One document of each kind in January 2026, and a stale ledger row of each kind there.
  void LoadDocuments();
  // The ledger as LoadDocuments left it.
  void ResetLedger();

  // What the launcher does before BeforeStart: the window and its data module.
  std::unique_ptr<TfrmVarnex> NewWindow();
  // NewWindow, then BeforeStart, which must return true.
  std::unique_ptr<TfrmVarnex> StartWindow();
  // Start-up with these launch parameters.
  std::unique_ptr<TfrmVarnex> StartWindow(const std::map<std::string, std::string>& parameters);

  // Ledger rows as "type number", sorted.
  std::vector<std::string> LedgerRows();
  // Statements the session ran since the last call (or since the host was set up).
  std::vector<std::string> TakeStatements();
  static bool RanFor(const std::vector<std::string>& statements, const std::string& part);

  TTestDatabase FDatabase;
  TRecordingFrontEnd FFrontEnd;
  std::optional<THostScope> FHost;
  std::vector<std::string> FStatements;
};
