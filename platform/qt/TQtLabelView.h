// The view of a label: plain text that widens to show all of its caption.
#pragma once

#include "platform/qt/TQtViewRegistry.h"

// Makes the view of a TLabel.
TQtViewFactory QtLabelViewFactory();
