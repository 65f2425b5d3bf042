// The view of a bevel: a sunk line or frame over its parent's background.
#pragma once

#include "platform/qt/TQtViewRegistry.h"

// Makes the view of a TBevel.
TQtViewFactory QtBevelViewFactory();
