// Reads a form description and creates its components into the root component.
#pragma once

#include <string_view>

#include "platform/TComponent.h"

// The description's outer object is `root` itself (its class name must match); nested objects
// are created from the class registry, owned by `root`, named, and given as Parent the control
// they are nested in. Event properties (On...) take the root's published method of that name.
// Raises EPropertyError with the line number and the object for every fault in the text.
//
// Syntax:   object Name: TClass  /  Prop = Value  /  end
// Values:   'text' (quote doubled inside, #NNN code points may be appended), integers, floats,
//           True/False, identifiers, [set, members], ('string' 'list'), <item Prop = V end ...>;
//           a property name may be dotted (Font.Height).
void ReadComponentResource(TComponent& root, std::string_view description);
