// The Qt library loaded at run time, which may differ from the one erphost was built against.
#include "app/Commands.h"

#include <QtGlobal>

std::string QtRuntimeVersion() {
  return qVersion();
}
