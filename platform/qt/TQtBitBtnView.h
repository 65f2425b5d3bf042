// The view of a button with a glyph: clicks reach the control guarded.
#pragma once

#include "platform/qt/TQtViewRegistry.h"

// Makes the view of a TBitBtn.
TQtViewFactory QtBitBtnViewFactory();
