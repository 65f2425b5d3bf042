// Lifting of single-quoted literals out of a statement text.
#include "host/db/TLiftedStatement.h"

#include "host/db/TSqlScanner.h"

void LiftLiterals(std::string_view sql, std::string& skeleton,
                  std::vector<std::string_view>& literals) {
  skeleton.clear();
  literals.clear();
  size_t copied = 0;  // text before this is in the skeleton already
  // By pieces, not by quotes: a quote inside a comment or a quoted name opens no literal, and
  // lifting one there would change what the statement says.
  TSqlScanner scanner(sql);
  for (TSqlScanner::TPiece piece; scanner.Next(piece);) {
    if (piece.Kind != TSqlScanner::TKind::Literal) continue;
    // Left as it stands, so the database reports it where it is.
    if (!piece.Closed) break;
    skeleton.append(sql.substr(copied, piece.Begin - copied));
    skeleton += '?';
    literals.push_back(sql.substr(piece.Begin + 1, piece.End - piece.Begin - 2));
    copied = piece.End;
  }
  skeleton.append(sql.substr(copied));
}

std::string Unquoted(std::string_view inner) {
  std::string value;
  value.reserve(inner.size());
  for (size_t k = 0; k < inner.size(); ++k) {
    value += inner[k];
    if (inner[k] == '\'') ++k;  // a doubled quote stands for one
  }
  return value;
}

TLiftedStatement LiftLiterals(std::string_view sql) {
  TLiftedStatement lifted;
  std::vector<std::string_view> literals;
  LiftLiterals(sql, lifted.Skeleton, literals);
  lifted.Literals.reserve(literals.size());
  for (std::string_view literal : literals) lifted.Literals.push_back(Unquoted(literal));
  return lifted;
}
