// A cockpit loaded from its files and put on screen in the real window: the
// view switch draws the forward panel and every instrument into the emulated
// display's back buffer through the 16-bit 2D routines, the primary flips,
// the classic presentation shows it and the window is read back from the X
// server. Every sprite instrument, the throttle, a status lamp and a damage
// mark must be there (the numeric readouts need the flight fonts and are
// left to the text tests).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/storage_folders.h"
#include "game98/render/classic_window.h"
#include "game98/render/flight_palette.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsrgb.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "port/flight/flight_mode.h"
#include "port/present/display.h"
#include "port/session/startup.h"
#include "support/cockpit_panel_files.h"
#include "support/flight_session_stand_in.h"

using namespace vantis_test;

namespace {

constexpr uint8_t kPanelColour = 20;
// The sprite instruments of the forward view, the throttle (22), a status
// lamp (53) and a damage mark (58).
const int kElements[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 15, 16, 17, 18, 19, 20, 22, 23, 28, 29,
                         30, 31, 33, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 53, 58};

int ElementX(int e) { return 10 + (e % 9) * 70; }
int ElementY(int e) { return 305 + (e / 9) * 18; }


class CockpitWindow : public ClassicFlightWindow {
 protected:
  void SetUp() override {
    ClassicFlightWindow::SetUp();
    saved_craft_ = g_craftTypeDefs[0];
  }
  void TearDown() override {
    panel_freepanelresources();
    KsFlightMode_Bind(nullptr, nullptr);
    g_flightBlitSpriteFn = nullptr;
    g_flightFillClipRectFn = nullptr;
    g_flightSetPaletteRangeFn = nullptr;
    g_flightComputePixelOffsetFn = nullptr;
    g_hudPanelSpriteDataBuffer = g_flightOffscreenBuffer = g_flightAuxBuffer = nullptr;
    g_hudPanelSpriteDataWriteCursor = nullptr;
    for (uint8_t*& entry : g_hudPanelSpriteDataByIndex) entry = nullptr;
    for (KsCockpitElementLayout& e : g_hudElementLayouts) e = {};
    g_craftTypeDefs[0] = saved_craft_;
    g_craftTable[0] = {};
    g_objectTable[0] = {};
    g_playerFlightState = {};
    g_flightCamera = {};
    g_installDriveLetter = 0;
    ClassicFlightWindow::TearDown();
  }

  // The cockpit folder: view 0 preloaded with a panel of colour 20 over the
  // whole cockpit area; every sprite record r a 6 x 6 block of colour
  // 64 + r; element e at (10 + 70 (e mod 9), 305 + 18 (e / 9)).
  void WriteCockpit() {
    CockpitIntFile definition;
    definition.views[0] = {1, "FRONT", 0, 0, 640, 300, "FORWARD"};
    for (int e = 0; e < (int)PANEL_ELEMENTS; ++e)
      definition.layouts[e] = {(int16_t)ElementX(e), (int16_t)ElementY(e), (uint8_t)(e % 100), 0};
    definition.set_name = "CRAFT";
    definition.count_a = 63;
    std::vector<std::vector<uint8_t>> shared, craft;
    for (int r = 0; r < (int)PANEL_SHARED_SPRITES; ++r) shared.push_back(PanelSolidSprite(6, 6, (uint8_t)(64 + r)));
    for (int r = 0; r < (int)PANEL_CRAFT_SPRITES; ++r)
      craft.push_back(PanelSolidSprite(6, 6, (uint8_t)(64 + PANEL_SHARED_SPRITES + r)));
    std::vector<uint8_t> picture;
    for (int row = 0; row < 455; ++row) {
      if (row) picture.push_back(0xFE);
      picture.insert(picture.end(), {0xFD, 255, kPanelColour, 0xFD, 255, kPanelColour, 0xFD, 127, kPanelColour});
    }
    picture.push_back(0xFF);
    const struct {
      const char* name;
      std::vector<uint8_t> bytes;
    } files[] = {{"COCKPIT.INT", definition.Build()},
                 {"PARTS.PNL", PanelSpriteRecords(shared)},
                 {"CRAFT.PNL", PanelSpriteRecords(craft)},
                 {"FRONT.VRF", PanelFile(picture, 300, {0xFF, 0, 0, 128})}};
    for (const auto& f : files)
      ASSERT_TRUE(folders_.PutKs98(std::string("CP640/") + f.name, std::string(f.bytes.begin(), f.bytes.end())));
  }

  // A player craft whose instruments all have something to show.
  static void MakePlayer() {
    std::memset(g_craftTypeDefs[0].name, 0, sizeof g_craftTypeDefs[0].name);
    std::strcpy(g_craftTypeDefs[0].name, "COCKPIT");
    g_craftTypeDefs[0].frontShield = g_craftTypeDefs[0].rearShield = 100;
    g_craftTypeDefs[0].launcherType[0] = g_craftTypeDefs[0].launcherType[1] = 1;
    g_craftTypeDefs[0].launcherFirst[1] = 1;
    g_craftTable[0] = {};
    KsCraftState& craft = g_craftTable[0];
    craft.systemFlags = 0x7F;  // every group but the last: its status lamp shows
    craft.ionSystemFlags = 0xFF;
    craft.hullStrength = 90;
    craft.shield[0] = craft.shield[1] = 60;
    craft.gunCount = 4;
    craft.engineThrottle[0] = 8620;
    craft.cockpitDamageMask = 0x0001;
    g_objectTable[0] = {};
    g_objectTable[0].type = 2;
    g_objectTable[0].state = &craft;
    g_playerFlightState = {};
    g_playerFlightState.object = &g_objectTable[0];
    g_playerFlightState.craft = &craft;
    g_playerFlightState.target = KS_FLIGHT_WORLD_NO_OBJECT;
    g_flightCamera = {};
    g_flightCamera.panelView = 0xFF;
  }

  // The panel's text and boxes through the real routines.
  vantis_test::FlightDrawing drawing_;
  StorageFolders folders_;
  KsCraftTypeDef saved_craft_;
  // The flight's sounds: the gunsight's tone as the panel draws.
  vantis_test::FlightCueLog cues_;
};

TEST_F(CockpitWindow, EveryInstrumentOfALoadedPanelReachesTheWindow) {
  ASSERT_TRUE(folders_.ok());
  g_installDriveLetter = 'D';
  WriteCockpit();
  CreateFlipChain();
  if (HasFatalFailure()) return;

  // The software frame's 16-bit routines and palette, as the program binds them.
  g_flightBlitSpriteFn = rtsrgb_drawshapeRGB;
  g_flightFillClipRectFn = rtsrgb_clearwindowRGB;
  g_flightSetPaletteRangeFn = rtsvga2_buildpaletteVGA;
  g_flightComputePixelOffsetFn = [](int32_t x, int32_t y) { return rtsvga2_calcpositionVGA((uint16_t)x, (uint16_t)y); };
  uint8_t colours[3 * 192];
  for (int k = 0; k < 192; ++k)
    colours[3 * k] = (uint8_t)(k & 63), colours[3 * k + 1] = (uint8_t)(63 - (k & 63)), colours[3 * k + 2] = (uint8_t)(k / 3);
  rtsvga2_buildpaletteVGA(colours, 64, 192);

  std::vector<uint8_t> sprites(FEDISKIO_PANEL_SPRITE_BYTES), offscreen(640 * 480 * 2), aux(640 * 480 * 2);
  g_hudPanelSpriteDataBuffer = sprites.data();
  g_flightOffscreenBuffer = offscreen.data();
  g_flightAuxBuffer = aux.data();
  g_viewportSpanMaskOffset = 0;
  static const KsFlightModeEngine kEngine = [] {
    KsFlightModeEngine e = vantis_test::QuietFlightEngine();
    e.apply_panel_view = [](int view, int) { panel_dosetnewpilotview(view); };
    return e;
  }();
  KsFlightMode_Bind(&kEngine, nullptr);
  MakePlayer();

  FlightDisplay_LockSurface();
  panel_loadpaneldata();
  ASSERT_EQ(g_hudCockpitResourcesLoaded, 1);
  panel_forcenewviewdir(0);
  FlightDisplay_UnlockSurface();
  ASSERT_EQ(g_hudLoadedCockpitView, 0);

  const std::vector<uint16_t> picture = BackBufferPicture();
  const uint16_t panel = g_flightTextPalette[kPanelColour];
  EXPECT_EQ(picture[10 * 640 + 10], panel);
  EXPECT_EQ(picture[454 * 640 + 639], panel);
  // Each instrument's pixel: the throttle's first column is two rows high,
  // the others are 6 x 6 blocks.
  auto probe = [](int e) { return e == 22 ? ElementY(e) * 640 + ElementX(e) : (ElementY(e) + 3) * 640 + ElementX(e) + 3; };
  for (int e : kElements) EXPECT_NE(picture[probe(e)], panel) << "element " << e << " was not drawn";

  std::string seen;
  const int result = PresentUntil(
      [&](const WindowImage& image, std::string* said) {
        int missing = 0;
        std::string which;
        for (int e : kElements) {
          const int at = probe(e);
          if (!Near(image.At(at % 640, at / 640), Widen565(picture[at]), 8) ||
              Near(image.At(at % 640, at / 640), Widen565(panel), 8)) {
            ++missing;
            which += " " + std::to_string(e);
          }
        }
        int same = 0;
        for (int y = 0; y < 480; ++y)
          for (int x = 0; x < 640; ++x) same += Near(image.At(x, y), Widen565(picture[y * 640 + x]), 8);
        *said = std::to_string(same) + " of 307200 pixels as drawn; elements missing:" + which;
        return missing == 0 && same > 307200 * 99 / 100;
      },
      &seen);
  if (result < 0) GTEST_SKIP() << seen;
  EXPECT_EQ(result, 1) << "last read: " << seen;
}

}  // namespace
