// The history's files in process: where they go, their names, and what a keep leaves.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/history/HistorySettings.h"
#include "app/history/RunHistory.h"

namespace fs = std::filesystem;

namespace {

// Sets the environment's history variables for one case, and puts the former values back.
class TEnvironment {
 public:
  // Saves and clears all the names in kNames before setting any value, so a case sees just the
  // variables it lists and nothing from the machine running the tests.
  TEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const char* name : kNames) {
      const char* value = getenv(name);
      // An absent optional records a variable that was not set, which differs from one set to an
      // empty string. The value is copied because getenv's pointer need not survive the unsetenv
      // below.
      FFormer.emplace_back(name, value == nullptr ? std::optional<std::string>()
                                                  : std::optional<std::string>(value));
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name, value, 1);
  }
  // Puts back set variables and removes those that were absent before, so the next case or test
  // starts from the original environment.
  ~TEnvironment() {
    for (const auto& [name, value] : FFormer) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  // A variable set through the constructor but not listed here would stay set after the case,
  // since the destructor restores these names alone.
  static constexpr const char* kNames[] = {"STATE_DIRECTORY", "XDG_STATE_HOME", "HOME",
                                           "ERPHOST_HISTORY_RUNS", "ERPHOST_HISTORY_DAYS"};
  std::vector<std::pair<const char*, std::optional<std::string>>> FFormer;
};

TEST(RunHistory, TheFolderIsTheServicesThenTheUsersState) {
  const struct {
    // An initializer_list does not own its pairs. They live as long as cases because the braces
    // initialize the member in place.
    std::initializer_list<std::pair<const char*, const char*>> Values;
    std::string Folder, Reason;
  } cases[] = {
      {{{"STATE_DIRECTORY", "/var/lib/erphost:/var/lib/other"},
        {"XDG_STATE_HOME", "/home/a/.state"},
        {"HOME", "/home/a"}},
       "/var/lib/erphost/runs",
       "systemd's StateDirectory= comes first, its first folder"},
      {{{"XDG_STATE_HOME", "/home/a/.state"}, {"HOME", "/home/a"}},
       "/home/a/.state/erphost/runs",
       "the user's state folder"},
      {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/home/a"}},
       "/home/a/.local/state/erphost/runs",
       "a relative XDG_STATE_HOME is ignored, as the XDG rules say"},
      {{}, "", "nowhere to keep it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    // Must stand before the HistorySettings call and stay in scope through the checks, as its
    // destructor undoes the variables.
    const TEnvironment environment(c.Values);
    const THistorySettings settings = HistorySettings();
    EXPECT_EQ(settings.Folder, c.Folder);
    EXPECT_EQ(settings.Keeps(), !c.Folder.empty());
    // No row sets the two ERPHOST_HISTORY variables, so these are the defaults.
    EXPECT_EQ(settings.Runs, 1000);
    EXPECT_EQ(settings.Days, 90);
  }
}

class RunHistoryFiles : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/erphost-history-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FDir = pattern;
    // Neither "state" nor "runs" is created here, so the first KeepRun has to make both.
    FSettings.Folder = (FDir / "state" / "runs").string();
  }
  void TearDown() override { fs::remove_all(FDir); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FSettings.Folder)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no fixed order, so they are sorted before being compared
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path FDir;
  THistorySettings FSettings;
};

TEST_F(RunHistoryFiles, RunsOfOneMomentGetNamesOfTheirOwnThatSortAsTheyStarted) {
  const auto now = THistoryClock::now();
  const std::string first = KeepRun(FSettings, "{\"run\": 1}\n", now, now);
  const std::string second = KeepRun(FSettings, "{\"run\": 2}\n", now, now);
  // Only the third argument moves on by a second, and the name is expected to sort after the other
  // two.
  const std::string later =
      KeepRun(FSettings, "{\"run\": 3}\n", now + std::chrono::seconds(1), now);
  EXPECT_NE(first, second);
  EXPECT_LT(first, second);
  EXPECT_LT(second, later);
  // The first run of a moment takes the plain id, so it is the second that must get a different
  // name, still sorting before the next second's.
  EXPECT_EQ(first, HistoryId(now));
  // Whole files under their own names, nothing left beside them.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{first + ".json", second + ".json", later + ".json"}));
  std::ifstream in(FSettings.Folder + "/" + second + ".json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"run\": 2}\n");
  std::vector<std::string> unreadable;
  // The second folder does not exist and must be neither an error nor an unreadable entry. Runs
  // come back newest first, the reverse of the order of their names.
  const std::vector<THistoryRun> runs =
      ListRuns({FSettings.Folder, (FDir / "none").string()}, unreadable);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].Id, later);
  EXPECT_EQ(runs[2].Id, first);
  EXPECT_TRUE(unreadable.empty()) << "a folder not made yet holds no runs";
}

TEST_F(RunHistoryFiles, AKeepLetsGoOfRunsBeyondTheBounds) {
  const auto now = THistoryClock::now();
  const auto days = [&](int n) { return now - std::chrono::hours(24) * n; };
  const struct {
    int Runs, Days;
    // Counts the run kept last as well: of the ages 400, 91, 89, 1 and 0 days, a bound of 90 days
    // leaves three.
    size_t Kept;
    std::string Reason;
  } cases[] = {
      {10, 90, 3, "the runs older than 90 days go"},
      {2, 90, 2, "the newest two of those younger"},
      {10, 0, 5, "no bound on their age"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    fs::remove_all(FSettings.Folder);
    // Wide bounds while the old runs are laid down, since each KeepRun applies the bounds it is
    // given. With the case's own bounds, old runs could go before the keep under test.
    FSettings.Runs = 1000;
    FSettings.Days = 0;
    for (int age : {400, 91, 89, 1}) KeepRun(FSettings, "{}\n", days(age), days(age));
    FSettings.Runs = c.Runs;
    FSettings.Days = c.Days;
    // The keep under test: it adds the fifth run and then has to remove what exceeds the case's
    // bounds. With 2 runs and 90 days, this run and the one a day old remain.
    KeepRun(FSettings, "{}\n", now, now);
    std::vector<std::string> unreadable;
    const std::vector<THistoryRun> runs = ListRuns({FSettings.Folder}, unreadable);
    ASSERT_EQ(runs.size(), c.Kept);
    EXPECT_EQ(runs.front().Id, HistoryId(now));
  }
}

}  // namespace
