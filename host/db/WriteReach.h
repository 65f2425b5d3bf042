// Whether the run's own writes of a table can change more than that table's rows.
#pragma once

#include <string>
#include <vector>

class TDatabase;

// Whether an insert into `written` may change what a lookup of `read` returns beyond the
// inserted row itself: a trigger or a rule (other than a view's select) of `written`, a
// foreign key that cascades from it, an inheritance tree it belongs to, or a table among `read`
// that is a view over `written` or over another view. Tables in lower case.
bool WritesReachFurther(TDatabase& database, const std::string& written,
                        const std::vector<std::string>& read);
