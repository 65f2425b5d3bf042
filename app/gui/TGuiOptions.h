// What `erphost gui` is given: the database, the user, the plug-in and an optional picture file.
#pragma once

#include <string>

struct TGuiOptions {
  std::string Db, User, Plugin, Screenshot;
};
