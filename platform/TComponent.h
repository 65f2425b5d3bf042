// Owner-based lifetime of components: an owner frees what it owns, in reverse order of insertion.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/TPropertyValue.h"

class TComponent;

// An event handler; the form description names handlers that the root component publishes.
using TNotifyEvent = std::function<void(TComponent* Sender)>;

class TComponent {
 public:
  TComponent();
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // The class name as a form description writes it ("TLabel").
  virtual std::string ClassName() const = 0;

  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  TComponent* Owner() const { return FOwner; }

  // Takes ownership; the component is freed with this one (reverse order of insertion).
  TComponent* InsertComponent(std::unique_ptr<TComponent> component);
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(index).get(); }
  // Direct children only, names compared without regard to letter case; nullptr when absent.
  TComponent* FindComponent(std::string_view name) const;

  // A property from a form description. The default raises EPropertyError naming the
  // property and this component; subclasses handle theirs and defer to the base for the rest.
  virtual void SetProperty(const std::string& name, const TPropertyValue& value);
  // Event properties ("OnClick"); the default raises EPropertyError.
  virtual void SetEvent(const std::string& name, TNotifyEvent handler);
  // Handlers published by a root component for its form description, by name.
  void PublishMethod(std::string name, TNotifyEvent handler);
  TNotifyEvent FindMethod(std::string_view name) const;
  // Called once by the reader after all properties of the whole description are applied.
  virtual void Loaded() {}

  // Binds a member to the component of that name created by the form description;
  // raises EPropertyError when it is missing or of another class.
  template <class T>
  void BindComponent(T*& member, std::string_view name) const {
    TComponent* found = FindComponent(name);
    member = dynamic_cast<T*>(found);
    if (member == nullptr) FailBinding(name, found, typeid(T).name());
  }

 private:
  // `expectedType` is the mangled type name of the member.
  [[noreturn]] void FailBinding(std::string_view name, const TComponent* found,
                                const char* expectedType) const;

  std::string FName;
  TComponent* FOwner = nullptr;
  std::vector<std::unique_ptr<TComponent>> FComponents;
  std::vector<std::pair<std::string, TNotifyEvent>> FMethods;
};

// Creates a component owned by `owner` and returns it; the owner frees it.
template <class T, class... Args>
T* CreateComponent(TComponent* owner, Args&&... args) {
  auto component = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = component.get();
  owner->InsertComponent(std::move(component));
  return raw;
}
