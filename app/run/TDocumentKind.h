// The three kinds of source documents, by type code, and the window's check box for each.
#pragma once

#include <array>

struct TDocumentKind {
  const char* Code;
  const char* CheckBox;
};

// In the order the run command re-posts them.
inline constexpr std::array<TDocumentKind, 3> kDocumentKinds{
    {{"43", "chk01"}, {"44", "chk02"}, {"33", "chk03"}}};
