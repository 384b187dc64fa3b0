#include "app/game_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_draw.h"
#include "dos94/flight/dos94_panel.h"
#include "dos94/flight/dos94_vga.h"
#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/ai/pai.h"
#include "game98/flight/snapshot/flight_snapshot.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/user_command.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/flight/mission/fediskio_resources.h"
#include "game98/flight/mission/mission.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/station/grimhold.h"
#include "game98/flight/station/grimhold_draw.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/shellext.h"
#include "game98/input/win_mouse.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/render/targeting_box.h"
#include "game98/sound/frontend_audio.h"
#include "game98/world/dos_engine.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/model_types.h"
#include "linked_game.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_input.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/ddraw.h"
#include "port/present/capture_source.h"
#include "port/present/display.h"
#include "port/present/hud.h"
#include "port/present/presentation.h"
#include "port/present/render_assets.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "port/present/render_world.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/world/flight_world.h"
#include "session_fixture.h"
#include "sonary/core/commands.h"
#include "sonary/digital/wave_renderer.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/flight_music_chooser.h"
#include "support/active_flight.h"
#include "support/blast_archive.h"
#include "support/config_fixture.h"
#include "support/ostrel_fixture.h"
#include "support/wave_images.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xfont.h"
#include "varnel/xres.h"
#include "varnel/xvesa.h"

namespace {

// What the second scene found when it opened.
struct Opened {
  int ran = 0;
  int back_pixel = -1;  // the first pixel of the 1998 display's back buffer
  int music = 0;        // the front end's recorded audio plays
};
Opened g_opened;

int BackPixel(void) {
  int32_t width = 0, height = 0, pitch = 0;
  uint8_t* pixels = KsDisplay_LockBackBuffer(&width, &height, &pitch);
  int value = pixels ? pixels[0] : -1;
  if (pixels) pixels[0] = 0x55;  // left for the next scene to clear
  KsDisplay_UnlockBackBuffer();
  return value;
}

const VarnelTaskOps kLeaveTo150 = {[](void*) -> VarnelTaskStepResult {
                                     xerror_Set_Varnel_Exit(150);
                                     return VARNEL_TASK_DONE;
                                   },
                                   nullptr, nullptr, nullptr};
const VarnelTaskOps kStay = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr, nullptr,
                             nullptr};

// The program's links with the port running over them.
class LinkedGame : public vantis_test::GameHost {
 protected:
  void Start() {
    vantis_test::StartLinkedGame();
  }
  void TearDown() override {
    vantis_test::StopLinkedGame();
    KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
    KsFrontend_SetSceneEntry(KS_SCENE_GFIRE, nullptr);
    KsFrontend_SetSceneEntry(KS_SCENE_TRAIN, nullptr);
    GameHost::TearDown();
  }
};

// The first film leaves a picture in the 1998 display; the next scene, a
// film whose row plays music, opens over a cleared display with its music
// playing from the installation.
TEST_F(LinkedGame, TheSceneTableClearsTheDisplayAndStartsTheFilmsMusic) {
  RunSetup();
  ASSERT_TRUE(vantis_test::WriteHostFile(
      dir_.Path("ks98/music/tour3s2.wav"),
      [] {
        std::vector<uint8_t> wave = vantis_test::PcmWave(1, 22050, 8, vantis_test::CountingBytes(4000));
        return std::string(wave.begin(), wave.end());
      }()));
  g_opened = Opened{};
  Start();  // the binder sets the program's own entries: these replace two
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) {
    BackPixel();
    varnel_task_push(&kLeaveTo150);
  });
  KsFrontend_SetSceneEntry(KS_SCENE_GFIRE, [](ShellContext*) {
    g_opened.ran = 1;
    g_opened.back_pixel = BackPixel();
    g_opened.music = g_frontendAudioBuffer != nullptr && g_frontendPlaybackStarted;
    varnel_task_push(&kStay);
  });
  for (int i = 0; i < 40 && !g_opened.ran; ++i) KsPort_Tick(10000);
  ASSERT_EQ(g_opened.ran, 1);
  EXPECT_EQ(g_opened.back_pixel, 0) << "the picture of the first film was cleared";
  EXPECT_EQ(g_opened.music, 1) << "the film's music plays";
}

// What the shell held when a scene opened in the program.
struct ShellSeen {
  int scene = 0, last = 0, sudden = -1, fonts = 0, library = 0, window_mode = 0, framework_source = 0;
};
std::vector<ShellSeen> g_seen;

void SeeShell(ShellContext* shell) {
  ShellSeen seen;
  seen.scene = shellext_Get_Cur_Scene();
  seen.last = shellext_Get_Last_Scene();
  seen.sudden = shellext_Is_Sudden_Scene_End();
  seen.fonts = xfont_Get_FontID_Height(0) == 8 && xfont_Get_FontID_Height(3) == 18;
  seen.library = shell == g_shellContext && shell->library != nullptr;
  seen.window_mode = g_frontendDisplayWndProcMode;
  seen.framework_source = KsPresentation_BaseSource() == KS_BASE_FRAMEWORK;
  g_seen.push_back(seen);
}

const VarnelTaskOps kLeaveTo40 = {[](void*) -> VarnelTaskStepResult {
                                    xerror_Set_Varnel_Exit(40);
                                    return VARNEL_TASK_DONE;
                                  },
                                  nullptr, nullptr, nullptr};
const VarnelTaskOps kLeave = {[](void*) -> VarnelTaskStepResult {
                                xerror_Set_Varnel_Exit(-1);
                                return VARNEL_TASK_DONE;
                              },
                              nullptr, nullptr, nullptr};

// The front end opens every scene through the shell: the shell library and
// its fonts are there, the display belongs to the framework, and with
// transitions off the walk to the training room is skipped, the scene
// that left cut short.
TEST_F(LinkedGame, EveryScenesOpensThroughTheShell) {
  RunSetup("version: 1\ngame:\n  transitions_enabled: false\n");
  g_seen.clear();
  Start();  // the binder sets the program's own entries: these replace two
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext* shell) {
    SeeShell(shell);
    varnel_task_push(&kLeaveTo40);
  });
  KsFrontend_SetSceneEntry(KS_SCENE_TRAIN, [](ShellContext* shell) {
    SeeShell(shell);
    varnel_task_push(&kLeave);
  });
  for (int i = 0; i < 60 && KsStartup_Result() == 0 && !g_quitRequested; ++i) KsPort_Tick(10000);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].scene, 6);
  EXPECT_EQ(g_seen[0].last, 1);
  EXPECT_EQ(g_seen[1].scene, 45) << "40 leads straight to 45";
  EXPECT_EQ(g_seen[1].last, 6);
  EXPECT_EQ(g_seen[1].sudden, 0);
  for (const ShellSeen& seen : g_seen) {
    EXPECT_EQ(seen.library, 1);
    EXPECT_EQ(seen.fonts, 1);
    EXPECT_EQ(seen.window_mode, 1);
    EXPECT_EQ(seen.framework_source, 1);
  }
  EXPECT_EQ(g_shellContext, nullptr);
  EXPECT_EQ(xres_First_Resource_File(), nullptr) << "the shell closed with the front end";
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}

// A change of the settings reaches the running game in its next tick: the
// 1998 code's switches, the music system's SB16 filter, and with the effects
// switched off the engine loops fall silent.
TEST_F(LinkedGame, ChangedPreferencesReachTheRunningGame) {
  RunSetup();
  ASSERT_TRUE(vantis_test::WriteHostFile(dir_.Path("ks98/Kestra Data/RESOURCE/BLAST.VRF"),
                                         vantis_test::VrfBytes(vantis_test::BlastArchive())));
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) { varnel_task_push(&kStay); });
  Start();
  EXPECT_EQ(g_flightSfxEnabled, 1);
  EXPECT_EQ(g_flightMusicVolume, 8);
  EXPECT_EQ(g_flightTransitionsEnabled, 1);
  EXPECT_EQ(SnWaveRenderer_FilterRequested(), 1) << "the shipped configuration turns the filter on";
  KsFlightMode_LoadSounds();
  Dos94_gamesnd_game_Set_Flight_Sound();
  ASSERT_EQ(Dos94_hilevel_SnStartSfx(76), 0);
  ASSERT_EQ(sonary_get_param(g_dos94Sonary, 76, SONARY_PARAM_INSTANCES), 1);

  vantis_test::ConfigDoc user = vantis_test::ParseYaml(
      "version: 1\naudio:\n  sb16_filter: false\ngame:\n  sfx_enabled: false\n  music_volume: 3\n"
      "  transitions_enabled: false\n");
  ASSERT_TRUE(user);
  char message[1024] = "";
  ASSERT_EQ(KsConfig_UpdateUser(user.get(), 0, message, sizeof message), 1) << message;
  KsPort_Tick(10000);
  EXPECT_EQ(g_flightSfxEnabled, 0);
  EXPECT_EQ(g_flightMusicVolume, 3);
  EXPECT_EQ(g_flightTransitionsEnabled, 0);
  EXPECT_EQ(SnWaveRenderer_FilterRequested(), 0);
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, 76, SONARY_PARAM_INSTANCES), 0) << "the engine loop stopped";
  KsFlightMode_UnloadSounds();
}

// The gameplay switches a mission begins with are the ones the collision
// pass obeys, and the preference step that marks cheats reads the same ones.
TEST_F(LinkedGame, AMissionsGameplaySwitchesReachTheCollisionPass) {
  RunSetup();
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) { varnel_task_push(&kStay); });
  Start();
  vantis_test::ConfigDoc user = vantis_test::ParseYaml(
      "version: 1\ngame:\n  player_invulnerable: true\n  starfighter_collision_damage: false\n");
  ASSERT_TRUE(user);
  char message[1024] = "";
  ASSERT_EQ(KsConfig_UpdateUser(user.get(), 0, message, sizeof message), 1) << message;
  const uint8_t invulnerable = g_flightInvulnerabilityEnabled, collisions = g_flightCraftCollisionsEnabled;
  const uint8_t cheats = g_missionCheatOptionsUsed;
  g_flightInvulnerabilityEnabled = 0, g_flightCraftCollisionsEnabled = 1, g_missionCheatOptionsUsed = 0;
  KsPreferences_BeginMission();
  EXPECT_EQ(g_flightInvulnerabilityEnabled, 1);
  EXPECT_EQ(g_flightCraftCollisionsEnabled, 0);
  user_ApplyPreferences();
  EXPECT_EQ(g_missionCheatOptionsUsed & 1, 1) << "the preference step saw the switches";
  g_flightInvulnerabilityEnabled = invulnerable, g_flightCraftCollisionsEnabled = collisions;
  g_missionCheatOptionsUsed = cheats;
}

}  // namespace

namespace {

template <typename T>
void ReleaseObject(T*& object) {
  if (object) object->lpVtbl->Release(object);
  object = nullptr;
}

}  // namespace

TEST(GameLinks, TheDisplayLockTellsTheFlightRendererWhereThePictureLies) {
  vantis_test::ResetOstrelState();
  KsGameLinks_Install();
  ASSERT_EQ(DirectDrawCreate_Compat(nullptr, &g_flightDirectDraw), DD_OK);
  ASSERT_EQ(g_flightDirectDraw->lpVtbl->SetDisplayMode(g_flightDirectDraw, 640, 480, 8, 0, 0), DD_OK);
  DDSURFACEDESC description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  description.dwWidth = 640;
  description.dwHeight = 480;
  description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  ASSERT_EQ(g_flightDirectDraw->lpVtbl->CreateSurface(g_flightDirectDraw, &description, &g_flightAuxiliarySurface,
                                                      nullptr),
            DD_OK);
  g_surfaceWidth = 640;
  g_surfaceHeight = 480;
  g_flightBytesPerPixel = 1;
  KsDisplay_Reset();
  g_flightViewport = {};

  KsDisplay_LockSurface();  // outside a flight view: the auxiliary surface
  ASSERT_NE(g_surfacePixels, nullptr);
  EXPECT_EQ(g_flightViewport.pixels, g_surfacePixels);
  EXPECT_EQ(g_flightViewport.pitch, g_surfacePitch);
  EXPECT_EQ(g_flightViewport.rows, 480);
  EXPECT_EQ(g_flightViewport.span480, g_surfacePitch * 480);
  // The software frame draws through the same picture.
  EXPECT_EQ(g_flightSwFramebufferBase, g_surfacePixels);
  EXPECT_EQ(g_flightLineOffsetTable[479], (uint32_t)g_surfacePitch * 479);
  KsDisplay_UnlockSurface();

  KsGameLinks_Remove();
  KsDisplay_Reset();
  xvesa_Set_Video_Buffer(nullptr);
  ReleaseObject(g_flightAuxiliarySurface);
  ReleaseObject(g_flightDirectDraw);
  g_flightViewport = {};
}

// The 16-bit mode's graphics callbacks place a pixel by the software
// frame's pitch and pixel size.
TEST(GameLinks, TheSixteenBitModesPixelPositionFollowsTheSurfacesPitch) {
  KsGameLinks_Install();
  const int32_t pitch = g_surfacePitch, bytes = g_flightBytesPerPixel;
  g_surfacePitch = 1280, g_flightBytesPerPixel = 2;
  EXPECT_EQ(g_flightRenderCallbackTables[2].calc_position(3, 2), 2566);
  g_surfacePitch = pitch, g_flightBytesPerPixel = bytes;
  KsGameLinks_Remove();
}

// In a DOS flight whose display shows the flight, the graphics set-up keeps
// the DOS engine's own drawing routines; while the front end holds the
// display, or outside a DOS flight, it binds the 1998 row of the mode.
TEST(GameLinks, ADosFlightsGraphicsSetUpKeepsTheDosDrawingRoutines) {
  const KsEditionId edition = KsFlightTypes_Selected();
  const int32_t wnd_mode = g_frontendDisplayWndProcMode;
  const uint16_t mode = g_flightResolutionMode;
  auto workspace = std::make_unique<Dos94DisplayWorkspace>();
  KsGameLinks_Install();
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  g_flightResolutionMode = 0x13;
  Dos94_display = workspace.get();
  g_frontendDisplayWndProcMode = 0;
  feinput_setupgraphics(3);
  EXPECT_EQ(g_flightInitLineBufferFn, Dos94Display_InitGraph);
  EXPECT_EQ(g_flightFillRectClippedFn, Dos94_rtsvga2_fillboxVGA);
  g_frontendDisplayWndProcMode = 1;
  feinput_setupgraphics(3);
  EXPECT_EQ(g_flightInitLineBufferFn, g_flightRenderCallbackTables[0].init_graphics) << "the front end's display";
  g_frontendDisplayWndProcMode = 0;
  Dos94_display = nullptr;
  feinput_setupgraphics(3);
  EXPECT_EQ(g_flightInitLineBufferFn, g_flightRenderCallbackTables[0].init_graphics) << "no DOS display";
  KsFlightTypes_Select(edition);
  g_flightResolutionMode = mode;
  g_frontendDisplayWndProcMode = wnd_mode;
  KsGameLinks_Remove();
}

// The software frame's 16-bit colours come from the flight palette ranges
// at the player's brightness.
TEST(GameLinks, TheSoftwareFramesSixteenBitColoursFollowThePaletteAndTheBrightness) {
  const int32_t bytes = g_flightBytesPerPixel, format = g_pixelFormatCode, scale = g_flightBrightnessScaleQ8;
  uint8_t saved_entry[3];
  std::memcpy(saved_entry, g_swPalette + 3 * 200, sizeof saved_entry);
  const uint16_t saved_colour = g_flightTextPalette[200];
  KsGameLinks_Install();
  g_flightBytesPerPixel = 2, g_pixelFormatCode = 565;
  g_flightBrightnessScaleQ8 = 320;  // a grey of 40 becomes 50
  const uint8_t grey[3] = {40, 40, 40};
  g_flightRenderCallbackTables[2].build_palette(grey, 200, 1);
  EXPECT_EQ(g_flightTextPalette[200], (25 << 11) | (50 << 5) | 25);
  KsGameLinks_Remove();
  g_flightBytesPerPixel = bytes, g_pixelFormatCode = format, g_flightBrightnessScaleQ8 = scale;
  std::memcpy(g_swPalette + 3 * 200, saved_entry, sizeof saved_entry);
  g_flightTextPalette[200] = saved_colour;
}

TEST(GameLinks, ThePresentationReachesThe1998DisplayFlightAndLegacyMouse) {
  KsGameLinks_Install();

  // The scene extent bounds the legacy mouse; a warp moves it and the
  // software cursor.
  KsPresentation_SetSceneExtent(320, 200);
  EXPECT_EQ(g_winMouseMinX, 0);
  EXPECT_EQ(g_winMouseMinY, 0);
  EXPECT_EQ(g_winMouseMaxX, 319);
  EXPECT_EQ(g_winMouseMaxY, 199);
  KsPresentation_WarpScene(12, 500);
  for (const WinMousePoint& p : {g_winMousePos, g_winMouseCursorPos, g_winMousePrevPos}) {
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 199);
  }
  EXPECT_EQ(g_softwareCursorX, 12);
  EXPECT_EQ(g_softwareCursorY, 199);
  KsPresentation_SetSceneExtent(640, 480);
  EXPECT_EQ(g_winMouseMaxX, 639);

  KsGameLinks_Remove();
  g_winMousePos = g_winMouseCursorPos = g_winMousePrevPos = {0, 0};
  g_softwareCursorX = g_softwareCursorY = 0;
}

namespace {

// The flight's one object table, as every reader of the program sees it:
// the port's flight modules, the frame capture, the sound effects and the
// object types' mission list.
TEST(GameLinks, EveryReaderOfTheFlightSeesTheOneObjectTable) {
  KsGameLinks_Install();
  KsFlightObject& object = g_objectTable[3];
  KsCraftState& craft = g_craftTable[3];
  object.type = 5;
  object.x = 1234;
  object.state = &craft;
  craft.engineThrottle[0] = 0x8000;
  craft.identity = 3;
  craft.ionSystemFlags = 0x40;
  // The port writes into the record itself.
  EXPECT_EQ(KsFlightWorld_Object(3), &object);
  EXPECT_EQ(KsFlightWorld_Craft(3), &craft);
  KsFlightWorld_Object(3)->speed = 700;
  EXPECT_EQ(object.speed, 700);
  // The capture reads it.
  KsCaptureObject captured = {};
  ASSERT_NE(KsCaptureSource_Get()->object, nullptr);
  ASSERT_EQ(KsCaptureSource_Get()->object(3, &captured), 1);
  EXPECT_EQ(captured.position[0], 1234);
  EXPECT_EQ(captured.craft, 3);
  // The pose's engine count comes from the craft's definition.
  g_craftTypeDefs[1].engineCount = 2;
  ASSERT_NE(KsCaptureSource_Get()->hardpoint_count, nullptr);
  EXPECT_EQ(KsCaptureSource_Get()->hardpoint_count(1), 2);
  EXPECT_EQ(KsCaptureSource_Get()->hardpoint_count(-1), 0);
  EXPECT_EQ(KsCaptureSource_Get()->hardpoint_count(SPECIES_CRAFT_DEFS), 0);
  g_craftTypeDefs[1].engineCount = 0;
  // The mission type list answers in the program.
  EXPECT_EQ(KsFlightTypes_MissionType(1), 1);
  EXPECT_EQ(KsFlightTypes_MissionType(58), 202);
  EXPECT_EQ(KsFlightTypes_MissionType(112), 0);

  KsGameLinks_Remove();
  EXPECT_NE(KsFlightWorld_Object(3), &object) << "unlinked: the port sees an empty world";
  EXPECT_EQ(KsFlightTypes_SimTables(), nullptr) << "unlinked: the object types have no tables to read";
  object = {};
  craft = {};
}

// The flight music's chooser reads the flight through the program: the
// player's target and its bearing, and each craft's rough distance as the
// craft AI measures it; without a player it reads nothing.
TEST(GameLinks, TheFlightMusicReadsTheFlightWithTheAIsMeasures) {
  KsGameLinks_Install();
  const KsFlightMusicHost* host = KsFlightMusic_Host();
  ASSERT_NE(host, nullptr);
  ASSERT_NE(host->read_situation, nullptr);
  const KsPlayerFlightState saved = g_playerFlightState;
  // The chooser reads every craft slot: a world of two craft only, whatever
  // an earlier flight left.
  std::vector<KsFlightObject> objects(g_objectTable, g_objectTable + FLIGHTOBJ_CRAFT);
  std::vector<KsCraftState> crafts(g_craftTable, g_craftTable + FLIGHTOBJ_CRAFT);
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) g_objectTable[slot] = {}, g_craftTable[slot] = {};
  KsFlightMusicSituation s = {};
  g_playerFlightState.object = nullptr;
  EXPECT_EQ(host->read_situation(&s), 0);
  for (uint16_t slot : {0, 3}) {
    g_objectTable[slot].type = 5;
    g_objectTable[slot].state = &g_craftTable[slot];
    g_objectTable[slot].iff = slot == 0 ? 0 : 1;
  }
  g_objectTable[3].x = 3, g_objectTable[3].y = 4, g_objectTable[3].z = 12;
  g_objectTable[3].genus = 4;
  g_craftTable[3].ionSystemFlags = 0x40;
  g_craftTable[0].shield[0] = 9;
  g_playerFlightState.object = &g_objectTable[0];
  g_playerFlightState.craft = &g_craftTable[0];
  g_playerFlightState.slot = 0;
  g_playerFlightState.target = 3;
  ASSERT_EQ(host->read_situation(&s), 1);
  EXPECT_EQ(s.target_hostile, 1);
  EXPECT_EQ(s.target_polar_distance, 13);
  EXPECT_EQ(s.shield_front, 9);
  EXPECT_EQ(s.craft[3].present, 1);
  EXPECT_EQ(s.craft[3].other_side, 1);
  EXPECT_EQ(s.craft[3].active, 1);
  EXPECT_EQ(s.craft[3].genus, 4);
  EXPECT_EQ(s.craft[3].rough_distance, 14u) << "4 + 3/2, then 12 + 5/2";
  EXPECT_EQ(s.craft[0].other_side, 0);
  EXPECT_EQ(s.craft[5].present, 0);
  KsGameLinks_Remove();
  std::copy(objects.begin(), objects.end(), g_objectTable);
  std::copy(crafts.begin(), crafts.end(), g_craftTable);
  g_playerFlightState = saved;
}

// A recorded frame played in the program: the port's input reads it from
// the flight's own input buffer and counters, and hands it to the command
// switch, which runs the command (throttle up) and then the player's
// controls (the stick turns the craft).
TEST(GameLinks, ARecordedFrameReachesTheCommandSwitchAndThePlayersControls) {
  KsGameLinks_Install();
  uint8_t* const buffer_start = g_ReplayBufferStart;
  std::vector<uint8_t> buffer(KS_FLIGHT_INPUT_BUFFER_BYTES, 0);
  KsFlightInputValues values = {};
  values.action_key = 43;
  values.yaw = 20000;
  values.ticks = 8;
  ASSERT_EQ(KsFlightInput_WriteRecord(&values, 0, buffer.data(), buffer.data() + buffer.size()), 1);
  g_ReplayBufferStart = g_ReplayInputPointer = buffer.data();
  g_ReplayFrameCount = 10;
  g_ReplayPlaybackFrameIndex = g_ReplayBufferIndex = 0;
  g_replayviewmode = 1;
  g_elapsedTicks = 8;
  g_simStepScale = 29;
  KsFlightObject& object = g_objectTable[0];
  KsCraftState& craft = g_craftTable[0];
  // Whatever an earlier flight left in the player's slot and state (a
  // flight ended by ejecting leaves its player ejected, and an ejected
  // player's controls do nothing).
  object = {};
  craft = {};
  g_playerFlightState = {};
  g_flightCamera = {};
  object.type = 1;
  object.pitch = 0x4000;
  object.state = &craft;
  craft.ionSystemFlags = 0xff;
  craft.rollRate = 0x4000;
  craft.pitchRate = 0x3000;
  g_playerFlightState.slot = 0;
  g_playerFlightState.object = &object;
  g_playerFlightState.craft = &craft;
  g_playerFlightState.engineCount = 2;
  g_flightCamera.target = 0;

  KsFlightInputState state = {};
  EXPECT_EQ(KsFlightInput_Tick(&state), 1);
  EXPECT_EQ(g_ReplayInputPointer, buffer.data() + KS_FLIGHT_INPUT_RECORD_SIZE);
  EXPECT_EQ(g_ReplayPlaybackFrameIndex, 1u);
  EXPECT_EQ(craft.engineThrottle[0], 2048);
  EXPECT_EQ(craft.engineThrottle[1], 2048);
  EXPECT_NE(object.heading, 0) << "the stick turned the craft";

  KsGameLinks_Remove();
  g_ReplayBufferStart = buffer_start;
  g_ReplayInputPointer = nullptr;
  g_ReplayFrameCount = g_ReplayPlaybackFrameIndex = g_ReplayBufferIndex = 0;
  g_replayviewmode = 0;
  g_elapsedTicks = g_simStepScale = 0;
  object = {};
  craft = {};
  g_playerFlightState = {};
  g_flightCamera = {};
  g_scaledInputYaw = g_scaledInputPitch = 0;
  g_currentActionKey = 0;
}

// The species loader's type rows are the ones the object types read: one
// table of rows in the program.
TEST(GameLinks, TheObjectTypesReadTheLoadersTypeTable) {
  KsGameLinks_Install();
  EXPECT_EQ(KsFlightTypes_ModelFlags(5), g_modelTypeTable[5].flags);
  EXPECT_EQ(KsFlightTypes_Definition(5), ModelTypes_BoundsSlot(g_modelTypeTable[5]));
  EXPECT_EQ(KsFlightTypes_Targetable(5), 1);
  KsGameLinks_Remove();
}

// A flight made from scratch has its audio on and the player's engine hum
// let go, whatever the last flight left.
TEST(GameLinks, AFreshFlightHasItsAudioOnAndTheEngineHumLetGo) {
  const uint8_t audio = g_flightAudioMode, suppressed = g_playerEngineLoopSuppressed;
  const uint16_t blink = g_provingGroundsCheckpointBlinkTicks;
  // The fresh flight also takes the display; later tests lock outside one.
  const uint16_t surface_mode = g_flightDisplaySurfaceMode;
  const uint8_t offscreen = g_flightLockOffscreenSurface;
  const int32_t window = g_frontendDisplayWndProcMode;
  KsGameLinks_Install();
  g_flightAudioMode = 0;
  g_playerEngineLoopSuppressed = 1;
  g_provingGroundsCheckpointBlinkTicks = 1500;  // where the last course left its lights
  ASSERT_NE(KsFlightSim_Services()->prepare_flight_state, nullptr);
  KsFlightSim_Services()->prepare_flight_state();
  EXPECT_EQ(g_flightAudioMode, 1);
  EXPECT_EQ(g_playerEngineLoopSuppressed, 0);
  EXPECT_EQ(g_provingGroundsCheckpointBlinkTicks, 0) << "a course starts with its lights on";
  KsGameLinks_Remove();
  g_flightAudioMode = audio;
  g_playerEngineLoopSuppressed = suppressed;
  g_provingGroundsCheckpointBlinkTicks = blink;
  g_flightDisplaySurfaceMode = surface_mode;
  g_flightLockOffscreenSurface = offscreen;
  g_frontendDisplayWndProcMode = window;
}

// A new mission starts from its own palette and craft: the star colours
// worked out for the last flight and the last craft's cockpit are let go
// before the mission loads.
TEST(GameLinks, ANewMissionForgetsTheLastFlightsStarColoursAndCockpit) {
  const int32_t stars = g_starfieldColorCacheReusable;
  const uint8_t cockpit = g_hudCockpitResourcesLoaded;
  KsGameLinks_Install();
  g_starfieldColorCacheReusable = 1;
  g_hudCockpitResourcesLoaded = 1;
  ASSERT_NE(KsFlightSim_Services()->new_mission_state, nullptr);
  KsFlightSim_Services()->new_mission_state();
  EXPECT_EQ(g_starfieldColorCacheReusable, 0);
  EXPECT_EQ(g_hudCockpitResourcesLoaded, 0);
  KsGameLinks_Remove();
  g_starfieldColorCacheReusable = stars;
  g_hudCockpitResourcesLoaded = cockpit;
}

// The flight display switch as its readers take it through the program's
// binding: the display lock draws into the back buffer while any of it is
// set and into the auxiliary surface otherwise; the text colours, the DOS
// replay pieces and the flight input follow its low byte (with a recording
// viewed, a low byte of 0 is the replay screen, whose colour table gives 16
// for code 64 where the cockpit's gives 0).
TEST(GameLinks, TheFlightDisplaySwitchReachesTheLockTheTextColoursAndTheReplayScreens) {
  vantis_test::ResetOstrelState();
  KsGameLinks_Install();
  ASSERT_EQ(DirectDrawCreate_Compat(nullptr, &g_flightDirectDraw), DD_OK);
  ASSERT_EQ(g_flightDirectDraw->lpVtbl->SetDisplayMode(g_flightDirectDraw, 640, 480, 16, 0, 0), DD_OK);
  DDSURFACEDESC description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  description.dwBackBufferCount = 1;
  description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  ASSERT_EQ(g_flightDirectDraw->lpVtbl->CreateSurface(g_flightDirectDraw, &description, &g_flightPrimarySurface,
                                                      nullptr),
            DD_OK);
  DDSCAPS back_caps = {DDSCAPS_BACKBUFFER};
  ASSERT_EQ(g_flightPrimarySurface->lpVtbl->GetAttachedSurface(g_flightPrimarySurface, &back_caps, &g_flightBackBuffer),
            DD_OK);
  description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  description.dwWidth = 640;
  description.dwHeight = 480;
  description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  ASSERT_EQ(g_flightDirectDraw->lpVtbl->CreateSurface(g_flightDirectDraw, &description, &g_flightAuxiliarySurface,
                                                      nullptr),
            DD_OK);
  g_surfaceWidth = 640;
  g_surfaceHeight = 480;
  g_flightBytesPerPixel = 2;
  KsDisplay_Reset();
  const uint16_t viewing = g_replayviewmode;
  const uint8_t offscreen = g_flightLockOffscreenSurface;
  g_replayviewmode = 1;
  g_flightLockOffscreenSurface = 0;

  struct Case {
    uint16_t mode;
    int locked;  // the capture's number of the surface the lock takes
    uint8_t colour64;
    int cockpit_shown, display_active;
  };
  const Case cases[] = {
      {0x0000, 2, 16, 0, 0},  // a film, no live flight: the flight's surface, the replay screen's colours
      {0x0001, 2, 0, 1, 1},   // a flight in the cockpit
      {0x0100, 2, 16, 0, 0},  // only the high byte: still a flight's lock, but not its cockpit
      {0x0101, 2, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    g_flightDisplaySurfaceMode = c.mode;
    KsDisplay_LockSurface();
    EXPECT_EQ(KsDisplay_RenderSurface(), c.locked);
    EXPECT_NE(g_surfacePixels, nullptr);
    KsDisplay_UnlockSurface();
    EXPECT_EQ(festring_translatecolor(64), c.colour64);
    EXPECT_EQ(replay_CameraPanel(), c.cockpit_shown);
    EXPECT_EQ(KsFlightInput_Services()->display_active(), c.display_active);
  }

  // Neither a flight nor a film: the lock takes the auxiliary surface.
  g_flightDisplaySurfaceMode = 0;
  g_replayviewmode = 0;
  KsDisplay_LockSurface();
  EXPECT_EQ(KsDisplay_RenderSurface(), 4);
  KsDisplay_UnlockSurface();

  g_replayviewmode = viewing;
  g_flightLockOffscreenSurface = offscreen;
  KsGameLinks_Remove();
  KsDisplay_Reset();
  ReleaseObject(g_flightAuxiliarySurface);
  ReleaseObject(g_flightBackBuffer);
  ReleaseObject(g_flightPrimarySurface);
  ReleaseObject(g_flightDirectDraw);
  g_flightBytesPerPixel = 1;
}

// The 1998 display's window mode through a flight: a fresh flight and a kept
// one take the display from the front end (the presentation shows the
// flight's picture) with the player's engine hum let go; the end of the
// flight gives it back.
TEST(GameLinks, AFlightTakesTheDisplayFromTheFrontEndAndGivesItBack) {
  const int32_t window = g_frontendDisplayWndProcMode;
  const uint8_t suppressed = g_playerEngineLoopSuppressed;
  KsGameLinks_Install();
  const KsFlightSimServices* session = KsFlightSim_Services();
  struct Case {
    const char* name;
    void (*service)(void);
    int32_t window;
    int32_t base_source;
  };
  const Case cases[] = {
      {"a fresh flight", session->prepare_flight_state, 0, KS_BASE_DIRECTDRAW},
      {"the flight's end", session->leave_flight_display, 1, KS_BASE_FRAMEWORK},
      {"a kept flight", session->resume_display, 0, KS_BASE_DIRECTDRAW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.service, nullptr);
    g_frontendDisplayWndProcMode = 1 - c.window;
    g_playerEngineLoopSuppressed = 1;
    c.service();
    EXPECT_EQ(g_frontendDisplayWndProcMode, c.window);
    EXPECT_EQ(KsPresentation_BaseSource(), c.base_source);
    if (c.window == 0) {
      EXPECT_EQ(g_playerEngineLoopSuppressed, 0) << "the hum is let go";
    }
  }
  KsGameLinks_Remove();
  g_frontendDisplayWndProcMode = window;
  g_playerEngineLoopSuppressed = suppressed;
}

// While a flight runs, what it draws outside its picture step (the cockpit)
// goes into the offscreen surface each picture starts from, and the picture
// into the back buffer: a fresh flight and a kept one start drawing there.
TEST(GameLinks, AFlightDrawsItsCockpitWhereEachPictureStartsFrom) {
  const uint16_t mode = g_flightDisplaySurfaceMode;
  const uint8_t offscreen = g_flightLockOffscreenSurface;
  const int32_t window = g_frontendDisplayWndProcMode;
  KsGameLinks_Install();
  const KsFlightSimServices* session = KsFlightSim_Services();
  g_flightDisplaySurfaceMode = 1;  // the session's switch while a flight runs
  for (void (*service)(void) : {session->prepare_flight_state, session->resume_display}) {
    ASSERT_NE(service, nullptr);
    g_flightLockOffscreenSurface = 0;
    service();
    EXPECT_EQ(KsDisplay_RenderSurface(), 3) << "the cockpit into the offscreen surface";
    g_flightLockOffscreenSurface = 0;  // as the picture step does
    EXPECT_EQ(KsDisplay_RenderSurface(), 2) << "the picture into the back buffer";
  }
  KsGameLinks_Remove();
  g_flightDisplaySurfaceMode = mode;
  g_flightLockOffscreenSurface = offscreen;
  g_frontendDisplayWndProcMode = window;
}

// The renderer's pools, sized and allocated while the art loads, go with
// the flight's buffers.
TEST(GameLinks, TheFlightLoadersDriveTheRenderersPoolsAndColourTable) {
  KsGameLinks_Install();
  g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 0;
  RenderScene_RaiseCapacities(40, 30);
  RenderScene_AllocateBuffers();
  EXPECT_NE(g_sceneSpanDataHandle, 0);
  EXPECT_NE(g_vertexRemapHandle, 0);
  EXPECT_EQ(g_projVertMax, 4 * 30);
  fediskio_FreeFlightHandles();
  EXPECT_EQ(g_sceneSpanDataHandle, 0) << "the flight's end frees the pools";
  EXPECT_EQ(g_vertexRemapHandle, 0);

  KsGameLinks_Remove();
  g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 0;
}

// The flight camera builds the view matrix the sound effects listen
// through: a sound straight ahead of the eye plays centred, one to the
// right of the view pans right.
TEST(GameLinks, TheFlightSoundsListenThroughTheCamerasView) {
  KsGameLinks_Install();
  const KsFlightCameraState camera = g_flightCamera;
  g_flightCamera.eye[0] = 1000, g_flightCamera.eye[1] = 2000, g_flightCamera.eye[2] = 3000;
  ASSERT_NE(KsFlightWorld_Get()->calc_view, nullptr);
  KsFlightWorld_Get()->calc_view(0, 0, 0, 0, 0, 0, nullptr);
  const int32_t right[3] = {g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z};
  const int32_t ahead[3] = {g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z};
  int32_t forward = 0;
  for (int i = 0; i < 3; ++i) forward += ahead[i] * ahead[i] >> 15;
  EXPECT_GT(forward, 32000) << "the view matrix is built";

  KsFlightObject& source = g_objectTable[5];
  const KsFlightObject saved = source;
  source.type = 1;
  source.prevX = 1000 + (ahead[0] >> 5), source.prevY = 2000 + (ahead[1] >> 5), source.prevZ = 3000 + (ahead[2] >> 5);
  EXPECT_EQ(fsfx_calcpan(5, nullptr), 64);
  source.prevX = 1000 + (right[0] >> 5), source.prevY = 2000 + (right[1] >> 5), source.prevZ = 3000 + (right[2] >> 5);
  EXPECT_GT(fsfx_calcpan(5, nullptr), 64);
  source = saved;
  g_flightCamera = camera;
  KsGameLinks_Remove();
}

// The target box finds a mission point where the mission places it and
// measures its depth from the flight camera along the camera's view; the
// backdrops read the mission's own lists.
TEST(GameLinks, TheTargetBoxAndTheBackdropsReadTheLoadedMission) {
  KsGameLinks_Install();
  const KsFlightCameraState camera = g_flightCamera;
  g_flightCamera.eye[0] = 512, g_flightCamera.eye[1] = -256, g_flightCamera.eye[2] = 1024;
  KsFlightWorld_Get()->calc_view(0, 0, 0, 0, 0, 0, nullptr);
  // A mission point 4 x 32,767 units straight ahead of the eye.
  KsMissionObject& point = g_missionObjects[2];
  point.missionType = 1;
  point.missionX = (int16_t)((512 + 4 * g_camMatR2_X) >> 8);
  point.missionY = (int16_t)((-256 + 4 * g_camMatR2_Y) >> 8);
  point.missionZ = (int16_t)((1024 + 4 * g_camMatR2_Z) >> 8);
  int32_t x = -1, y = -1, depth = 0;
  Targeting_ProjectObjectOrMissionPoint(0x3802, TARGETING_NO_COMPONENT, &x, &y, &depth);
  EXPECT_NEAR(depth, 4 * 32767, 1024);
  EXPECT_EQ(g_resolvedWorldX, point.missionX * 256);
  point = {};
  g_flightCamera = camera;

  g_backdropNegativeXCount = 2;
  g_backdropModelTypes[1] = 77;
  g_backdropPackedDirections[1] = 0x35;
  Backdrp2Lists lists = {};
  KS_RENDER_FLIGHT(read_backdrop_lists)(&lists);
  EXPECT_EQ(lists.counts[3], 2) << "the buckets run +Y, -Y, +X, -X, +Z, -Z";
  EXPECT_EQ(lists.counts[0], g_backdropPositiveYCount);
  EXPECT_EQ(lists.modelTypes[1], 77);
  EXPECT_EQ(lists.directions[1], 0x35);
  g_backdropNegativeXCount = 0;
  g_backdropModelTypes[1] = g_backdropPackedDirections[1] = 0;
  KsGameLinks_Remove();
}

// The pilot records find each pilot's object in the mission's roster.
TEST(GameLinks, ThePilotSlotsAreTheMissionsRoster) {
  KsGameLinks_Install();
  const uint8_t saved = g_PilotObjectRefs[4];
  g_PilotObjectRefs[4] = 9;
  EXPECT_EQ(fediskio_pilotobject(4), 9);
  EXPECT_EQ(KsFlightSim_Services()->pilot_object(4), 9);
  g_PilotObjectRefs[4] = saved;
  KsGameLinks_Remove();
}

// The object types count a model's meshes from the mesh cache the loader
// builds, and the flight's choice of type numbering forgets that cache.
TEST(GameLinks, TheObjectTypesCountMeshesFromTheMeshCache) {
  KsGameLinks_Install();
  const KsEditionId edition = KsFlightTypes_Selected();
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  g_objectTypeMeshCache[3].meshCount = 7;
  EXPECT_EQ(KsFlightTypes_ComponentCount(3), 7);
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  EXPECT_EQ(g_objectTypeMeshCache[3].meshCount, 0) << "a new numbering starts without the old meshes";
  KsFlightTypes_Select(edition);
  KsGameLinks_Remove();
}

}  // namespace

// A 1998 flight's display starts at the player's resolution: the picture
// step's constants and the cockpit folder follow the preference's mode.
TEST(GameLinks, TheFlightDisplayStartsAtThePlayersResolution) {
  const uint8_t index = g_shellPreferences.resolution_index;
  const uint16_t mode = g_flightResolutionMode;
  const int32_t width = g_flightScreenWidth, height = g_flightScreenHeight, clear = g_hudClearHeight;
  const int32_t scale = g_projScaleInt, pitch = g_surfacePitch;
  const uint8_t shift = g_projPerspectiveShift, blank = g_paletteBlankFlags;
  char directory[sizeof g_hudCockpitResolutionDirectory];
  std::memcpy(directory, g_hudCockpitResolutionDirectory, sizeof directory);
  // The flight graphics set-up binds the drawing routines of the mode's row;
  // a later flight that sets up no graphics of its own must not find them.
  const auto routines = std::make_tuple(
      g_flightInitLineBufferFn, g_flightRenderTransitionHook, g_flightResetPaletteFn, g_flightSetPaletteRangeFn,
      g_flightGetPaletteFn, g_flightSetPaletteFn, g_flightComputePixelOffsetFn, g_flightBlitSpriteFn, g_flightDrawCharFn,
      g_flightFillClipRectFn, g_flightFillRectClippedFn, g_flightSaveScreenRectFn, g_flightRestoreScreenRectFn);
  const uint8_t packed = g_palettePackedMode, preset = g_flightGraphicsDetailPreset;
  const int16_t viewport_mode = g_flightViewportMode;
  // A display of one 640 x 480 picture, which the flight draws into
  // outside a flight view.
  vantis_test::ResetOstrelState();
  KsGameLinks_Install();
  ASSERT_EQ(DirectDrawCreate_Compat(nullptr, &g_flightDirectDraw), DD_OK);
  ASSERT_EQ(g_flightDirectDraw->lpVtbl->SetDisplayMode(g_flightDirectDraw, 640, 480, 8, 0, 0), DD_OK);
  DDSURFACEDESC description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  description.dwWidth = 640;
  description.dwHeight = 480;
  description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  ASSERT_EQ(g_flightDirectDraw->lpVtbl->CreateSurface(g_flightDirectDraw, &description, &g_flightAuxiliarySurface,
                                                      nullptr),
            DD_OK);
  const int32_t bytes = g_flightBytesPerPixel, surface_width = g_surfaceWidth, surface_height = g_surfaceHeight;
  const int32_t display_width = g_flightDisplayWidth, display_height = g_flightDisplayHeight;
  const int32_t format = g_pixelFormatCode;
  const uint16_t applied = g_appliedDisplayMode;
  void* const window = g_flightMainWindowHandle;
  g_flightBytesPerPixel = 1;
  g_surfaceWidth = 640, g_surfaceHeight = 480;
  KsDisplay_Reset();
  struct Case {
    uint8_t index;
    uint16_t mode;
    int32_t width, clear;
    const char* folder;
  };
  for (const Case& c : {Case{0, 19, 320, 189, ";CP320\\"}, Case{1, 257, 640, 455, ";CP640\\"}}) {
    g_shellPreferences.resolution_index = c.index;
    g_paletteBlankFlags = 1;
    KsFlightSim_Services()->setup_1998_display();
    EXPECT_EQ(g_flightResolutionMode, c.mode);
    EXPECT_EQ(g_flightScreenWidth, c.width);
    EXPECT_EQ(g_hudClearHeight, c.clear);
    EXPECT_STREQ(g_hudCockpitResolutionDirectory, c.folder);
    EXPECT_EQ(g_paletteBlankFlags, 0);
  }
  KsGameLinks_Remove();
  // The mode changes rebuilt the display's surfaces: all of them go.
  FlightDisplay_Release();
  KsDisplay_Reset();
  xvesa_Set_Video_Buffer(nullptr);
  g_flightViewport = {};
  g_flightBytesPerPixel = bytes, g_surfaceWidth = surface_width, g_surfaceHeight = surface_height;
  g_flightDisplayWidth = display_width, g_flightDisplayHeight = display_height, g_pixelFormatCode = format;
  g_appliedDisplayMode = applied, g_flightMainWindowHandle = window;
  g_shellPreferences.resolution_index = index;
  g_flightResolutionMode = mode;
  g_flightScreenWidth = width, g_flightScreenHeight = height, g_hudClearHeight = clear;
  g_projScaleInt = scale, g_surfacePitch = pitch, g_projPerspectiveShift = shift, g_paletteBlankFlags = blank;
  std::memcpy(g_hudCockpitResolutionDirectory, directory, sizeof directory);
  std::tie(g_flightInitLineBufferFn, g_flightRenderTransitionHook, g_flightResetPaletteFn, g_flightSetPaletteRangeFn,
           g_flightGetPaletteFn, g_flightSetPaletteFn, g_flightComputePixelOffsetFn, g_flightBlitSpriteFn,
           g_flightDrawCharFn, g_flightFillClipRectFn, g_flightFillRectClippedFn, g_flightSaveScreenRectFn,
           g_flightRestoreScreenRectFn) = routines;
  g_palettePackedMode = packed, g_flightGraphicsDetailPreset = preset, g_flightViewportMode = viewport_mode;
}

// The HUD capture reads the flight's own text state through the program's
// binding: a glyph the cockpit writes in the small font, with its pen and
// shadow, is recorded in the cockpit's second font; without a flight font
// selected the capture still refuses it.
TEST(GameLinks, TheHudCapturesTheCockpitsTextInTheFlightsFont) {
  vantis_test::ResetOstrelState();
  vantis_test::MessageBoxRecorder boxes;
  // A fresh registry and capture, whatever an earlier flight registered.
  KsRenderSnapshot_Shutdown();
  KsRenderSnapshot_Init();
  KsGameLinks_Install();
  KsDisplayHost host = *KsDisplay_Host();
  host.display_surface_mode = [] { return 1; };
  KsDisplay_SetHost(&host);
  const int32_t width = g_flightScreenWidth, height = g_flightScreenHeight;
  const uint16_t clip[4] = {g_flightClipLeft, g_flightClipTop, g_flightClipRight, g_flightClipBottom};
  const uint16_t cursor[2] = {g_flightCursorX, g_flightCursorY};
  const uint8_t tier = g_flightFontTier, shadow = g_flightTextShadowEnabled;
  g_flightScreenWidth = 640, g_flightScreenHeight = 480;
  g_flightClipLeft = 0, g_flightClipTop = 0, g_flightClipRight = 640, g_flightClipBottom = 480;
  // A cockpit without views: none of an earlier flight's panel art.
  std::vector<KsCockpitViewDef> views(std::begin(g_hudCockpitResourceDescriptors),
                                      std::end(g_hudCockpitResourceDescriptors));
  for (KsCockpitViewDef& view : g_hudCockpitResourceDescriptors) view = {};

  KsRenderCapture_BeginMission(98, 0);
  const uint8_t font[4] = {1, 2, 3, 4};
  KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_FONT, 0, "flight/TINY64.FNT", 98, font, sizeof font);
  const uint64_t small = KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_FONT, 0, "flight/MICRO64.FNT", 98, font, 3);
  const int32_t rect[4] = {0, 0, 640, 480};
  KsHud_View(1, nullptr, rect, 0);
  KsHud_Push(0);
  KsHudCapture* record = KsHud_Working();
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->valid, 1) << "the cockpit took the flight's screen";

  g_flightFontTier = 2;
  g_flightCursorX = 100, g_flightCursorY = 50;
  g_flightTextShadowEnabled = 1;
  KsHud_Glyph('A', 8, 8);
  EXPECT_EQ(record->valid, 1);
  ASSERT_EQ(record->shown.glyph_count, 1u);
  const KsHudGlyph& glyph = record->shown.glyphs[0];
  EXPECT_EQ(glyph.font, small);
  EXPECT_EQ(glyph.x, 100);
  EXPECT_EQ(glyph.y, 50);
  EXPECT_EQ(glyph.shadow, 1);
  EXPECT_EQ(glyph.clip[2], 9) << "the shadow widens the glyph";
  g_flightFontTier = 0;
  KsHud_Glyph('B', 8, 8);
  EXPECT_EQ(record->valid, 0);

  KsRenderCapture_EndMission();
  KsGameLinks_Remove();
  KsDisplay_SetHost(nullptr);
  KsRenderSnapshot_Shutdown();
  vantis_test::ResetOstrelState();
  g_flightScreenWidth = width, g_flightScreenHeight = height;
  g_flightClipLeft = clip[0], g_flightClipTop = clip[1], g_flightClipRight = clip[2], g_flightClipBottom = clip[3];
  g_flightCursorX = cursor[0], g_flightCursorY = cursor[1];
  g_flightFontTier = tier, g_flightTextShadowEnabled = shadow;
  std::copy(views.begin(), views.end(), g_hudCockpitResourceDescriptors);
}

// The world capture lays out the battle station from the program's binding:
// its placement lists and the built-in tile and trench faces (y turned for
// the renderer), so a surface mission's first view finds its layout.
TEST(GameLinks, TheCaptureLaysOutTheBattleStation) {
  KsGameLinks_Install();
  uint8_t layout[KS_WORLD_LAYOUT_BYTES];
  ASSERT_EQ(KsRenderWorld_BuildLayout(layout), 1);
  auto f32 = [&](size_t offset) {
    float v;
    std::memcpy(&v, layout + offset, sizeof v);
    return v;
  };
  EXPECT_EQ(layout[0], g_surfacePlacementLists[0][0]);
  EXPECT_EQ(layout[5 * 58], g_trenchPlacementLists[0][0]);
  const float edge = (float)GRIMHOLD_TILE_EDGE;
  struct Face {
    size_t offset;
    float corner[3], uv[2], normal[3];
  };
  const Face faces[] = {
      {812, {-edge, edge, 0}, {-1.0f / 128, -1.0f / 128}, {0, 0, 1}},  // the tile
      {904, {3072, edge, 0}, {0, 0}, {-1, 0, 0}},                      // the wall at +x
      {996, {-3072, edge, -6144}, {2.0f / 3, 0}, {0, 0, 1}},           // the floor
      {1088, {-3072, edge, 0}, {1, 0}, {1, 0, 0}},                     // the wall at -x
  };
  for (const Face& face : faces) {
    for (int a = 0; a < 3; ++a) EXPECT_EQ(f32(face.offset + 4 * a), face.corner[a]) << face.offset << " " << a;
    EXPECT_FLOAT_EQ(f32(face.offset + 48), face.uv[0]) << face.offset;
    EXPECT_FLOAT_EQ(f32(face.offset + 52), face.uv[1]) << face.offset;
    for (int a = 0; a < 3; ++a) EXPECT_EQ(f32(face.offset + 80 + 4 * a), face.normal[a]) << face.offset;
    // The corners wind counter-clockwise about the normal (in the game's
    // axes, y turned back).
    float p[4][3];
    for (int c = 0; c < 4; ++c)
      for (int a = 0; a < 3; ++a) p[c][a] = f32(face.offset + 12 * c + 4 * a) * (a == 1 ? -1.0f : 1.0f);
    const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const float v[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    EXPECT_GT(n[0] * face.normal[0] + n[1] * face.normal[1] + n[2] * face.normal[2], 0.0f) << face.offset;
  }
  EXPECT_EQ(f32(1180), 5.0f) << "the first detail scale";
  EXPECT_EQ(f32(1196), 7.0f);
  KsGameLinks_Remove();
  EXPECT_EQ(KsRenderWorld_BuildLayout(layout), 0) << "unlinked: no station";
}

// The in-flight screen reads the suspended flight's first slots and the
// player's subsystems (the pilot update's names are its own: the pilot
// record tests), and the flight takes back the repair order chosen on the
// screen.
TEST(GameLinks, TheInflightScreenAndThePilotUpdateReadTheFlight) {
  KsGameLinks_Install();
  KsFlightObject saved_object = g_objectTable[4];
  KsCraftState saved_craft = g_craftTable[4];
  const uint8_t saved_class = g_objectTypeHudShipIds[7];
  KsPlayerFlightState saved_player = g_playerFlightState;
  KsFlightObject& object = g_objectTable[4];
  KsCraftState& craft = g_craftTable[4];
  object.type = 7;
  object.x = 2560, object.y = -512;
  object.iff = 2;
  object.state = &craft;
  craft.flightGroup = 3;
  craft.ordinal = 1;
  craft.identified = 1;
  craft.craftStatus = 4;
  g_objectTypeHudShipIds[7] = 11;
  InflightObjectView view = {};
  ASSERT_EQ(InflightMap_ReadObject(4, &view), 1);
  EXPECT_EQ(view.mapClass, 11);
  EXPECT_EQ(view.x, 2560);
  EXPECT_EQ(view.iff, 2);
  EXPECT_EQ(view.flightGroup, 3);
  EXPECT_EQ(view.craftNumber, 1);
  EXPECT_EQ(view.destroyed, 1);
  EXPECT_EQ(InflightMap_ReadObject(28, &view), 0);
  g_playerFlightState.slot = 4;
  g_playerFlightState.repairTimers[2] = 75;
  EXPECT_EQ(InflightMap_PlayerSlot(), 4);
  uint16_t health[8];
  int16_t seconds[8];
  InflightMap_ReadSubsystems(health, seconds);
  EXPECT_EQ(seconds[2], 75);
  g_inflightRepairOrder[0] = 6, g_inflightRepairOrder[6] = 0;
  uint8_t order[8] = {};
  KsFlightSim_Services()->repair_priorities(order);
  EXPECT_EQ(order[0], 6);
  g_inflightRepairOrder[0] = 0, g_inflightRepairOrder[6] = 6;
  g_objectTable[4] = saved_object;
  g_craftTable[4] = saved_craft;
  g_objectTypeHudShipIds[7] = saved_class;
  g_playerFlightState = saved_player;
  KsGameLinks_Remove();
}

// The DOS engine answers what a DOS flight asks of it: its input buffer is
// the recording's cursor and start, its sights score an offset by
// how far its projection lies from the sight centre, and ion fire that
// finds no system left on the player's craft sets the cockpit's repair
// state, which choosing the object types clears.
TEST(GameLinks, ADosFlightReachesTheDosEnginesBufferMarkingsSightsAndIonState) {
  const KsEditionId edition = KsFlightTypes_Selected();
  const KsFlightObject saved_objects[2] = {g_objectTable[0], g_objectTable[1]};
  const KsCraftState saved_craft = g_craftTable[0];
  const KsFlightObject saved_shot = g_objectTable[50];
  const KsPlayerFlightState saved_player = g_playerFlightState;
  const uint16_t saved_view[4] = {g_flightVpWidth, g_flightVpHeight, g_flightVpCenterX, g_flightVpCenterY};
  const int32_t saved_offset = g_projOffsetY;
  KsGameLinks_Install();
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);

  // The input buffer.
  const KsFlightModeEngine* dos = KsFlightMode_DosEngine();
  ASSERT_NE(dos, nullptr);
  ASSERT_NE(dos->set_replay_buffer, nullptr);
  std::vector<uint8_t> buffer(KS_FLIGHT_MODE_REPLAY_BYTES);
  dos->set_replay_buffer(buffer.data());
  EXPECT_EQ(g_ReplayBufferStart, buffer.data());
  EXPECT_EQ(g_ReplayInputPointer, buffer.data());
  dos->set_replay_buffer(nullptr);
  EXPECT_EQ(g_ReplayBufferStart, nullptr);
  EXPECT_EQ(g_ReplayInputPointer, nullptr);

  // The sights over a 320 x 135 view whose centre the cockpit moved up.
  g_flightVpWidth = 320, g_flightVpHeight = 135, g_flightVpCenterX = 160, g_flightVpCenterY = 67;
  g_projOffsetY = -12;
  const KsDosEngine* engine = KsDosEngine_Registered();
  ASSERT_NE(engine, nullptr);
  struct Sight {
    int32_t lateral, vertical, depth, score;
  };
  const Sight kSights[] = {
      {0, 0, 256, 0},      // dead ahead
      {100, 0, 256, 100},  // 256 x / z pixels across
      {0, 100, 256, 91},   // rows are 59578/65536 of a pixel
      {100, 100, 512, 95},
  };
  for (const Sight& s : kSights)
    EXPECT_EQ(engine->sight_score(s.lateral, s.vertical, s.depth), s.score)
        << s.lateral << ", " << s.vertical << " at " << s.depth;
  // A craft dead ahead of the player sits in the sights' centre.
  KsFlightObject& player = g_objectTable[0];
  player = {};
  player.type = (uint8_t)KsFlightTypes_ObjectType(1);
  player.forwardY = player.axis2X = player.axis3Z = 32767;
  player.state = &g_craftTable[0];
  g_playerFlightState.slot = 0;
  g_playerFlightState.object = &player;
  KsFlightObject& ahead = g_objectTable[1];
  ahead = {};
  ahead.type = player.type;
  ahead.y = 4096;
  EXPECT_EQ(user_targetincross(1, 0), 1);
  EXPECT_EQ(g_targetAngleScore, 0);

  // Ion fire: one system left and enough charge for two.
  KsCraftState& craft = g_craftTable[0];
  craft = {};
  craft.ionSystemFlags = 2;
  craft.systemFlags = 0xff;
  craft.hullStrength = 1000;
  KsFlightObject& shot = g_objectTable[50];
  shot = {};
  shot.kind = 1;
  shot.genus = 6;
  shot.type = (uint8_t)KsFlightTypes_ObjectType(147);
  shot.owner = 1;
  shot.impactDamage = 400;
  Dos94_ionExhaustedHealth = 100;
  Dos94_ionExhaustedRepairTimer = 0;
  // The hit is taken in a DOS flight as the program presents it: the
  // message band composes the disabled message without the 1998 display's
  // lock (no display is open here).
  {
    vantis_test::ActiveFlight dos(KS_EDITION_94, 0);
    collide_damagecraft(0, 0, 50, 0);
  }
  EXPECT_EQ(craft.ionSystemFlags, 0);
  EXPECT_EQ(Dos94_ionExhaustedHealth, 0);
  EXPECT_EQ(Dos94_ionExhaustedRepairTimer, 2);
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  EXPECT_EQ(Dos94_ionExhaustedRepairTimer, 0) << "choosing the object types clears the repair state";

  KsFlightTypes_Select(edition);
  KsGameLinks_Remove();
  g_objectTable[0] = saved_objects[0];
  g_objectTable[1] = saved_objects[1];
  g_objectTable[50] = saved_shot;
  g_craftTable[0] = saved_craft;
  g_playerFlightState = saved_player;
  g_flightVpWidth = saved_view[0], g_flightVpHeight = saved_view[1];
  g_flightVpCenterX = saved_view[2], g_flightVpCenterY = saved_view[3];
  g_projOffsetY = saved_offset;
}

// The DOS cockpit's ion-exhaustion values steer a DOS flight and are no part
// of the simulation's records: a DOS flight's snapshot carries them in the
// player record's two spare words (offsets 152 and 154) and puts them back,
// so a checkpoint or a film cannot part from its flight; a 1998 snapshot
// keeps those words zero.
TEST(GameLinks, ADosSnapshotCarriesTheCockpitsIonExhaustion) {
  const KsEditionId edition = KsFlightTypes_Selected();
  const KsPlayerFlightState saved_player = g_playerFlightState;
  g_playerFlightState.object = nullptr;
  g_playerFlightState.craft = nullptr;
  KsGameLinks_Install();
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  const uint32_t words = Snapshot_BlockOffset(9) + 152;
  auto capture = [](KsEditionId e) {
    std::vector<uint8_t> image(KsReplaySnapshot_Size(e, 1));
    EXPECT_EQ(Snapshot_Image(image.data(), image.size(), e, 1, 0, SNAPSHOT_CAPTURE, 0), 1);
    return image;
  };
  Dos94_ionExhaustedHealth = 0x1234;
  Dos94_ionExhaustedRepairTimer = 2;
  std::vector<uint8_t> image = capture(KS_EDITION_94);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + words, image.begin() + words + 4),
            (std::vector<uint8_t>{0x34, 0x12, 2, 0}));
  // The values changed, then the player's record read back from the image.
  Dos94_ionExhaustedHealth = 100;
  Dos94_ionExhaustedRepairTimer = 0;
  SnapshotCursor read = Snapshot_Cursor(image.data() + Snapshot_BlockOffset(9), SNAPSHOT_READ, 0, 1);
  ASSERT_EQ(Snapshot_Block(&read, 9), 1);
  EXPECT_EQ(Dos94_ionExhaustedHealth, 0x1234);
  EXPECT_EQ(Dos94_ionExhaustedRepairTimer, 2);
  // The 1998 edition's image.
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  Dos94_ionExhaustedHealth = 7;
  image = capture(KS_EDITION_98);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + words, image.begin() + words + 4), std::vector<uint8_t>(4, 0));
  Dos94Panel_ResetIonExhaustion();
  KsFlightTypes_Select(edition);
  // Without the binder a DOS image is refused.
  KsGameLinks_Remove();
  std::vector<uint8_t> unbound(KsReplaySnapshot_Size(KS_EDITION_94, 1));
  EXPECT_EQ(Snapshot_Image(unbound.data(), unbound.size(), KS_EDITION_94, 1, 0, SNAPSHOT_CAPTURE, 0), 0);
  g_playerFlightState = saved_player;
}
