// The host's base data module: the session, the query opener, ipMaster and cdsMaster.
#pragma once

#include <memory>
#include <string>

#include "platform/TComponent.h"
#include "platform/TDataSet.h"

class TkqDECoder;
class TkqInterpreter;
class TkqClientDataSet;

class TdmRadical : public TComponent {
 public:
  explicit TdmRadical(TkqDECoder& session);
  ~TdmRadical() override;

  // An open data set on its first row; the caller owns and frees it.
  std::unique_ptr<TDataSet> OpenQueryDataSet(const std::string& statement, int mode);
  TkqDECoder& DECoder() const { return *FSession; }

  TkqInterpreter* ipMaster = nullptr;     // created by the base, named "ipMaster"
  TkqClientDataSet* cdsMaster = nullptr;  // created by the base, named "cdsMaster"

 private:
  TkqDECoder* FSession;
};
