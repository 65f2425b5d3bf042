// Key function of EDatabaseError.
#include "platform/EDatabaseError.h"

EDatabaseError::~EDatabaseError() = default;
