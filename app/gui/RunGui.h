// `erphost gui`: the re-post window on screen.
#pragma once

#include "app/gui/TGuiOptions.h"

// Opens the session, loads the plug-in and runs its window with the Qt front end until it is
// closed. With a screenshot file the window's client area after start-up is written there as a
// PNG instead and the window closes (without a display the offscreen platform is used).
// Returns 0; failures raise the errors of the session, the plug-in or the picture file.
int RunGui(const TGuiOptions& options);
