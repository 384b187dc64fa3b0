// The setup's dialogs in their own frame loops over the application UI,
// driven by scripted input under Xvfb: the first-launch dialog with a
// folder chosen through the picker's test seam, and the recovery dialog
// over a configuration that does not load.
#include "app/settings/setup_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/game_links.h"
#include "app/settings/app_ui.h"
#include "app/settings/installation_picker.h"
#include "ostrel/files/vfs.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/window.h"
#include "ostrel/ui/ui_context.h"
#include "ostrel/ui/ui_input.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/config/setup.h"
#include "port/storage/storage.h"
#include "settings_fixture.h"
#include "support/font_atlas_files.h"
#include "support/installations.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"
#include "ui_script.h"

using namespace vantis_test;

namespace {

class SetupDialogs : public OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    for (const char* file : {"config.yaml", "ui-theme.yaml", "ostrel/scene3d_defaults.yaml"})
      ASSERT_TRUE(WriteHostFile(dir_.Path(std::string("resources/") + file), ReadSourceFile(std::string("resources/") + file)));
    ASSERT_TRUE(MakeHostDirectory(dir_.Path("resources/fonts")));
    ASSERT_TRUE(WriteFontFiles(dir_.Path("resources/fonts"), "ui", BlockFont()));
    OstrelVfs* vfs = Ostrel_GetVfs();
    ASSERT_EQ(OstrelVfs_SetRoot(vfs, OSTREL_VFS_ROOT_RESOURCE, dir_.Path("resources").c_str()), 1);
    // The platform's per-user folder (a scratch folder under the test runner).
    user_file_ = std::string(vfs->roots[OSTREL_VFS_ROOT_USER]) + "/config.yaml";
    std::remove(user_file_.c_str());
    KsStorage_Bind(vfs);
    KsGameLinks_InstallSetup();
    KsSetupUi_SetFrameHook(Hook, this);
  }
  void TearDown() override {
    KsSetupUi_SetFrameHook(nullptr, nullptr);
    KsInstallation_SetPickerChoice(nullptr, nullptr);
    KsSetup_SetUiServices(nullptr);
    KsSetup_Shutdown();
    KsConfig_Shutdown();
    KsStorage_Bind(nullptr);
    KsAppUi_Shutdown(&app_ui_);
    std::remove(user_file_.c_str());
    OstrelRunning::TearDown();
  }
  std::string Folder(const FileTree& tree, const std::string& name) {
    std::string folder = dir_.Path(name);
    EXPECT_TRUE(tree.WriteTo(folder));
    return folder;
  }
  std::string UserFile() {
    std::string text;
    return ReadHostFile(user_file_, &text) ? text : "<absent>";
  }
  int Run() { return KsSetup_Run(&options_, &app_ui_, message_, sizeof message_); }

  // The script: a list of widgets to click in order, each pointed at in one
  // frame and clicked in the next (or, with no widget, Escape pressed); a
  // step may wait for a condition first and act when it is done.
  struct Step {
    OstrelUiId widget;
    std::function<bool()> ready;
    std::function<void()> done;
  };
  static void Hook(OstrelInputSnapshot* input, OstrelUiContext* ui, void* user) {
    SetupDialogs* self = static_cast<SetupDialogs*>(user);
    if (++self->frames_ > 900) Ostrel_RequestQuit();  // a script that never ends fails, not hangs
    if (self->step_ >= self->script_.size()) return;
    const Step& step = self->script_[self->step_];
    if (step.ready && !step.ready()) return;
    if (!step.widget) {
      input->key_down[OSTREL_UI_KEY_ESCAPE] = input->key_pressed[OSTREL_UI_KEY_ESCAPE] = 1;
      input->key_press_count[OSTREL_UI_KEY_ESCAPE]++;
      if (step.done) step.done();
      self->step_++;
      return;
    }
    if (!PointAtWidget(ui, step.widget, input)) return;
    if (self->pointed_) {
      input->buttons_pressed |= 1;
      input->buttons_released |= 1;
      self->pointed_ = false;
      if (step.done) step.done();
      self->step_++;
    } else {
      self->pointed_ = true;
    }
  }
  static OstrelUiId Id(const char* label) { return ui_make_id(nullptr, label); }
  static OstrelUiId Browse(const char* row) { return ui_make_child_id(Id(row), "Browse..."); }

  TempDir dir_;
  std::string user_file_;
  KsAppUi app_ui_ = {};
  KsSetupOptions options_ = {};
  char message_[1024] = "";
  std::vector<Step> script_;
  size_t step_ = 0;
  bool pointed_ = false;
  int frames_ = 0;
};

}  // namespace

// The first-launch dialog over the hidden-installation fixtures: each pick
// opens a row's picker, whose paths are tried in order (through the
// picker's test seam) until one is accepted; Continue then saves the
// choices of the preset the accepted folders allow and starts the game.
TEST_F(SetupDialogs, TheFirstLaunchDialogChecksEachFolderAndSavesThePresetItAllows) {
  std::string ks94 = Folder(Ks94Installation(), "ks94"), ks98 = Folder(Ks98Installation(), "ks98");
  FileTree damaged = Ks94Installation();
  damaged.Remove("RESOURCE/SFX.VRF");
  std::string image = dir_.Path("bad94.iso");
  ASSERT_TRUE(WriteInstallationImage(damaged, dir_.Path("scratch"), image));
  std::string missing = dir_.Path("nowhere");
  struct Pick {
    const char* row;
    std::vector<std::string> paths;
  };
  struct Case {
    const char* name;
    bool ks94_on_command_line;
    std::vector<Pick> picks;
    std::vector<std::string> refusals;
    const char* frontend;
    const char* flight;
    const char* arrangement;
    const char* backend;
    const char* saved94;
    const char* saved98;
  } cases[] = {
      {"a 1998 folder offered as 1994, then the 1994 folder", false, {{"Kestra (1994)", {ks98, ks94}}},
       {"This is Kestra (1998). Choose your Vellum CD-ROM (1994) folder instead."}, "ks94", "ks94", "adlb", "adlib",
       ks94.c_str(), ""},
      {"a damaged 1994 image, then the 1994 folder", false, {{"Kestra (1994)", {image, ks94}}},
       {"Kestra 1994: Required game file 'RESOURCE/SFX.VRF' is missing or inaccessible."}, "ks94", "ks94", "adlb",
       "adlib", ks94.c_str(), ""},
      {"1994, then a missing 1998 folder, then the 1998 folder", false,
       {{"Kestra (1994)", {ks94}}, {"Kestra (1998)", {missing, ks98}}},
       {"Select the complete Kestra 1998 installation folder."}, "ks94", "ks98", "adlb", "adlib", ks94.c_str(),
       ks98.c_str()},
      {"1994 from the command line, 1998 picked", true, {{"Kestra (1998)", {ks98}}}, {}, "ks94", "ks98", "adlb",
       "adlib", "", ks98.c_str()},
      {"1998 alone", false, {{"Kestra (1998)", {ks98}}}, {}, "ks98", "ks98", "windows", "auto", "", ks98.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(user_file_.c_str());
    KsAppUi_Shutdown(&app_ui_);
    options_ = {};
    options_.setup = 1;
    options_.ks94_data = c.ks94_on_command_line ? ks94.c_str() : nullptr;
    struct Chooser {
      std::vector<std::string> pending, refusals;
    } chooser;
    KsInstallation_SetPickerChoice(
        [](const char*, char* path, size_t capacity, void* user) {
          Chooser* ch = static_cast<Chooser*>(user);
          std::string refusal = KsInstallation_PickerRefusal();
          if (!refusal.empty() && (ch->refusals.empty() || ch->refusals.back() != refusal)) ch->refusals.push_back(refusal);
          if (ch->pending.empty()) return 0;
          std::snprintf(path, capacity, "%s", ch->pending.front().c_str());
          ch->pending.erase(ch->pending.begin());
          return 1;
        },
        &chooser);
    script_.clear();
    step_ = 0;
    for (const Pick& pick : c.picks)
      script_.push_back({Browse(pick.row), [&chooser] { return chooser.pending.empty(); },
                         [&chooser, &pick] { chooser.pending = pick.paths; }});
    script_.push_back({Id("Continue"), [&chooser] { return chooser.pending.empty(); }, nullptr});
    LogCapture log;
    ASSERT_EQ(Run(), 1) << message_;
    EXPECT_EQ(chooser.refusals, c.refusals);
    EXPECT_NE(KsStorage_InstallationVfs(c.flight[3] == '8' ? KS_EDITION_98 : KS_EDITION_94), nullptr);
    // What the player chose is what the user's file gives back.
    char loaded[1024] = "";
    ASSERT_EQ(KsConfig_Load(Ostrel_GetVfs(), loaded, sizeof loaded), 1) << loaded;
    const KsSettings* settings = KsConfig_Settings();
    EXPECT_STREQ(settings->frontend_version, c.frontend);
    EXPECT_STREQ(settings->inflight_version, "frontend");
    EXPECT_STREQ(settings->flight_version, c.flight);
    EXPECT_STREQ(settings->music_arrangement, c.arrangement);
    EXPECT_STREQ(settings->music_backend, c.backend);
    EXPECT_STREQ(settings->installation_ks94, c.saved94);
    EXPECT_STREQ(settings->installation_ks98, c.saved98);
    EXPECT_EQ(log.Count("pilot preset import:"), 1);
  }
}

// The UI's back input closes an open picker only; pressed again in a later
// frame, it quits the dialog, and setup ends with the player's quit.
TEST_F(SetupDialogs, BackClosesThePickerFirstAndThenQuits) {
  bool picker_open = false;
  KsInstallation_SetPickerChoice(
      [](const char*, char*, size_t, void* user) {
        *static_cast<bool*>(user) = true;
        return 0;
      },
      &picker_open);
  script_ = {{Browse("Kestra (1998)"), nullptr, nullptr},
             {0, [&] { return picker_open; }, nullptr},
             {0, nullptr, nullptr}};
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(step_, 3u) << "the first Escape did not end the dialog";
  EXPECT_EQ(UserFile(), "<absent>");
}

// A configuration that does not load: the recovery dialog keeps the file
// when the player quits, and replaces it only on "Reset to defaults". The
// quit leaves the start-up failed, with the load's reason for the log (the
// first-launch dialog's quit, where nothing failed, answers 2).
TEST_F(SetupDialogs, ABrokenConfigurationIsKeptUnlessThePlayerResetsIt) {
  const std::string broken = "paths:\n  installations: {}\n";
  ASSERT_TRUE(WriteHostFile(user_file_, broken));
  script_ = {{Id("Quit without changes"), nullptr, nullptr}};
  EXPECT_EQ(Run(), KS_SETUP_QUIT_AFTER_FAILURE);
  EXPECT_EQ(std::string(message_).rfind("USER/config.yaml:1:1: version: unsupported configuration version; expected 1",
                                        0),
            0u)
      << message_;
  EXPECT_EQ(UserFile(), broken);

  std::string ks98 = Folder(Ks98Installation(), "ks98");
  options_.ks98_data = ks98.c_str();
  script_ = {{Id("Reset to defaults"), nullptr, nullptr}};
  step_ = 0;
  KsAppUi_Shutdown(&app_ui_);  // a new start-up, a new UI context
  ASSERT_EQ(Run(), 1) << message_;
  EXPECT_NE(UserFile(), broken);
  EXPECT_STREQ(KsSetup_InstallationFor(KS_EDITION_98), ks98.c_str());
}

// --setup over a file with saved choices the presets do not hold (a 1993
// flight, the gmid arrangement): the dialog opens on them, and Continue
// keeps them.
TEST_F(SetupDialogs, SetupShowsAndKeepsTheSavedChoices) {
  std::string ks93 = Folder(Ks93Installation(), "ks93"), ks94 = Folder(Ks94Installation(), "ks94");
  ASSERT_TRUE(WriteHostFile(user_file_, "version: 1\npaths:\n  installations:\n    ks93: \"" + ks93 + "\"\n    ks94: \"" +
                                            ks94 + "\"\nfrontend:\n  version: \"ks94\"\nflight:\n  version: \"ks93\"\n"
                                            "music:\n  arrangement: \"gmid\"\n"));
  options_.setup = 1;
  // No preset holds a 1993 flight: only the saved choice, selected from the
  // start, gives one back.
  script_ = {{Id("Continue"), nullptr, nullptr}};
  ASSERT_EQ(Run(), 1) << message_;
  char loaded[1024] = "";
  ASSERT_EQ(KsConfig_Load(Ostrel_GetVfs(), loaded, sizeof loaded), 1) << loaded;
  const KsSettings* settings = KsConfig_Settings();
  EXPECT_STREQ(settings->frontend_version, "ks94");
  EXPECT_STREQ(settings->flight_version, "ks93");
  EXPECT_STREQ(settings->music_arrangement, "gmid");
  EXPECT_STREQ(settings->music_backend, "auto");
  EXPECT_STREQ(settings->installation_ks93, ks93.c_str());
}

// The first launch, before the player names any folder: nothing is selected
// yet, so nothing is said to be missing.
TEST_F(SetupDialogs, TheFirstLaunchOpensWithoutAMissingEditionMessage) {
  std::string first_frame = "<not drawn>";
  script_ = {{0,
              [&] {
                first_frame = message_;
                return true;
              },
              nullptr}};
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(first_frame, "");
}
