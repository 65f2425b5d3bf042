// The plug-in library as a host loads it: the one export, and what passes through StartPlug.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/TdmRadical.h"
#include "host/TfrmRadical.h"
#include "tests/support/THostScope.h"
#include "tests/support/TRecordingFrontEnd.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TStartPlug = int32_t (*)(int32_t, const unsigned char*);

// Keeps a loaded library open for as long as the object lives. Copying is barred because two
// owners would each close the one handle.
class TPluginLibrary {
 public:
  // RTLD_NOW resolves the library's symbols here, so a missing one fails the load instead of a
  // later call. A failed load leaves a null handle for SetUp to report.
  explicit TPluginLibrary(const char* path) : FHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~TPluginLibrary() {
    if (FHandle != nullptr) dlclose(FHandle);
  }
  TPluginLibrary(const TPluginLibrary&) = delete;
  TPluginLibrary& operator=(const TPluginLibrary&) = delete;
  void* Handle() const { return FHandle; }

 private:
  void* FHandle;
};

// Loads the plug-in beside a recording front end and copies what a form shows at the moment it is
// run. FLibrary is declared first and so destroyed last: the plug-in's code stays mapped while the
// host scope and the front end are torn down.
class TPluginTest : public ::testing::Test {
 protected:
  TPluginTest() : FLibrary(VARNEX_PLUGIN_PATH) {
    FDatabase.RunFile(FixturePath("shell-company.sql"));
    FHost = std::make_unique<THostScope>(FDatabase.MakeSession(), FFrontEnd);
    FFrontEnd.OnRun = [this](TfrmRadical& form) {
      FSeenClass = form.ClassName();
      FSeenModule = form.DataModule() == nullptr ? "" : form.DataModule()->ClassName();
      FSeenParam = form.PlugParam();
      FSeenText = form.PlugText();
    };
  }

  void SetUp() override {
    // These checks are fatal and stand here, not in the constructor, because googletest skips the
    // test body after a fatal failure in SetUp.
    ASSERT_NE(FLibrary.Handle(), nullptr) << dlerror();
    FStartPlug = reinterpret_cast<TStartPlug>(dlsym(FLibrary.Handle(), "StartPlug"));
    ASSERT_NE(FStartPlug, nullptr) << dlerror();
  }

  TPluginLibrary FLibrary;
  TTestDatabase FDatabase;
  TRecordingFrontEnd FFrontEnd;
  std::unique_ptr<THostScope> FHost;
  TStartPlug FStartPlug = nullptr;
  std::string FSeenClass, FSeenModule, FSeenText;
  int32_t FSeenParam = 0;
};

// A length-prefixed text in a buffer whose bytes after the text must stay unread.
std::vector<unsigned char> ShortString(const std::string& text) {
  // One length byte, up to 255 bytes of text and at least one filler byte. The length must fit its
  // byte: 255 is the longest text this can carry. Reading past the text would pick up an X.
  std::vector<unsigned char> buffer(257, 'X');
  buffer[0] = static_cast<unsigned char>(text.size());
  std::copy(text.begin(), text.end(), buffer.begin() + 1);
  return buffer;
}

TEST_F(TPluginTest, TextArrivesWholeAndTheCallersBufferStaysAsItWas) {
  std::string full(255, 'a');
  // Fills the longest text with the byte values 1 to 255 in turn: index 0 gives 1 and index 254
  // gives 255.
  for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<char>(1 + i % 255);
  // The explicit length 8 keeps the zero byte and what follows it; built from the literal alone,
  // the string would end at "with".
  const std::vector<std::string> texts{"", "b", std::string("with\0nul", 8), "文本", full};
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::Message() << "length " << text.size());
    std::vector<unsigned char> buffer = ShortString(text);
    const std::vector<unsigned char> before = buffer;
    // A marker that matches none of the texts, so a call that never ran the form cannot pass on
    // the previous text, or on the empty one.
    FSeenText = "(not run)";
    FStartPlug(7, buffer.data());
    EXPECT_EQ(FSeenText, text);
    EXPECT_EQ(buffer, before);
  }
  EXPECT_EQ(FSeenClass, "TfrmVarnex");
  EXPECT_EQ(FSeenModule, "TdmVarnex");
}

TEST_F(TPluginTest, IntegerAndResultPassThroughUnchanged) {
  const struct {
    int32_t Param;
    int32_t Result;
  } cases[] = {
      {0, 0},
      {1, -1},
      {-5, 42},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
      {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()},
  };
  const std::vector<unsigned char> buffer = ShortString("x");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Param << " -> " << c.Result);
    FFrontEnd.RunResult = c.Result;
    EXPECT_EQ(FStartPlug(c.Param, buffer.data()), c.Result);
    EXPECT_EQ(FSeenParam, c.Param);
  }
  // One window for each of the five cases above.
  EXPECT_EQ(FFrontEnd.WindowsRun, 5);
}

TEST_F(TPluginTest, WindowClosedAtStartUpIsNotRun) {
  // A caller id without dates makes the window refuse and close while it starts. The front end
  // would answer 9 if it ran the window, so the 0 below shows that it was not asked.
  FHost->Session().SetLaunchParameter("_ParamValue1", "QZLUB04");
  FFrontEnd.RunResult = 9;
  const std::vector<unsigned char> buffer = ShortString("");
  EXPECT_EQ(FStartPlug(3, buffer.data()), 0);
  EXPECT_EQ(FFrontEnd.WindowsRun, 0);
  EXPECT_EQ(FFrontEnd.MessageIds(), std::vector<std::string>{"203031003"});
}

TEST(TPluginExportsTest, StartPlugIsTheOnlyExport) {
  const std::string command = std::string("nm -D --defined-only '") + VARNEX_PLUGIN_PATH + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> symbols;
  char line[4096];
  while (fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A defined symbol is listed as address, type and name; a line with fewer fields is passed
    // over.
    if (fields >> address >> type >> name) symbols.insert(name);
  }
  EXPECT_EQ(symbols, std::set<std::string>{"StartPlug"});
}

}  // namespace
