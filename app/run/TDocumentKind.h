// The three kinds of source documents, by type code, and the window's check box for each.
#pragma once

#include <array>

#include "host/WindowControls.h"

struct TDocumentKind {
  const char* Code;
  const char* CheckBox;
};

// In the order the run command re-posts them.
inline constexpr std::array<TDocumentKind, 3> kDocumentKinds{
    {{"43", kLoanOutBox}, {"44", kLoanReturnBox}, {"33", kSalesFromLoanBox}}};
