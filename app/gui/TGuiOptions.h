// What `erphost gui` is given: the database, the user, the plug-in and an optional picture file.
#pragma once

#include <string>

struct TGuiOptions {
  std::string Db;
  std::string User;    // empty: the login name of the process
  std::string Plugin;  // empty: the default path
  std::string Screenshot;
};
