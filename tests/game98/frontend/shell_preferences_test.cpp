/*
 * Checks the shell's preference block, from its raw bytes to its effect on the flight. The
 * configuration fills g_savedShellPreferences; loading or applying copies the first 64 bytes into
 * g_shellPreferences, and applying also sets the flight globals and saves the block to the
 * configuration. Tests write these globals directly, so the fixture restores both blocks and the
 * resolution mode afterwards. A test that needs a configuration loads it itself, because some
 * cases depend on none being loaded.
 */
#include "game98/frontend/shell_preferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/user_view.h"
#include "game98/frontend/shellext.h"
#include "game98/world/flight_display.h"
#include "ostrel/platform/core.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "shell_fixture.h"

using namespace vantis_test;

namespace {

// Takes the whole object, padding included, so comparing the result with a 96-byte vector checks
// the size of the structure as well as its contents.
std::vector<uint8_t> Bytes(const ShellPreferences& p) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
  return std::vector<uint8_t>(b, b + sizeof p);
}

class ShellPrefs : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    saved_ = g_savedShellPreferences;
    live_ = g_shellPreferences;
    mode_ = g_flightResolutionMode;
  }
  void TearDown() override {
    g_savedShellPreferences = saved_;
    g_shellPreferences = live_;
    g_flightResolutionMode = mode_;
    // Drops a save a test left pending, so that it cannot count in the next one.
    KsPreferences_ResetPending();
    ShellHost::TearDown();
  }
  // With the default text the user sets nothing but the version. A failed ASSERT leaves only this
  // helper, not the test that called it.
  void LoadConfig(const std::string& user = "version: 1\n") {
    config_.WriteUser(user);
    char message[1024] = "";
    ASSERT_EQ(KsConfig_Load(config_.vfs(), message, sizeof message), 1) << message;
  }
  ShellPreferences saved_, live_;
  uint16_t mode_ = 0;
};

}  // namespace

// The block as the game stores it, built here byte by byte from its table.
TEST_F(ShellPrefs, TheBuiltInBlockMatchesItsLayout) {
  std::vector<uint8_t> golden(96, 0);
  // Stores the low byte first whatever the host's byte order: 256 at offset 14 becomes 0, 1.
  auto u16 = [&golden](int at, uint16_t v) {
    golden[at] = (uint8_t)v;
    golden[at + 1] = (uint8_t)(v >> 8);
  };
  u16(0, 1), u16(2, 1), u16(4, 8), u16(6, 8), u16(8, 1), u16(10, 1);
  golden[12] = golden[13] = 1;
  u16(14, 256);
  golden[16] = 1, golden[17] = 0, golden[18] = golden[19] = golden[20] = golden[21] = golden[22] = 1;
  golden[23] = golden[24] = golden[25] = 12;
  golden[26] = 0, golden[27] = 2, golden[28] = 1, golden[29] = 1;
  u16(30, 2);
  const uint8_t actions[10] = {156, 157, 114, 46, 101, 105, 91, 8, 13, 93};
  // Ten actions fill offsets 32 to 41; the other 22 of the 32 slots stay 0.
  std::memcpy(&golden[32], actions, sizeof actions);
  golden[64] = golden[68] = 1;

  // Has to come before LoadConfig, because the same call answers differently once a configuration
  // is loaded.
  uint8_t* returned = ShellPreferences_InitDefaults();  // no configuration loaded: the built-in block
  EXPECT_EQ(Bytes(g_savedShellPreferences), golden);
  EXPECT_EQ(returned, g_flightJoystickActions);
  EXPECT_EQ(std::vector<uint8_t>(returned, returned + 32), std::vector<uint8_t>(golden.begin() + 32, golden.begin() + 64));

  // With a configuration, the shipped defaults (whatever the user chose).
  LoadConfig("version: 1\ngame:\n  music_volume: 3\n");
  ShellPreferences_InitDefaults();
  EXPECT_EQ(Bytes(g_savedShellPreferences), Bytes(KsConfig_DefaultSettings()->preferences));
}

TEST_F(ShellPrefs, LoadingTakesTheConfiguredBlockAndItsLiveHalf) {
  LoadConfig("version: 1\ngame:\n  music_volume: 3\n  compatibility:\n    field_5c: 77\n");
  // The fill marks every byte, so one that loading leaves alone still reads 0xEE afterwards.
  std::memset(&g_shellPreferences, 0xEE, sizeof g_shellPreferences);
  EXPECT_EQ(ShellPreferences_Load(), 1);
  EXPECT_EQ(g_savedShellPreferences.music_volume, 3);
  EXPECT_EQ(g_savedShellPreferences.field_5c, 77u);
  EXPECT_EQ(std::memcmp(&g_shellPreferences, &g_savedShellPreferences, 64), 0);
  EXPECT_EQ(g_shellPreferences.field_5c, 0xEEEEEEEEu) << "the live copy keeps only the first 64 bytes";
}

TEST_F(ShellPrefs, LoadingWithoutAConfigurationEndsTheRun) {
  EXPECT_EQ(ShellPreferences_Load(), 0);
  EXPECT_TRUE(log_.Contains("USER/config.yaml: configuration is not loaded"));
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
}

// The getters read the saved copy: a screen sees a change only once the
// host has put it there.
TEST_F(ShellPrefs, TheGettersReadTheSavedCopy) {
  // The two copies hold opposite values, so a getter that read the live one would fail.
  g_savedShellPreferences.music_enabled = 1;
  g_savedShellPreferences.sfx_enabled = 0;
  g_shellPreferences.music_enabled = 0;
  g_shellPreferences.sfx_enabled = 1;
  EXPECT_EQ(ShellPreferences_GetMusicEnabled(), 1);
  EXPECT_EQ(j_ShellPreferences_GetMusicEnabled(), 1);
  EXPECT_EQ(ShellPreferences_GetSfxEnabled(), 0);
}

TEST_F(ShellPrefs, ApplyingCopiesEveryFieldToTheFlightAndSaves) {
  LoadConfig();
  // Cleared after the configuration is loaded, so the count covers just the six applies of the
  // loop.
  music_volume_applies_ = 0;
  const struct {
    uint8_t index;
    uint16_t mode;
  } modes[] = {{4, 257}, {200, 257}, {0, 19}, {1, 257}, {2, 273}, {3, 511}};
  for (const auto& m : modes) {
    // Indexes 0 to 3 start from mode 1, which no row expects, so the mode seen afterwards was
    // written by the apply. Indexes 4 and 200 start at 257 and must end there.
    g_flightResolutionMode = m.index < 4 ? 1 : 257;
    // Starts each row from the configured block, so an index refused in an earlier row is not
    // carried over.
    g_savedShellPreferences = KsConfig_Settings()->preferences;
    g_savedShellPreferences.resolution_index = m.index;
    g_savedShellPreferences.starship_detail = 7;
    g_savedShellPreferences.field_15 = 200;
    g_savedShellPreferences.brightness = 5;
    g_savedShellPreferences.texture_quality = 2;
    g_savedShellPreferences.replay_disk_cache_kb = 512;
    g_savedShellPreferences.joystick_actions[31] = 99;
    ShellPreferences_ApplySavedAndSave();
    EXPECT_EQ(g_flightResolutionMode, m.mode) << (int)m.index;
    EXPECT_EQ(g_flightStarshipDetail, 7);
    EXPECT_EQ(g_flightMarkingsPreference, 200);
    EXPECT_EQ(g_flightBrightnessSetting, 5);
    EXPECT_EQ(g_modelTextureQuality, 2);
    EXPECT_EQ(g_flightReplayDiskCacheKB, 512);
    EXPECT_EQ(g_flightJoystickActions[31], 99);
    EXPECT_EQ(std::memcmp(&g_shellPreferences, &g_savedShellPreferences, 64), 0);
  }
  // One apply for each of the six rows, the two with a refused index included.
  EXPECT_EQ(music_volume_applies_, 6);
  // A block the configuration refuses (an index past 3) stays pending; the
  // next good one is saved.
  EXPECT_FALSE(KsPreferences_HasPendingSave()) << KsPreferences_SaveError();
  // The 7 was set only in the saved copy, so finding it here shows that the block reached the
  // configuration.
  EXPECT_EQ(KsConfig_Settings()->preferences.starship_detail, 7);
  // The flight's preferences are applied from the copied switches as well.
  for (uint8_t on : {1, 0}) {
    g_savedShellPreferences = KsConfig_Settings()->preferences;
    g_savedShellPreferences.high_detail_starfield = on;
    g_savedShellPreferences.engine_glow_enabled = on;
    // Neither 0 nor 7 is an expected result, so both values must come from the apply.
    g_hyperspaceEffectObjectCount = 0;
    g_engineGlowEnabled = 7;
    ShellPreferences_ApplySavedAndSave();
    EXPECT_EQ(g_hyperspaceEffectObjectCount, on ? 45 : 25);
    EXPECT_EQ(g_engineGlowEnabled, on);
  }
}
