// The view of a panel: its colour, its two bevels and its caption.
#pragma once

#include "platform/qt/TQtViewRegistry.h"

// Makes the view of a TPanel.
TQtViewFactory QtPanelViewFactory();
