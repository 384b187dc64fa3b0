// The settings overlay's life: opening on a page, the commit that every
// close runs (with its display rollback when the save fails), the Start
// button, the pending preference save, and the exit confirmation.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/settings/installation_page.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/pacing.h"
#include "overlay_fixture.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/session/port.h"
#include "support/temp_dir.h"

namespace {

class SettingsMenu : public vantis_test::SettingsHost {
 protected:
  std::string UserFile() const {
    std::string text;
    return vantis_test::ReadHostFile(dir_.Path("user/config.yaml"), &text) ? text : "<absent>";
  }
  // A folder where the save's temporary file would go makes every save fail.
  void BlockSaves(bool blocked) {
    std::string tmp = dir_.Path("user/config.yaml.tmp");
    if (blocked) {
      ASSERT_TRUE(std::filesystem::create_directory(tmp));
    } else {
      std::filesystem::remove(tmp);
    }
  }
  // The height of the Game page's scroll area in the last frame.
  float PageHeight() const {
    OstrelUiId id = ui_make_id(app_ui_.ui, "Game settings");
    for (int32_t i = 0; i < app_ui_.ui->scroll_count; ++i)
      if (app_ui_.ui->scrolls[i].id == id) return app_ui_.ui->scrolls[i].view_height;
    return 0.0f;
  }
  int BeginFrame() {
    int opened = KsSettingsMenu_BeginFrame(script_.get());
    script_.Next();
    return opened;
  }
  void StartButton(bool down) {
    OstrelControllerState& pad = script_.Controller(0);
    pad.connected = 1;
    pad.kind = 2;
    pad.instance_id = 7;
    pad.gamepad_buttons_down = down ? 1u << 6 : 0;
  }
};

TEST_F(SettingsMenu, ClosingCommitsTheDraftEvenWithoutChanges) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(UserFile(), "<absent>");
  KsSettingsMenu_Show();
  ASSERT_EQ(KsSettingsMenu_Open(), 1);
  EXPECT_EQ(KsPort_SettingsOpen(), 1) << "the game pauses";
  KsSettingsMenu_RequestClose();
  EXPECT_EQ(BeginFrame(), 0);
  EXPECT_EQ(KsSettingsMenu_Open(), 0);
  EXPECT_EQ(KsPort_SettingsOpen(), 0);
  EXPECT_NE(UserFile(), "<absent>") << "the commit always saves";
  EXPECT_EQ(UserFile().find("skip_intro"), std::string::npos);

  KsSettingsMenu_Show();
  draft().skip_intro = 1;
  KsSettingsMenu_RequestClose();
  BeginFrame();
  EXPECT_EQ(KsConfig_Settings()->skip_intro, 1);
  EXPECT_NE(UserFile().find("skip_intro: true"), std::string::npos) << UserFile();
}

// A player with the 1994 edition alone (as in tools/run.sh --demo 1994):
// the program plays its MIDI music and its front end, and the first change
// the player makes in the overlay is saved alone. The choices that followed
// the installations are not the player's (config.yaml gained the MIDI
// arrangement, the front end and the flight once any value was saved).
TEST_F(SettingsMenu, APlayerWithTheDosEditionAloneSavesOnlyWhatTheyChanged) {
  without_ks98_ = true;
  ASSERT_NO_FATAL_FAILURE(Start("", true));
  EXPECT_STREQ(KsConfig_Settings()->music_arrangement, "gmid");
  EXPECT_STREQ(KsConfig_Settings()->frontend_version, "ks94");
  KsSettingsMenu_Show();
  draft().skip_intro = 1;
  KsSettingsMenu_RequestClose();
  BeginFrame();
  EXPECT_EQ(KsConfig_Settings()->skip_intro, 1);
  EXPECT_EQ(UserFile(), "version: 1\nstartup:\n  skip_intro: true\n");
  EXPECT_STREQ(KsConfig_Settings()->music_arrangement, "gmid");
}

// The display changed for the commit is changed back when the save fails;
// the overlay stays open with the save's error, the configuration as it was.
TEST_F(SettingsMenu, AFailedSaveAfterADisplayChangeRollsTheDisplayBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  KsSettingsMenu_Show();
  draft().vsync_divisor = 2;
  ASSERT_NO_FATAL_FAILURE(BlockSaves(true));
  KsSettingsMenu_RequestClose();
  BeginFrame();
  EXPECT_EQ(KsSettingsMenu_Open(), 1);
  EXPECT_STRNE(KsSettingsMenu_Error(), "");
  EXPECT_EQ(Ostrel_PresentationVsyncDivisor(), 1) << "rolled back";
  EXPECT_EQ(KsConfig_Settings()->vsync_divisor, 1);
  EXPECT_EQ(draft().vsync_divisor, 2) << "the draft keeps the player's choice";
  EXPECT_EQ(UserFile(), "<absent>");
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
  // The error line takes room from the page's scroll area.
  OverlayFrame();
  float with_error = PageHeight();
  EXPECT_GT(with_error, 100.0f);

  ASSERT_NO_FATAL_FAILURE(BlockSaves(false));
  KsSettingsMenu_RequestClose();
  BeginFrame();
  EXPECT_EQ(KsSettingsMenu_Open(), 0);
  EXPECT_STREQ(KsSettingsMenu_Error(), "");
  EXPECT_EQ(Ostrel_PresentationVsyncDivisor(), 2);
  EXPECT_EQ(KsConfig_Settings()->vsync_divisor, 2);
  KsSettingsMenu_Show();
  OverlayFrame();
  EXPECT_GT(PageHeight(), with_error);
}

TEST_F(SettingsMenu, ARuntimeRequestOpensOnItsPageAndSwitchesPagesWhileOpen) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(KsSettingsMenu_ConsumeRuntimeRequest(), 0) << "no request";
  KsPort_RequestSettingsPage(2);
  EXPECT_EQ(KsSettingsMenu_ConsumeRuntimeRequest(), 1);
  EXPECT_EQ(KsSettingsMenu_Page(), 2);
  OverlayFrame();
  EXPECT_TRUE(Drawn("Music")) << "the Audio page";
  KsPort_RequestSettingsPage(1);
  EXPECT_EQ(KsSettingsMenu_ConsumeRuntimeRequest(), 0) << "already open";
  EXPECT_EQ(KsSettingsMenu_Page(), 1);
  OverlayFrame();
  EXPECT_TRUE(Drawn("Fullscreen"));
  EXPECT_FALSE(Drawn("Music"));
}

// Start closes the overlay once per press; not while the folder picker is
// open, and not for a press that began while the window had no focus.
TEST_F(SettingsMenu, TheStartButtonClosesTheOverlayOncePerPress) {
  ASSERT_NO_FATAL_FAILURE(Start());
  KsSettingsMenu_Show();
  StartButton(false);
  BeginFrame();
  // Held while the window gains the focus: no effect until pressed again.
  script_.Focus(false);
  StartButton(true);
  BeginFrame();
  script_.Focus(true);
  BeginFrame();
  BeginFrame();
  EXPECT_EQ(KsSettingsMenu_Open(), 1);
  StartButton(false);
  BeginFrame();
  // With the picker open a press does nothing either.
  char error[1024] = "";
  ASSERT_EQ(KsInstallationPage_OpenSc55Picker("", error, sizeof error), 1) << error;
  ASSERT_EQ(KsInstallationPage_PickerOpen(), 1);
  StartButton(true);
  BeginFrame();
  BeginFrame();
  EXPECT_EQ(KsSettingsMenu_Open(), 1);
  StartButton(false);
  BeginFrame();
  KsInstallationPage_CancelPicker();
  StartButton(true);
  BeginFrame();  // the press asks for the close
  EXPECT_EQ(KsSettingsMenu_Open(), 1);
  BeginFrame();  // which commits
  EXPECT_EQ(KsSettingsMenu_Open(), 0);
  BeginFrame();
  EXPECT_EQ(KsSettingsMenu_Open(), 0) << "a held button does not reopen it";
}

// A preference save that failed leaves only its retry: a close fails with
// its error until the retry succeeds.
TEST_F(SettingsMenu, APendingPreferenceSaveShowsOnlyItsRetry) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(BlockSaves(true));
  ShellPreferences preferences = KsConfig_Settings()->preferences;
  preferences.music_volume = 3;
  ASSERT_EQ(KsPreferences_Save(&preferences), 0);
  ASSERT_EQ(KsPreferences_HasPendingSave(), 1);
  KsSettingsMenu_Show();
  OverlayFrame();
  EXPECT_TRUE(Drawn("Retry saving preferences"));
  EXPECT_FALSE(Drawn("Skip intro on launch"));
  KsSettingsMenu_RequestClose();
  BeginFrame();
  EXPECT_EQ(KsSettingsMenu_Open(), 1);
  EXPECT_STREQ(KsSettingsMenu_Error(), KsPreferences_SaveError());

  ASSERT_NO_FATAL_FAILURE(BlockSaves(false));
  OverlayFrame();
  ClickIn([&] { OverlayFrame(); }, "Retry saving preferences");
  EXPECT_EQ(KsPreferences_HasPendingSave(), 0);
  EXPECT_STREQ(KsSettingsMenu_Error(), "");
  EXPECT_EQ(draft().preferences.music_volume, 3) << "the draft reloaded";
  EXPECT_TRUE(Drawn("Skip intro on launch"));
  KsSettingsMenu_RequestClose();
  BeginFrame();
  EXPECT_EQ(KsSettingsMenu_Open(), 0);
}

TEST_F(SettingsMenu, ExitGameAsksThenCommitsAndQuits) {
  ASSERT_NO_FATAL_FAILURE(Start());
  KsSettingsMenu_Show();
  draft().skip_intro = 1;
  OverlayFrame();
  ClickIn([&] { OverlayFrame(); }, "Exit game");
  ASSERT_TRUE(Drawn("Exit game##confirm"));
  ClickIn([&] { OverlayFrame(); }, "Exit game##confirm");
  EXPECT_EQ(Ostrel_QuitRequested(), 0) << "at the next frame's start";
  BeginFrame();
  EXPECT_EQ(Ostrel_QuitRequested(), 1);
  EXPECT_EQ(KsConfig_Settings()->skip_intro, 1);
  EXPECT_EQ(KsSettingsMenu_Open(), 1) << "a quit alone leaves the overlay open";
}

// The exit step commits an open overlay.
TEST_F(SettingsMenu, TheExitFlushCommitsAnOpenDraft) {
  ASSERT_NO_FATAL_FAILURE(Start());
  KsSettingsMenu_Show();
  draft().player_invulnerable = 1;
  KsSettingsMenu_FlushForExit();
  EXPECT_NE(UserFile().find("player_invulnerable: true"), std::string::npos) << UserFile();
}

}  // namespace

// A config.yaml the player wrote by hand: closing without changes leaves it
// as it is; an edit made on disk while the game runs survives the next
// close, which changes only its own value, in place.
TEST_F(SettingsMenu, ClosingKeepsTheHandEditedFileAndEditsMadeWhileRunning) {
  const std::string mine = "# my settings\nversion: 1\nstartup:\n  skip_intro: true   # no intro\n";
  ASSERT_NO_FATAL_FAILURE(Start(mine));
  ASSERT_EQ(UserFile(), mine);
  KsSettingsMenu_Show();
  KsSettingsMenu_RequestClose();
  BeginFrame();
  EXPECT_EQ(UserFile(), mine) << "nothing changed, nothing written";

  const std::string edited = mine + "game:\n  player_invulnerable: true\n";
  ASSERT_TRUE(vantis_test::WriteHostFile(dir_.Path("user/config.yaml"), edited));
  // The player opens the overlay, clicks Ammunition to Unlimited, closes it.
  KsSettingsMenu_Show();
  ASSERT_EQ(KsSettingsMenu_Page(), KS_SETTINGS_PAGE_GAME);
  OverlayFrame();
  ClickIn([&] { OverlayFrame(); }, "Ammunition");
  ASSERT_EQ(draft().unlimited_ammunition, 1);
  KsSettingsMenu_RequestClose();
  BeginFrame();
  EXPECT_EQ(UserFile(), edited + "  unlimited_ammunition: true\n");
  EXPECT_EQ(KsConfig_Settings()->player_invulnerable, 1) << "the edit on disk is taken over";
  EXPECT_EQ(KsConfig_Settings()->unlimited_ammunition, 1);

  KsSettingsMenu_Show();
  KsSettingsMenu_RequestClose();
  BeginFrame();
  EXPECT_EQ(UserFile(), edited + "  unlimited_ammunition: true\n") << "the second close writes nothing";
}

// The exit question opens over the middle of the window, not at its corner.
TEST_F(SettingsMenu, TheExitQuestionIsCentredOverTheWindow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  KsSettingsMenu_Show();
  OverlayFrame();
  ClickIn([&] { OverlayFrame(); }, "Exit game");
  OverlayFrame();
  const OstrelUiWidgetRecord* confirm = Row("Exit game##confirm");
  ASSERT_NE(confirm, nullptr);
  const OstrelUiContext* ui = app_ui_.ui;
  const float s = ui->scale, pad = OstrelUi_GetTheme(ui)->window_pad * s;
  // A 560-pixel box centred on the window ends its content one padding in
  // from the middle plus half its width; its buttons sit near the middle.
  const float middle_x = (float)ui->target_width / 2.0f, middle_y = (float)ui->target_height / 2.0f;
  EXPECT_NEAR(confirm->rect.x + confirm->rect.width, middle_x + 280.0f * s - pad, 2.0f);
  EXPECT_GT(confirm->rect.y, middle_y - 150.0f * s);
  EXPECT_LT(confirm->rect.y, middle_y + 150.0f * s);
}

// Q and E move between pages, except on the Keyboard page, where letters
// are what the player binds; the shoulder buttons move from there too.
TEST_F(SettingsMenu, TabKeysLeaveEveryPageButTheKeyboardPage) {
  ASSERT_NO_FATAL_FAILURE(Start());
  KsSettingsMenu_Show();
  struct Case {
    int page;
    int key;
    int expected;
  } cases[] = {
      {KS_SETTINGS_PAGE_GAME, SDL_SCANCODE_E, KS_SETTINGS_PAGE_VIDEO},
      {KS_SETTINGS_PAGE_MOUSE, SDL_SCANCODE_Q, KS_SETTINGS_PAGE_KEYBOARD},
      {KS_SETTINGS_PAGE_KEYBOARD, SDL_SCANCODE_Q, KS_SETTINGS_PAGE_KEYBOARD},
      {KS_SETTINGS_PAGE_KEYBOARD, SDL_SCANCODE_E, KS_SETTINGS_PAGE_KEYBOARD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page * 100 + c.key);
    KsPort_RequestSettingsPage(c.page);
    KsSettingsMenu_ConsumeRuntimeRequest();
    OverlayFrame();
    ASSERT_EQ(KsSettingsMenu_Page(), c.page);
    script_.Press(c.key);
    OverlayFrame();
    script_.Release(c.key);
    OverlayFrame();
    EXPECT_EQ(KsSettingsMenu_Page(), c.expected);
  }
  // The left shoulder still leaves the Keyboard page.
  StartButton(false);
  script_.Controller(0).gamepad_buttons_pressed = 1u << 9;
  OverlayFrame();
  EXPECT_EQ(KsSettingsMenu_Page(), KS_SETTINGS_PAGE_CONTROLLER);
}
