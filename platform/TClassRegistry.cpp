// The registry of component classes that form descriptions may name.
#include "platform/TClassRegistry.h"

#include <map>

#include "platform/TBevel.h"
#include "platform/TBitBtn.h"
#include "platform/TGauge.h"
#include "platform/TGroupBox.h"
#include "platform/TLabel.h"
#include "platform/TPanel.h"
#include "platform/TextCase.h"

namespace {

template <class T>
TComponentFactory FactoryOf() {
  return [] { return std::unique_ptr<TComponent>(std::make_unique<T>()); };
}

// Keyed by the lower-case name: class names in a description are not case-sensitive.
std::map<std::string, TComponentFactory>& Registry() {
  static std::map<std::string, TComponentFactory> registry{
      {"tlabel", FactoryOf<TLabel>()},   {"tpanel", FactoryOf<TPanel>()},
      {"tbevel", FactoryOf<TBevel>()},   {"tgroupbox", FactoryOf<TGroupBox>()},
      {"tbitbtn", FactoryOf<TBitBtn>()}, {"tgauge", FactoryOf<TGauge>()},
  };
  return registry;
}

}  // namespace

void RegisterComponentClass(const std::string& className, TComponentFactory factory) {
  Registry()[LowerText(className)] = std::move(factory);
}

TComponentFactory FindComponentClass(std::string_view className) {
  auto& registry = Registry();
  auto found = registry.find(LowerText(className));
  return found == registry.end() ? nullptr : found->second;
}
