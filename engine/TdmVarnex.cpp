// The data module's construction from its form description and its bound query opener.
#include "engine/TdmVarnex.h"

#include "engine/LookupTemplates.h"
#include "host/TkqDECoder.h"
#include "platform/FormReader.h"

extern const char* const kVarnexdForm;

TdmVarnex::TdmVarnex(TkqDECoder& session) : TdmRadical(session) {
  // ipMaster and cdsMaster already exist (the base creates them); the description only sets them
  // up.
  ReadComponentResource(*this, kVarnexdForm);
  // The session answers and reads ahead these lookups, and tells the passes' inserts apart.
  session.DeclareLookups(kEngineLookups);
  session.DeclarePassInsert(LedgerInsertHead(), LedgerInsertColumns());
}

TQueryOpener TdmVarnex::QueryOpener() {
  return
      [this](const std::string& statement, int mode) { return OpenQueryDataSet(statement, mode); };
}
