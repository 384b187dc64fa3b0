#include "game98/flight/cockpit/cockpit_shell.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void Nothing() {}

// A shell call with nothing registered, or with the entry it needs empty,
// stops the program and names the call: a switch in flight never loses the
// player's preferences because the binding missed a step.
TEST(CockpitShell, ACallWithNoShellStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static const KsCockpitShell kNoPath = {Nothing, nullptr};
  struct Case {
    const KsCockpitShell* shell;
    void (*call)();
    const char* named;
  } cases[] = {
      {nullptr, KsCockpitShell_SavePreferences, "'save_preferences'"},
      {nullptr, KsCockpitShell_RebuildLevelPath, "'rebuild_level_path'"},
      {&kNoPath, KsCockpitShell_RebuildLevelPath, "'rebuild_level_path'"},
      {&kNoPath, KsCockpitShell_SavePreferences, "'save_preferences'"},
  };
  const KsCockpitShell* kept = KsCockpitShell_Registered();
  for (const Case& c : cases) {
    KsCockpitShell_Register(c.shell);
    EXPECT_DEATH(c.call(), std::string("shell call ") + c.named) << c.named;
  }
  KsCockpitShell_Register(kept);
}

}  // namespace
