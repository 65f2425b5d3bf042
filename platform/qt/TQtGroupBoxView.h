// The view of a group box: a titled frame.
#pragma once

#include "platform/qt/TQtViewRegistry.h"

// Makes the view of a TGroupBox.
TQtViewFactory QtGroupBoxViewFactory();
