// A copy of a table private to one session, which the session's statements reach by the
// table's unqualified name for as long as the copy lasts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class TPrivateCopy {
 public:
  using TEachRow = std::function<void(std::string_view firstColumn)>;
  // Reads two selects side by side for as long as each pair of rows holds alike values (the
  // same as stored: a value that only reads the same, as 1 and 1.0, is not alike), calling the
  // third argument with each pair's first column as text. True when both ended together, every
  // pair alike; raises EDatabaseError for a failed select.
  using TRowsAlike = std::function<bool(const std::string&, const std::string&, const TEachRow&)>;

  // `drop` ends the copy (and whatever the backend opened to hold it); it runs once at most.
  // How a select reads the rows of a table in the order they were written: after the table's
  // name in its from clause, and its order by. Empty where the backend keeps no such order.
  struct TWriteOrder {
    std::string AfterTable, OrderBy;
  };
  // `writeOrder` holds for both the table and the copy, and `rowsAlike` reads them so.
  TPrivateCopy(std::string original, std::string copy, std::function<void()> drop,
               TWriteOrder writeOrder = {}, TRowsAlike rowsAlike = nullptr);
  // Drops a copy not dropped yet, keeping quiet about a failure: the copy goes with the session.
  ~TPrivateCopy();
  TPrivateCopy(const TPrivateCopy&) = delete;
  TPrivateCopy& operator=(const TPrivateCopy&) = delete;

  // Qualified names of the table as it stands and of the copy.
  const std::string& Original() const { return FOriginal; }
  const std::string& Copy() const { return FCopy; }
  const TWriteOrder& WriteOrder() const { return FWriteOrder; }
  const TRowsAlike& RowsAlike() const { return FRowsAlike; }
  // Raises EDatabaseError when the copy cannot be dropped; the table itself is untouched.
  void Drop();

  // The select of `table`'s rows that a copy holds: all but those for which `leftOut` holds
  // (a NULL of the condition copies the row, as a delete by it would keep it).
  static std::string CopiedRows(const std::string& table, const std::string& leftOut);

 private:
  std::string FOriginal, FCopy;
  TWriteOrder FWriteOrder;
  TRowsAlike FRowsAlike;
  std::function<void()> FDrop;
};
