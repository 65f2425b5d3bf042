// Ownership, lookup, published handlers and member binding of components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/EPropertyError.h"
#include "platform/TBevel.h"
#include "platform/TLabel.h"

namespace {

// Records its destruction and, while being destroyed, what its owner still holds.
class TTracked : public TComponent {
 public:
  // The log is held by reference and written to by the destructor, so it has to outlive the
  // component; the tests declare it before the root for that reason.
  TTracked(std::vector<std::string>& log, std::string name) : FLog(log) {
    SetName(std::move(name));
  }
  // This body runs before the base class destructor, so Name() and Owner() can still be asked
  // here. The owner is searched for "first" at that moment: "second" logs "second+first", while
  // "first" itself logs "first-first" because its owner has already dropped it from the list.
  ~TTracked() override {
    std::string entry = Name();
    if (Owner() != nullptr) entry += Owner()->FindComponent("first") ? "+first" : "-first";
    FLog.push_back(entry);
  }
  std::string ClassName() const override { return "TTracked"; }

 private:
  std::vector<std::string>& FLog;
};

class TRoot : public TComponent {
 public:
  std::string ClassName() const override { return "TRoot"; }
};

}  // namespace

TEST(ComponentTest, OwnerFreesInReverseOrderAndOthersStayFindable) {
  std::vector<std::string> log;
  {
    TRoot root;
    auto* first = CreateComponent<TTracked>(&root, log, "first");
    CreateComponent<TTracked>(&root, log, "second");
    // Owned by "first" and not by the root, so its destructor searches the children of "first",
    // where nothing has that name, and logs "nested-first".
    auto* nested = CreateComponent<TTracked>(first, log, "nested");
    EXPECT_EQ(first->Owner(), &root);
    EXPECT_EQ(nested->Owner(), first);
    // Two, not three: a component counts only what it owns directly, and "nested" counts for
    // "first".
    EXPECT_EQ(root.ComponentCount(), 2);
  }
  // "second" still sees "first"; a component being freed is no longer listed by its owner;
  // what it owns goes after its own destructor body.
  EXPECT_EQ(log, (std::vector<std::string>{"second+first", "first-first", "nested-first"}));
}

// The label inside the panel separates the two levels: the root must not find "inner", though the
// panel does, in another case.
TEST(ComponentTest, FindComponentIgnoresCaseAndLooksOnlyAtDirectChildren) {
  TRoot root;
  auto* panel = CreateComponent<TLabel>(&root);
  panel->SetName("lblTitle");
  CreateComponent<TLabel>(panel)->SetName("inner");

  EXPECT_EQ(root.FindComponent("LBLTITLE"), panel);
  EXPECT_EQ(root.FindComponent("lbltitle"), panel);
  EXPECT_EQ(root.FindComponent("inner"), nullptr);
  EXPECT_EQ(root.FindComponent(""), nullptr);
  EXPECT_NE(panel->FindComponent("Inner"), nullptr);
}

TEST(ComponentTest, PublishedMethodsAreFoundByNameAndReplaced) {
  TRoot root;
  std::string called;
  // Both names differ only in case, so the second call replaces the handler of the first and does
  // not add another. Each handler writes its own word to show which one ran.
  root.PublishMethod("BtnOKClick", [&](TComponent*) { called = "first"; });
  root.PublishMethod("btnokclick", [&](TComponent*) { called = "second"; });
  ASSERT_TRUE(root.FindMethod("BTNOKCLICK"));
  root.FindMethod("BtnOKClick")(nullptr);
  EXPECT_EQ(called, "second");
  // An unknown name gives an empty handler, which tests as false, and no exception.
  EXPECT_FALSE(root.FindMethod("BtnExitClick"));
}

TEST(ComponentTest, BindComponentNamesMemberExpectedClassAndWhatWasFound) {
  TRoot root;
  CreateComponent<TLabel>(&root)->SetName("Bevel1");
  TBevel* bevel = nullptr;
  TLabel* label = nullptr;

  root.BindComponent(label, "bevel1");
  EXPECT_EQ(label, root.FindComponent("Bevel1"));

  try {
    // The name matches but the class does not. FAIL() returns from the test without throwing, so
    // the catch below sees only the error of BindComponent.
    root.BindComponent(bevel, "Bevel1");
    FAIL() << "binding to a label must fail";
  } catch (const EPropertyError& error) {
    std::string message = error.what();
    EXPECT_NE(message.find("Bevel1"), std::string::npos) << message;
    EXPECT_NE(message.find("TBevel"), std::string::npos) << message;
    EXPECT_NE(message.find("found a TLabel"), std::string::npos) << message;
  }
  try {
    root.BindComponent(bevel, "Gauge9");
    FAIL() << "binding to nothing must fail";
  } catch (const EPropertyError& error) {
    std::string message = error.what();
    EXPECT_NE(message.find("Gauge9"), std::string::npos) << message;
    EXPECT_NE(message.find("found no component"), std::string::npos) << message;
  }
}

// Values are read through accessors that take the property's name, which is used only to word the
// error. The one conversion accepted here is integer to float; text is refused as an integer even
// where a caller might hope for parsing.
TEST(ComponentTest, PropertyValueReadsCheckTheKind) {
  TPropertyValue text;
  text.Kind = TPropertyValue::TKind::String;
  text.Text = "abc";
  TPropertyValue number;
  number.Kind = TPropertyValue::TKind::Integer;
  number.Integer = 7;

  EXPECT_EQ(text.AsString("Caption"), "abc");
  EXPECT_EQ(number.AsFloat("Width"), 7.0);  // an integer reads as a number
  try {
    (void)text.AsInteger("Width");
    FAIL();
  } catch (const EPropertyError& error) {
    EXPECT_NE(std::string(error.what()).find("'Width'"), std::string::npos) << error.what();
  }
  EXPECT_THROW((void)number.AsBoolean("Enabled"), EPropertyError);
  EXPECT_THROW((void)text.AsIdentifier("Align"), EPropertyError);
}
