// The registry of widget factories by control class name, with the platform's own controls.
#include "platform/qt/TQtViewRegistry.h"

#include <map>

#include "platform/qt/TQtBevelView.h"
#include "platform/qt/TQtBitBtnView.h"
#include "platform/qt/TQtGaugeView.h"
#include "platform/qt/TQtGroupBoxView.h"
#include "platform/qt/TQtLabelView.h"
#include "platform/qt/TQtPanelView.h"

namespace {

// Maps class names to view factories in a table built on first use, so a registration made during
// static initialisation already finds the built-in entries. The transparent comparison lets a
// lookup by string_view go without a temporary string.
std::map<std::string, TQtViewFactory, std::less<>>& Registry() {
  static std::map<std::string, TQtViewFactory, std::less<>> registry{
      {"TLabel", QtLabelViewFactory()},   {"TPanel", QtPanelViewFactory()},
      {"TBevel", QtBevelViewFactory()},   {"TGroupBox", QtGroupBoxViewFactory()},
      {"TBitBtn", QtBitBtnViewFactory()}, {"TGauge", QtGaugeViewFactory()},
  };
  return registry;
}

}  // namespace

void RegisterQtView(const std::string& className, TQtViewFactory factory) {
  Registry()[className] = std::move(factory);
}

TQtViewFactory FindQtView(std::string_view className) {
  auto found = Registry().find(className);
  // The caller gets a copy, which a later registration leaves unchanged; an empty one must be
  // tested for, as calling it throws.
  return found == Registry().end() ? TQtViewFactory() : found->second;
}
