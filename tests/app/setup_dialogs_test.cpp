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
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/config/setup.h"
#include "port/storage/storage.h"
#include "settings_fixture.h"
#include "support/font_atlas_files.h"
#include "support/installations.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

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
  // frame and clicked in the next; a step may wait for a condition first.
  struct Step {
    OstrelUiId widget;
    std::function<bool()> ready;
  };
  static void Hook(OstrelInputSnapshot* input, OstrelUiContext* ui, void* user) {
    SetupDialogs* self = static_cast<SetupDialogs*>(user);
    if (++self->frames_ > 900) Ostrel_RequestQuit();  // a script that never ends fails, not hangs
    if (self->step_ >= self->script_.size()) return;
    const Step& step = self->script_[self->step_];
    if (step.ready && !step.ready()) return;
    const OstrelUiWidgetRecord* record = nullptr;
    for (int32_t i = 0; i < ui->widget_count; ++i)
      if (ui->widgets[i].id == step.widget) record = &ui->widgets[i];
    if (!record) return;
    int32_t lw = 0, lh = 0;
    if (!Ostrel_GetLogicalSize(&lw, &lh) || lw <= 0 || ui->target_width <= 0) lw = ui->target_width, lh = ui->target_height;
    int32_t x = (int32_t)((record->rect.x + record->rect.width / 2) * (float)lw / (float)ui->target_width);
    int32_t y = (int32_t)((record->rect.y + record->rect.height / 2) * (float)lh / (float)ui->target_height);
    input->pointer_x = input->window_pointer_x = x;
    input->pointer_y = input->window_pointer_y = y;
    input->pointer_inside = 1;
    input->focused = 1;
    if (self->pointed_) {
      input->buttons_pressed |= 1;
      input->buttons_released |= 1;
      self->pointed_ = false;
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

// No game folder: the first-launch dialog opens; a missing folder is refused
// inside the picker with the installation check's message, a valid one
// fills the row and selects the preset it allows, and Continue saves the
// choices and starts the game.
TEST_F(SetupDialogs, AFirstStartChoosesTheGameFolderAndContinues) {
  std::string ks98 = Folder(Ks98Installation(), "ks98");
  struct Choice {
    std::vector<std::string> paths;
    std::vector<std::string> refusals;
    std::string title;
  } choice{{dir_.Path("nowhere"), ks98}, {}, ""};
  KsInstallation_SetPickerChoice(
      [](const char* title, char* path, size_t capacity, void* user) {
        Choice* c = static_cast<Choice*>(user);
        c->refusals.push_back(KsInstallation_PickerRefusal());
        if (c->paths.empty()) return 0;
        c->title = title;
        std::snprintf(path, capacity, "%s", c->paths.front().c_str());
        c->paths.erase(c->paths.begin());
        return 1;
      },
      &choice);
  script_ = {{Browse("Kestra (1998)"), nullptr}, {Id("Continue"), [&] { return choice.paths.empty(); }}};
  LogCapture log;
  ASSERT_EQ(Run(), 1) << message_;
  EXPECT_EQ(choice.title, "SELECT KESTRA (1998)");
  ASSERT_GE(choice.refusals.size(), 2u);
  EXPECT_EQ(choice.refusals[1], "Select the complete Kestra 1998 installation folder.");
  EXPECT_STREQ(KsSetup_InstallationFor(KS_EDITION_98), ks98.c_str());
  EXPECT_NE(KsStorage_InstallationVfs(KS_EDITION_98), nullptr);
  std::string saved = UserFile();
  EXPECT_NE(saved.find(ks98), std::string::npos) << saved;
  EXPECT_STREQ(KsConfig_Settings()->installation_ks98, ks98.c_str());
  EXPECT_STREQ(KsConfig_Settings()->frontend_version, "ks98");
  EXPECT_STREQ(KsConfig_Settings()->flight_version, "ks98");
  EXPECT_STREQ(KsConfig_Settings()->music_arrangement, "windows");
  EXPECT_EQ(log.Count("pilot preset import:"), 1);
}

// A configuration that does not load: the recovery dialog keeps the file
// when the player quits, and replaces it only on "Reset to defaults".
TEST_F(SetupDialogs, ABrokenConfigurationIsKeptUnlessThePlayerResetsIt) {
  const std::string broken = "paths:\n  installations: {}\n";
  ASSERT_TRUE(WriteHostFile(user_file_, broken));
  script_ = {{Id("Quit without changes"), nullptr}};
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(UserFile(), broken);

  std::string ks98 = Folder(Ks98Installation(), "ks98");
  options_.ks98_data = ks98.c_str();
  script_ = {{Id("Reset to defaults"), nullptr}};
  step_ = 0;
  KsAppUi_Shutdown(&app_ui_);  // a new start-up, a new UI context
  ASSERT_EQ(Run(), 1) << message_;
  EXPECT_NE(UserFile(), broken);
  EXPECT_STREQ(KsSetup_InstallationFor(KS_EDITION_98), ks98.c_str());
}
