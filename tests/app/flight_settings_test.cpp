// The settings overlay over a flight in the program's own chain: Escape in
// flight opens it over the paused flight, the player turns its pages and
// changes the music synthesizer and the 1998 flight renderer with the
// mouse, Escape closes it, the change is saved to the user's configuration
// and the flight goes on. Input goes through the platform's events and the
// window is read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "app/settings/app_ui.h"
#include "app/settings/settings_menu.h"
#include "flight_chain_host.h"
#include "ostrel/ui/ui_context.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/session/port.h"
#include "port/world/time.h"
#include "support/font_atlas_files.h"
#include "support/installations.h"
#include "support/platform_events.h"
#include "support/window_readback.h"

using namespace flight_chain;
using vantis_test::Rgba;

namespace {

// The 1994 installation gives the music its MIDI arrangement, played on the
// OPL3 synthesizer at the start.
constexpr char kUserConfig[] = "version: 1\nmusic:\n  arrangement: \"gmid\"\n  backend: \"fm4\"\n";

class FlightSettings : public FlightChainHost {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(640, 480); }
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
    font_ = vantis_test::BlockFont();
    ASSERT_TRUE(vantis_test::UploadFontAtlas(&app_ui_.font, font_));
    app_ui_.ui = OstrelUi_Create(nullptr);
    ASSERT_NE(app_ui_.ui, nullptr);
    OstrelUiFonts fonts = {&app_ui_.font, nullptr, 0, 0};
    OstrelUi_SetFonts(app_ui_.ui, &fonts);
    step_us_ = kStepUs;
    const vantis_test::FileTree ks94 = vantis_test::Ks94Installation();
    Start(KS_FLIGHT_MODE_640x480, vantis_test::FlightMission(), kUserConfig, &ks94);
    if (HasFatalFailure()) return;
    ASSERT_EQ(KsApplication_StartSettings(&app_ui_), 1);
  }
  void TearDown() override {
    KsApplication_StopSettings();
    KsPreferences_ResetPending();
    KsAppUi_Shutdown(&app_ui_);
    FlightChainHost::TearDown();
  }

  // The widget of the overlay's last frame with identifier `id`.
  const OstrelUiWidgetRecord* Widget(OstrelUiId id) const {
    for (int32_t i = 0; i < app_ui_.ui->widget_count; ++i)
      if (app_ui_.ui->widgets[i].id == id) return &app_ui_.ui->widgets[i];
    return nullptr;
  }
  // A click of the left button at the fraction `across` of the widget's
  // width, through the platform's pointer and button events.
  void Click(const char* label, float across) {
    const OstrelUiWidgetRecord* row = Widget(ui_make_id(app_ui_.ui, label));
    ASSERT_NE(row, nullptr) << "the overlay shows no " << label;
    int32_t lw = 640, lh = 480;
    Ostrel_GetLogicalSize(&lw, &lh);
    const int x = (int)((row->rect.x + row->rect.width * across) * (float)lw / (float)app_ui_.ui->target_width);
    const int y = (int)((row->rect.y + row->rect.height / 2) * (float)lh / (float)app_ui_.ui->target_height);
    vantis_test::MoveMouse(x, y);
    ASSERT_EQ(RunHostFrame(), 1);
    vantis_test::PushLeftButton(x, y, true);
    ASSERT_EQ(RunHostFrame(), 1);
    vantis_test::PushLeftButton(x, y, false);
    ASSERT_EQ(RunHostFrame(), 1);
    ASSERT_EQ(RunHostFrame(), 1);  // the page drawn with the change
  }
  // The settings page tab `index` of the six.
  void Page(int index) {
    Click("pages", (index + 0.5f) / 6.0f);
    EXPECT_EQ(KsSettingsMenu_Page(), index);
  }
  void Escape() {
    vantis_test::PushKeyEvent(SDL_SCANCODE_ESCAPE, true);
    ASSERT_EQ(RunHostFrame(), 1);
    vantis_test::PushKeyEvent(SDL_SCANCODE_ESCAPE, false);
    ASSERT_EQ(RunHostFrame(), 1);
  }
  // The overlay's window in points of the logical frame, from its tab bar
  // at the top to its Close button at the bottom.
  bool OverlayBox() {
    const OstrelUiWidgetRecord* top = Widget(ui_make_id(app_ui_.ui, "pages"));
    const OstrelUiWidgetRecord* bottom = Widget(ui_make_id(app_ui_.ui, "Close"));
    if (!top || !bottom) return false;
    const float sx = 640.0f / (float)app_ui_.ui->target_width, sy = 480.0f / (float)app_ui_.ui->target_height;
    box_[0] = (int)(top->rect.x * sx), box_[1] = (int)((top->rect.x + top->rect.width) * sx);
    box_[2] = (int)(top->rect.y * sy), box_[3] = (int)((bottom->rect.y + bottom->rect.height) * sy);
    return true;
  }
  // The window as it stands, and how many of the grid's points show the
  // flight's picture; false (`skip` set) where no window can be read.
  bool ReadWindow(int* shown, int* points, bool* skip) {
    vantis_test::WindowImage image;
    if (!vantis_test::ReadScreen(&image, skip, 3)) return false;
    // Closer than the overlay's dark background is to black space.
    *shown = vantis_test::FlightPointsShown(image, box_, 12, points);
    return true;
  }

  KsAppUi app_ui_{};
  vantis_test::TestFont font_;
  int box_[4] = {0, 640, 0, 480};  // left, right, top, bottom
};

}  // namespace

TEST_F(FlightSettings, TheOverlayPausesTheFlightAndSavesTheSynthesizerAndTheRenderer) {
  ASSERT_TRUE(RunUntilPlayerControl(300)) << "the flight never reached the player";
  ASSERT_TRUE(RunUntil([] { return KsFlightLoading_Active() == 0; }, 10)) << "the loading screen stays";
  for (int frame = 0; frame < 10; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  EXPECT_NE(g_shellPreferences.resolution_index, 3) << "a software renderer flies";
  // Points of the flight's picture the window shows: before, under the
  // overlay, after.
  int before = 0, under = 0, after = 0, points[3] = {};
  bool skip = false;
  const bool read = ReadWindow(&before, &points[0], &skip);
  if (!read && !skip) return;

  // Escape opens the overlay; the flight stands still under it.
  Escape();
  if (HasFatalFailure()) return;
  ASSERT_EQ(KsSettingsMenu_Open(), 1) << "Escape in flight opens the overlay";
  ASSERT_EQ(KsPort_SettingsOpen(), 1);
  EXPECT_EQ(KsFlightSim_IsActive(), 1) << "the flight stays under the overlay";
  const KsFlightObject player = g_objectTable[g_playerFlightState.slot];
  const uint64_t paused_at = KsTime_GetElapsedUs();

  // Audio: the synthesizer from OPL3 to the SoundFont synthesizer; Video:
  // the 1998 flight's renderer from software to hardware.
  Page(2);
  if (HasFatalFailure()) return;
  Click("Synthesizer", 0.75f);
  if (HasFatalFailure()) return;
  EXPECT_STREQ(KsSettingsMenu_Draft()->music_backend, "fluidsynth");
  Page(1);
  if (HasFatalFailure()) return;
  Click("Renderer", 0.75f);
  if (HasFatalFailure()) return;
  EXPECT_EQ(KsSettingsMenu_Draft()->preferences.resolution_index, 3);
  EXPECT_STREQ(KsConfig_Settings()->music_backend, "fm4") << "only the draft until the commit";
  EXPECT_EQ(KsTime_GetElapsedUs(), paused_at) << "the game is paused";
  EXPECT_EQ(g_objectTable[g_playerFlightState.slot].y, player.y) << "the flight is paused";
  ASSERT_TRUE(OverlayBox()) << "the overlay's tab bar and Close button";
  const bool read_overlay = read && ReadWindow(&under, &points[1], &skip);

  // Escape closes it: the change is committed and saved, the flight goes on.
  Escape();
  if (HasFatalFailure()) return;
  ASSERT_EQ(RunHostFrame(), 1);
  EXPECT_EQ(KsSettingsMenu_Open(), 0);
  EXPECT_EQ(KsPort_SettingsOpen(), 0);
  EXPECT_STREQ(KsConfig_Settings()->music_backend, "fluidsynth");
  EXPECT_EQ(KsConfig_Settings()->preferences.resolution_index, 3);
  EXPECT_EQ(KsPreferences_RendererPending(3), 1) << "the new renderer waits for the next mission";
  std::string user;
  ASSERT_TRUE(vantis_test::ReadHostFile(dir_.Path("user/config.yaml"), &user));
  EXPECT_NE(user.find("backend: \"fluidsynth\""), std::string::npos) << user;
  EXPECT_NE(user.find("resolution_index: 3"), std::string::npos) << user;
  for (int frame = 0; frame < 10; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  EXPECT_GT(KsTime_GetElapsedUs(), paused_at) << "the game runs on";
  EXPECT_NE(g_objectTable[g_playerFlightState.slot].y, player.y) << "the flight goes on";
  EXPECT_EQ(KsFlightSim_IsActive(), 1);
  const bool read_resumed = read_overlay && ReadWindow(&after, &points[2], &skip);

  // The next start of the program loads the change from the file.
  char message[1024] = "";
  ASSERT_EQ(KsConfig_Load(vfs_, message, sizeof message), 1) << message;
  EXPECT_STREQ(KsConfig_Settings()->music_backend, "fluidsynth");
  EXPECT_EQ(KsConfig_Settings()->preferences.resolution_index, 3);

  if (!read_resumed || skip) GTEST_SKIP() << "no window to read back here";
  // Within the overlay's window, the window shows the flight's picture
  // before and after, the overlay in between.
  EXPECT_GE(before * 10, points[0] * 9) << before << " of " << points[0];
  EXPECT_LT(under * 4, points[1]) << under << " of " << points[1] << " points of the flight show through the overlay";
  EXPECT_GE(after * 10, points[2] * 9) << after << " of " << points[2];
}
