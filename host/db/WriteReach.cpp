// What an insert can reach: asked of the database's own catalog.
#include "host/db/WriteReach.h"

#include <memory>

#include "host/QuotedStr.h"
#include "host/db/TDatabase.h"
#include "platform/TDataSet.h"

namespace {

std::string PostgresReach(const std::string& written, const std::vector<std::string>& read) {
  const std::string table = "to_regclass(" + QuotedStr(written) + ")";
  std::string views = "array[0::oid";
  for (const std::string& name : read) views += ", to_regclass(" + QuotedStr(name) + ")::oid";
  views += "]";
  return "select count(*) from (select 1 from pg_trigger where tgrelid = " + table +
         " and not tgisinternal union all select 1 from pg_rewrite where ev_class = " + table +
         " and ev_type <> '1' union all select 1 from pg_constraint where contype = 'f' and "
         "confrelid = " +
         table +
         " and (confdeltype not in ('a', 'r') or confupdtype not in ('a', 'r')) union all "
         "select 1 from pg_inherits where inhrelid = " +
         table + " or inhparent = " + table +
         " union all select 1 from pg_rewrite r join pg_depend d on d.classid = "
         "'pg_rewrite'::regclass and d.objid = r.oid and d.refclassid = 'pg_class'::regclass "
         "join pg_class c on c.oid = d.refobjid where r.ev_class = any(" +
         views + ") and c.oid <> r.ev_class and (c.oid = " + table +
         " or c.relkind in ('v', 'm'))) reach";
}

// A view among the tables read is taken to reach the written one: its text is not read here.
std::string SqliteReach(const std::string& written, const std::vector<std::string>& read) {
  std::string views;
  for (const std::string& name : read) views += (views.empty() ? "" : ", ") + QuotedStr(name);
  if (views.empty()) views = "''";
  return "select count(*) from sqlite_master where (type = 'trigger' and lower(tbl_name) = " +
         QuotedStr(written) + ") or (type = 'view' and lower(name) in (" + views + "))";
}

// A trigger on the written table, a foreign key that acts on it, or a view among the tables read.
std::string MariadbReach(const std::string& written, const std::vector<std::string>& read) {
  std::string views;
  for (const std::string& name : read) views += (views.empty() ? "" : ", ") + QuotedStr(name);
  if (views.empty()) views = "''";
  return "select count(*) from (select 1 as x from information_schema.triggers where "
         "trigger_schema = database() and lower(event_object_table) = " +
         QuotedStr(written) +
         " union all select 1 from information_schema.referential_constraints where "
         "constraint_schema = database() and lower(referenced_table_name) = " +
         QuotedStr(written) +
         " and (delete_rule not in ('RESTRICT', 'NO ACTION') or update_rule not in ('RESTRICT', "
         "'NO ACTION')) union all select 1 from information_schema.views where table_schema = "
         "database() and lower(table_name) in (" +
         views + ")) reach";
}

}  // namespace

bool WritesReachFurther(TDatabase& database, const std::string& written,
                        const std::vector<std::string>& read) {
  const TDatabaseKind kind = database.Kind();
  const std::string check = kind == TDatabaseKind::Postgresql ? PostgresReach(written, read)
                            : kind == TDatabaseKind::Mariadb  ? MariadbReach(written, read)
                                                              : SqliteReach(written, read);
  const std::unique_ptr<TDataSet> found = database.Open(check);
  return found->Eof() || TField(*found, 0).AsInteger() != 0;
}
