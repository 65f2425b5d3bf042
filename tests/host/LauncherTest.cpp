// The launcher and the base window: creation order, data module ownership, keys, partners,
// messages.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/Libplugin.h"
#include "host/Partners.h"
#include "host/QZLMsgDlg.h"
#include "host/TFormClass.h"
#include "host/THostApplication.h"
#include "host/TdmRadical.h"
#include "host/TfrmRadical.h"
#include "host/TkqDateEdit.h"
#include "platform/EConvertError.h"
#include "platform/TLabel.h"
#include "tests/support/THostScope.h"
#include "tests/support/TRecordingFrontEnd.h"
#include "tests/support/TTestDatabase.h"

namespace {

class TTestModule : public TdmRadical {
 public:
  // The log is held by reference and written to in the destructor, so it must outlive the module.
  // TTestWindow passes its static Log, which does.
  TTestModule(TkqDECoder& session, std::vector<std::string>& log)
      : TdmRadical(session), FLog(log) {}
  ~TTestModule() override { FLog.push_back("module destroyed"); }
  std::string ClassName() const override { return "TTestModule"; }

 private:
  std::vector<std::string>& FLog;
};

// The launcher instantiates it from its class, so its settings are the class's.
class TTestWindow : public TfrmRadical {
 public:
  // Static because DsPlugIn creates and frees the window itself, so a test has no object to ask
  // afterwards. The log also has to survive the window, since the last two entries of a launch are
  // written by the destructors of the window and its module.
  static inline std::vector<std::string> Log;
  static inline bool StartResult = true;
  static inline bool CloseInStart = false;
  static inline bool FailInStart = false;

  explicit TTestWindow(TkqDECoder& session) : TfrmRadical(session) { Log.push_back("created"); }
  // This body runs before the base class destructors, so "window destroyed" is logged while the
  // owned module still exists, and "module destroyed" comes after it.
  ~TTestWindow() override { Log.push_back("window destroyed"); }
  std::string ClassName() const override { return "TTestWindow"; }

  // The module is created as a component owned by this window, so it is freed along with the
  // window and needs no delete here.
  TdmRadical* CreateDataModule() override {
    Log.push_back("CreateDataModule");
    return CreateComponent<TTestModule>(this, DECoder(), Log);
  }
  // The log entry comes first so that it is there even when the start fails. Closing does not
  // change the result: with CloseInStart and StartResult both true, the window is closed and the
  // method still returns true, which is the case where the launcher has to notice the closing by
  // itself.
  bool BeforeStart() override {
    Log.push_back(DataModule() != nullptr ? "BeforeStart with module" : "BeforeStart alone");
    if (FailInStart) throw std::runtime_error("start failed");
    if (CloseInStart) Close();
    return StartResult;
  }
  // Records the request instead of opening anything. Key is copied into the pair and left
  // unchanged for the caller.
  void OpenF2Window(uint16_t& Key, TControl* Control) override {
    Lookups.emplace_back(Key, Control);
  }

  std::vector<std::pair<uint16_t, TControl*>> Lookups;
};

class LauncherTest : public testing::Test {
 protected:
  // The window's settings and log are static and carry over from test to test, so they are reset
  // here. The two front end hooks write into the same log as the window, which puts the steps of
  // launcher, window and front end into one list whose order can be compared.
  void SetUp() override {
    TTestWindow::Log.clear();
    TTestWindow::StartResult = true;
    TTestWindow::CloseInStart = false;
    TTestWindow::FailInStart = false;
    FrontEnd.OnFormCreated = [](TfrmRadical&) { TTestWindow::Log.push_back("FormCreated"); };
    FrontEnd.OnRun = [](TfrmRadical&) { TTestWindow::Log.push_back("RunWindow"); };
  }

  TTestDatabase Db;
  TRecordingFrontEnd FrontEnd;
  // Declared after Db and FrontEnd because its initialiser uses both. It is also destroyed before
  // them, so the host lets go of the session while the database still exists.
  THostScope Host{Db.MakeSession(), FrontEnd};
  const TFormClass WindowClass = ClassOf<TTestWindow>("TTestWindow");
};

TEST_F(LauncherTest, RunsTheWindowOnlyWhenStartUpAllowsIt) {
  struct TCase {
    bool StartResult;
    bool CloseInStart;
    bool Runs;
  };
  // The window runs in the first case alone: the second is refused by the return value of
  // BeforeStart, the third by the Close inside it although BeforeStart returns true.
  const TCase cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
  // A value other than 0 tells the front end's own result, passed back by DsPlugIn, from the 0
  // returned when the window does not run.
  FrontEnd.RunResult = -7;
  for (const auto& c : cases) {
    TTestWindow::Log.clear();
    TTestWindow::StartResult = c.StartResult;
    TTestWindow::CloseInStart = c.CloseInStart;
    EXPECT_EQ(DsPlugIn(WindowClass, 1, ""), c.Runs ? -7 : 0);
    std::vector<std::string> expected{"created", "CreateDataModule", "FormCreated",
                                      "BeforeStart with module"};
    if (c.Runs) expected.push_back("RunWindow");
    // The window and its module are freed in the refused cases too, so this tail is expected
    // whether the window ran or not.
    expected.insert(expected.end(), {"window destroyed", "module destroyed"});
    EXPECT_EQ(TTestWindow::Log, expected) << c.StartResult << c.CloseInStart;
  }
  // One case out of three reaches the run, but the front end is told of the created form in all
  // three, because that happens before BeforeStart decides.
  EXPECT_EQ(FrontEnd.WindowsRun, 1);
  EXPECT_EQ(FrontEnd.FormsCreated, 3);
}

TEST_F(LauncherTest, EachWindowOwnsItsOwnDataModuleAndKeepsItsArguments) {
  std::vector<const TComponent*> owners;
  // Replaces the hook set in SetUp, so "RunWindow" is missing from this log and the "param" entry
  // stands in its place.
  FrontEnd.OnRun = [&](TfrmRadical& form) {
    ASSERT_NE(form.DataModule(), nullptr);
    owners.push_back(form.DataModule()->Owner());
    // The owner is compared here, while the window is alive. After DsPlugIn returns the stored
    // pointers refer to freed windows, so the end of the test looks at their number and does not
    // follow them.
    EXPECT_EQ(owners.back(), &form);
    form.CreateDataModuleOnce();  // a second call creates nothing
    TTestWindow::Log.push_back("param " + std::to_string(form.PlugParam()) + " text " +
                               std::to_string(form.PlugText().size()));
  };
  const std::string longText(255, 'x');
  DsPlugIn(WindowClass, -5, longText);
  DsPlugIn(WindowClass, 0, "");
  // "CreateDataModule" appears once per launch although the hook calls CreateDataModuleOnce again.
  // The second launch shows its own parameter and text, 0 and empty, with nothing left of -5 and
  // the 255 characters.
  EXPECT_EQ(TTestWindow::Log,
            (std::vector<std::string>{"created", "CreateDataModule", "FormCreated",
                                      "BeforeStart with module", "param -5 text 255",
                                      "window destroyed", "module destroyed", "created",
                                      "CreateDataModule", "FormCreated", "BeforeStart with module",
                                      "param 0 text 0", "window destroyed", "module destroyed"}));
  EXPECT_EQ(owners.size(), 2u);
}

TEST_F(LauncherTest, AnErrorInStartUpPassesThroughAndTheWindowIsFreed) {
  TTestWindow::FailInStart = true;
  EXPECT_THROW(DsPlugIn(WindowClass, 0, ""), std::runtime_error);
  // The size is asserted first because back() on an empty vector is undefined.
  ASSERT_GE(TTestWindow::Log.size(), 2u);
  // As the last entry this shows that both objects were freed while the exception passed through,
  // since the window logs its own destruction before that of its module.
  EXPECT_EQ(TTestWindow::Log.back(), "module destroyed");
  EXPECT_EQ(FrontEnd.WindowsRun, 0);
}

TEST(LauncherSetupTest, WithoutSessionOrFrontEndNothingIsCreated) {
  // The application is a single instance shared by the tests, so it is emptied first. This test
  // does without the fixture, whose Host would supply the session and front end that have to be
  // absent here.
  THostApplication::Instance().Reset();
  TTestWindow::Log.clear();
  EXPECT_THROW(DsPlugIn(ClassOf<TTestWindow>("TTestWindow"), 0, ""), std::logic_error);
  TTestDatabase db;
  THostApplication::Instance().SetSession(db.MakeSession());
  // The session is set by now and the front end is still missing; one without the other is not
  // enough for a launch.
  EXPECT_THROW(DsPlugIn(ClassOf<TTestWindow>("TTestWindow"), 0, ""), std::logic_error);
  // Done before db goes out of scope, so that the application does not keep a session on a
  // database that is gone.
  THostApplication::Instance().Reset();
  EXPECT_TRUE(TTestWindow::Log.empty());
}

TEST_F(LauncherTest, F2AndTheLookupButtonAskForTheLookupOfTheControl) {
  // The window is built directly, without the launcher, because only its key and button handling
  // is tested.
  TTestWindow window(Host.Session());
  auto* edit = CreateComponent<TkqDateEdit>(&window);
  edit->OnButtonClick = [&](TComponent* sender) { window.kqDBButtonEditDialog(sender); };

  // KeyDown takes the key by reference, so the tests need a variable and cannot pass the constant.
  uint16_t key = VK_F2;
  EXPECT_TRUE(window.KeyDown(key, edit));
  edit->ButtonClick();
  uint16_t other = 'A';
  EXPECT_FALSE(window.KeyDown(other, edit));
  edit->SetEnabled(false);
  edit->ButtonClick();  // a disabled button is not pressed
  using TLookup = std::pair<uint16_t, TControl*>;
  // The key press and the enabled button each give one entry, and the button arrives as VK_F2 as
  // well, so OpenF2Window cannot tell them apart. Neither 'A' nor the click on the disabled
  // control adds anything.
  EXPECT_EQ(window.Lookups, (std::vector<TLookup>{{VK_F2, edit}, {VK_F2, edit}}));
}

TEST_F(LauncherTest, PartnerAnswersGoIntoTheControl) {
  TTestWindow window(Host.Session());
  auto* edit = CreateComponent<TkqDateEdit>(&window);
  auto* label = CreateComponent<TLabel>(&window);
  // One answer for two calls: the first OpenPartner returns it, the second returns an empty
  // string.
  FrontEnd.PartnerAnswers = {"20261205"};

  std::string chosen = OpenPartner("UWCALENDAR", {"20261201"});
  EXPECT_EQ(chosen, "20261205");
  ASSERT_EQ(FrontEnd.PartnerCalls.size(), 1u);
  EXPECT_EQ(FrontEnd.PartnerCalls[0].PartnerId, "UWCALENDAR");
  EXPECT_EQ(FrontEnd.PartnerCalls[0].Args, std::vector<std::string>{"20261201"});
  EXPECT_EQ(OpenPartner("UWCALENDAR", {""}), "");  // closed without a choice

  // Where the value lands depends on the kind of control: the edit takes it as its text and keeps
  // an empty caption, the label shows it as its caption. A null first control is accepted and the
  // value is dropped.
  PutDatas(chosen, edit, nullptr, nullptr);
  PutDatas("text", label, nullptr, nullptr);
  PutDatas("ignored", nullptr, nullptr, nullptr);
  EXPECT_EQ(edit->GetText(), "20261205");
  EXPECT_EQ(edit->Caption(), "");
  EXPECT_EQ(label->Caption(), "text");
  // An empty value is put in like any other and clears the edit, so a caller that wants to keep
  // the old text must test for the empty answer itself.
  PutDatas("", edit, nullptr, nullptr);
  EXPECT_EQ(edit->GetText(), "");
}

TEST_F(LauncherTest, MessagesShowTheCatalogueTextWithTheirArguments) {
  struct TCase {
    std::string Id;
    std::vector<std::string> Args;
    std::string Text;
  };
  // The message 263011000 has two texts, and its argument chooses: "2026/10" is set into the
  // sentence about the closing year-month, while an empty argument gives the sentence saying that
  // it is not set.
  const TCase cases[] = {
      {"203031003",
       {"结束日期"},
       "结束日期为空或不是日历上的日期，请输入开始和结束日期。 / A date is empty or not a day of "
       "the calendar: enter both the start and the end date."},
      {"263011000",
       {"2026/10"},
       "日期不能早于关账年月(2026/10)，请修改日期范围。 / A date lies in or before the closing "
       "year-month (2026/10): choose dates after it."},
      {"263011000",
       {""},
       "关账年月未设置（QZLCBA 的 CBA002 没有值），请先设置关账年月。 / The closing year-month is "
       "not set (QZLCBA has no value in CBA002): set it first."},
      {"373011000",
       {},
       "请至少勾选一种要重新过账的单据。 / Tick at least one kind of document to re-post."},
      {"200221002", {}, "重新过账完成。 / Re-posting finished."},
      {"203021002",
       {},
       "重新过账失败，已执行的部分不会撤销，请对同一日期范围重新运行。 / Re-posting failed; what "
       "ran "
       "before the error stays. Run the job again for the same range."},
  };
  for (const auto& c : cases) QZLMsgDlg(c.Id, c.Args, 0, "");
  ASSERT_EQ(FrontEnd.Messages.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(FrontEnd.Messages[i].Id, cases[i].Id);
    EXPECT_EQ(FrontEnd.Messages[i].Text, cases[i].Text);
  }
  // An unknown id and a missing argument fail with different exceptions, and both do so before the
  // front end is called, which is why the number of messages stays the same below.
  EXPECT_THROW(QZLMsgDlg("999999999", {}, 0, ""), std::out_of_range);
  EXPECT_THROW(QZLMsgDlg("263011000", {}, 0, ""), EConvertError);
  EXPECT_EQ(FrontEnd.Messages.size(), std::size(cases));
}

// Logging a cause only records it: the run ends with the job's last word, its end told once
// that the run failed, and only the messages that end a run end it.
TEST_F(LauncherTest, LoggingACauseEndsNothingTheFinalMessageEndsTheRun) {
  THostApplication& application = THostApplication::Instance();
  std::vector<bool> ends;
  // The handler reads RunFailed at the moment the run ends, so the length of the vector tells how
  // often it ended and the values tell how.
  application.OnRunEnd([&] { ends.push_back(application.RunFailed()); });
  const struct {
    const char* Id;
    std::vector<std::string> Args;
    bool Logs;
    std::vector<bool> Ends;
    const char* Reason;
  } cases[] = {
      {"203021002", {}, true, {true}, "a failure: logged, then ended once, as failed"},
      {"200221002", {}, false, {false}, "a success"},
      {"373011000", {}, true, {}, "a refusal ends no run, even with a cause logged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    // The handler stays registered over the cases, so what earlier rounds recorded is removed
    // first.
    ends.clear();
    if (c.Logs) application.LogError("no such table: JSKKCA");
    EXPECT_TRUE(ends.empty());
    // Logging marks the run as failed at once, before a message is shown; the end handler then
    // reports this state as the outcome.
    EXPECT_EQ(application.RunFailed(), c.Logs);
    QZLMsgDlg(c.Id, c.Args, 0, "");
    EXPECT_EQ(ends, c.Ends);
    // Ends the run that a refusal left open. The vector was compared before this call, so an end
    // reported here counts for no case.
    application.EndRun();
  }
}

}  // namespace
