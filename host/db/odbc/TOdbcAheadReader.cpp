#include "host/db/odbc/TOdbcAheadReader.h"

#include <pthread.h>

#include <csignal>
#include <utility>

#include "host/db/TCachedResultSet.h"
#include "host/db/odbc/TOdbcConnection.h"
#include "host/db/odbc/TOdbcDataSet.h"
#include "host/db/odbc/TOdbcDatabase.h"
#include "platform/EDatabaseError.h"

TOdbcAheadReader::~TOdbcAheadReader() {
  if (FReading.valid()) FReading.wait();
}

bool TOdbcAheadReader::Send(std::vector<std::string> selects) {
  if (FRefused || FReading.valid()) return false;
  if (!FSession || FSession->Broken()) {
    try {
      FSession = OpenOdbcSession(FTarget);
    } catch (const EDatabaseError&) {
      // A server that takes no more sessions: the selects are read in their turn.
      FSession.reset();
      FRefused = true;
      return false;
    }
  }
  FReading = std::async(std::launch::async, [this, selects = std::move(selects)] {
    // The run's signals are the main thread's: it tells an interruption by them.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    return Read(selects);
  });
  return true;
}

std::vector<std::unique_ptr<TDataSet>> TOdbcAheadReader::Take() {
  if (!FReading.valid()) return {};
  return FReading.get();
}

std::vector<std::unique_ptr<TDataSet>> TOdbcAheadReader::Read(
    const std::vector<std::string>& selects) {
  std::vector<std::unique_ptr<TDataSet>> answers(selects.size());
  try {
    for (size_t i = 0; i < selects.size(); ++i) {
      TOdbcStatement statement = FSession->Execute(selects[i]);
      answers[i] = std::make_unique<TCachedResultSet>(
          selects[i], ReadOdbcResult(*FSession, statement.Get(), selects[i]));
    }
  } catch (const std::exception&) {
    // What was not read is opened in its turn, where its failure is raised.
  }
  return answers;
}
