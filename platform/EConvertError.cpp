// Key function of EConvertError.
#include "platform/EConvertError.h"

EConvertError::~EConvertError() = default;
