// The run's settings as the environment gives them: unset and empty told apart where they mean
// different things, and the on/off settings taken only at the value that turns them on.
#include "platform/settings/run_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vortline::platform {
namespace {

constexpr const char* kNames[] = {"VORTLINE_MACHINE",
                                  "VORTLINE_TRACE",
                                  "VORTLINE_TRACE_FULL",
                                  "VORTLINE_LOG",
                                  "VORTLINE_KEYS",
                                  "VORTLINE_CHARSET",
                                  "VORTLINE_DISPLAY",
                                  "VORTLINE_SNAPSHOTS",
                                  "VORTLINE_BACKUP",
                                  "VORTLINE_RESTORE_ON_FAILURE",
                                  "VORTLINE_RISK_BRICKED_BOARD"};

using Variables = std::vector<std::pair<const char*, const char*>>;

// Sets the variables of one case (and only those), and puts the environment back after.
class SettingsEnvironment {
 public:
  explicit SettingsEnvironment(const Variables& set) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    for (const auto& [name, value] : set) setenv(name, value, 1);
  }
  ~SettingsEnvironment() {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

TEST(RunSettings, NothingSetIsTheDefaultRun) {
  SettingsEnvironment none({});
  const RunSettings s = ReadRunSettings();
  EXPECT_EQ(s.machine, std::nullopt);
  EXPECT_EQ(s.keys, std::nullopt);
  EXPECT_TRUE(s.trace.empty() && s.traceFull.empty() && s.log.empty());
  EXPECT_TRUE(s.charset.empty() && s.display.empty() && s.snapshots.empty());
  EXPECT_TRUE(s.backup);
  EXPECT_FALSE(s.restoreOnFailure);
  EXPECT_FALSE(s.riskBrickedBoard);
}

TEST(RunSettings, EveryVariableReachesItsField) {
  SettingsEnvironment all({{"VORTLINE_MACHINE", "m"},
                           {"VORTLINE_TRACE", "t.txt"},
                           {"VORTLINE_TRACE_FULL", "1"},
                           {"VORTLINE_LOG", "run.log"},
                           {"VORTLINE_KEYS", "Esc"},
                           {"VORTLINE_CHARSET", "utf8"},
                           {"VORTLINE_DISPLAY", "headless"},
                           {"VORTLINE_SNAPSHOTS", "shots"},
                           {"VORTLINE_BACKUP", "0"},
                           {"VORTLINE_RESTORE_ON_FAILURE", "1"},
                           {"VORTLINE_RISK_BRICKED_BOARD", "1"}});
  const RunSettings s = ReadRunSettings();
  EXPECT_EQ(s.machine, "m");
  EXPECT_EQ(s.trace, "t.txt");
  EXPECT_EQ(s.traceFull, "1");
  EXPECT_EQ(s.log, "run.log");
  EXPECT_EQ(s.keys, "Esc");
  EXPECT_EQ(s.charset, "utf8");
  EXPECT_EQ(s.display, "headless");
  EXPECT_EQ(s.snapshots, "shots");
  EXPECT_FALSE(s.backup);
  EXPECT_TRUE(s.restoreOnFailure);
  EXPECT_TRUE(s.riskBrickedBoard);
}

// An empty VORTLINE_MACHINE is refused when the machine is opened and an empty VORTLINE_KEYS is a
// script without keys: neither may be read as unset.
TEST(RunSettings, SetButEmptyIsKeptWhereItDiffersFromUnset) {
  SettingsEnvironment empty({{"VORTLINE_MACHINE", ""}, {"VORTLINE_KEYS", ""}});
  const RunSettings s = ReadRunSettings();
  EXPECT_EQ(s.machine, "");
  EXPECT_EQ(s.keys, "");
}

// Only the exact value turns a setting that guards a board on or off: anything else leaves the
// safe default.
struct SwitchCase {
  const char* name;
  const char* value;
  std::function<bool(const RunSettings&)> field;
  bool expected;
};

TEST(RunSettings, OnOffSettingsTakeOnlyTheirValue) {
  const auto backup = [](const RunSettings& s) { return s.backup; };
  const auto restore = [](const RunSettings& s) { return s.restoreOnFailure; };
  const auto risk = [](const RunSettings& s) { return s.riskBrickedBoard; };
  const SwitchCase cases[] = {
      {"VORTLINE_BACKUP", "0", backup, false},
      {"VORTLINE_BACKUP", "", backup, true},
      {"VORTLINE_BACKUP", "no", backup, true},
      {"VORTLINE_BACKUP", "00", backup, true},
      {"VORTLINE_RESTORE_ON_FAILURE", "1", restore, true},
      {"VORTLINE_RESTORE_ON_FAILURE", "yes", restore, false},
      {"VORTLINE_RESTORE_ON_FAILURE", "", restore, false},
      {"VORTLINE_RISK_BRICKED_BOARD", "1", risk, true},
      {"VORTLINE_RISK_BRICKED_BOARD", "true", risk, false},
      {"VORTLINE_RISK_BRICKED_BOARD", "1 ", risk, false},
  };
  for (const SwitchCase& c : cases) {
    SettingsEnvironment one(Variables{{c.name, c.value}});
    EXPECT_EQ(c.field(ReadRunSettings()), c.expected) << c.name << "=\"" << c.value << "\"";
  }
}

}  // namespace
}  // namespace vortline::platform
