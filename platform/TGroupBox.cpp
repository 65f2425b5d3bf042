// Key function of TGroupBox.
#include "platform/TGroupBox.h"

TGroupBox::~TGroupBox() = default;
