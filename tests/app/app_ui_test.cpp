// The application's UI context: the theme and the font atlas from the
// resource folder, each failure with its message and nothing left behind.
#include "app/settings/app_ui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ostrel/files/vfs.h"
#include "support/font_atlas_files.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

namespace {

// Gives each test a running framework whose resource root is a temporary folder, empty until the
// test writes a theme or a font into it.
class AppUi : public vantis_test::OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    ASSERT_EQ(OstrelVfs_SetRoot(Ostrel_GetVfs(), OSTREL_VFS_ROOT_RESOURCE, dir_.path().c_str()), 1);
    // The record is a plain member without an initialiser. Zeroing all its bytes, padding
    // included, also lets IsClear compare it as raw memory.
    std::memset(&app_ui_, 0, sizeof app_ui_);
  }
  void TearDown() override {
    // The context goes while the framework is still running. Tests that have already shut it down
    // are fine, since a second shutdown does nothing.
    KsAppUi_Shutdown(&app_ui_);
    OstrelRunning::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the file is complete before
  // KsAppUi_Init reads it.
  void WriteTheme(const char* text) { std::ofstream(dir_.Path("ui-theme.yaml")) << text; }
  void WriteFont() {
    std::filesystem::create_directories(dir_.Path("fonts"));
    // The base name "ui" in this folder is what the tests ask for as "fonts/ui". A failed
    // assertion here leaves only this helper, not the calling test.
    ASSERT_TRUE(vantis_test::WriteFontFiles(dir_.Path("fonts"), "ui", vantis_test::BlockFont()));
  }
  static bool IsClear(const KsAppUi& app_ui) {
    static const KsAppUi zero{};
    return std::memcmp(&app_ui, &zero, sizeof app_ui) == 0;
  }
  vantis_test::TempDir dir_;
  KsAppUi app_ui_;
  char error_[256] = "";
};

TEST_F(AppUi, LoadsTheThemeOverTheDefaultsAndServesTheFontForTextAndTitles) {
  WriteTheme("metrics:\n  text_px: 31\n");
  WriteFont();
  ASSERT_EQ(KsAppUi_Init(&app_ui_, "fonts/ui", error_, sizeof error_), 1) << error_;
  OstrelUiContext* ui = KsAppUi_Context(&app_ui_);
  ASSERT_NE(ui, nullptr);
  EXPECT_FLOAT_EQ(OstrelUi_GetTheme(ui)->text_px, 31.0f);
  // A key the file leaves out keeps the built-in value.
  EXPECT_FLOAT_EQ(OstrelUi_GetTheme(ui)->row_height, OstrelUi_DefaultTheme()->row_height);
  // Text and titles share one atlas that lies inside the record, so the record must stay in place
  // while the context lives.
  EXPECT_EQ(ui->fonts.regular, &app_ui_.font);
  EXPECT_EQ(ui->fonts.title, &app_ui_.font);
  EXPECT_GT(app_ui_.font.count, 0);
  KsAppUi_Shutdown(&app_ui_);
  EXPECT_TRUE(IsClear(app_ui_));
  KsAppUi_Shutdown(&app_ui_);  // twice: nothing happens
  EXPECT_EQ(KsAppUi_Context(nullptr), nullptr);
  KsAppUi_Shutdown(nullptr);
}

// A theme document that is missing or damaged leaves the built-in theme:
// the context is made, with a warning that names the cause.
TEST_F(AppUi, AMissingOrDamagedThemeFallsBackToTheBuiltInOne) {
  WriteFont();
  // The empty string stands for no file at all; the other text opens a list that it never closes,
  // so it does not parse.
  for (const char* theme : {"", "metrics:\n  text_px: [31,\n"}) {
    SCOPED_TRACE(theme[0] ? "damaged" : "missing");
    std::filesystem::remove(dir_.Path("ui-theme.yaml"));
    if (theme[0]) WriteTheme(theme);
    // A new capture for each case keeps the first case's warning from satisfying the second.
    vantis_test::LogCapture log;
    // On the second pass the record still holds the first pass's context, which has to go before
    // the next init.
    KsAppUi_Shutdown(&app_ui_);
    ASSERT_EQ(KsAppUi_Init(&app_ui_, "fonts/ui", error_, sizeof error_), 1) << error_;
    ASSERT_NE(KsAppUi_Context(&app_ui_), nullptr);
    // In the damaged case this also shows that the 31 before the break was not taken over.
    EXPECT_FLOAT_EQ(OstrelUi_GetTheme(KsAppUi_Context(&app_ui_))->text_px, OstrelUi_DefaultTheme()->text_px);
    EXPECT_TRUE(log.Contains("ui theme load failed: ui-theme.yaml")) << "the warning";
    EXPECT_TRUE(log.Contains("; the built-in theme is used"));
  }
}

TEST_F(AppUi, EachFailureNamesItsCauseAndLeavesNoContext) {
  struct Case {
    const char* name;
    bool theme, font;
    const char* font_path;
    const char* message;
  };
  // Each case has one cause: the empty path fails with both files in place, and the wrong atlas
  // asks for "other" while only "ui" exists.
  const Case cases[] = {
      {"empty font path", true, true, "", "invalid application UI configuration"},
      {"no atlas", true, false, "fonts/ui",
       "required UI font atlas RESOURCE/fonts/ui.{fnt,png} is missing, unreadable, or invalid"},
      {"wrong atlas", true, true, "fonts/other",
       "required UI font atlas RESOURCE/fonts/other.{fnt,png} is missing, unreadable, or invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the previous case wrote, so that a leftover font cannot hide the missing one.
    std::filesystem::remove_all(dir_.Path("fonts"));
    std::filesystem::remove(dir_.Path("ui-theme.yaml"));
    if (c.theme) WriteTheme("metrics:\n  text_px: 30\n");
    if (c.font) WriteFont();
    KsAppUi_Shutdown(&app_ui_);
    // Emptied so that the message compared below can only come from this call.
    error_[0] = '\0';
    EXPECT_EQ(KsAppUi_Init(&app_ui_, c.font_path, error_, sizeof error_), 0);
    EXPECT_STREQ(error_, c.message);
    // A theme is present in every case, yet a failure must still leave the record all zero.
    EXPECT_TRUE(IsClear(app_ui_));
  }
  // Invalid arguments touch neither the record nor a missing buffer.
  app_ui_.font.count = 7;
  EXPECT_EQ(KsAppUi_Init(&app_ui_, nullptr, nullptr, 0), 0);
  // The 7 is a marker that would be lost if init cleared the record before checking its arguments.
  EXPECT_EQ(app_ui_.font.count, 7);
  // Back to zero, so that TearDown does not shut down a record with a made-up count.
  app_ui_.font.count = 0;
  EXPECT_EQ(KsAppUi_Init(nullptr, "fonts/ui", error_, sizeof error_), 0);
}

}  // namespace
