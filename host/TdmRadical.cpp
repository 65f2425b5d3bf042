// The host's base data module.
#include "host/TdmRadical.h"

#include "host/HostClasses.h"
#include "host/TkqClientDataSet.h"
#include "host/TkqDECoder.h"
#include "host/TkqInterpreter.h"

// Registers the component classes before creating the two components, and keeps only a pointer to
// the session, which must therefore outlive the module; queries pass straight through to that
// session.
TdmRadical::TdmRadical(TkqDECoder& session) : FSession(&session) {
  RegisterHostComponentClasses();
  ipMaster = CreateComponent<TkqInterpreter>(this);
  ipMaster->SetName("ipMaster");
  cdsMaster = CreateComponent<TkqClientDataSet>(this);
  cdsMaster->SetName("cdsMaster");
}

TdmRadical::~TdmRadical() = default;

std::unique_ptr<TDataSet> TdmRadical::OpenQueryDataSet(const std::string& statement, int mode) {
  return FSession->OpenQueryDataSet(statement, mode);
}
