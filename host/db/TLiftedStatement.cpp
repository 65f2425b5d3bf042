// Lifting of single-quoted literals out of a statement text.
#include "host/db/TLiftedStatement.h"

#include <utility>

#include "host/db/TSqlScanner.h"

namespace {

// The last text lifted on this thread, with its reading as offsets into it.
struct TLastLifting {
  std::string Text;
  std::string Skeleton;
  std::vector<std::pair<size_t, size_t>> Literals;  // begin and size of each inner text
  bool Plain = true;
  bool Read = false;
};

// By the scanner's pieces: what a literal, a comment and a quoted name are is said there only.
void LiftByPieces(TLastLifting& last) {
  const std::string_view sql = last.Text;
  last.Skeleton.clear();
  last.Literals.clear();
  last.Plain = true;
  size_t copied = 0;  // text before this is in the skeleton already
  // By pieces, not by quotes: a quote inside a comment or a quoted name opens no literal, and
  // lifting one there would change what the statement says.
  TSqlScanner scanner(sql);
  for (TSqlScanner::TPiece piece; scanner.Next(piece);) {
    if (piece.Kind == TSqlScanner::TKind::Text) continue;
    if (piece.Kind != TSqlScanner::TKind::Literal) {
      last.Plain = false;
      continue;
    }
    // Left as it stands, so the database reports it where it is.
    if (!piece.Closed) {
      last.Plain = false;
      break;
    }
    last.Skeleton.append(sql.substr(copied, piece.Begin - copied));
    last.Skeleton += '?';
    last.Literals.emplace_back(piece.Begin + 1, piece.End - piece.Begin - 2);
    copied = piece.End;
  }
  last.Skeleton.append(sql.substr(copied));
}

void Lift(TLastLifting& last) {
  LiftByPieces(last);
  last.Read = true;
}

}  // namespace

bool LiftLiterals(std::string_view sql, std::string& skeleton,
                  std::vector<std::string_view>& literals) {
  thread_local TLastLifting last;
  if (!last.Read || std::string_view(last.Text) != sql) {
    last.Text.assign(sql);
    Lift(last);
  }
  skeleton.assign(last.Skeleton);
  literals.clear();
  for (const auto& [begin, size] : last.Literals) literals.push_back(sql.substr(begin, size));
  return last.Plain;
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
