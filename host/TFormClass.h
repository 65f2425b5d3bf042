// A window class as the launcher receives it: a name and a way to instantiate it.
#pragma once

#include <memory>
#include <string>

class TfrmRadical;
class TkqDECoder;

struct TFormClass {
  std::string Name;
  std::unique_ptr<TfrmRadical> (*Create)(TkqDECoder& session);
};

template <class T>
TFormClass ClassOf(std::string name) {
  return {std::move(name), [](TkqDECoder& session) -> std::unique_ptr<TfrmRadical> {
            return std::make_unique<T>(session);
          }};
}
