// The pass frame: what the delete touches, what a rerun gives, the statements of a row, progress
// and a pass that ends in an error.
#include <string>
#include <vector>

#include "host/TkqDateEdit.h"
#include "host/db/AdaptDialect.h"
#include "platform/EConvertError.h"
#include "platform/TGauge.h"
#include "platform/TLabel.h"
#include "tests/engine/TEngineTest.h"

namespace {

// Adds nothing to TEngineTest; the name gives these tests a suite of their own to instantiate per
// backend. Each test loads documents, sets a date range, runs passes on FModule and then looks at
// the ledger, the statement trace or the window's gauge and label.
class PassFrameTest : public TEngineTest {};

using TPass = void (*)(TdmVarnex&);

// The ledger insert as the database receives it; the values hold no quotes.
std::string LedgerInsert(const std::vector<std::string>& values) {
  // Names 32 columns, with KCA901 and KCA043 after KCA030, so `values` must hold 32 entries in
  // that order, the user second to last.
  std::string statement =
      "insert into JSKKCA (KCA001,KCA002,KCA003,KCA004,KCA005,KCA006,KCA007,KCA008,KCA009,KCA010,"
      "KCA011,KCA012,KCA013,KCA014,KCA015,KCA016,KCA017,KCA018,KCA019,KCA020,KCA021,KCA022,"
      "KCA023,KCA024,KCA025,KCA026,KCA027,KCA028,KCA029,KCA030,KCA901,KCA043) values (";
  // Only the first value goes without a comma: {"43", "LT"} becomes '43','LT'. Nothing is escaped,
  // so a quote in a value would break the expected text.
  for (size_t i = 0; i < values.size(); ++i) statement += (i ? ",'" : "'") + values[i] + "'";
  return statement + ")";
}

// Pins the exact text, number and order of the statements each pass sends for a single document
// line. Adding, dropping or reordering a lookup in a pass fails here even when the ledger row
// comes out the same.
TEST_P(PassFrameTest, StatementsOfOneRowOfEachKindInOrder) {
  Load("engine-trace.sql");
  SetRange("20260225", "20260225");
  std::vector<std::string> trace;
  // Set after the load and the range, so the trace holds only what the passes themselves send.
  FSession->SetTrace([&trace](const std::string& statement) { trace.push_back(statement); });

  const std::string ledgerRange = " and (KCA005 >= '20260225' and KCA005 <= '20260225')";
  // All three passes look up the same unit conversion, so its text is shared by the three lists.
  const std::string conversion =
      "select DEC001, DEC002, DEC003, DEC004 from QZLDEC where (DEC001='U1') and (DEC002='DOZ')";
  struct TCase {
    const char* Kind;
    TPass Pass;
    std::vector<std::string> Statements;
  };
  // Double blanks and leading blanks in these texts count, since the comparison is exact. The row
  // values can be checked by hand: in the loan-out row 30 at rate 2 gives 60, and 12 units at cost
  // 1.5 give 18. The return and sales rows take the 1.5 from the loan-out row and carry -1 where
  // that row has 1.
  const std::vector<TCase> cases = {
      {"43",
       [](TdmVarnex& module) { module.RepostLoanOut(); },
       {" delete JSKKCA where ( KCA001='43' ) " + ledgerRange,
        " select * from JSKKAA,JSKKAB where (KAA001=KAB001) and (KAB023 = 'T')  and "
        "(KAA003 >= '20260225' and KAA003 <= '20260225')",
        "select DDA002 from QZLDDA where DDA001='W1'",
        "select DEA003 from QZLDEA where DEA001='U1'",
        "select DEA001,DEA003 from QZLDEA where DEA001='U1'", conversion,
        "select CAA011,CAA013 from QZLCAA ", "select DDA001,DDA002 from QZLDDA where DDA001='W1'",
        "select CBA003,CBA004 from QZLCBA ", "select DEA056 from QZLDEA where DEA001='U1'",
        "select LPA006 from JSKLPA where LPA001='U1' and LPA002='202602'",
        "select LPA005,LPA007 from JSKLPA where LPA001='U1' and LPA002<='202602' order by LPA002 "
        "DESC",
        LedgerInsert({"43",  "LT",  "001", "D1",  "20260225", "U1", "W1",  "1",
                      "C1",  "USD", "2",   "DOZ", "1",        "30", "30",  "60",
                      "PCS", "12",  "1.5", "18",  "1",        "E5", "E6",  "E7",
                      "E10", "S1",  "SN",  "01",  "20260225", "F",  kUser, "L1"})}},
      {"44",
       [](TdmVarnex& module) { module.RepostLoanReturn(); },
       {" delete JSKKCA where ( KCA001='44' ) " + ledgerRange,
        " select * from JSKKBA,JSKKBB where (KBA001=KBB001) and (KBB011='T') and "
        "(KBA003 >= '20260225' and KBA003 <= '20260225')",
        "select DDA002 from QZLDDA where DDA001='W1'",
        "select KAA003,KAA008,KAA009 from JSKKAA where KAA001='LT'",
        "select KAA009,KAB008 from JSKKAA,JSKKAB where (KAA001=KAB001) and (KAA001='LT') and "
        "(KAB002='001')",
        "select DEA003 from QZLDEA where DEA001='U1'",
        "select DEA001,DEA003 from QZLDEA where DEA001='U1'", conversion,
        "select KCA018,KCA019 from JSKKCA where (KCA001='43') and (KCA002='LT') and "
        "(KCA003='001')",
        LedgerInsert({"44",  "RT",  "001", "R4",  "20260225", "U1", "W1",  "1",
                      "R2",  "USD", "2",   "DOZ", "1",        "30", "30",  "60",
                      "PCS", "12",  "1.5", "18",  "-1",       "R5", "R6",  "R7",
                      "R8",  "43",  "LT",  "001", "20260225", "F",  kUser, "L1"})}},
      {"33",
       [](TdmVarnex& module) { module.RepostSalesFromLoan(); },
       {" delete JSKKCA where  (KCA001='33') " + ledgerRange,
        " select * from JSKKEA,JSKKEB  LEFT join JSKKEC ON (KEC001 = KEB001) AND (KEC002 = KEB002 "
        ")  where (KEA001=KEB001) and (KEB015='43') and (KEB021 = 'T')  and "
        "(KEA003 >= '20260225' and KEA003 <= '20260225')",
        "select DDA002 from QZLDDA where DDA001='W1'",
        "select DEA003 from QZLDEA where DEA001='U1'",
        "select DEA001,DEA003 from QZLDEA where DEA001='U1'", conversion,
        "select KCA019 from JSKKCA where (KCA001='43') and (KCA002='LT') and (KCA003='001')",
        "select KAA003 from JSKKAA where KAA001='LT'",
        LedgerInsert(
            {"33",  "ST",  "001", "S4",  "20260225", "U1", "W1",  "1",
             "S2",  "EUR", "3",   "DOZ", "1",        "40", "40",  "120",
             "PCS", "12",  "1.5", "18",  "-1",       "S5", "S6",  "S7",
             "S10", "43",  "LT",  "001", "20260225", "F",  kUser, "********************"})}},
  };
  // In run order: the later kinds read the loan-out row the first pass writes.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    // Drops the previous pass's statements, so the indexes below start at this pass's delete.
    trace.clear();
    c.Pass(*FModule);
    // Must be an ASSERT: the loop below indexes both lists by the trace's size.
    ASSERT_EQ(trace.size(), c.Statements.size());
    for (size_t i = 0; i < trace.size(); ++i)
      EXPECT_EQ(trace[i], AdaptDialect(c.Statements[i])) << "statement " << i;
  }
  // The hook holds a reference to the local `trace`, so it is taken off before that vector goes
  // away.
  FSession->SetTrace(nullptr);
}

// Runs only the loan-out pass over a ledger that already holds rows of all three kinds, some of
// them dated outside the range.
TEST_P(PassFrameTest, DeleteTouchesOnlyItsKindInTheRange) {
  LoadFebruaryDocuments();
  FModule->RepostLoanOut();

  // LO1/003 (no longer 'T') and OLD (slip gone) are gone; LO1/001 is rebuilt.
  EXPECT_EQ(LedgerKeys("43"),
            (std::vector<std::string>{"LO'Q/001/L'Q", "LO0/001/", "LO1/001/LT1", "LO1/002/",
                                      "LO2/001/", "LO2/002/", "LO2/003/", "LO2/004/", "LO3/001/"}));
  // Cost 2.5 shows that this row was written anew, while the cost of 7 and the empty KCA901 below
  // show rows the pass left as they were.
  ExpectSlots(LedgerRow("43", "LO1", "001"), {{FKCA019, "2.5"}});
  for (const char* outside : {"LO0", "LO3"})
    ExpectSlots(LedgerRow("43", outside, "001"), {{FKCA019, "7"}, {FKCA901, ""}});
  // Rows of the other two kinds must survive, as the delete also filters on KCA001.
  EXPECT_EQ(LedgerKeys("44"), std::vector<std::string>{"LRX/001/"});
  EXPECT_EQ(LedgerKeys("33"), std::vector<std::string>{"SAX/001/"});
}

TEST_P(PassFrameTest, RerunGivesTheSameRows) {
  LoadFebruaryDocuments();
  // Runs the passes in their working order, since returns and sales read loan-out rows, and
  // returns the ledger of each kind for a whole-row comparison.
  auto runAll = [this] {
    FModule->RepostLoanOut();
    FModule->RepostLoanReturn();
    FModule->RepostSalesFromLoan();
    return std::vector<std::vector<TStoredRow>>{Ledger("43"), Ledger("44"), Ledger("33")};
  };
  const auto first = runAll();
  // Guards against two empty ledgers comparing equal. The nine are the loan-out keys listed in the
  // delete test, LO0 and LO3 outside the range included.
  EXPECT_EQ(first[0].size(), 9u);
  EXPECT_EQ(runAll(), first);
}

TEST_P(PassFrameTest, ProgressShowsTheRowsOfThePass) {
  Load("engine-documents.sql");
  SetRange("20260210", "20260210");  // LO2 only, four lines
  FModule->RepostLoanOut();
  EXPECT_EQ(FForm->Gauge1->MaxValue(), 4);
  // Progress ends equal to the maximum, so the gauge counts each of the four lines once.
  EXPECT_EQ(FForm->Gauge1->Progress(), 4);
  EXPECT_EQ(FForm->lbl02->Caption(), "进度:借出单  单号:LO2");
}

TEST_P(PassFrameTest, EmptyPassDeletesAndLeavesProgressAlone) {
  Load("engine-documents.sql");
  // A return row dated inside the June range with no slip behind it: the delete must remove it
  // although the select then finds nothing to post.
  FDatabase->Run(
      "insert into JSKKCA (KCA001, KCA002, KCA003, KCA005) values ('44', 'LRZ', '001', "
      "'20260610')");
  // Values that an empty pass would not produce itself, so a pass that reset the gauge or the
  // label would show.
  FForm->Gauge1->SetMaxValue(9);
  FForm->Gauge1->SetProgress(5);
  FForm->lbl02->SetCaption("before");
  SetRange("20260601", "20260630");
  FModule->RepostLoanReturn();
  // LRZ is gone and LRX, outside the range, is kept, which proves the delete ran even without
  // source rows.
  EXPECT_EQ(LedgerKeys("44"), std::vector<std::string>{"LRX/001/"});
  EXPECT_EQ(FForm->Gauge1->MaxValue(), 9);
  EXPECT_EQ(FForm->Gauge1->Progress(), 5);
  EXPECT_EQ(FForm->lbl02->Caption(), "before");
}

// A value of one line that cannot be read or written ends the pass naming the kind, the
// document, the line and the column.
TEST_P(PassFrameTest, ALineThatCannotBeWrittenEndsThePassNamingItAndKeepsWhatRanBefore) {
  // Each case gives a bad quantity and the parts its message must hold. 1e308 still fits a double,
  // whose limit is about 1.8e308, but multiplied by a cost of 2 it becomes infinite. "KCA0" is
  // only the start of a column name, so the test does not fix which ledger column reports it.
  const struct {
    const char* Reason;
    const char* Quantity;
    bool TextInARealColumn;
    std::vector<std::string> Named;
  } cases[] = {
      {"a quantity that is no number", "'x7'", true, {"column KAB007", "'x7' is not a number"}},
      {"a quantity whose cost overflows", "1e308", false, {"ledger column KCA0", "infinite"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    // A double precision column cannot hold the text, so only the embedded database shows it.
    if (c.TextInARealColumn && GetParam() != TBackend::Sqlite) continue;
    // A fresh database and window for each case.
    FForm.reset();
    // The window is built on the session and the session on the database, so they are dropped in
    // that order. SetUp then builds all three again, as the framework calls it only once per test.
    FSession.reset();
    FDatabase.reset();
    SetUp();
    Load("engine-documents.sql");
    // The line joins the existing slip LO1 and has KAB023 'T', so the pass selects it. The
    // quantity goes into both KAB007 and KAB008.
    FDatabase->Run(
        "insert into JSKKAB (KAB001, KAB002, KAB003, KAB005, KAB006, KAB007, KAB008, KAB023) "
        "values ('LO1', '005', 'I1', 'PCS', 'W1', " +
        std::string(c.Quantity) + ", " + c.Quantity + ", 'T')");
    SetRange("20260201", "20260228");
    try {
      FModule->RepostLoanOut();
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      const std::string message = error.what();
      // The prefix is matched from the start of the message: kind, its caption, slip and line, in
      // that order.
      EXPECT_TRUE(message.starts_with("43 借出单 LO1 line 005, ")) << message;
      for (const std::string& part : c.Named)
        EXPECT_NE(message.find(part), std::string::npos) << message;
    }
    // The delete and the rows before the faulty line stay; nothing after it was written.
    const std::vector<std::string> keys = LedgerKeys("43");
    // The source select has no order, so the number of lines before the faulty one is not fixed;
    // the gauge supplies it. With Progress at 2, for example, four keys must be left.
    EXPECT_EQ(keys.size(), 2u + FForm->Gauge1->Progress());  // + LO0, LO3 outside the range
    for (const std::string& key : keys) {
      // The faulty line left no row, and OLD, removed by the delete, has not come back: the error
      // does not undo the pass.
      EXPECT_NE(key, "LO1/005/");
      EXPECT_NE(key, "OLD/001/");
    }
  }
}

// Every test above runs once for each backend that AvailableBackends returns, and GetParam tells
// which one it is on.
INSTANTIATE_TEST_SUITE_P(Backends, PassFrameTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
