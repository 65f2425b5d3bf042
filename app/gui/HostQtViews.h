// The widgets of the host's own controls (date edit, check box) for the Qt realisation.
#pragma once

#include <QImage>

// Makes TkqDateEdit and TkqCheckBox known to the realisation; idempotent.
void RegisterHostQtViews();
// The host's numbered button pictures (number 2: the lookup dots), normal and disabled look
// side by side; a null image for a number without one.
QImage HostButtonPicture(int number);
