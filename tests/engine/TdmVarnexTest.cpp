// The data module's own description and its dependence on the re-post window.
#include <stdexcept>

#include "host/TkqClientDataSet.h"
#include "host/TkqInterpreter.h"
#include "platform/TForm.h"
#include "tests/engine/TEngineTest.h"

namespace {

// Checks the data module apart from the ledger figures: which components and field definitions it
// has after construction, and how a pass behaves when the module does not sit in the re-post
// window. The first test reads the module the fixture's window made; the second builds modules
// with no owner or a foreign one and expects an error before the ledger changes.
class TdmVarnexTest : public TEngineTest {};

// A window of another job: it has none of the controls the passes use.
class TfrmOther : public TForm {
 public:
  std::string ClassName() const override { return "TfrmOther"; }
};

TEST_P(TdmVarnexTest, DescriptionSetsUpTheBaseComponentsWithoutAddingAny) {
  EXPECT_EQ(FModule->Name(), "dmVarnex");
  EXPECT_EQ(FModule->Owner(), FForm.get());
  // Exactly the two components checked below; a third would mean that the description had created
  // one of its own.
  ASSERT_EQ(FModule->ComponentCount(), 2);
  EXPECT_EQ(FModule->FindComponent("ipMaster"), FModule->ipMaster);
  EXPECT_EQ(FModule->FindComponent("cdsMaster"), FModule->cdsMaster);

  const std::vector<std::string>& metaphor = FModule->ipMaster->Metaphor();
  ASSERT_EQ(metaphor.size(), 2u);
  EXPECT_EQ(metaphor[0], R"(<?xml version="1.0"?>)");
  // Only telling fragments are compared, so the rest of the text may change without failing the
  // test.
  for (const char* part :
       {R"(<Projects Version="0.19">)", R"(ProjectVersion="1.00.00")",
        R"(<TableInfo Unique_Table="JSKJGA" Unique_Keys="JGA001;JGA002;JGA003">)",
        "<SQL><![CDATA[select * from JSKJGA]]></SQL>"})
    EXPECT_NE(metaphor[1].find(part), std::string::npos) << part;

  // Order, types and sizes at the places where they change.
  const std::vector<TFieldDef>& defs = FModule->cdsMaster->FieldDefs();
  // Stops the test on a wrong count, since the table below indexes up to 45.
  ASSERT_EQ(defs.size(), 46u);
  struct TExpectedDef {
    size_t Index;
    const char* Name;
    TFieldType Type;
    int Size;
  };
  // Up to JGA042 the index is the column number less one; from 42 on the names jump to JGA901, so
  // index 45 is JGA904.
  const TExpectedDef expected[] = {
      {0, "JGA001", TFieldType::ftString, 2},   {1, "JGA002", TFieldType::ftString, 14},
      {10, "JGA011", TFieldType::ftFloat, 0},   {11, "JGA012", TFieldType::ftString, 4},
      {20, "JGA021", TFieldType::ftInteger, 0}, {24, "JGA025", TFieldType::ftString, 300},
      {40, "JGA041", TFieldType::ftFloat, 0},   {41, "JGA042", TFieldType::ftFloat, 0},
      {42, "JGA901", TFieldType::ftString, 8},  {45, "JGA904", TFieldType::ftString, 24},
  };
  for (const TExpectedDef& def : expected) {
    SCOPED_TRACE(def.Name);
    EXPECT_EQ(defs[def.Index].Name, def.Name);
    EXPECT_EQ(defs[def.Index].DataType, def.Type);
    // Sizes are compared for strings only; the 0 given for the other types is just a filler.
    if (def.Type == TFieldType::ftString) {
      EXPECT_EQ(defs[def.Index].Size, def.Size);
    }
  }
}

// A data module outside the re-post window is a wiring fault; it must fail before it deletes.
TEST_P(TdmVarnexTest, PassOutsideTheWindowFailsClearlyAndChangesNothing) {
  Load("engine-documents.sql");
  // Taken before any pass. The fixture has February rows such as OLD that a delete would remove
  // for good, so an unchanged count shows that none ran.
  const size_t rowsBefore = Ledger("43").size();
  TfrmOther otherWindow;
  otherWindow.SetName("frmOther");

  struct TCase {
    const char* Name;
    TComponent* Owner;
    const char* Message;
  };
  for (const TCase& c : {TCase{"no owner", nullptr, "no owner"},
                         TCase{"another window", &otherWindow, "edDate01"}}) {
    SCOPED_TRACE(c.Name);
    // Holds the module only in the case without an owner, where nothing else would free it.
    std::unique_ptr<TdmVarnex> ownModule;
    TdmVarnex* module = nullptr;
    if (c.Owner == nullptr) {
      ownModule = std::make_unique<TdmVarnex>(*FSession);
      module = ownModule.get();
    } else {
      module = CreateComponent<TdmVarnex>(c.Owner, *FSession);
    }
    // A valid condition, so that the missing window is the only reason for the pass to fail.
    module->FRangeCondition = "(KCA005 >= '20260201' and KCA005 <= '20260228')";
    try {
      module->RepostLoanOut();
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& error) {
      // For the foreign window the message has to name edDate01, the control that could not be
      // found.
      EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
    }
    EXPECT_EQ(Ledger("43").size(), rowsBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, TdmVarnexTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
