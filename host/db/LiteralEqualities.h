// The column = 'literal' pairs a statement's text shows for certain: the terms a lookup selects
// its rows by, and the values an insert writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TLiteralEqualities {
  // The one table, lower case.
  std::string Table;
  struct TTerm {
    std::string Column;  // lower case
    std::string Value;   // the literal's value; empty for NULL
    bool Null = false;   // an insert's NULL (a select's term is never NULL)
  };
  std::vector<TTerm> Terms;
};

// "select <columns> from T where a = 'x' and (b = 'y') ...": T and the terms, when the text is
// that and nothing else (no function, subquery, join, "or", "not", quoted name or comment), so
// that a row of T is selected only if every term holds for it. nullopt for any other text.
std::optional<TLiteralEqualities> SelectedByLiterals(std::string_view sql);
// "insert into T (a, b, ...) values ('x', null, 12, ...)": T and the columns given a literal or
// NULL (a number is left out). nullopt for any other text.
std::optional<TLiteralEqualities> InsertedLiterals(std::string_view sql);

// The same read from a statement's skeleton (LiftLiterals) with `literals` lifted: which
// literal, by its place, or NULL each column is given or selected by. Every text of one
// skeleton shares it.
struct TLiteralShape {
  std::string Table;  // lower case
  struct TTerm {
    std::string Column;  // lower case
    int Literal = -1;    // -1 for NULL (an insert's only)
  };
  std::vector<TTerm> Terms;
};
std::optional<TLiteralShape> InsertedShapeOf(std::string_view skeleton, size_t literals);
std::optional<TLiteralShape> SelectedShapeOf(std::string_view skeleton, size_t literals);
// The equalities of a text of that shape, its literals lifted (quotes still doubled).
TLiteralEqualities EqualitiesOf(const TLiteralShape& shape,
                                const std::vector<std::string_view>& literals);
