// The view of a gauge: a bar with the share done, and a progress bar to assistive technology.
#pragma once

#include "platform/qt/TQtViewRegistry.h"

// Makes the view of a TGauge.
TQtViewFactory QtGaugeViewFactory();
