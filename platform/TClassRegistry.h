// Component classes that a form description may name, by class name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/TComponent.h"

using TComponentFactory = std::function<std::unique_ptr<TComponent>()>;

// The platform's own classes (TLabel, TPanel, TBevel, TGroupBox, TBitBtn, TGauge) are always
// known; other libraries register theirs (idempotent: the last registration of a name wins).
void RegisterComponentClass(const std::string& className, TComponentFactory factory);
// nullptr factory when unknown.
TComponentFactory FindComponentClass(std::string_view className);
