// Telling a server target from a file path, and showing a target without its password; written
// once for every build, with or without the PostgreSQL client library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A postgresql:// (or postgres://) URI, or a conninfo such as "host=... dbname=..." (a first word
// of letters followed by '='); anything else is an SQLite file path.
bool IsPostgresTarget(std::string_view target);

// The target safe to show: postgresql://user:***@host/db, password=***. Where the user part of a
// URI cannot be read unambiguously (an '@' or a '%' escape that is not one, an unclosed '[' of an
// IPv6 host) the whole user part is masked: postgresql://***@host/db; where a conninfo stops
// being keyword=value pairs, everything from there on is.
std::string MaskPassword(std::string_view target);

// Anything of the form scheme://..., whichever the scheme.
bool LooksLikeUri(std::string_view target);

// What may be shown of any --db value: a server target or anything of the form scheme://...
// masked, a plain file path as it is.
std::string ShownTarget(std::string_view target);

// The pieces of the target that would give its password away, longest first: the password as
// written and as decoded, and a URI's whole user part.
std::vector<std::string> SecretsOf(std::string_view target);

// `text` (a message that may quote the target) with the target shown masked and every piece of
// SecretsOf replaced by ***; pieces shorter than 3 characters are left, as they would mangle the
// message more than they hide.
std::string ScrubTarget(std::string text, std::string_view target);

// A URI whose user part holds a second '@': the client library would end the user part at the
// first one and read the rest of the password as the host.
bool HasAmbiguousUserPart(std::string_view target);
