// The few constructs of the suite's server dialect that our backends spell differently.
#pragma once

#include <string>
#include <string_view>

// "delete JSKKCA where ..." -> "delete from JSKKCA where ...": a delete whose first word after
// `delete` is not `from`. Everything else is returned unchanged.
std::string AdaptDialect(std::string_view sql);
// The same without a copy: `sql` itself when nothing changes, else `adapted` holding the rewrite.
const std::string& AdaptDialect(const std::string& sql, std::string& adapted);
