// Finding a control of the window by name, as the engine does: through the owner, checked.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/TComponent.h"

template <class T>
T& FindControl(const TComponent& form, const std::string& name) {
  TComponent* found = form.FindComponent(name);
  T* control = dynamic_cast<T*>(found);
  if (control == nullptr) {
    throw std::runtime_error(
        "the window " + form.Name() + " has no control " + name +
        (found == nullptr ? "" : " of the expected class (it is a " + found->ClassName() + ")"));
  }
  return *control;
}
