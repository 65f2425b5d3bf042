// Reading ahead: which texts show their literal equalities, and which writes drop an answer held
// for a lookup of a table the run writes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/db/LiteralEqualities.h"
#include "host/db/TAheadAnswers.h"
#include "host/db/TKeptRows.h"
#include "host/db/TStatementAccess.h"

namespace {

// Turns a reading into one line that a table of cases can hold. NULL is written without quotes, so
// it differs from a text with the value NULL.
std::string Shown(const std::optional<TLiteralEqualities>& read) {
  if (!read) return "-";
  std::string shown = read->Table + ":";
  for (const TLiteralEqualities::TTerm& term : read->Terms)
    shown += " " + term.Column + "=" + (term.Null ? "NULL" : "'" + term.Value + "'");
  return shown;
}

// The terms are later used to prove that an inserted row cannot be in the answer, so a text with a
// condition they do not cover must give none. With "KCA001='43' or KCA002='x'" a row of kind 44
// could still match, and reading just the first term would hide that. Table and column names come
// out in lower case, while values keep theirs.
TEST(LiteralEqualitiesTest, ALookupShowsItsTermsOnlyWhenTheyAreAllItSelectsBy) {
  const struct {
    const char* Sql;
    const char* Read;  // "-" for none
    const char* Reason;
  } cases[] = {
      {"select KCA018,KCA019 from JSKKCA where (KCA001='43') and (KCA002='LO1') and "
       "(KCA003='001')",
       "jskkca: kca001='43' kca002='LO1' kca003='001'", "the source ledger lookup"},
      {"select KAA003 from JSKKAA where KAA001='it''s'", "jskkaa: kaa001='it's'",
       "a doubled quote"},
      {"select * from JSKKCA where ((KCA001 = '43'))", "jskkca: kca001='43'", "parentheses"},
      {"select KCA019 from JSKKCA where KCA001='43' or KCA002='x'", "-", "or"},
      {"select KCA019 from JSKKCA where not KCA001='43'", "-", "not"},
      {"select KCA019 from JSKKCA where KCA001>='43'", "-", "another comparison"},
      {"select KCA019 from JSKKCA where KCA001=KCA002", "-", "a column, not a literal"},
      {"select KCA019 from JSKKCA where upper(KCA001)='43'", "-", "a function"},
      {"select KCA019 from JSKKCA where KCA001='43' collate nocase", "-", "a collation"},
      {"select KCA019 from JSKKCA where KCA001=E'43'", "-", "an escape string"},
      {"select KCA019 from JSKKCA,JSKKAA where KCA001='43'", "-", "a join"},
      {"select KCA019 from JSKKCA where KCA001='43' order by KCA002", "-", "an order"},
      {"select (select count(*) from JSKKCA) from JSKKAA where KAA001='1'", "-",
       "a subquery among the columns"},
      {"select KCA019 from \"JSKKCA\" where KCA001='43'", "-", "a quoted name"},
      {"select KCA019 from JSKKCA where KCA001='43' -- x", "-", "a comment"},
      {"select KCA019 from JSKKCA", "-", "no terms"},
  };
  // Held answers read a lookup's shape once per skeleton: the second reading of each text, and
  // a text of the same shape with other values, come from what the first left.
  TAheadAnswers answers;
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Reason);
      // Both ways of reading have to agree: the function works on the text alone, while the object
      // may use what it learned from an earlier text of the same shape.
      EXPECT_EQ(Shown(SelectedByLiterals(c.Sql)), c.Read) << c.Sql;
      EXPECT_EQ(Shown(answers.SelectedBy(c.Sql)), c.Read) << c.Sql;
    }
  }
  // Has the shape of the parentheses case above but another value. The result must show 44's,
  // which proves that values are taken from the text at hand, with the doubled quote undone, and
  // not from the first text of that shape.
  EXPECT_EQ(Shown(answers.SelectedBy("select * from JSKKCA where ((KCA001 = '44''s'))")),
            "jskkca: kca001='44's'");
}

// There are two degrees of not reading. A plain number leaves out just its own column, as with
// KCA018, while an expression, a function, several rows or a count of values that does not match
// the columns gives no reading for the whole insert.
TEST(LiteralEqualitiesTest, AnInsertShowsTheColumnsGivenALiteralOrNull) {
  const struct {
    const char* Sql;
    const char* Read;
    const char* Reason;
  } cases[] = {
      {"insert into JSKKCA (KCA001,KCA002,KCA003) values ('44','LR1','001')",
       "jskkca: kca001='44' kca002='LR1' kca003='001'", "the ledger's insert"},
      {"insert into JSKKCA (KCA001, KCA018, KCA002) values ('44', 12, null)",
       "jskkca: kca001='44' kca002=NULL", "a number is left out, NULL kept"},
      {"insert into JSKKCA (KCA001,KCA002) values ('44')", "-", "fewer values"},
      {"insert into JSKKCA (KCA001) values ('44','x')", "-", "more values"},
      {"insert into JSKKCA (KCA001) values (-1)", "-", "an expression"},
      {"insert into JSKKCA (KCA001) values (lower('A'))", "-", "a function"},
      {"insert into JSKKCA (KCA001) select KAA001 from JSKKAA", "-", "from a select"},
      {"insert into JSKKCA (KCA001) values ('1'),('2')", "-", "several rows"},
      {"insert into JSKKCA values ('1')", "-", "no column list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    EXPECT_EQ(Shown(InsertedLiterals(c.Sql)), c.Read) << c.Sql;
  }
}

// The writes in the tests below are variations on its three key values 43, LO1 and 001.
constexpr const char* kLookup =
    "select KCA018,KCA019 from JSKKCA where (KCA001='43') and (KCA002='LO1') and (KCA003='001')";

// One row of two columns. Names, Cells and Nulls run in parallel, so entry 1 in each of them
// belongs to KCA019.
std::shared_ptr<TKeptRows> LookupRows() {
  auto rows = std::make_shared<TKeptRows>();
  rows->Names = {"KCA018", "KCA019"};
  rows->Cells = {"10", "12.5"};
  rows->Nulls = {false, false};
  return rows;
}

// One answer held for kLookup, then one write: whether the answer is still held. The same
// answer read elsewhere while the write is not committed yet may be held only as well, and
// one on its way during the write likewise.
bool HeldAfter(const std::string& write, const std::vector<std::string>& byteEqual) {
  const auto accessOf = [](const std::string& sql) { return StatementAccess(sql); };
  TAheadAnswers answers;
  // Names the columns for which different bytes mean different values. A difference in another
  // column proves nothing, as its collation may call the two texts equal.
  answers.SetColumns("jskkca", {byteEqual.begin(), byteEqual.end()});
  const TLiteralEqualities select = *SelectedByLiterals(kLookup);
  // The first of three ways to ask the same question: may the lookup be read on its own while this
  // write is still uncommitted? Asked before anything is held, so it depends on the write alone.
  const bool unseen = answers.UnseenByUncommitted(select, 1, {write}, accessOf);
  // The second way: the answer is announced but has not arrived, so Find gives nothing yet. The
  // write is reported between this and Fill, and if it touches the lookup, the Fill that follows
  // must have no effect.
  answers.HoldPending(kLookup, select);
  EXPECT_FALSE(answers.Find(kLookup)) << "on its way";
  answers.BeforeStatement(write, StatementAccess(write));
  answers.Fill(kLookup, LookupRows());
  const bool pendingHeld = answers.Find(kLookup) != nullptr;
  // Empties the object so that the third way starts without the answer of the second; the
  // byte-comparing columns are given again for the same reason.
  answers.Clear();
  answers.SetColumns("jskkca", {byteEqual.begin(), byteEqual.end()});
  answers.Hold(kLookup, select, LookupRows());
  EXPECT_TRUE(answers.Find(kLookup));
  answers.BeforeStatement(write, StatementAccess(write));
  const bool held = answers.Find(kLookup) != nullptr;
  // The three ways have to give one result. If they differed, whether an answer is used would
  // depend on when it arrived relative to the write.
  EXPECT_EQ(unseen, held) << "read apart from the uncommitted write";
  EXPECT_EQ(pendingHeld, held) << "on its way during the write";
  return held;
}

TEST(AheadAnswersTest, OnlyAnInsertOfARowTheLookupCannotSeeKeepsItsAnswer) {
  const std::vector<std::string> all{"kca001", "kca002", "kca003"};
  // An answer survives an insert into its table if at least one byte-comparing column proves the
  // new row different. For ('44','lo1','001') the kind 44 against 43 is enough, even though KCA002
  // may not be used. For ('43','lo1','001') the two usable columns are equal and the answer is
  // dropped. Trailing blanks do not count as a difference, and a column that is left out or not
  // readable proves nothing.
  const struct {
    const char* Write;
    std::vector<std::string> ByteEqual;
    bool Held;
    const char* Reason;
  } cases[] = {
      {"insert into JSKKCA (KCA001,KCA002,KCA003) values ('44','LO1','001')", all, true,
       "another kind's row"},
      {"insert into JSKKCA (KCA001,KCA002,KCA003) values ('43','LO1','002')", all, true,
       "another line"},
      {"insert into JSKKCA (KCA001,KCA002,KCA003) values ('43','LO1','001')", all, false,
       "the very row"},
      {"insert into JSKKCA (KCA001,KCA002,KCA003) values ('43 ','LO1','001')", all, false,
       "char(n) pads with blanks"},
      {"insert into JSKKCA (KCA001,KCA002,KCA003) values ('43','lo1','001')",
       {"kca001", "kca003"},
       false,
       "a column of a collation that may call lo1 LO1"},
      {"insert into JSKKCA (KCA001,KCA002,KCA003) values ('44','lo1','001')",
       {"kca001", "kca003"},
       true,
       "the kind still differs"},
      {"insert into JSKKCA (KCA001,KCA002,KCA003) values ('44','LO1','001')",
       {},
       false,
       "no column known to compare by bytes"},
      {"insert into JSKKCA (KCA002,KCA003) values ('LO1','001')", all, false,
       "KCA001 takes its default"},
      {"insert into JSKKCA (KCA001,KCA002,KCA003) values (null,'LO1','001')", all, true,
       "NULL equals nothing"},
      {"insert into JSKKCA (KCA001,KCA002,KCA003) values (43,'LO1','001')", all, false,
       "a number, not read"},
      {"delete from JSKKCA where KCA001='44'", all, false, "a delete"},
      {"update JSKKCA set KCA019='1' where KCA001='44'", all, false, "an update"},
      {"insert into JSKKAA (KAA001) values ('LO1')", all, true, "another table"},
      {"insert into JSKKCA (KCA001) values ('44'); delete from JSKKCA", all, false,
       "a text we cannot be sure of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    EXPECT_EQ(HeldAfter(c.Write, c.ByteEqual), c.Held) << c.Write;
  }
}

// The writes not committed yet are read once per group, as they grow; another group (or fewer
// writes) starts afresh, and one write that may be any row keeps every lookup from being read
// apart until the group ends.
TEST(AheadAnswersTest, WritesNotCommittedYetAreReadOncePerGroup) {
  int reads = 0;
  // Counts its calls, which shows how many writes were really examined and how many were
  // remembered from the call before.
  const auto accessOf = [&reads](const std::string& sql) {
    ++reads;
    return StatementAccess(sql);
  };
  TAheadAnswers answers;
  answers.SetColumns("jskkca", {"kca001", "kca002", "kca003"});
  const TLiteralEqualities select = *SelectedByLiterals(kLookup);
  const std::string other = "insert into JSKKCA (KCA001,KCA002,KCA003) values ('44','LO1','001')";
  const std::string same = "insert into JSKKCA (KCA001,KCA002,KCA003) values ('43','LO1','001')";
  // The same text twice still counts as two writes; with the one added below that makes the three
  // reads expected.
  std::vector<std::string> group{other, other};
  EXPECT_TRUE(answers.UnseenByUncommitted(select, 1, group, accessOf));
  group.push_back(other);
  EXPECT_TRUE(answers.UnseenByUncommitted(select, 1, group, accessOf));
  EXPECT_EQ(reads, 3) << "each write read once";
  group.push_back(same);
  // One row that the lookup could see is enough to refuse, whatever the writes before it were.
  EXPECT_FALSE(answers.UnseenByUncommitted(select, 1, group, accessOf));
  EXPECT_TRUE(answers.UnseenByUncommitted(select, 2, {other}, accessOf)) << "the next group";
  EXPECT_FALSE(answers.UnseenByUncommitted(select, 2, {other, same}, accessOf));
  // The group number is still 2, but the list has shrunk from two writes to none. That cannot be
  // the same group growing, so what was remembered from it must not count.
  EXPECT_TRUE(answers.UnseenByUncommitted(select, 2, {}, accessOf)) << "fewer: a new group";
  const std::string update = "update JSKKCA set KCA019='1' where KCA001='44'";
  // An update is not read for its values, so it may concern the very row looked up, although its
  // text names kind 44. The harmless insert added next does not lift this; group 4 does.
  EXPECT_FALSE(answers.UnseenByUncommitted(select, 3, {update}, accessOf));
  EXPECT_FALSE(answers.UnseenByUncommitted(select, 3, {update, other}, accessOf));
  EXPECT_TRUE(answers.UnseenByUncommitted(select, 4, {other}, accessOf));
}

}  // namespace
