// Lifting of single-quoted literals out of a statement text.
#include "host/db/TLiftedStatement.h"

#include <cstring>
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

// The general reading, by the scanner's pieces.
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

// The same for a text of plain text and closed literals only, which is what the job sends, in
// one pass over its characters; false, with nothing decided, for any other text.
bool LiftPlain(TLastLifting& last) {
  const std::string_view sql = last.Text;
  const char* const text = sql.data();
  const size_t size = sql.size();
  last.Skeleton.clear();
  last.Literals.clear();
  size_t copied = 0;
  for (size_t i = SqlNextOpening(sql, 0); i < size; i = SqlNextOpening(sql, i)) {
    const char c = text[i];
    if (c == '"') return false;
    if (c != '\'') {
      if (i + 1 < size && text[i + 1] == (c == '-' ? '-' : '*')) return false;
      ++i;
      continue;
    }
    size_t end = i + 1;  // the closing quote, past doubled ones
    for (;;) {
      const void* quote = std::memchr(text + end, '\'', size - end);
      if (quote == nullptr) return false;
      end = static_cast<size_t>(static_cast<const char*>(quote) - text);
      if (end + 1 < size && text[end + 1] == '\'') {
        end += 2;
        continue;
      }
      break;
    }
    last.Skeleton.append(text + copied, i - copied);
    last.Skeleton += '?';
    last.Literals.emplace_back(i + 1, end - i - 1);
    copied = end + 1;
    i = end + 1;
  }
  last.Skeleton.append(text + copied, size - copied);
  last.Plain = true;
  return true;
}

void Lift(TLastLifting& last) {
  if (!LiftPlain(last)) LiftByPieces(last);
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
