/*
 * Runs the configuration through its life on real files in temporary folders: shipped defaults and
 * the user's file are merged into settings, changed through the different writers and saved again.
 * The checks compare the user's file byte for byte, because the main rule is that a save touches
 * only what changed and keeps the player's own lines. The loaded state belongs to the module and
 * not to the fixture, so a test loads first and the teardown shuts it down. Failures are made by
 * damaged files or by a rename that is refused, and they must leave both the file and the live
 * settings as they were.
 */
#include "port/config/config.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ostrel/files/vfs.h"
#include "ostrel/platform/input.h"
#include "port/bindings/input_actions.h"
#include "port/config/preferences.h"
#include "port/config/setup.h"
#include "settings_fixture.h"
#include "support/flight_session_stand_in.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// Makes a save fail at its last step: the new text is written to a temporary file first, and the
// rename over the real one is refused.
bool RefuseRename(const char*, const char*) { return false; }

// Holds the temporary resource and user folders with the file system over them, and the buffer
// that receives messages. Nothing is loaded in the setup, because many tests write the user's file
// first or check what happens without a load.
class Config : public ::testing::Test {
 protected:
  // Both are global: loaded settings would leak into the next test, and a rename function left in
  // place would make its saves fail.
  void TearDown() override {
    KsConfig_Shutdown();
    OstrelVfs_SetRenameFunction(nullptr);
  }
  void WriteUser(const std::string& text) { folders_.WriteUser(text); }
  std::string UserFile() { return folders_.UserFile(); }
  int Load() { return KsConfig_Load(folders_.vfs(), message_, sizeof message_); }

  ConfigFolders folders_;
  const TempDir& resources_ = folders_.resources();
  const TempDir& user_ = folders_.user();
  OstrelVfs* vfs_ = folders_.vfs();
  char message_[1024] = "";
};

}  // namespace

TEST_F(Config, AUserFileWithOnlyTheVersionGivesTheDefaults) {
  WriteUser("version: 1\n");
  ASSERT_TRUE(Load()) << message_;
  const KsSettings* settings = KsConfig_Settings();
  const KsSettings* defaults = KsConfig_DefaultSettings();
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(std::memcmp(&settings->render, &defaults->render, sizeof settings->render), 0);
  EXPECT_EQ(std::memcmp(&settings->preferences, &defaults->preferences, sizeof settings->preferences), 0);
  EXPECT_TRUE(KsKeyboardMapping_Equal(&settings->keyboard, &defaults->keyboard));
  EXPECT_STREQ(settings->music_backend, defaults->music_backend);
  // The first load counts as a change, so a reader that starts at 0 sees these settings as new.
  EXPECT_EQ(KsConfig_Generation(), 1u);
}

TEST_F(Config, AMissingUserFileIsNotCreatedByLoading) {
  ASSERT_TRUE(Load()) << message_;
  EXPECT_NE(KsConfig_Settings(), nullptr);
  EXPECT_EQ(UserFile(), "<absent>");
  // There is no file, but the document in memory already holds the version, so a first save
  // produces a file that the next start accepts.
  EXPECT_EQ(OstrelConfigFile_GetInt(KsConfig_UserDocument(), "version", 0), 1);
}

// The old game data path becomes the ks98 folder and the old music path the ks94 one. The render
// mode has no new place and is dropped, and a mapping that is left empty by this goes as well.
TEST_F(Config, LegacyKeysMoveToTheirNewPlace) {
  WriteUser("version: 1\npaths:\n  game_data: \"/old/98\"\nmusic:\n  data: \"/old/94\"\nrender:\n  mode: modern\n");
  ASSERT_TRUE(Load()) << message_;
  EXPECT_STREQ(KsConfig_Settings()->installation_ks98, "/old/98");
  EXPECT_STREQ(KsConfig_Settings()->installation_ks94, "/old/94");
  EXPECT_FALSE(OstrelConfigFile_Has(KsConfig_UserDocument(), "paths.game_data"));
  EXPECT_FALSE(OstrelConfigFile_Has(KsConfig_UserDocument(), "music"));
  EXPECT_FALSE(OstrelConfigFile_Has(KsConfig_UserDocument(), "render"));
  KsConfig_Shutdown();

  // With both keys present the new one wins, and the old one is still removed.
  WriteUser("version: 1\npaths:\n  game_data: \"/old\"\n  installations:\n    ks98: \"/new\"\n");
  ASSERT_TRUE(Load()) << message_;
  EXPECT_STREQ(KsConfig_Settings()->installation_ks98, "/new");
  EXPECT_FALSE(OstrelConfigFile_Has(KsConfig_UserDocument(), "paths.game_data"));
  KsConfig_Shutdown();

  // A legacy value of the wrong type fails the load instead of being dropped silently. The message
  // points at the value itself: "  game_data: " takes 13 columns, so the 5 is in column 14.
  WriteUser("version: 1\npaths:\n  game_data: 5\n");
  EXPECT_FALSE(Load());
  EXPECT_STREQ(message_, "USER/config.yaml:3:14: paths.game_data: expected an installation path string");
}

TEST_F(Config, ShippedOnlyGamepadDefaultsAreIgnoredInTheUserFile) {
  WriteUser("version: 1\ninput:\n  gamepad_defaults:\n    axes: {}\n");
  LogCapture log;
  ASSERT_TRUE(Load()) << message_;
  EXPECT_EQ(log.Count("ks.config: Ignoring shipped-only input.gamepad_defaults override"), 1);
  // The shipped source is still there; had the user's empty axes been taken, this axis would have
  // none.
  EXPECT_EQ(KsConfig_Settings()->gamepad_defaults.axes[0].source, 0);
}

TEST_F(Config, DamagedUserFilesFailAndStayAsTheyAre) {
  // A comment of 17 MiB: larger than any settings file may be, refused
  // when it is read, so that no save later fails over it.
  const std::string huge = "version: 1\n# " + std::string((size_t)17 << 20, 'x') + "\n";
  // The size in the message for the huge file is 17 * 1048576 = 17825792 filler bytes plus 14:
  // eleven for the version line, two for the comment start and one for the last line break.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"version: 2\n", "USER/config.yaml:1:10: version: unsupported configuration version; expected 1"},
      {"music: {backend: fm4}\n", "USER/config.yaml:1:1: version: unsupported configuration version; expected 1"},
      {"- 1\n- 2\n", "USER/config.yaml:1:1: expected a configuration mapping"},
      {"", "USER/config.yaml:0:0: expected a configuration mapping; the file holds no settings (it needs at least "
           "the line \"version: 1\")"},
      {"# nothing yet\n", "USER/config.yaml:0:0: expected a configuration mapping; the file holds no settings (it "
                          "needs at least the line \"version: 1\")"},
      {huge, "USER/config.yaml:0:0: the file holds 17825806 bytes, more than the 16777216 (16 MiB) a configuration "
             "file may hold"},
      {"version: 1\nmusic: [\n", "USER/config.yaml:3:1: did not find expected node content"},
      {"version: 1\nvideo:\n  window_mode: 7\n", "USER/config.yaml:3:16: video.window_mode: missing or unsupported option; expected windowed or fullscreen"},
      {"version: 1\n\xff\xfe: 1\n", "USER/config.yaml:2:1: invalid leading UTF-8 octet"},
      {"version: 1\npaths:\n  installations:\n    ks98: \"/games/caf\xe9\"\n",
       "USER/config.yaml:4:22: invalid trailing UTF-8 octet"},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters, as one of the texts is 17 MiB long.
    SCOPED_TRACE(c.text.substr(0, 40));
    WriteUser(c.text);
    EXPECT_FALSE(Load());
    if (c.message) {
      EXPECT_STREQ(message_, c.message);
    }
    EXPECT_EQ(std::string(message_).rfind("USER/config.yaml:", 0), 0u) << message_;
    // After a failure there are no settings, but the shipped defaults are valid and stay
    // available, which is what makes a replacement possible.
    EXPECT_EQ(KsConfig_Settings(), nullptr);
    EXPECT_EQ(KsConfig_CanReplace(), 1);
    EXPECT_NE(KsConfig_DefaultSettings(), nullptr);
    EXPECT_EQ(UserFile(), c.text) << "a failed load never touches the user's file";
    KsConfig_Shutdown();
  }
  // The recovery path is the only one that replaces it.
  WriteUser("version: 2\n");
  EXPECT_FALSE(Load());
  // Replace writes the minimal file and loads it in the same call, so settings exist afterwards
  // without another Load.
  ASSERT_TRUE(KsConfig_Replace(message_, sizeof message_)) << message_;
  EXPECT_EQ(UserFile(), "version: 1\n");
  EXPECT_NE(KsConfig_Settings(), nullptr);
}

// The user's file can only be replaced when there are valid defaults to fall back on. Without them
// the replacement is refused and no user file is created.
TEST_F(Config, ShippedDefaultsAreRequired) {
  RemoveHostTree(resources_.Path("config.yaml"));
  EXPECT_FALSE(Load());
  EXPECT_STREQ(message_, "RESOURCE/config.yaml:0:0: configuration file not found");
  EXPECT_EQ(KsConfig_CanReplace(), 0);
  EXPECT_FALSE(KsConfig_Replace(message_, sizeof message_));
  EXPECT_STREQ(message_, "USER/config.yaml: valid shipped defaults are required");
  EXPECT_EQ(UserFile(), "<absent>");

  // Enough for a user file, which falls back on the defaults, but not here: the shipped file has
  // nothing behind it and must name its settings itself.
  ASSERT_TRUE(WriteHostFile(resources_.Path("config.yaml"), "version: 1\n"));
  EXPECT_FALSE(Load());
  EXPECT_NE(std::string(message_).find("RESOURCE/config.yaml:"), std::string::npos) << message_;
  EXPECT_EQ(KsConfig_CanReplace(), 0);

  // The shipped config.yaml is still incomplete at this point, yet the message names the scene
  // defaults, so those are checked earlier.
  RemoveHostTree(resources_.Path("ostrel"));
  EXPECT_FALSE(Load());
  EXPECT_STREQ(message_, "RESOURCE/ostrel/scene3d_defaults.yaml:0:0: configuration file not found");
}

TEST_F(Config, UpdatesRaiseTheGenerationAndSaveOnlyWhenAsked) {
  WriteUser("version: 1\n");
  ASSERT_TRUE(Load()) << message_;
  uint32_t generation = KsConfig_Generation();
  ConfigDoc user = ParseYaml("version: 1\nvideo:\n  window_mode: fullscreen\n");
  // The 0 keeps the change in memory: settings and generation move on while the file stays as it
  // was, until Save is called.
  ASSERT_TRUE(KsConfig_UpdateUser(user.get(), 0, message_, sizeof message_)) << message_;
  EXPECT_EQ(KsConfig_Settings()->window_mode, 1);
  EXPECT_EQ(KsConfig_Generation(), generation + 1);
  EXPECT_EQ(UserFile(), "version: 1\n");

  ASSERT_TRUE(KsConfig_Save(message_, sizeof message_)) << message_;
  EXPECT_EQ(UserFile(), "version: 1\nvideo:\n  window_mode: \"fullscreen\"\n");

  // A failed build changes nothing.
  ConfigDoc broken = ParseYaml("version: 1\nvideo:\n  window_mode: 3\n");
  // Asks for a save as well, so a document that was not checked before writing would show up in
  // the file.
  EXPECT_FALSE(KsConfig_UpdateUser(broken.get(), 1, message_, sizeof message_));
  EXPECT_EQ(KsConfig_Settings()->window_mode, 1);
  // One step for the update and one for the save; the refused update adds none.
  EXPECT_EQ(KsConfig_Generation(), generation + 2);
}

TEST_F(Config, AFailedSaveKeepsTheFileAndTheSettings) {
  WriteUser("version: 1\nmusic:\n  backend: \"fm4\"\n");
  ASSERT_TRUE(Load()) << message_;
  uint32_t generation = KsConfig_Generation();
  OstrelVfs_SetRenameFunction(RefuseRename);
  // The first path is the ks93 folder, and a null argument leaves its setting alone. The 1 asks
  // for a save, so the refused rename fails the whole call.
  EXPECT_FALSE(KsConfig_SetInstallations("/a", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                                         message_, sizeof message_));
  EXPECT_STREQ(message_, "USER/config.yaml:0:0: Could not save your settings. Try again.");
  EXPECT_EQ(UserFile(), "version: 1\nmusic:\n  backend: \"fm4\"\n");
  // The temporary file is cleaned up after the refusal, and below, the new path has not reached
  // the settings either: the file comes first, the live values after it.
  EXPECT_FALSE(HostPathExists(user_.Path("config.yaml.tmp")));
  EXPECT_EQ(KsConfig_Generation(), generation);
  EXPECT_STREQ(KsConfig_Settings()->installation_ks93, "");
}

// A folder whose name is not UTF-8 (a legacy code page) is refused before
// anything is saved, with the key in the message; saved, it would have made
// the next start refuse the whole file.
TEST_F(Config, AFolderNameThatIsNotUtf8IsRefusedNamingTheKey) {
  WriteUser("version: 1\n");
  ASSERT_TRUE(Load()) << message_;
  uint32_t generation = KsConfig_Generation();
  // The byte E9 is a letter in Latin-1, but in UTF-8 it announces two more bytes, and here the
  // string ends.
  EXPECT_FALSE(KsConfig_SetInstallations(nullptr, nullptr, "/games/caf\xe9", nullptr, nullptr, nullptr, nullptr,
                                         nullptr, 1, message_, sizeof message_));
  EXPECT_STREQ(message_,
               "USER/config.yaml:0:0: paths.installations.ks98: configuration text is not valid UTF-8");
  EXPECT_EQ(UserFile(), "version: 1\n");
  EXPECT_EQ(KsConfig_Generation(), generation);

  // The same check on the other way in, a whole settings record written to a document. It works on
  // a clone, so the loaded document is not involved.
  KsSettings next = *KsConfig_Settings();
  // The literal is split because a hex escape runs on as long as hex digits follow: joined, it
  // would swallow the "b" and the "e" of the name.
  std::snprintf(next.music_soundfont, sizeof next.music_soundfont, "sf/\xfc" "ber.sf2");
  OstrelConfigError err;
  OstrelConfigFile* clone = nullptr;
  ASSERT_TRUE(OstrelConfigFile_Clone(KsConfig_UserDocument(), &clone, &err));
  ConfigDoc user(clone);
  EXPECT_FALSE(KsSettings_WriteDocument(user.get(), &next, KsConfig_Settings(), KsConfig_DefaultSettings(), message_,
                                        sizeof message_));
  EXPECT_STREQ(message_, "USER/config.yaml:0:0: music.soundfont: configuration text is not valid UTF-8");
}

// A plain nan(e) is text, not a float that no save could write: the file
// loads, and saves go on working and keep the text.
TEST_F(Config, AnOddScalarInTheUserFileDoesNotBlockSaves) {
  WriteUser("version: 1\nnotes: nan(e)\n");
  ASSERT_TRUE(Load()) << message_;
  ShellPreferences preferences;
  // Fills the record from the loaded settings, so the volume set next is the only difference the
  // save can find.
  ASSERT_TRUE(KsConfig_Apply(&preferences, message_, sizeof message_));
  preferences.music_volume = 12;
  EXPECT_TRUE(KsPreferences_Save(&preferences));
  EXPECT_FALSE(KsPreferences_HasPendingSave());
  EXPECT_EQ(UserFile(), "version: 1\nnotes: nan(e)\ngame:\n  music_volume: 12\n") << "the player's line stays as written";
  ASSERT_TRUE(Load()) << message_;
  EXPECT_STREQ(OstrelConfigFile_GetString(KsConfig_UserDocument(), "notes", ""), "nan(e)");
}

TEST_F(Config, InstallationsAndMusicChoices) {
  ASSERT_TRUE(Load()) << message_;
  // In these arguments null means "leave it" and an empty string means "back to the default". The
  // empty first path therefore adds no line, and the three nonempty values do.
  ASSERT_TRUE(KsConfig_SetInstallations("", "/games/ks94", "/games/ks98", "gmid", nullptr, nullptr, nullptr, nullptr, 1,
                                        message_, sizeof message_))
      << message_;
  EXPECT_EQ(UserFile(),
            "version: 1\npaths:\n  installations:\n    ks94: \"/games/ks94\"\n    ks98: \"/games/ks98\"\n"
            "music:\n  arrangement: \"gmid\"\n")
      << "values equal to the shipped defaults are not written";
  // Only ks94 is cleared; the arrangement is passed as null and keeps the "gmid" set before.
  ASSERT_TRUE(KsConfig_SetInstallations(nullptr, "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, message_,
                                        sizeof message_));
  EXPECT_FALSE(OstrelConfigFile_Has(KsConfig_UserDocument(), "paths.installations.ks94"));
  EXPECT_STREQ(KsConfig_Settings()->music_arrangement, "gmid");

  ASSERT_TRUE(KsConfig_SetSkipIntro(1, message_, sizeof message_));
  EXPECT_EQ(KsConfig_Settings()->skip_intro, 1);
  // Off is the default, so the key goes, and with it the startup mapping that held nothing else.
  ASSERT_TRUE(KsConfig_SetSkipIntro(0, message_, sizeof message_));
  EXPECT_FALSE(OstrelConfigFile_Has(KsConfig_UserDocument(), "startup"));
}

// The merge works action by action: an action the user lists takes exactly that list, even an
// empty one, and an action not listed keeps its default keys.
TEST_F(Config, UserKeyboardBindingsMergeWithTheDefaults) {
  WriteUser("version: 1\ninput:\n  keyboard:\n    pause: \"F1\"\n    hyperspace: []\n");
  ASSERT_TRUE(Load()) << message_;
  const KsKeyboardMapping& keyboard = KsConfig_Settings()->keyboard;
  const KsKeyboardMapping& defaults = KsConfig_DefaultSettings()->keyboard;
  int f1 = 0;
  ASSERT_TRUE(OstrelKey_FromName("F1", &f1));
  int p = 0;
  ASSERT_TRUE(OstrelKey_FromName("P", &p));
  int at = KsKeyboardMapping_Find(&keyboard, KsKeyboardMapping_MakeSource((uint16_t)f1, 0));
  ASSERT_GE(at, 0);
  EXPECT_EQ(keyboard.bindings[at].action, KsInputActions_FromName("pause"));
  EXPECT_LT(KsKeyboardMapping_Find(&keyboard, KsKeyboardMapping_MakeSource((uint16_t)p, 0)), 0)
      << "the user's pause binding replaces the default one";
  EXPECT_EQ(keyboard.count, defaults.count - 1) << "hyperspace keeps exactly the user's empty list";
  ASSERT_TRUE(KsConfig_RestoreKeyboard(message_, sizeof message_));
  EXPECT_TRUE(KsKeyboardMapping_Equal(&KsConfig_Settings()->keyboard, &defaults));
  KsKeyboardMapping changed = defaults;
  KsKeyboardMapping_Remove(&changed, 3);
  ASSERT_TRUE(KsConfig_SetKeyboard(&changed, message_, sizeof message_)) << message_;
  EXPECT_TRUE(KsKeyboardMapping_Equal(&KsConfig_Settings()->keyboard, &changed));
}

TEST_F(Config, NumbersAreSavedInTheCLocale) {
  ASSERT_TRUE(Load()) << message_;
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied, because the string that setlocale returns may be overwritten by the next call.
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  ConfigDoc user = ParseYaml("version: 1\npresentation:\n  paper_white_nits: 250.5\n  sdr_gamma: 2.2\n");
  int ok = KsConfig_UpdateUser(user.get(), 1, message_, sizeof message_);
  std::string text = UserFile();
  // The locale is put back before the first assertion, which could leave the test early and pass
  // the decimal comma on to later tests.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(ok) << message_;
  EXPECT_EQ(text, "version: 1\npresentation:\n  paper_white_nits: 250.5\n  sdr_gamma: 2.2\n");
  // Under this locale a plain number conversion would write or expect "250,5"; the file and the
  // value read from it must both keep the point.
  EXPECT_EQ(KsConfig_Settings()->paper_white_nits, 250.5f);
}

// A failed save keeps the wanted record aside as pending while the live settings stay at the old
// values. The menu can show the error once and try again later without asking the player for the
// change a second time.
TEST_F(Config, PreferenceSavesArePendingUntilARetrySucceeds) {
  ASSERT_TRUE(Load()) << message_;
  ShellPreferences preferences;
  ASSERT_TRUE(KsConfig_Apply(&preferences, message_, sizeof message_));
  preferences.music_volume = 12;
  OstrelVfs_SetRenameFunction(RefuseRename);
  LogCapture log;
  EXPECT_FALSE(KsPreferences_Save(&preferences));
  EXPECT_TRUE(KsPreferences_HasPendingSave());
  EXPECT_EQ(KsPreferences_Pending()->music_volume, 12);
  EXPECT_EQ(KsConfig_Settings()->preferences.music_volume, 8) << "nothing changes until the save succeeds";
  EXPECT_EQ(log.Count("ks.config: USER/config.yaml:0:0: Could not save your settings. Try again."), 1);
  char text[1024];
  // Reading the error clears it, so the second call finds nothing and the player is told once.
  EXPECT_TRUE(KsPreferences_ConsumeSaveError(text, sizeof text));
  EXPECT_STREQ(text, "USER/config.yaml:0:0: Could not save your settings. Try again.");
  EXPECT_FALSE(KsPreferences_ConsumeSaveError(text, sizeof text));
  // The rename is still refused, so the retry fails too and the change stays pending. Flush then
  // has to mention it in the log, as it is about to be lost.
  EXPECT_FALSE(KsPreferences_RetrySave(text, sizeof text));
  KsPreferences_Flush();
  EXPECT_EQ(log.Count("Unsaved preferences: USER/config.yaml:0:0: Could not save your settings. Try again."), 1);

  OstrelVfs_SetRenameFunction(nullptr);
  EXPECT_TRUE(KsPreferences_RetrySave(text, sizeof text));
  EXPECT_FALSE(KsPreferences_HasPendingSave());
  EXPECT_EQ(KsConfig_Settings()->preferences.music_volume, 12);
  EXPECT_EQ(UserFile(), "version: 1\ngame:\n  music_volume: 12\n");

  // Back to the defaults: no game. key is left.
  preferences.music_volume = 8;
  ASSERT_TRUE(KsPreferences_Save(&preferences));
  EXPECT_EQ(UserFile(), "version: 1\n");
}

// The live record reaches the game: the 1998 code's switches and the front
// end's volume each time, the engine loops stopped while the effects or the
// engine sound are off, and the SB16 filter at start and when it changes.
TEST_F(Config, TheLiveRecordReachesTheGamesSwitchesAndSound) {
  ASSERT_TRUE(Load()) << message_;
  // Static, because the hooks are plain function pointers and a lambda that captures locals cannot
  // become one.
  static std::vector<int32_t> s_stopped;
  static std::vector<int> s_filters;
  static int s_volumes;
  // Statics keep their contents when the test is run again in the same process.
  s_stopped.clear();
  s_filters.clear();
  s_volumes = 0;
  KsPreferencesHooks hooks = QuietPreferences();
  hooks.apply_frontend_volume = [] { ++s_volumes; };
  hooks.stop_sound = [](int32_t sound) { s_stopped.push_back(sound); };
  hooks.set_wave_filter = [](int on) {
    s_filters.push_back(on);
    return 1;
  };
  KsPreferences_SetHooks(&hooks);
  KsPreferences_InitRuntime();
  EXPECT_EQ(s_filters, std::vector<int>{1}) << "forced at start";
  EXPECT_EQ(s_volumes, 1);
  EXPECT_TRUE(s_stopped.empty());
  EXPECT_EQ(g_flightEngineSoundEnabled, 1);
  // Nothing changed since the start, so the filter hook must not be called a second time.
  EXPECT_EQ(KsPreferences_ApplyPending(), 0);
  EXPECT_EQ(s_filters, std::vector<int>{1}) << "unchanged: not applied again";

  // Switching off either the effects or the engine sound stops the same three sounds, 76 to 78.
  // The last case changes a volume and the filter, stops nothing and calls the filter hook once
  // with 0.
  const struct {
    const char* user;
    std::vector<int32_t> stopped;
    std::vector<int> filters;
  } cases[] = {
      {"version: 1\ngame:\n  sfx_enabled: false\n", {76, 77, 78}, {1}},
      {"version: 1\ngame:\n  engine_sound_enabled: false\n", {76, 77, 78}, {1}},
      {"version: 1\naudio:\n  sb16_filter: false\ngame:\n  sfx_volume: 3\n", {}, {1, 0}},
  };
  for (const auto& c : cases) {
    s_stopped.clear();
    // Seeded with the call from the start, so the expected lists read as the full history: {1} is
    // no new call, {1, 0} is one call that turns it off.
    s_filters = {1};
    ConfigDoc user = ParseYaml(c.user);
    // The document replaces the user's one entirely, so a switch turned off by the case before is
    // back at its default here.
    ASSERT_TRUE(KsConfig_UpdateUser(user.get(), 0, message_, sizeof message_)) << message_;
    EXPECT_EQ(KsPreferences_ApplyPending(), 0);
    EXPECT_EQ(s_stopped, c.stopped) << c.user;
    EXPECT_EQ(s_filters, c.filters) << c.user;
    EXPECT_EQ(g_flightSfxEnabled, KsConfig_Settings()->preferences.sfx_enabled) << c.user;
    EXPECT_EQ(g_flightSfxVolume, KsConfig_Settings()->preferences.sfx_volume) << c.user;
    EXPECT_EQ(g_flightEngineSoundEnabled, KsConfig_Settings()->preferences.engine_sound_enabled) << c.user;
  }
  // The table is a local variable and its hooks write to this test's lists, so it is taken out
  // before the test ends.
  KsPreferences_SetHooks(nullptr);
}

// Before a load there is no document to write, so the calls report that instead of creating a file
// from nothing. Both settings pointers are null in this state, and callers have to expect it.
TEST_F(Config, WritersNeedALoadedConfiguration) {
  EXPECT_FALSE(KsConfig_Save(message_, sizeof message_));
  EXPECT_STREQ(message_, "USER/config.yaml: configuration is not loaded");
  ShellPreferences preferences;
  EXPECT_FALSE(KsConfig_Apply(&preferences, message_, sizeof message_));
  EXPECT_STREQ(message_, "USER/config.yaml: configuration is not loaded");
  EXPECT_EQ(KsConfig_Settings(), nullptr);
  EXPECT_EQ(KsConfig_DefaultSettings(), nullptr);
}

TEST_F(Config, AUserPathThatIsNotAFileIsLeftAlone) {
  // A folder stands where the file should be. It cannot be read as a configuration, but it is also
  // not treated as a missing file, which would lead to defaults and a later attempt to write
  // there.
  ASSERT_TRUE(MakeHostDirectory(user_.Path("config.yaml")));
  EXPECT_FALSE(Load());
  EXPECT_STREQ(message_, "USER/config.yaml: cannot inspect configuration; file preserved");
  EXPECT_EQ(KsConfig_CanReplace(), 1);
  EXPECT_TRUE(HostPathExists(user_.Path("config.yaml")));
}

// Saving a file the player wrote by hand: nothing is written when nothing
// changed, and a changed value is replaced where it stands.
TEST_F(Config, SavesTouchOnlyChangedValuesAndKeepThePlayersLines) {
  const std::string mine = "# my settings\nversion: 1\ngame:\n  music_volume: 5  # quiet\n  Sfx_enabled_Note: Yes\n";
  WriteUser(mine);
  ASSERT_TRUE(Load()) << message_;
  // Not written at all: the same file, not a copy with the same text.
  ASSERT_TRUE(AgeHostFile(user_.Path("config.yaml")));
  // The file is aged first, so that a rewrite would show in the stamp even if it happened within
  // the same tick of the clock.
  const FileStamp before = StampOf(user_.Path("config.yaml"));
  ASSERT_TRUE(KsConfig_Save(message_, sizeof message_)) << message_;
  EXPECT_EQ(UserFile(), mine);
  EXPECT_TRUE(StampOf(user_.Path("config.yaml")) == before) << "an unchanged file was written again";
  // A backup would also be a sign that a write took place.
  EXPECT_FALSE(HostPathExists(user_.Path("config.yaml.bak")));
  ShellPreferences same;
  ASSERT_TRUE(KsConfig_Apply(&same, message_, sizeof message_));
  // The record goes through the preferences writer this time, which has to compare the values
  // before it writes.
  ASSERT_TRUE(KsConfig_Write(&same, message_, sizeof message_)) << message_;
  EXPECT_TRUE(StampOf(user_.Path("config.yaml")) == before) << "unchanged preferences wrote the file again";

  ShellPreferences preferences;
  ASSERT_TRUE(KsConfig_Apply(&preferences, message_, sizeof message_));
  preferences.music_volume = 9;
  ASSERT_TRUE(KsConfig_Write(&preferences, message_, sizeof message_)) << message_;
  // Only the digit changes: the remark behind it, the line above and the key the program does not
  // know are kept.
  EXPECT_EQ(UserFile(), "# my settings\nversion: 1\ngame:\n  music_volume: 9  # quiet\n  Sfx_enabled_Note: Yes\n");
}

// A value the player wrote that equals the default is the player's line:
// a save that changes another value keeps it, comment and all, through both
// writers (the game's preferences and the settings overlay's record).
TEST_F(Config, ALineEqualToTheDefaultStaysWhenAnotherValueChanges) {
  // Three of these lines equal the defaults: the spoken text, the window mode and the intro. The
  // program would not write them itself, so they show whether it respects the player's.
  const std::string mine =
      "version: 1\ngame:\n  # captions help me\n  spoken_text_enabled: true\n  music_volume: 5\nvideo:\n"
      "  window_mode: \"windowed\"\nstartup:\n  skip_intro: false  # I like the intro\n";
  const std::string saved =
      "version: 1\ngame:\n  # captions help me\n  spoken_text_enabled: true\n  music_volume: 5\n  transitions_enabled: "
      "false\nvideo:\n  window_mode: \"windowed\"\nstartup:\n  skip_intro: false  # I like the intro\n";
  WriteUser(mine);
  ASSERT_TRUE(Load()) << message_;
  ShellPreferences preferences;
  ASSERT_TRUE(KsConfig_Apply(&preferences, message_, sizeof message_));
  // This differs from the default and has no line yet, so one is added at the end of the game
  // mapping.
  preferences.transitions_enabled = 0;
  ASSERT_TRUE(KsConfig_Write(&preferences, message_, sizeof message_)) << message_;
  EXPECT_EQ(UserFile(), saved);

  // Starts again from the same text, now through the settings record, and expects the same bytes
  // as from the preferences.
  WriteUser(mine);
  ASSERT_TRUE(Load()) << message_;
  KsSettings next = *KsConfig_Settings();
  next.preferences.transitions_enabled = 0;
  ASSERT_TRUE(KsSetup_CommitSettings(&next, 1, message_, sizeof message_)) << message_;
  EXPECT_EQ(UserFile(), saved);
  // Off is both the default and what the line says, so the line and its remark stay. In
  // InstallationsAndMusicChoices the same call removes the key, because there it had changed from
  // on.
  ASSERT_TRUE(KsConfig_SetSkipIntro(0, message_, sizeof message_)) << message_;
  ASSERT_TRUE(KsConfig_Save(message_, sizeof message_)) << message_;
  EXPECT_EQ(UserFile(), saved);

  // Set back to the default, a value the program wrote goes again.
  next = *KsConfig_Settings();
  next.preferences.transitions_enabled = 1;
  ASSERT_TRUE(KsSetup_CommitSettings(&next, 1, message_, sizeof message_)) << message_;
  // The result equals the player's first text byte for byte, so the added line leaves no trace.
  EXPECT_EQ(UserFile(), mine);
}

// The player edits config.yaml while the game runs, between two saves of
// the program: both changes are in the file and in the settings.
TEST_F(Config, EditsMadeOnDiskBetweenTwoSavesAreKept) {
  WriteUser("version: 1\n");
  ASSERT_TRUE(Load()) << message_;
  ASSERT_TRUE(KsConfig_SetInstallations(nullptr, nullptr, "/games/ks98", nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                                        message_, sizeof message_))
      << message_;
  ShellPreferences preferences;
  ASSERT_TRUE(KsConfig_Apply(&preferences, message_, sizeof message_));

  // Written past the program, whose document in memory knows nothing of these lines. The next
  // write therefore has to take in the file from disk before it adds its own change.
  WriteUser(UserFile() + "# louder effects\ngame:\n  sfx_volume: 3\n");
  preferences.music_volume = 12;
  ASSERT_TRUE(KsConfig_Write(&preferences, message_, sizeof message_)) << message_;
  EXPECT_EQ(UserFile(),
            "version: 1\npaths:\n  installations:\n    ks98: \"/games/ks98\"\n# louder effects\ngame:\n"
            "  sfx_volume: 3\n  music_volume: 12\n");
  // The edit is not only kept in the file but also takes effect, together with the volume set by
  // the program and the folder from the first save.
  EXPECT_EQ(KsConfig_Settings()->preferences.sfx_volume, 3);
  EXPECT_EQ(KsConfig_Settings()->preferences.music_volume, 12);
  EXPECT_STREQ(KsConfig_Settings()->installation_ks98, "/games/ks98");

  // The program's own change to a value the player also edited wins, and a
  // later save that changes nothing leaves the file as it is.
  WriteUser(UserFile() + "video:\n  window_mode: fullscreen\n");
  std::string before = UserFile();
  // Nothing to write from the program's side, so the file stays, but the save still picks up the
  // window mode added on disk.
  ASSERT_TRUE(KsConfig_Save(message_, sizeof message_)) << message_;
  EXPECT_EQ(UserFile(), before);
  EXPECT_EQ(KsConfig_Settings()->window_mode, 1);
}

// Unknown keys are warnings and not errors. A known name in the wrong section gets a suggestion,
// but the value is not moved: the music volume stays at its default of 8.
TEST_F(Config, UnknownKeysAreNamedWithTheirPlaceAndTheFileStillLoads) {
  WriteUser("version: 1\naudio:\n  music_volume: 12\nvido:\n  window_mode: fullscreen\nrender:\n  ssao:\n"
            "    radius_view: 0.5\n");
  LogCapture log;
  ASSERT_TRUE(Load()) << message_;
  EXPECT_TRUE(log.Contains(
      "USER/config.yaml:3:17: unknown setting audio.music_volume is ignored (did you mean game.music_volume?)"));
  EXPECT_TRUE(log.Contains("USER/config.yaml:5:3: unknown setting vido is ignored"));
  EXPECT_EQ(log.Count("unknown setting"), 2) << "render.ssao keys are read by the scene renderer";
  EXPECT_EQ(KsConfig_Settings()->preferences.music_volume, 8);
}

// "Reset to defaults" in the recovery dialog: the broken file is kept as
// config.yaml.bak and the game folders stay; the plain reset drops them.
TEST_F(Config, ResetKeepsABackupAndTheGameFolders) {
  // The folders are spread over old and new keys, with two candidates for ks98, and the window
  // mode is what makes the load fail.
  const std::string broken =
      "version: 1\npaths:\n  installations:\n    ks98: \"/games/ks98\"\n  game_data: \"/old/ks98\"\nmusic:\n"
      "  data: \"/games/ks94\"\nvideo:\n  window_mode: 3\n";
  WriteUser(broken);
  EXPECT_FALSE(Load());
  ASSERT_TRUE(KsConfig_ReplaceKeepingFolders(message_, sizeof message_)) << message_;
  std::string backup;
  ASSERT_TRUE(ReadHostFile(user_.Path("config.yaml.bak"), &backup));
  EXPECT_EQ(backup, broken);
  // The ks98 folder comes from the new key, which wins over the old one, and ks94 is taken from
  // the legacy music path and written to its new place.
  EXPECT_EQ(UserFile(),
            "version: 1\npaths:\n  installations:\n    ks98: \"/games/ks98\"\n    ks94: \"/games/ks94\"\n");
  EXPECT_STREQ(KsConfig_Settings()->installation_ks98, "/games/ks98");

  const std::string kept = UserFile();
  // The plain reset also makes a backup, and it overwrites the earlier one: the .bak file holds
  // the text replaced last, so the broken original is gone after this.
  ASSERT_TRUE(KsConfig_Replace(message_, sizeof message_)) << message_;
  EXPECT_EQ(UserFile(), "version: 1\n");
  ASSERT_TRUE(ReadHostFile(user_.Path("config.yaml.bak"), &backup));
  EXPECT_EQ(backup, kept);
}

// One added binding writes that action alone, not the whole table.
TEST_F(Config, ABindingChangeWritesOnlyTheActionsItChanged) {
  ASSERT_TRUE(Load()) << message_;
  const KsKeyboardMapping& defaults = KsConfig_DefaultSettings()->keyboard;
  // A copy, so that the defaults stay as they are and can be set again at the end.
  KsKeyboardMapping changed = defaults;
  int f1 = 0;
  ASSERT_TRUE(OstrelKey_FromName("F1", &f1));
  changed.bindings[changed.count++] = {(uint16_t)f1, 0, KsInputActions_FromName("pause")};
  // The new binding was appended at the end. Sorting puts it in the order a mapping read from a
  // file has, so that the two can be compared after the reload.
  KsKeyboardMapping_Sort(&changed);
  ASSERT_TRUE(KsConfig_SetKeyboard(&changed, message_, sizeof message_)) << message_;
  ASSERT_TRUE(KsConfig_Save(message_, sizeof message_)) << message_;
  const OstrelConfigNode* keyboard = OstrelConfigFile_GetNode(KsConfig_UserDocument(), "input.keyboard");
  // Pause now has its default key and F1. Its list has to name both, since a user's list replaces
  // the default one, but no other action is written.
  ASSERT_EQ(OstrelConfigNode_MapCount(keyboard), 1u);
  EXPECT_STREQ(OstrelConfigNode_MapKeyAt(keyboard, 0), "pause");
  EXPECT_LT(UserFile().size(), 200u) << UserFile();
  // The file alone gives the mapping back.
  ASSERT_TRUE(Load()) << message_;
  EXPECT_TRUE(KsKeyboardMapping_Equal(&KsConfig_Settings()->keyboard, &changed));

  // With the default table set again, no action differs, so the whole section is removed and later
  // changes to the shipped keys can reach the player.
  ASSERT_TRUE(KsConfig_SetKeyboard(&defaults, message_, sizeof message_)) << message_;
  EXPECT_FALSE(OstrelConfigFile_Has(KsConfig_UserDocument(), "input.keyboard"));
}
