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
//           a property name may be dotted (Font.Height). A text may go on after a '+' (also at
//           the end of a line); #NNN or #$HH is a Unicode code point, written as UTF-8.
// A nested object named like a component the root already owns is that component: only its
// properties are applied. Loaded() runs on the nested objects in text order, then on the root.
void ReadComponentResource(TComponent& root, std::string_view description);
