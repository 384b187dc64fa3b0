// The settings overlay's installation page: the commit's check of the
// draft against the installations bound for this run, and folders chosen in
// its picker reaching the draft only after the installation check.
#include "app/settings/installation_page.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/settings/app_ui.h"
#include "app/settings/installation_picker.h"
#include "ostrel/ui/ui_window.h"
#include "ostrel/files/vfs.h"
#include "ostrel/ui/ui_context.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/config/setup.h"
#include "port/music/midi_resources.h"
#include "port/storage/storage.h"
#include "settings_fixture.h"
#include "support/installations.h"
#include "support/ostrel_fixture.h"
#include "support/font_atlas_files.h"
#include "support/input_snapshots.h"
#include "support/temp_dir.h"
#include "ui_script.h"

using namespace vantis_test;

namespace {

class InstallationPage : public OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    ASSERT_TRUE(WriteHostFile(dir_.Path("resources/config.yaml"), ReadSourceFile("resources/config.yaml")));
    ASSERT_TRUE(WriteHostFile(dir_.Path("resources/ostrel/scene3d_defaults.yaml"),
                              ReadSourceFile("resources/ostrel/scene3d_defaults.yaml")));
    ASSERT_TRUE(MakeHostDirectory(dir_.Path("user")));
    std::string resources = dir_.Path("resources"), user = dir_.Path("user");
    OstrelVfsDesc desc = {"Fernhollow", "Vantis", nullptr, resources.c_str(), user.c_str(), nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
    KsStorage_Bind(vfs_);
    ks98_ = Folder(Ks98Installation(), "ks98");
    ks94_ = Folder(Ks94Installation(), "ks94");
    FileTree broken = Ks94Installation();
    broken.Remove("RESOURCE/SFX.VRF");
    bad94_ = Folder(broken, "bad94");
  }
  void TearDown() override {
    KsInstallation_SetPickerChoice(nullptr, nullptr);
    KsInstallationPage_Shutdown();
    if (ui_) OstrelUi_Destroy(ui_);
    KsSetup_Shutdown();
    KsConfig_Shutdown();
    KsStorage_Bind(nullptr);
    OstrelVfs_Destroy(vfs_);
    OstrelRunning::TearDown();
  }
  std::string Folder(const FileTree& tree, const std::string& name) {
    std::string folder = dir_.Path(name);
    EXPECT_TRUE(tree.WriteTo(folder));
    return folder;
  }
  // Runs setup with the 1998 folder bound (or nothing bound) and takes a
  // draft of the settings it leaves.
  void Start(bool bind98) {
    KsSetupOptions options = {};
    options.ks98_data = bind98 ? ks98_.c_str() : nullptr;
    char message[1024] = "";
    if (bind98) {
      ASSERT_EQ(KsSetup_Run(&options, nullptr, message, sizeof message), 1) << message;
    } else {
      ASSERT_EQ(KsConfig_Load(vfs_, message, sizeof message), 1) << message;
    }
    draft_ = std::make_unique<KsSettings>(*KsConfig_Settings());
  }
  // The application UI over the test's resources, with the block font.
  void StartUi(KsAppUi* app_ui) {
    ASSERT_TRUE(WriteHostFile(dir_.Path("resources/ui-theme.yaml"), ReadSourceFile("resources/ui-theme.yaml")));
    ASSERT_TRUE(MakeHostDirectory(dir_.Path("resources/fonts")));
    ASSERT_TRUE(WriteFontFiles(dir_.Path("resources/fonts"), "ui", BlockFont()));
    ASSERT_EQ(OstrelVfs_SetRoot(Ostrel_GetVfs(), OSTREL_VFS_ROOT_RESOURCE, dir_.Path("resources").c_str()), 1);
    ASSERT_EQ(KsAppUi_Init(app_ui, "fonts/ui", error_, sizeof error_), 1) << error_;
  }
  static void Set(char* field, size_t size, const std::string& value) { std::snprintf(field, size, "%s", value.c_str()); }
#define SET(field, value) Set(draft_->field, sizeof draft_->field, value)

  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
  OstrelUiContext* ui_ = nullptr;
  std::string ks98_, ks94_, bad94_;
  std::unique_ptr<KsSettings> draft_;
  char error_[1024] = "";
};

}  // namespace

// What the running program needs must be bound now; what the next start
// uses may be a folder named in the draft. Each case changes the draft of a
// run with only the 1998 folder bound.
TEST_F(InstallationPage, TheCommitCheckAsksForRestartOnlyForWhatTheRunningProgramNeeds) {
  struct Case {
    const char* name;
    const char* flight;
    const char* frontend;
    const char* inflight;
    const char* arrangement;
    int ks94;  // 0 empty, 1 valid folder, 2 damaged folder
    const char* expected;  // null: passes
  } cases[] = {
      {"1994 flight", "ks94", "ks98", "frontend", "windows", 1,
       "Add the Kestra (1994) game folder and restart before selecting its flight engine."},
      {"1993 flight", "ks93", "ks98", "frontend", "windows", 0,
       "Add the Kestra 1993 Dorvan game folder and restart before selecting 1993 flight."},
      {"damaged 1994 folder", "ks98", "ks98", "frontend", "windows", 2,
       "Kestra 1994: Required game file 'RESOURCE/SFX.VRF' is missing or inaccessible."},
      {"1994 soundtrack without its folder", "ks98", "ks98", "frontend", "gmid", 0,
       "Select your Kestra (1994) game folder to use its soundtrack."},
      {"1994 soundtrack from a named folder", "ks98", "ks98", "frontend", "gmid", 1, nullptr},
      {"1994 menus without its folder", "ks98", "ks94", "frontend", "windows", 0,
       "Select your Kestra (1994) game folder to use its cutscenes and menus."},
      {"1994 menus from a named folder", "ks98", "ks94", "frontend", "windows", 1, nullptr},
      {"1994 in-flight menus", "ks98", "ks98", "ks94", "windows", 1,
       "Add the Kestra (1994) game folder and restart before selecting its in-flight menus."},
      {"all from 1998", "ks98", "ks98", "frontend", "windows", 0, nullptr},
  };
  Start(true);
  const KsSettings start = *draft_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *draft_ = start;
    SET(flight_version, c.flight);
    SET(frontend_version, c.frontend);
    SET(inflight_version, c.inflight);
    SET(music_arrangement, c.arrangement);
    SET(installation_ks94, c.ks94 == 1 ? ks94_ : c.ks94 == 2 ? bad94_ : "");
    int ok = KsInstallationPage_Validate(draft_.get(), error_, sizeof error_);
    if (c.expected) {
      EXPECT_EQ(ok, 0);
      EXPECT_STREQ(error_, c.expected);
    } else {
      EXPECT_EQ(ok, 1) << error_;
      EXPECT_STREQ(error_, "");
    }
  }
}

TEST_F(InstallationPage, WithNothingBoundAtLeastOneFolderIsNeeded) {
  Start(false);
  SET(flight_version, "ks93");
  EXPECT_EQ(KsInstallationPage_Validate(draft_.get(), error_, sizeof error_), 0);
  EXPECT_STREQ(error_, "Select at least one Kestra game folder.");
  // A folder named in the draft is checked and kept in its resolved form.
  SET(installation_ks98, ks98_ + "/KESTRACD");
  SET(flight_version, "ks98");
  EXPECT_EQ(KsInstallationPage_Validate(draft_.get(), error_, sizeof error_), 0);
  EXPECT_STREQ(error_, "Add the Kestra (1998) game folder and restart before selecting its flight engine.");
  SET(flight_version, "ks93");
  EXPECT_EQ(KsInstallationPage_Validate(draft_.get(), error_, sizeof error_), 0);
  EXPECT_STREQ(error_, "Add the Kestra 1993 Dorvan game folder and restart before selecting 1993 flight.");
  EXPECT_EQ(draft_->installation_ks98, ks98_) << "the folder's resolved form replaces the typed one";
}

// A path chosen in the picker passes its check inside the picker first; a
// refused one never reaches the draft.
TEST_F(InstallationPage, ARefusedRomFolderNeverReachesTheDraft) {
  Start(true);
  ASSERT_EQ(KsInstallationPage_Init(error_, sizeof error_), 1) << error_;
  ui_ = OstrelUi_Create(nullptr);
  ASSERT_NE(ui_, nullptr);
  struct Choice {
    std::string path;
    std::string title;
  } choice;
  KsInstallation_SetPickerChoice(
      [](const char* title, char* path, size_t capacity, void* user) {
        Choice* c = static_cast<Choice*>(user);
        c->title = title;
        std::snprintf(path, capacity, "%s", c->path.c_str());
        return 1;
      },
      &choice);
  // A ROM folder the SC-55 check refuses stays out of the draft, with the
  // check's own message, and the picker stays open.
  choice.path = dir_.Path("roms");
  ASSERT_TRUE(MakeHostDirectory(choice.path));
  char expected[1024] = "";
  ASSERT_EQ(KsMidiResources_Sc55RomDirectoryValidate(choice.path.c_str(), expected, sizeof expected), 0);
  SET(music_sc55_rom_directory, "");
  ASSERT_EQ(KsInstallationPage_OpenSc55Picker("", error_, sizeof error_), 1) << error_;
  EXPECT_EQ(KsInstallationPage_DrawPicker(ui_, draft_.get(), error_, sizeof error_), 1);
  EXPECT_EQ(choice.title, "SELECT SC-55 ROM DIRECTORY");
  EXPECT_STREQ(KsInstallation_PickerRefusal(), expected);
  EXPECT_STREQ(draft_->music_sc55_rom_directory, "");
  EXPECT_EQ(KsInstallationPage_PickerOpen(), 1);
  KsInstallationPage_CancelPicker();
  EXPECT_EQ(KsInstallationPage_PickerOpen(), 0);

  // Without a picker nothing opens and the caller gets the picker's message.
  const KsEditionId edition = KS_EDITION_94;
  EXPECT_EQ(KsInstallation_OpenPicker(nullptr, &edition, "", error_, sizeof error_), 0);
  const KsEditionId other = 7;
  EXPECT_EQ(KsInstallation_OpenPicker(nullptr, &other, "", error_, sizeof error_), 0);
}

// The Game page's rows in real UI frames: "Browse..." on a row opens the
// picker for that edition; a refused folder leaves the row as it was, an
// accepted one is written into the draft in its resolved form.
TEST_F(InstallationPage, BrowseOnARowPutsTheCheckedFolderIntoTheDraft) {
  Start(true);
  KsAppUi app_ui = {};
  StartUi(&app_ui);
  if (HasFatalFailure()) return;
  ASSERT_EQ(KsInstallationPage_Init(error_, sizeof error_), 1) << error_;
  OstrelUiContext* ui = KsAppUi_Context(&app_ui);
  struct Chooser {
    std::vector<std::string> pending;
    std::string title;
  } chooser;
  KsInstallation_SetPickerChoice(
      [](const char* title, char* path, size_t capacity, void* user) {
        Chooser* ch = static_cast<Chooser*>(user);
        if (ch->pending.empty()) return 0;
        ch->title = title;
        std::snprintf(path, capacity, "%s", ch->pending.front().c_str());
        ch->pending.erase(ch->pending.begin());
        return 1;
      },
      &chooser);
  SnapshotScript script;
  auto frame = [&] {
    OstrelUiFrameDesc desc = {script.get(), 1.0f / 60.0f, 0, 0};
    OstrelUi_BeginFrame(ui, &desc);
    const OstrelUiWindowDesc window = {920, 0, 0, 0, 1, 0};
    if (OstrelUi_BeginWindow(ui, "Settings", &window)) {
      EXPECT_EQ(KsInstallationPage_Draw(ui, draft_.get(), error_, sizeof error_), 1) << error_;
      OstrelUi_EndWindow(ui);
    }
    EXPECT_EQ(KsInstallationPage_DrawPicker(ui, draft_.get(), error_, sizeof error_), 1) << error_;
    OstrelUi_EndFrame(ui);
    script.Next();
  };
  auto browse = [&](const char* row) {
    OstrelUiId id = ui_make_child_id(ui_make_id(nullptr, row), "Browse...");
    frame();
    ASSERT_TRUE(PointAtWidget(ui, id, script.mutable_snapshot()));
    frame();
    ASSERT_TRUE(PointAtWidget(ui, id, script.mutable_snapshot()));
    script.Click(1);
    frame();
  };

  SET(installation_ks94, "");
  chooser.pending = {bad94_};
  browse("Kestra (1994)");
  EXPECT_EQ(chooser.title, "SELECT KESTRA (1994)");
  EXPECT_STREQ(KsInstallation_PickerRefusal(),
               "Kestra 1994: Required game file 'RESOURCE/SFX.VRF' is missing or inaccessible.");
  EXPECT_STREQ(draft_->installation_ks94, "");
  EXPECT_EQ(KsInstallationPage_PickerOpen(), 1);
  KsInstallationPage_CancelPicker();
  frame();

  chooser.pending = {ks98_ + "/KESTRACD"};
  browse("Kestra (1998)");
  EXPECT_EQ(chooser.title, "SELECT KESTRA (1998)");
  EXPECT_EQ(draft_->installation_ks98, ks98_) << "the resolved folder, not the one chosen";
  EXPECT_EQ(KsInstallationPage_PickerOpen(), 0);
  KsInstallationPage_Shutdown();
  KsAppUi_Shutdown(&app_ui);
}

// The system's folder dialog comes first where there is one: its choice is
// checked like one made in the program's own picker; a refused folder opens
// the program's picker there with the reason; a cancel closes both; a system
// without the dialog leaves the program's picker showing.
TEST_F(InstallationPage, TheSystemFolderDialogIsAskedFirst) {
  Start(true);
  KsAppUi app_ui = {};
  StartUi(&app_ui);
  if (HasFatalFailure()) return;
  OstrelUiContext* ui = KsAppUi_Context(&app_ui);
  static OstrelFolderDialog* shown = nullptr;
  static std::string shownTitle, shownStart;
  // The system dialog as a record the test answers through its callback.
  KsInstallation_SetSystemFolderDialog([](const OstrelFolderDialogOptions* options) {
    shown = static_cast<OstrelFolderDialog*>(SDL_calloc(1, sizeof(OstrelFolderDialog)));
    shown->mutex = SDL_CreateMutex();
    shown->state = OSTREL_FOLDER_PENDING;
    shownTitle = options->title;
    shownStart = options->initial_location ? options->initial_location : "";
    return shown;
  });
  struct Case {
    const char* name;
    std::string chosen;  // empty: cancelled; "-": the system has no dialog
    int32_t result;
    bool open_after;
    const char* refusal;
  };
  const Case cases[] = {
      {"accepted", ks94_, OSTREL_UI_PICKER_ACCEPTED, false, ""},
      {"refused", bad94_, OSTREL_UI_PICKER_OPEN, true,
       "Kestra 1994: Required game file 'RESOURCE/SFX.VRF' is missing or inaccessible."},
      {"cancelled", "", OSTREL_UI_PICKER_CANCELLED, false, ""},
      {"unavailable", "-", OSTREL_UI_PICKER_OPEN, true, ""},
  };
  OstrelUiFilePicker* picker = OstrelUiFilePicker_Create();
  ASSERT_NE(picker, nullptr);
  const KsEditionId edition = (KsEditionId)0;
  SnapshotScript script;
  char path[1024];
  auto frame = [&] {
    OstrelUiFrameDesc desc = {script.get(), 1.0f / 60.0f, 0, 0};
    OstrelUi_BeginFrame(ui, &desc);
    path[0] = '\0';
    int32_t r = KsInstallation_DrawPicker(picker, ui, path, sizeof path, error_, sizeof error_);
    OstrelUi_EndFrame(ui);
    script.Next();
    return r;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown = nullptr;
    ASSERT_EQ(KsInstallation_OpenPicker(picker, &edition, ks98_.c_str(), error_, sizeof error_), 1) << error_;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shownTitle, "SELECT KESTRA (1994)");
    EXPECT_EQ(shownStart, ks98_);
    EXPECT_EQ(frame(), OSTREL_UI_PICKER_OPEN) << "the program's picker waits behind the system's";
    const char* list[] = {c.chosen.c_str(), nullptr};
    if (c.chosen == "-") {
      SDL_SetError("no folder dialog here");
      Ostrel_FolderDialogCallback(shown, nullptr, 0);
    } else {
      Ostrel_FolderDialogCallback(shown, c.chosen.empty() ? list + 1 : list, 0);
    }
    EXPECT_EQ(frame(), c.result);
    if (c.result == OSTREL_UI_PICKER_ACCEPTED) {
      EXPECT_EQ(path, c.chosen);
    }
    EXPECT_EQ(OstrelUiFilePicker_IsOpen(picker), c.open_after ? 1 : 0);
    if (c.refusal[0]) {
      EXPECT_STREQ(KsInstallation_PickerRefusal(), c.refusal);
      EXPECT_STREQ(OstrelUiFilePicker_Status(picker), c.refusal);
    }
    if (c.open_after) {
      OstrelUiFilePicker_Cancel(picker);
      EXPECT_EQ(frame(), OSTREL_UI_PICKER_CANCELLED);
    }
  }
  // The test seam, when set, comes before the system's dialog.
  KsInstallation_SetPickerChoice([](const char*, char*, size_t, void*) { return 0; }, nullptr);
  shown = nullptr;
  ASSERT_EQ(KsInstallation_OpenPicker(picker, &edition, ks98_.c_str(), error_, sizeof error_), 1) << error_;
  EXPECT_EQ(shown, nullptr);
  OstrelUiFilePicker_Cancel(picker);
  frame();
  KsInstallation_SetSystemFolderDialog(nullptr);
  OstrelUiFilePicker_Destroy(picker);
  KsAppUi_Shutdown(&app_ui);
}

