/*
 * Runs the settings overlay, or one settings page by itself, frame by frame with scripted input
 * over a game host. Start has to follow SetUp, because it initialises the menu on the UI context
 * made there. Each frame leaves widget records in that context, and Row, the click helpers and
 * NoteBetween read them, so a frame must be drawn before its rows can be found.
 */
#include "overlay_fixture.h"

#include <cstring>

#include "ostrel/gpu/compositor.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/window.h"
#include "ostrel/ui/ui_window.h"
#include "port/config/config.h"
#include "port/config/preferences.h"

namespace vantis_test {

void SettingsHost::SetUp() {
  GameHost::SetUp();
  // A failed assertion leaves only the function it is in, so the base's failure is checked here.
  if (HasFatalFailure()) return;
  font_ = BlockFont();
  ASSERT_TRUE(UploadFontAtlas(&app_ui_.font, font_));
  app_ui_.ui = OstrelUi_Create(nullptr);
  ASSERT_NE(app_ui_.ui, nullptr);
  OstrelUiFonts fonts = {&app_ui_.font, nullptr, 0, 0};
  OstrelUi_SetFonts(app_ui_.ui, &fonts);
  script_.Pointer(-100, -100);
}

void SettingsHost::TearDown() {
  // The menu goes before the UI context it was initialised on, and the host goes last.
  KsSettingsMenu_Shutdown();
  KsPreferences_ResetPending();
  KsAppUi_Shutdown(&app_ui_);
  GameHost::TearDown();
}

void SettingsHost::Start(const std::string& user_config, bool with_ks94) {
  RunSetup(user_config, with_ks94);
  if (HasFatalFailure()) return;
  char error[1024] = "";
  ASSERT_EQ(KsSettingsMenu_Init(&app_ui_, error, sizeof error), 1) << error;
  draft() = *KsConfig_Settings();
}

void SettingsHost::PageFrame(const std::function<void()>& page) {
  OstrelUiFrameDesc desc = {script_.get(), 1.0f / 60.0f, 1920, 1080};
  OstrelUi_BeginFrame(app_ui_.ui, &desc);
  OstrelUiWindowDesc window = {980, 1000, 0, 0, 1, 0};
  if (OstrelUi_BeginWindow(app_ui_.ui, "Vantis SETTINGS", &window)) {
    page();
    OstrelUi_EndWindow(app_ui_.ui);
  }
  OstrelUi_EndFrame(app_ui_.ui);
  script_.Next();
}

const OstrelUiWidgetRecord* SettingsHost::Row(const char* label) const {
  OstrelUiContext* ui = app_ui_.ui;
  OstrelUiId id = ui_make_id(ui, label);
  for (int32_t i = 0; i < ui->widget_count; ++i)
    if (ui->widgets[i].id == id) return &ui->widgets[i];
  return nullptr;
}

void SettingsHost::Click(const std::function<void()>& page, const char* label, bool hold) {
  ClickIn([&] { PageFrame(page); }, label, hold);
}

void SettingsHost::OverlayFrame() {
  Ostrel_BeginFrame();
  KsSettingsMenu_Frame(script_.get(), 1.0f / 60.0f);
  ASSERT_EQ(Ostrel_Present(), 1);
  script_.Next();
}

void SettingsHost::ClickIn(const std::function<void()>& frame, const char* label, bool hold) {
  const OstrelUiWidgetRecord* r = Row(label);
  ASSERT_NE(r, nullptr) << "no row " << label;
  // The toolkit reads the pointer in the logical screen's units.
  int32_t lw = 1920, lh = 1080;
  Ostrel_GetLogicalSize(&lw, &lh);
  const OstrelUiContext* ui = app_ui_.ui;
  // Taken before frame() redraws the widgets r points into. A row at x 100 and 400 wide gives 400;
  // with a target 3840 wide and a logical width of 1920, the pointer goes to 200.
  float x = r->rect.x + r->rect.width * 0.75f, y = r->rect.y + r->rect.height / 2;
  script_.Pointer((int32_t)(x * (float)lw / (float)ui->target_width + 0.5f),
                  (int32_t)(y * (float)lh / (float)ui->target_height + 0.5f));
  frame();  // the pointer arrives
  if (hold) {
    script_.ButtonDown(1);
    frame();
    script_.ButtonUp(1);
  } else {
    script_.Click(1);
  }
  frame();
  script_.Pointer(-100, -100);
  frame();
}

bool SettingsHost::NoteBetween(const char* above, const char* below) const {
  const OstrelUiWidgetRecord* a = Row(above);
  const OstrelUiWidgetRecord* b = Row(below);
  EXPECT_NE(a, nullptr) << above;
  EXPECT_NE(b, nullptr) << below;
  if (!a || !b) return false;
  float gap = b->rect.y - (a->rect.y + a->rect.height);
  // A line between the rows adds its height and a second spacing. With a spacing of 8, the gap
  // must exceed 17.
  return gap > 2.0f * OstrelUi_GetTheme(app_ui_.ui)->item_spacing + 1.0f;
}

}  // namespace vantis_test
