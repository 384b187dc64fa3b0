/*
 * Runs the start-up decision, KsSetup_Run, on real files in a temporary folder and checks how it
 * weighs the shipped defaults, the player's configuration file, the command-line folders and the
 * installations. A test lays down installation trees and a user file, calls Run, then reads back
 * the result, the message, the effective settings and the user file's text. Here 1 goes with a
 * usable setup and 0 with a message saying what stopped it. Storage, setup and configuration are
 * process-wide, so the fixture binds them before a test and shuts them down after it.
 */
#include "port/config/setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ostrel/files/vfs.h"
#include "port/config/config.h"
#include "port/storage/installation.h"
#include "port/storage/storage.h"
#include "settings_fixture.h"
#include "support/installations.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteResources(ReadSourceFile("resources/config.yaml"));
    ASSERT_TRUE(MakeHostDirectory(dir_.Path("user")));
    // The descriptor takes plain C pointers, so both paths are held in named strings that outlive
    // the create call; temporaries would be gone at the end of the descriptor's own statement.
    std::string resources = dir_.Path("resources"), user = dir_.Path("user");
    OstrelVfsDesc desc = {"Fernhollow", "Vantis", nullptr, resources.c_str(), user.c_str(), nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
    KsStorage_Bind(vfs_);
  }
  void TearDown() override {
    // The order runs from user to used: setup and configuration shut down while the file system is
    // still bound, and the binding is cleared before the file system is destroyed, so that storage
    // holds no dead pointer.
    KsSetup_Shutdown();
    KsConfig_Shutdown();
    KsStorage_Bind(nullptr);
    OstrelVfs_Destroy(vfs_);
  }
  // A test may call this again before Run to replace the shipped defaults. An ASSERT here leaves
  // just this helper: the failure is recorded, but the calling test goes on.
  void WriteResources(const std::string& config) {
    ASSERT_TRUE(WriteHostFile(dir_.Path("resources/config.yaml"), config));
    ASSERT_TRUE(WriteHostFile(dir_.Path("resources/ostrel/scene3d_defaults.yaml"),
                              ReadSourceFile("resources/ostrel/scene3d_defaults.yaml")));
  }
  std::string Installation(const FileTree& tree, const std::string& name) {
    std::string folder = dir_.Path(name);
    EXPECT_TRUE(tree.WriteTo(folder));
    return folder;
  }
  void WriteUser(const std::string& text) { ASSERT_TRUE(WriteHostFile(dir_.Path("user/config.yaml"), text)); }
  std::string UserFile() {
    std::string text;
    return ReadHostFile(dir_.Path("user/config.yaml"), &text) ? text : "<absent>";
  }
  int Run() { return KsSetup_Run(&options_, nullptr, message_, sizeof message_); }

  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
  KsSetupOptions options_ = {};
  char message_[1024] = "";
};

}  // namespace

TEST_F(Setup, ChoicesFollowTheInstallationsWithoutSaving) {
  std::string config = ReadSourceFile("resources/config.yaml");
  // The search text includes update_rate to pick the intended version key. Its first 17 characters
  // are the version line without the newline; the replacement brings its own, which leaves a blank
  // line. If the text were absent, replace would throw out_of_range.
  config.replace(config.find("  version: \"ks98\"\n  update_rate"), 17, "  version: \"ks94\"\n");
  WriteResources(config);
  std::string ks98 = Installation(Ks98Installation(), "ks98");
  std::string user = "version: 1\npaths:\n  installations:\n    ks98: \"" + ks98 + "\"\n";
  WriteUser(user);
  LogCapture log;
  ASSERT_EQ(Run(), 1) << message_;
  EXPECT_STREQ(message_, "");
  // The default asks for ks94, but just the 1998 installation exists, so the effective flight
  // version becomes ks98 while the defaults keep their own value.
  EXPECT_STREQ(KsConfig_DefaultSettings()->flight_version, "ks94");
  EXPECT_STREQ(KsConfig_Settings()->flight_version, "ks98");
  EXPECT_EQ(UserFile(), user) << "the adjustment is not saved";
  EXPECT_STREQ(KsSetup_InstallationFor(KS_EDITION_98), ks98.c_str());
  EXPECT_STREQ(KsSetup_InstallationFor(KS_EDITION_94), "");
  EXPECT_NE(KsStorage_InstallationVfs(KS_EDITION_98), nullptr);
  EXPECT_EQ(log.Count("ks.setup: Validated KS98 installation: " + ks98), 1);
  // The soundtrack is checked when first asked, not on the way to the first
  // picture; the missing tracks are then logged once.
  const char kNoCdMusic[] = "In-flight CD music is unavailable: MUSIC tracks 2, 3 and 7 are required.";
  EXPECT_EQ(log.Count(kNoCdMusic), 0);
  EXPECT_EQ(KsSetup_CdMusicAvailable(), 0);
  EXPECT_EQ(KsSetup_CdMusicAvailable(), 0);
  EXPECT_EQ(log.Count(kNoCdMusic), 1);
  KsSetup_Shutdown();
  EXPECT_EQ(KsStorage_InstallationVfs(KS_EDITION_98), nullptr);
}

TEST_F(Setup, AChosenArrangementIsKeptAndItsInstallationRequired) {
  std::string ks98 = Installation(Ks98Installation(), "ks98");
  // The arrangement adlb needs the 1994 data and just 1998 is installed. As the player wrote this
  // choice, setup refuses and reports it instead of adjusting it, as it does with values that come
  // from the defaults.
  WriteUser("version: 1\nmusic:\n  arrangement: adlb\npaths:\n  installations:\n    ks98: \"" + ks98 + "\"\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_STREQ(message_, "Kestra 1994 is required for the selected soundtrack.");
  EXPECT_STREQ(KsConfig_Settings()->music_arrangement, "adlb");
}

TEST_F(Setup, TheMusicFollowsTheInstallationsWhenThePlayerDidNotChoose) {
  std::string ks94 = Installation(Ks94Installation(), "ks94");
  options_.ks94_data = ks94.c_str();
  EXPECT_EQ(Run(), 1) << message_;
  EXPECT_STREQ(KsConfig_Settings()->music_arrangement, "gmid");
  EXPECT_STREQ(KsConfig_Settings()->frontend_version, "ks94");
  EXPECT_STREQ(KsConfig_Settings()->flight_version, "ks94");
  EXPECT_STREQ(KsConfig_Settings()->music_backend, "auto");

  // The player's first change is saved alone: the choices that followed the
  // installations are not the player's, and follow them again at the next
  // start (when the 1998 installation may be there).
  char error[512] = "";
  ASSERT_EQ(KsConfig_SetSkipIntro(1, error, sizeof error), 1) << error;
  ASSERT_EQ(KsConfig_Save(error, sizeof error), 1) << error;
  // The comparison covers the whole file: neither the followed ks94 and gmid values nor the folder
  // from the command line is written, since save_config is off.
  EXPECT_EQ(UserFile(), "version: 1\nstartup:\n  skip_intro: true\n");
  EXPECT_STREQ(KsConfig_Settings()->music_arrangement, "gmid");
  EXPECT_STREQ(KsConfig_Settings()->frontend_version, "ks94");
  // A soundtrack the player chooses is the player's, and is saved.
  KsSettings chosen = *KsConfig_Settings();
  std::snprintf(chosen.music_arrangement, sizeof chosen.music_arrangement, "%s", "adlb");
  ASSERT_EQ(KsSetup_CommitSettings(&chosen, 1, error, sizeof error), 1) << error;
  EXPECT_EQ(UserFile(), "version: 1\nstartup:\n  skip_intro: true\nmusic:\n  arrangement: \"adlb\"\n");
}

TEST_F(Setup, ACommandLineFolderMustBeValid) {
  std::string ks94 = Installation(Ks94Installation(), "ks94");
  FileTree broken = Ks94Installation();
  broken.Remove("RESOURCE/SFX.VRF");
  std::string bad = Installation(broken, "bad94");
  WriteUser("version: 1\npaths:\n  installations:\n    ks94: \"" + ks94 + "\"\n");
  // The configured folder is valid and the command-line one isn't. Setup must fail on the latter
  // and not fall back to the former, which would start a different installation from the one asked
  // for.
  options_.ks94_data = bad.c_str();
  LogCapture log;
  EXPECT_EQ(Run(), 0);
  EXPECT_STREQ(message_, "Kestra 1994: Required game file 'RESOURCE/SFX.VRF' is missing or inaccessible.");
  EXPECT_EQ(log.Count("KS94 installation is invalid: Kestra 1994: Required game file"), 1);
}

TEST_F(Setup, AnInvalidConfiguredFolderNeedsTheDialog) {
  std::string ks98 = Installation(Ks98Installation(), "ks98");
  WriteUser("version: 1\npaths:\n  installations:\n    ks98: \"" + dir_.Path("nowhere") + "\"\n");
  LogCapture log;
  EXPECT_EQ(Run(), 0);
  EXPECT_STREQ(message_,
               "Kestra 1998 is required for the selected cutscenes and menus. Name the game folders on the command "
               "line: --ks98-data <folder> for Kestra 1998 (--ks93-data and --ks94-data for the DOS editions), "
               "with --save-config to keep them for the next start. Without game data, tools/run.sh --demo 1998 "
               "(or 1994, or 1993) in Vantis's source folder plays a small synthetic installation.");
  EXPECT_EQ(log.Count("KS98 installation is invalid: Select the complete Kestra 1998 installation folder."), 1);
  options_.ks98_data = ks98.c_str();
  EXPECT_EQ(Run(), 1) << "the command line wins over the configuration";
}

// A hand-written file that does not load is named by its real folder, and
// kept as it is.
TEST_F(Setup, ARefusedUserFileIsNamedByItsRealFolder) {
  WriteUser("paths:\n  installations: {}\n");
  EXPECT_EQ(Run(), 0);
  std::string user = vfs_->roots[OSTREL_VFS_ROOT_USER];
  EXPECT_EQ(std::string(message_),
            "USER/config.yaml:1:1: version: unsupported configuration version; expected 1 (USER is " + user + ")");
  EXPECT_EQ(UserFile(), "paths:\n  installations: {}\n");
}

TEST_F(Setup, SaveConfigWritesTheValidatedFolders) {
  std::string ks98 = Installation(Ks98Installation(), "ks98");
  ASSERT_TRUE(AddSoundtrack(ks98, {2, 3, 7}));
  options_.ks98_data = ks98.c_str();
  options_.save_config = 1;
  ASSERT_EQ(Run(), 1) << message_;
  EXPECT_EQ(KsSetup_CdMusicAvailable(), 1);
  EXPECT_EQ(UserFile(), "version: 1\npaths:\n  installations:\n    ks98: \"" + ks98 + "\"\n");
  // The next start finds them without the command line.
  KsSetup_Shutdown();
  KsConfig_Shutdown();
  // Clearing the options drops both the folder and save_config, so the second start can learn the
  // folder only from the saved file.
  options_ = KsSetupOptions{};
  EXPECT_EQ(Run(), 1) << message_;
  EXPECT_STREQ(KsSetup_InstallationFor(KS_EDITION_98), ks98.c_str());
}

TEST_F(Setup, ADamagedUserFileIsKeptUnlessResetIsAsked) {
  std::string ks98 = Installation(Ks98Installation(), "ks98");
  options_.ks98_data = ks98.c_str();
  WriteUser("version: 1\nvideo: [\n");
  EXPECT_EQ(Run(), 0);
  // rfind limited to position 0 can match only at the start, so a result of 0 means the message
  // begins with this prefix.
  EXPECT_EQ(std::string(message_).rfind("USER/config.yaml:", 0), 0u) << message_;
  EXPECT_EQ(UserFile(), "version: 1\nvideo: [\n");
  options_.reset_config = 1;
  EXPECT_EQ(Run(), 1) << message_;
  // The reset replaces the damaged text with a bare version line. The command-line folder isn't
  // added, because save_config is off.
  EXPECT_EQ(UserFile(), "version: 1\n");
}

TEST_F(Setup, BrokenShippedDefaultsFailBeforeAnythingElse) {
  // These defaults carry just a version, so they are refused. Even with a reset asked for, the
  // user file must not appear, which shows that the defaults are checked before the reset writes.
  WriteResources("version: 1\n");
  options_.reset_config = 1;
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(std::string(message_).find("RESOURCE/config.yaml:"), std::string::npos) << message_;
  EXPECT_EQ(UserFile(), "<absent>");
}

TEST_F(Setup, PilotPresetsAreCopiedOnce) {
  FileTree tree = Ks98Installation();
  // Just Pilot.plt is taken. big.plt has another size, longername.plt has the same size but a
  // ten-letter name, and Other.PLT meets an OTHER.PLT already in the user folder; those make up
  // the three skipped files.
  tree.Put("SUPPORT/Pilot.plt", std::string(1705, 'p'));
  tree.Put("SUPPORT/big.plt", std::string(2000, 'b'));
  tree.Put("SUPPORT/longername.plt", std::string(1705, 'l'));
  tree.Put("Other.PLT", std::string(3410, 'o'));
  std::string ks98 = Installation(tree, "ks98");
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/OTHER.PLT"), "mine"));
  options_.ks98_data = ks98.c_str();
  ASSERT_EQ(Run(), 1) << message_;
  KsPilotImportCounts counts;
  LogCapture log;
  KsSetup_ImportPilotPresets(nullptr, KsConfig_Settings(), &counts);
  EXPECT_EQ(counts.copied, 0u) << "no installation set, nothing to import";

  KsInstallationSet set = {};
  ASSERT_TRUE(KsInstallation_Open(&set.records[2], KS_EDITION_98, ks98.c_str(), message_, sizeof message_));
  KsSetup_ImportPilotPresets(&set, KsConfig_Settings(), &counts);
  EXPECT_EQ(counts.copied, 1u);
  EXPECT_EQ(counts.skipped, 3u);
  EXPECT_EQ(counts.failed, 0u);
  EXPECT_EQ(log.Count("pilot preset import: 1 copied, 3 skipped, 0 failed"), 1);
  std::string text;
  ASSERT_TRUE(ReadHostFile(dir_.Path("user/PILOT.PLT"), &text));
  EXPECT_EQ(text, std::string(1705, 'p'));
  ASSERT_TRUE(ReadHostFile(dir_.Path("user/OTHER.PLT"), &text));
  EXPECT_EQ(text, "mine");
  // PILOT.PLT now exists, so a repeat copies nothing. The 0 after an earlier 1 also shows that the
  // counts are set anew by the call, not added up.
  KsSetup_ImportPilotPresets(&set, KsConfig_Settings(), &counts);
  EXPECT_EQ(counts.copied, 0u);
  KsInstallation_CloseSet(&set);
}
