// A copy of a table private to one session, which the session's statements reach by the
// table's unqualified name for as long as the copy lasts.
#pragma once

#include <functional>
#include <string>

class TPrivateCopy {
 public:
  // `drop` ends the copy (and whatever the backend opened to hold it); it runs once at most.
  TPrivateCopy(std::string original, std::string copy, std::function<void()> drop);
  // Drops a copy not dropped yet, keeping quiet about a failure: the copy goes with the session.
  ~TPrivateCopy();
  TPrivateCopy(const TPrivateCopy&) = delete;
  TPrivateCopy& operator=(const TPrivateCopy&) = delete;

  // Qualified names of the table as it stands and of the copy.
  const std::string& Original() const { return FOriginal; }
  const std::string& Copy() const { return FCopy; }
  // Raises EDatabaseError when the copy cannot be dropped; the table itself is untouched.
  void Drop();

 private:
  std::string FOriginal, FCopy;
  std::function<void()> FDrop;
};
