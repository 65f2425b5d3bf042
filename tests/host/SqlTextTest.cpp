// Statement texts: quoting of values, dialect adaptation, scanning, lifting of literals.
#include <gtest/gtest.h>

#include "host/QuotedStr.h"
#include "host/db/AdaptDialect.h"
#include "host/db/TLiftedStatement.h"
#include "host/db/TSqlScanner.h"

namespace {

struct TTextCase {
  std::string Input;
  std::string Expected;
};

TEST(QuotedStrTest, DoublesEveryQuote) {
  const TTextCase cases[] = {
      {"", "''"},
      {"abc", "'abc'"},
      {"O'Neil", "'O''Neil'"},
      {"'", "''''"},
      {"''", "''''''"},
      {"'; drop table x; --", "'''; drop table x; --'"},
      {"借出单", "'借出单'"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedStr(c.Input), c.Expected) << c.Input;
}

TEST(AdaptDialectTest, AddsFromToADeleteWithoutIt) {
  const TTextCase cases[] = {
      {" delete JSKKCA where ( KCA001='43' ) ", " delete from JSKKCA where ( KCA001='43' ) "},
      {" delete JSKKCA where  (KCA001='33') ", " delete from JSKKCA where  (KCA001='33') "},
      {"DELETE JSKKCA where x=1", "DELETE from JSKKCA where x=1"},
      {"\n\t Delete\tJSKKCA where x=1", "\n\t Delete\tfrom JSKKCA where x=1"},
      {"delete JSKKCA", "delete from JSKKCA"},
      {"-- why\ndelete JSKKCA where x=1", "-- why\ndelete from JSKKCA where x=1"},
      {"delete \"JSKKCA\" where x=1", "delete from \"JSKKCA\" where x=1"},
      {"delete 借出 where x=1", "delete from 借出 where x=1"},  // a name of another script
      // unchanged
      {"delete from JSKKCA where x=1", "delete from JSKKCA where x=1"},
      {"DELETE FROM JSKKCA", "DELETE FROM JSKKCA"},
      {"select * from JSKKCA where KCA002='delete JSKKCA where'",
       "select * from JSKKCA where KCA002='delete JSKKCA where'"},
      {"insert into T values ('delete T where')", "insert into T values ('delete T where')"},
      {"deleted JSKKCA where x=1", "deleted JSKKCA where x=1"},
      {"delete", "delete"},
      {"delete ", "delete "},
      {"delete\v/* from */ JSKKCA",
       "delete\v/* from */ JSKKCA"},  // a comment is left to the database
      {"delete /**/from JSKKCA", "delete /**/from JSKKCA"},
      {"", ""},
      {"(delete JSKKCA)", "(delete from JSKKCA)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AdaptDialect(c.Input), c.Expected) << c.Input;
    // The form the session uses gives the same, without a copy of what it leaves unchanged.
    std::string rewritten;
    const std::string& adapted = AdaptDialect(c.Input, rewritten);
    EXPECT_EQ(adapted, c.Expected) << c.Input;
    if (c.Input == c.Expected) {
      EXPECT_EQ(&adapted, &c.Input) << c.Input;
    }
  }
}

TEST(LiftLiteralsTest, LiftsEachLiteralAndKeepsTheRestExactly) {
  struct TCase {
    std::string Sql;
    std::string Skeleton;
    std::vector<std::string> Literals;
    bool Plain = true;  // no comment, quoted name or open literal
  };
  const TCase cases[] = {
      {"select 1", "select 1", {}},
      {"select * from T where a='x' and b = 'y z' ",
       "select * from T where a=? and b = ? ",
       {"x", "y z"}},
      {"values ('')", "values (?)", {""}},
      {"values ('a''b')", "values (?)", {"a'b"}},
      {"values ('''')", "values (?)", {"'"}},
      {"values ('''x''','y')", "values (?,?)", {"'x'", "y"}},
      {"values ('; drop table x; --')", "values (?)", {"; drop table x; --"}},
      {"values ('借出单')", "values (?)", {"借出单"}},
      // quoted identifiers and comments keep their quotes
      {R"(select "it's" from T where a='1')", R"(select "it's" from T where a=?)", {"1"}, false},
      {"select a -- it's\nfrom T where b='2'", "select a -- it's\nfrom T where b=?", {"2"}, false},
      {"select /* 'x' */ a from T where b='3'",
       "select /* 'x' */ a from T where b=?",
       {"3"},
       false},
      // long stretches without a quote, a lone minus or slash, a literal ending the text
      {"select KCA001, KCA002, KCA003 from JSKKCA where KCA001='43'",
       "select KCA001, KCA002, KCA003 from JSKKCA where KCA001=?",
       {"43"}},
      {"select a-b, c/d from T where e='-' and f = '/*'",
       "select a-b, c/d from T where e=? and f = ?",
       {"-", "/*"}},
      {"values (12345678, 'x')", "values (12345678, ?)", {"x"}},
      // a construct opening far from any quote is still seen
      {"select a --comment 'x'\nfrom T where b='2'",
       "select a --comment 'x'\nfrom T where b=?",
       {"2"},
       false},
      {"select a /*comment 'x' */ from T where b='3'",
       "select a /*comment 'x' */ from T where b=?",
       {"3"},
       false},
      {"select a, \"columnname 'x'\" from T where b='4'",
       "select a, \"columnname 'x'\" from T where b=?",
       {"4"},
       false},
      // an unclosed literal is left for the database to report
      {"select 'abc", "select 'abc", {}, false},
      {"select 'a', 'b", "select ?, 'b", {"a"}, false},
  };
  for (const auto& c : cases) {
    TLiftedStatement lifted = LiftLiterals(c.Sql);
    EXPECT_EQ(lifted.Skeleton, c.Skeleton) << c.Sql;
    EXPECT_EQ(lifted.Literals, c.Literals) << c.Sql;
    // The reading kept from the last text answers an equal text in another place: its literals
    // must point into that text, which the backend binds while stepping.
    for (const std::string& text : {std::string(c.Sql), std::string(c.Sql)}) {
      std::string skeleton = "left over";
      std::vector<std::string_view> views{"left over"};
      EXPECT_EQ(LiftLiterals(text, skeleton, views), c.Plain) << c.Sql;
      EXPECT_EQ(skeleton, c.Skeleton) << c.Sql;
      ASSERT_EQ(views.size(), c.Literals.size()) << c.Sql;
      for (size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(Unquoted(views[i]), c.Literals[i]) << c.Sql;
        EXPECT_TRUE(views[i].data() >= text.data() &&
                    views[i].data() + views[i].size() <= text.data() + text.size())
            << c.Sql;
      }
    }
  }
}

TEST(LiftLiteralsTest, TextsDifferingOnlyInValuesShareASkeleton) {
  EXPECT_EQ(LiftLiterals("select DEA003 from QZLDEA where DEA001='A1'").Skeleton,
            LiftLiterals("select DEA003 from QZLDEA where DEA001='B''2'").Skeleton);
  EXPECT_NE(LiftLiterals("select DEA003 from QZLDEA where DEA001='A1'").Skeleton,
            LiftLiterals("select DEA003 from QZLDEA where DEA001 ='A1'").Skeleton);
}

// Each piece as kind letter and text: T text, L literal, N quoted name, C comment; '!' marks one
// left open.
std::string Pieces(std::string_view sql) {
  std::string shown;
  TSqlScanner scanner(sql);
  for (TSqlScanner::TPiece piece; scanner.Next(piece);) {
    static constexpr const char* kLetters = "TLNC";
    shown += kLetters[static_cast<int>(piece.Kind)];
    if (!piece.Closed) shown += '!';
    shown.append("[").append(sql.substr(piece.Begin, piece.End - piece.Begin)).append("]");
  }
  return shown;
}

TEST(SqlScannerTest, SplitsATextIntoLiteralsNamesCommentsAndTheRest) {
  const TTextCase cases[] = {
      {"", ""},
      {"select 1", "T[select 1]"},
      {"a='x''y';b", "T[a=]L['x''y']T[;b]"},
      {"\"a \"\"b\"\"\" c", "N[\"a \"\"b\"\"\"]T[ c]"},
      {"a -- it's; \nb", "T[a ]C[-- it's; ]T[\nb]"},
      {"a /* '; */ b", "T[a ]C[/* '; */]T[ b]"},
      {"a-b/c -", "T[a-b/c -]"},
      {"-- last line", "C[-- last line]"},
      {"a 'open; b", "T[a ]L!['open; b]"},
      {"a /* open", "T[a ]C![/* open]"},
      {"x\"open", "T[x]N![\"open]"},
      {"'';''", "L['']T[;]L['']"},
  };
  for (const auto& c : cases) EXPECT_EQ(Pieces(c.Input), c.Expected) << c.Input;
}

// The count erphost init reports for the schema it runs.
TEST(SqlScannerTest, CountsTheStatementsOfAScript) {
  const struct {
    std::string Script;
    size_t Count;
  } cases[] = {
      {"", 0},
      {" \n-- only a comment\n", 0},
      {"create table T (a TEXT)", 1},
      {"create table T (a TEXT);", 1},
      {"a;;b;  ;\n", 2},
      {"insert into T values ('x;y'); insert into \"T;\" values (1)", 2},
      {"a; -- b; c\n/* d; */", 1},
      {"a; /* only */ ;", 1},
      {"select 'unclosed; b", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlStatementCount(c.Script), c.Count) << c.Script;
}

// Whether a text may go where one statement only is taken (a prepared statement, a cursor).
TEST(SqlScannerTest, TellsOneStatementFromMore) {
  const struct {
    std::string Sql;
    bool One;
  } cases[] = {
      {"", true},
      {"select 1", true},
      {"select 1; ;\n", true},
      {"select 1; -- select 2;", true},      // a comment after it is no statement
      {"select ';', \"a;b\" from T", true},  // nor a semicolon in a literal or a name
      {"select 1 /* ; select 2 */", true},
      {"select 1; select 2", false},
      {"begin; insert into T values (1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOneSqlStatement(c.Sql), c.One) << c.Sql;
}

// The word each backend sorts statements by (a write, a transaction's start or end, a select a
// cursor can read).
TEST(SqlScannerTest, ReadsTheFirstWordPastBlanksCommentsAndParentheses) {
  const TTextCase cases[] = {
      {"insert into T values (1)", "insert"},
      {"  \n\tDELETE JSKKCA", "delete"},
      {"((select 1) union (select 2))", "select"},
      {"-- why\nBegin;", "begin"},
      {"/* a */ /* b */ commit", "commit"},
      {"select*from T", "select"},
      {"with$x as (select 1) select 1", "with$x"},
      {"select名 from T", "select名"},  // one name, as the databases read it
      {"select#1", "select"},           // '#' is no name character
      {"'literal' first", ""},
      {"\"T\"", ""},
      {"; select 1", ""},
      {"", ""},
      {"  -- only a comment", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlFirstWord(c.Input), c.Expected) << c.Input;
}

// The one rule every reader of names follows: both databases' unquoted names.
TEST(SqlScannerTest, NamesAreLettersDigitsUnderscoresDollarsAndUtf8Bytes) {
  for (const char c : std::string("azAZ09_$\xE5\x80\xBF")) {
    EXPECT_TRUE(IsSqlNameCharacter(c)) << static_cast<int>(static_cast<unsigned char>(c));
  }
  for (const char c : std::string("#.\"' \t\n(),;-/*=\x7F")) {
    EXPECT_FALSE(IsSqlNameCharacter(c)) << static_cast<int>(static_cast<unsigned char>(c));
  }
  const std::string sql = " \v 表T$1#x";
  size_t at = SkipSqlBlanks(sql, 0);
  EXPECT_EQ(SqlNameAt(sql, at), "表T$1");
  EXPECT_EQ(sql.substr(at), "#x");
  EXPECT_TRUE(IsPlainSqlText("insert into T (a) values ($1)"));
  EXPECT_TRUE(IsPlainSqlText(""));
  for (const char* mixed : {"select 'a'", "select \"a\"", "select 1 -- why", "select /* */ 1"})
    EXPECT_FALSE(IsPlainSqlText(mixed)) << mixed;
}

TEST(SqlScannerTest, ReadsTheWordsOfAStatementOneAfterAnother) {
  const std::string sql = "delete /* x */ from JSKKCA where 1=1";
  size_t at = 0;
  EXPECT_EQ(SqlWordAt(sql, at), "delete");
  EXPECT_EQ(sql.substr(at, 1), " ");
  EXPECT_EQ(SqlWordAt(sql, at), "from");
  EXPECT_EQ(SqlWordAt(sql, at), "jskkca");
  EXPECT_EQ(sql.substr(at), " where 1=1");
  at = sql.size();
  EXPECT_EQ(SqlWordAt(sql, at), "");
  EXPECT_EQ(at, sql.size());
}

// What stands inside a cursor's declaration or a count's subquery.
TEST(SqlScannerTest, DropsTheBlanksAndSemicolonsAtTheEnd) {
  const TTextCase cases[] = {
      {"select 1", "select 1"},
      {"select 1 ;\r\n; \t", "select 1"},
      {"select ';'", "select ';'"},
      {" ;; ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutTrailingSemicolons(c.Input), c.Expected) << c.Input;
}

// The piece a script's error names: each statement exactly as written, nothing around it.
TEST(SqlScannerTest, SplitsAScriptIntoItsStatements) {
  const TTextCase cases[] = {
      {"", ""},
      {" a ;\n\tb", "[a][b]"},
      {"-- head\na; /* between */ b /* inside */ c;\n-- tail", "[a][b /* inside */ c]"},
      {"insert into T values ('x;y'); select \"a;b\" from T",
       "[insert into T values ('x;y')][select \"a;b\" from T]"},
      {"a;;  ;b", "[a][b]"},
      {"a; 'open; b", "[a]['open; b]"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (std::string_view statement : SqlStatements(c.Input))
      shown += "[" + std::string(statement) + "]";
    EXPECT_EQ(shown, c.Expected) << c.Input;
  }
}

}  // namespace
