// Widget factories by control class name, so that libraries above the platform add their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/qt/TQtControlView.h"

class QWidget;

// Creates the view of `control` with its widgets inside `parent`.
using TQtViewFactory = std::function<std::unique_ptr<TQtControlView>(
    TQtViewHost& host, TControl& control, QWidget* parent)>;

// The platform's controls are always known; the last registration of a name wins.
void RegisterQtView(const std::string& className, TQtViewFactory factory);
// nullptr factory when unknown.
TQtViewFactory FindQtView(std::string_view className);

// The factory of TView, made from the TControlClass it shows.
template <class TView, class TControlClass>
TQtViewFactory QtViewFactory() {
  return
      [](TQtViewHost& host, TControl& control, QWidget* parent) -> std::unique_ptr<TQtControlView> {
        return std::make_unique<TView>(host, dynamic_cast<TControlClass&>(control), parent);
      };
}
