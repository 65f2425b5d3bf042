// Registration of the host's component classes with the platform's class registry.
#include "host/HostClasses.h"

#include <memory>

#include "host/TkqCheckBox.h"
#include "host/TkqClientDataSet.h"
#include "host/TkqDateEdit.h"
#include "host/TkqInterpreter.h"
#include "platform/TClassRegistry.h"

namespace {

// Registers host component classes by name, each with a factory for new instances. A temporary
// object supplies the name, so each class has to be default-constructible.
template <class T>
void Register() {
  RegisterComponentClass(T().ClassName(), [] { return std::make_unique<T>(); });
}

}  // namespace

void RegisterHostComponentClasses() {
  // The static's initializer runs once, so repeated calls register nothing again.
  static const bool registered = [] {
    Register<TkqDateEdit>();
    Register<TkqCheckBox>();
    Register<TkqInterpreter>();
    Register<TkqClientDataSet>();
    return true;
  }();
  (void)registered;
}
