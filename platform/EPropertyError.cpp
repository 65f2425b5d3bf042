// Key function of EPropertyError.
#include "platform/EPropertyError.h"

EPropertyError::~EPropertyError() = default;
