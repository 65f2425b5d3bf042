// The Qt library loaded at run time, which may differ from the one erphost was built against.
#include <QtGlobal>

#include "app/cli/Commands.h"

std::string QtRuntimeVersion() {
  return qVersion();
}
