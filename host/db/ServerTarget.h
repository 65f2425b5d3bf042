// Telling a server target from a file path, and showing a target without its password: masked
// where its pieces stand in the text, the same in every build, with or without the PostgreSQL
// client library; where the library is there, the values it reads are checked against that.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One reading of a --db value. Opening the database, taking its lock and every message or
// report that names it go by this reading, so that what is shown is what was opened.
struct TServerTarget {
  // The value as given: what opens the database, never to be shown.
  std::string Text;
  // A postgresql:// or postgres:// URI (after blanks, in any case, with or without its "//"), or
  // a conninfo such as "host=... dbname=..." (a first word of letters followed by '='): never a
  // file path, even where it cannot be used.
  bool Server = false;
  // Anything of the form scheme://..., whichever the scheme.
  bool Uri = false;
  // Reached through ODBC: "odbc:" followed by a connection string (a driver's keywords, DSN=
  // included), or a mariadb://user:password@host:port/database?socket=path URI, which stands for
  // one through the driver "MariaDB Unicode". Server is set too.
  bool Odbc = false;
  // What the ODBC driver manager is given, for an ODBC target; never to be shown.
  std::string ConnectionString;
  // Safe to show: postgresql://user:***@host/db, password=***, odbc:...;PWD=***; a file path as
  // it is. Only the
  // password is masked, never the user name: where a URI's password holds an unencoded '@', '/'
  // or '?', everything from the user name's ':' to the last '@' that can end the user part is.
  std::string Shown;
  // Why the target cannot be used as written, naming it as Shown; empty when it can. Set for a
  // server scheme without "//", in upper case or after blanks; a user part that the client
  // library would read otherwise than it is shown; a database name holding a connection string
  // (its password would reach the server's log); a URI of any other scheme; a conninfo the
  // client library cannot read (its message would quote a piece of a password holding a blank),
  // or a word after a password, or after a query's password an '&', that is no connection
  // keyword; a text that is no server target but carries password= or user:password@.
  std::string Problem;
  // The pieces that would give the password away, longest first: the password as written and as
  // decoded, a URI's whole user part, a database name that holds a connection string.
  std::vector<std::string> Secrets;
};

TServerTarget ReadTarget(std::string_view target);

// ReadTarget(target).Server: a server target of either kind, never a file path.
bool IsPostgresTarget(std::string_view target);

// Anything of the form scheme://..., whichever the scheme.
bool LooksLikeUri(std::string_view target);

// What may be shown of any --db value: ReadTarget(target).Shown.
std::string ShownTarget(std::string_view target);

// `text` (a message that may quote the target) with the target shown masked and every piece of
// target.Secrets replaced by ***; pieces shorter than 3 characters are left, as they would mangle
// the message more than they hide. A file path is left as it is.
std::string ScrubTarget(std::string text, const TServerTarget& target);
