// Ownership, lookup by name, published handlers and binding of components.
#include "platform/TComponent.h"

#include <cxxabi.h>

#include <cstdlib>

#include "platform/EPropertyError.h"
#include "platform/TextCase.h"

namespace {

// Turns a typeid name into readable text for error messages, falling back to the mangled name when
// demangling fails.
std::string Demangle(const char* mangled) {
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string result = (status == 0 && plain != nullptr) ? plain : mangled;
  // __cxa_demangle allocates its text with malloc, so it is released with free, which also accepts
  // null; result already holds a copy.
  std::free(plain);
  return result;
}

std::string Describe(const TComponent& component) {
  return "'" + component.Name() + "' (" + component.ClassName() + ")";
}

}  // namespace

TComponent::TComponent() = default;

TComponent::~TComponent() {
  // Reverse order, one at a time, so that a component freed later can still find the ones
  // inserted before it while it is destroyed.
  while (!FComponents.empty()) {
    // Taken out of the list before it is destroyed, so a lookup made during its destructor no
    // longer finds it.
    std::unique_ptr<TComponent> last = std::move(FComponents.back());
    FComponents.pop_back();
    last.reset();
  }
}

TComponent* TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  if (!component) throw EPropertyError("InsertComponent: no component given to " + Describe(*this));
  if (component->FOwner != nullptr)
    throw EPropertyError("InsertComponent: " + Describe(*component) + " already has an owner");
  // Set before the move, because component is null afterwards.
  component->FOwner = this;
  FComponents.push_back(std::move(component));
  return FComponents.back().get();
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // A component without a name has an empty one, so without this check an empty search would
  // return the first of those.
  if (name.empty()) return nullptr;
  for (const auto& component : FComponents)
    if (SameText(component->Name(), name)) return component.get();
  return nullptr;
}

void TComponent::SetProperty(const std::string& name, const TPropertyValue& /*value*/) {
  throw EPropertyError(Describe(*this) + " has no property '" + name + "'");
}

void TComponent::SetEvent(const std::string& name, TNotifyEvent /*handler*/) {
  throw EPropertyError(Describe(*this) + " has no event '" + name + "'");
}

void TComponent::PublishMethod(std::string name, TNotifyEvent handler) {
  // Publishing a name again, in any letter case, replaces its handler, so FMethods holds one entry
  // per name.
  for (auto& [known, existing] : FMethods)
    if (SameText(known, name)) {
      existing = std::move(handler);
      return;
    }
  FMethods.emplace_back(std::move(name), std::move(handler));
}

TNotifyEvent TComponent::FindMethod(std::string_view name) const {
  for (const auto& [known, handler] : FMethods)
    if (SameText(known, name)) return handler;
  // Converts to an empty TNotifyEvent, which a caller must test for before calling it.
  return nullptr;
}

// BindComponent calls this after its dynamic_cast gave null: found is null when the name is
// absent, otherwise it is a component of another class.
void TComponent::FailBinding(std::string_view name, const TComponent* found,
                             const char* expectedType) const {
  std::string message = "cannot bind member '" + std::string(name) + "' of " + Describe(*this) +
                        ": expected a " + Demangle(expectedType) + ", ";
  if (found == nullptr)
    message += "found no component of that name";
  else
    message += "found a " + found->ClassName();
  throw EPropertyError(message);
}
