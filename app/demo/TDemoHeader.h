// The header of a demo document: number, date, customer and the rest of its slip.
#pragma once

#include <string>

struct TDemoHeader {
  std::string Number, Date, Customer, Department, Salesperson, Currency, Remark;
  double Rate = 1;
};
