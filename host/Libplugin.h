// The plug-in launcher.
#pragma once

#include <cstdint>
#include <string>

#include "host/TFormClass.h"

// Creates the window from `formClass` on the application's session, lets it create its data
// module once, tells the front end, calls BeforeStart, and (when that returns true and the
// window is still open) runs it through the front end until it closes. The window keeps
// `param` and `text`. Returns the front end's result, or 0 when the window did not run.
int32_t DsPlugIn(const TFormClass& formClass, int32_t param, const std::string& text);
