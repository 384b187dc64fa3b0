// The modern flight renderer in the program: a flight of the synthetic
// installation drawn by the run loop's renderer beside the classic picture.
// The toggle key switches between classic and modern output and back; a
// read-back of the window shows the craft drawn as meshes where the classic
// frame shows it; snapshots captured from that flight become scene frames;
// and a whole mission drawn in modern mode keeps the GPU and the asset cache
// steady.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "game98/flight/cockpit/msg.h"
#include "game98/world/flightobj.h"
#include "modern_flight_host.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/scene/scene.h"
#include "port/config/profile.h"
#include "port/flight/flight_loading.h"
#include "port/flight/flight_sim.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "port/world/flight_timing.h"
#include "port/world/flight_world.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/driver/blend.h"
#include "remaster/driver/presented_frame.h"
#include "remaster/core/render_math.h"
#include "remaster/dos/dos_scene.h"
#include "remaster/dos/dos_sprites.h"
#include "remaster/driver/remaster.h"
#include "remaster/world98/engine_glows.h"
#include "remaster/world98/flight_scene.h"
#include "support/dos_installation.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"
#include "support/platform_events.h"
#include "support/window_readback.h"

using namespace modern_flight;

namespace {

// Engine glows, bloom and the stars off: the modern picture shows the
// meshes alone (a star beside a craft would join its silhouette).
class ModernFlightMeshes : public ModernFlight {
 protected:
  // The opponents 25,600 ahead, some 18,000 away at the moment read.
  void StartFlight() override { Start(KS_FLIGHT_MODE_640x480x16, NearOpponentsMission(100), UserConfig()); }
  std::string UserConfig() override {
    return std::string(kNoUpscaling) +
           "models:\n  engine_emissive_strength: 0.0\nbloom:\n  intensity: 0.0\nskybox:\n  star_brightness: 0.0\n";
  }
};

}  // namespace

// The player starts in modern output: the modern picture fades in over the
// classic one. Tab takes it away (the classic picture shows alone) and
// brings it back. With the flight paused between the two reads, both show
// the same moment: the opponent ahead is covered by the modern mesh where
// the classic picture draws it.
TEST_F(ModernFlightMeshes, TheToggleKeySwitchesOutputAndTheMeshCoversTheClassicCraft) {
  ASSERT_TRUE(RunUntilPlayerControl(300)) << "the flight never reached the player";
  for (int frame = 0; frame < 4; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  ASSERT_TRUE(BlendTo(1.0f, 60)) << Describe(Status());
  KsRemasterStatus status = Status();
  EXPECT_EQ(status.modern_requested, 1);
  EXPECT_EQ(status.modern_visible, 1);
  EXPECT_EQ(status.world_ready, 1);
  EXPECT_EQ(status.scene_ok, 1);
  EXPECT_EQ(status.assets_ready, 1);

  const uint16_t craft = Opponent();
  ASSERT_LT(craft, (uint16_t)FLIGHTOBJ_CRAFT) << "the opponent";
  Tap(SDL_SCANCODE_P);
  if (HasFatalFailure()) return;
  ASSERT_EQ(KsFlightSim_IsPaused(), 1);
  const int32_t frozen[3] = {g_objectTable[craft].x, g_objectTable[craft].y, g_objectTable[craft].z};

  vantis_test::WindowImage modern, classic;
  std::string why;
  bool skip = false;
  if (!SettledWindow(&modern, &why, &skip)) {
    if (skip) GTEST_SKIP() << why;
    FAIL() << "the modern picture does not settle; " << why;
  }
  ASSERT_EQ(Status().blend_value, 1.0f);
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Status().modern_requested, 0);
  ASSERT_TRUE(BlendTo(0.0f, 120)) << Describe(Status());
  EXPECT_EQ(Status().modern_visible, 0);
  if (!SettledWindow(&classic, &why, &skip)) FAIL() << "the classic picture does not settle; " << why;
  EXPECT_EQ(g_objectTable[craft].x, frozen[0]) << "paused";
  EXPECT_EQ(g_objectTable[craft].z, frozen[2]) << "paused";

  // The craft in a box round the window's centre, where the opponents fly
  // ahead. Every classic craft has a modern one on its centre (within a
  // pixel and a half) of the same height (within two pixels: the bridge's
  // one-pixel tip falls on a row of its own or not), and every pixel
  // of the classic craft lies within a pixel of the modern mesh. The modern
  // craft are wider: at this distance the classic renderer leaves the
  // model's wings out (its levels of detail), the mesh draws every
  // component; so the silhouettes are not compared by their union.
  const int box[4] = {220, 420, 60, 260};
  const std::vector<Blob> old_craft = CraftOf(classic, box), new_craft = CraftOf(modern, box);
  ASSERT_GE(old_craft.size(), 1u) << "the classic craft";
  EXPECT_EQ(new_craft.size(), old_craft.size());
  const Pixels near = Around(new_craft);
  size_t classic_pixels = 0, covered = 0;
  for (const Blob& b : old_craft) {
    const Blob* match = nullptr;
    for (const Blob& m : new_craft)
      if (std::hypot(m.x - b.x, m.y - b.y) <= 1.5) match = &m;
    EXPECT_NE(match, nullptr) << "no modern craft on the classic one at " << b.x << ", " << b.y;
    if (match) {
      EXPECT_NEAR(match->top, b.top, 2) << "at " << b.x << ", " << b.y;
      EXPECT_NEAR(match->bottom, b.bottom, 2) << "at " << b.x << ", " << b.y;
    }
    classic_pixels += b.pixels.size();
    for (const auto& p : b.pixels) covered += near.count(p);
  }
  std::printf("%zu classic craft of %zu pixels, %zu of them within a pixel of the modern meshes\n", old_craft.size(),
              classic_pixels, covered);
  EXPECT_GE((double)covered, 0.98 * (double)classic_pixels);

  // Back to modern.
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Status().modern_requested, 1);
  ASSERT_TRUE(BlendTo(1.0f, 120)) << Describe(Status());
  EXPECT_EQ(Status().modern_visible, 1);
}

namespace {

// The Direct3D mode: while the modern picture covers the window the classic
// 3D picture is not drawn at all.
class ModernFlightDirect3D : public ModernFlight {
 protected:
  void StartFlight() override { Start(KS_FLIGHT_MODE_DIRECT3D, vantis_test::FlightMission(), kNoUpscaling); }
  // Pause, Tab to classic, Tab back: the classic picture shows and its
  // craft lie on the modern craft of the same moment.
  void TabWhilePaused();
};

// Every pixel of the classic picture's craft ahead lies within a pixel of a
// craft of the modern picture (the meshes draw every component and their
// engine glows, so they are wider); 98%: a classic craft's one-pixel tip
// may fall a row beyond the mesh.
void ExpectClassicCraftOnModernCraft(const vantis_test::WindowImage& classic, const vantis_test::WindowImage& modern,
                                     const char* what) {
  const int box[4] = {220, 420, 60, 260};
  const std::vector<Blob> old_craft = CraftOf(classic, box), new_craft = CraftOf(modern, box);
  ASSERT_GE(old_craft.size(), 1u) << "the classic craft ahead";
  const Pixels near = Around(new_craft);
  size_t pixels = 0, covered = 0;
  for (const Blob& b : old_craft) {
    pixels += b.pixels.size();
    for (const auto& p : b.pixels) covered += near.count(p);
  }
  std::printf("%s: %zu classic craft of %zu pixels, %zu of them on the modern craft\n", what, old_craft.size(), pixels,
              covered);
  EXPECT_GE((double)covered, 0.98 * (double)pixels) << what;
}

// The classic picture shows in the window: not black, and not the modern
// picture still.
void ExpectClassicShows(const vantis_test::WindowImage& classic, const vantis_test::WindowImage& modern) {
  size_t lit = 0, differ = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const Rgba p = classic.At(x, y), q = modern.At(x, y);
      lit += p.r > 16 || p.g > 16 || p.b > 16;
      differ += std::abs(p.r - q.r) > 12 || std::abs(p.g - q.g) > 12 || std::abs(p.b - q.b) > 12;
    }
  std::printf("classic picture: %zu lit pixels, %zu differ from the modern one\n", lit, differ);
  EXPECT_GT(lit, 640u * 480u / 20) << "the classic picture shows";
  EXPECT_GT(differ, 640u * 480u / 100) << "the window no longer shows the modern picture";
}

}  // namespace

// In the Direct3D mode a paused flight draws no classic frame, and the
// modern picture, once it covered the window, stopped the classic one. Tab
// pressed while paused still answers: the modern picture fades out within
// the fade's two seconds (a stale classic picture held back kept it up for
// as long as the pause lasted), the classic picture of the paused moment
// shows (the frames flipped under the modern picture were never drawn: the
// window was black), the flight stays paused, and Tab brings the modern
// picture of the same moment back.
void ModernFlightDirect3D::TabWhilePaused() {
  ASSERT_TRUE(RunUntilPlayerControl(300)) << "the flight never reached the player";
  ASSERT_TRUE(BlendTo(1.0f, 60)) << Describe(Status());
  for (int frame = 0; frame < 4; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  ASSERT_EQ(KsPresentation_ClassicHardwareSuppressed(), 1) << "the modern picture covers the classic one";
  Tap(SDL_SCANCODE_P);
  if (HasFatalFailure()) return;
  ASSERT_EQ(KsFlightSim_IsPaused(), 1);
  vantis_test::WindowImage modern, classic, again;
  std::string why;
  bool skip = false;
  if (!SettledWindow(&modern, &why, &skip)) {
    if (skip) GTEST_SKIP() << why;
    FAIL() << "the modern picture does not settle; " << why;
  }
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Status().modern_requested, 0);
  // 1.7 s of fade at 30 frames a second is 51 frames.
  ASSERT_TRUE(BlendTo(0.0f, 60)) << Describe(Status());
  EXPECT_EQ(Status().modern_visible, 0);
  EXPECT_EQ(Status().classic_needed, 0);
  EXPECT_EQ(KsPresentation_ClassicHardwareSuppressed(), 0);
  EXPECT_EQ(KsFlightSim_IsPaused(), 1);
  if (!SettledWindow(&classic, &why, &skip)) FAIL() << "the classic picture does not settle; " << why;
  ExpectClassicShows(classic, modern);

  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(BlendTo(1.0f, 60)) << Describe(Status());
  if (!SettledWindow(&again, &why, &skip)) FAIL() << "the modern picture does not settle again; " << why;
  // The classic picture is drawn for the pause from the world as it stands,
  // one movement step past the capture the modern picture showed when the
  // flight paused (the frame captures before it moves its objects), so its
  // craft lie a little nearer than that picture's; the redrawn frame is
  // captured anew and the modern picture rebuilt from it: the same moment,
  // the classic craft on its craft. (Its engine glows and the cockpit the
  // covered frames had left out may differ, so pixels are not compared.)
  ExpectClassicCraftOnModernCraft(classic, again, "the modern picture of the same moment");
}

TEST_F(ModernFlightDirect3D, TabWhilePausedAnswers) { TabWhilePaused(); }

namespace {

// A small window: the mission's frames are drawn on the software GPU.
class ModernFlightMission : public ModernFlight {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(320, 240); }
  std::string UserConfig() override { return kNoUpscaling; }
};

// Taps as quick as a player's, in the mission's small window (the picture
// is not read).
class ModernFlightTaps : public ModernFlightMission {};

}  // namespace

// A key pressed and let go between two frames (both events in one frame,
// as a quick tap on a 30-frame flight comes) is acted on like one held
// across frames: Tab switches the picture, also in the frame right after
// the release of a Tab held across two frames (the toggle's hold on Tab
// over that release frame once refused it there), and a flight key (P, the
// pause) pauses and resumes the flight. A flight key's tap travels as the
// frame's key events: to the flight's bindings in play, to its command queue
// while paused. It fails where either takes only the keys still down when
// the frame is read (the press of a tap is lost there): P then neither
// pauses nor resumes the flight.
TEST_F(ModernFlightTaps, AKeyTappedBetweenTwoFramesIsActedOn) {
  ASSERT_TRUE(RunUntilPlayerControl(300)) << "the flight never reached the player";
  for (int frame = 0; frame < 4; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  const int modern = Status().modern_requested;
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  ASSERT_EQ(Status().modern_requested, !modern) << "a Tab held across two frames";
  TapWithinFrame(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Status().modern_requested, modern) << "a Tab tapped in the frame after the last one's release";
  for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  TapWithinFrame(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Status().modern_requested, !modern) << "a Tab tapped between two frames";
  TapWithinFrame(SDL_SCANCODE_P);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(RunUntil([] { return KsFlightSim_IsPaused() == 1; }, 2)) << "P tapped between two frames";
  TapWithinFrame(SDL_SCANCODE_P);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(RunUntil([] { return KsFlightSim_IsPaused() == 0; }, 2)) << "P tapped again";
}

// Twenty seconds of the mission in modern output: every frame the scene is
// built from the snapshot the flight captured (its craft as mesh instances),
// the renderer logs no error (the GPU layer reports its failures there), and
// the asset cache neither grows nor rebuilds.
TEST_F(ModernFlightMission, AWholeMissionIsDrawnInModernModeWithTheAssetCacheSteady) {
  vantis_test::LogCapture log;
  ASSERT_TRUE(RunUntilPlayerControl(300)) << "the flight never reached the player";
  ASSERT_TRUE(BlendTo(1.0f, 60)) << Describe(Status());
  const uint32_t committed = KsAssetCache_CommittedCount();
  ASSERT_GT(committed, 0u);
  int scene_frames = 0, most_instances = 0;
  for (int frame = 0; frame < 600; ++frame) {
    ASSERT_EQ(RunHostFrame(), 1) << frame;
    const KsRemasterStatus status = Status();
    ASSERT_EQ(status.assets_failed, 0) << frame;
    scene_frames += status.scene_ok;
    ASSERT_EQ(KsAssetCache_CommittedCount(), committed) << frame;
    ASSERT_EQ(KsAssetCache_PendingCount(), 0u) << frame;
    if (const OstrelScene* scene = KsFlightScene_Scene()) most_instances = std::max(most_instances, scene->instance_count);
  }
  EXPECT_EQ(scene_frames, 600) << Describe(Status());
  EXPECT_GT(most_instances, 0) << "the craft drawn as meshes";
  for (const auto& line : log.lines()) EXPECT_LT(line.priority, SDL_LOG_PRIORITY_ERROR) << line.text;
}

namespace {

// The cockpit as the game draws it: no undithering, so that the modern
// cockpit's artwork keeps the classic colours.
class ModernFlightHud : public ModernFlight {
 protected:
  std::string UserConfig() override { return std::string(kNoUpscaling) + "  cockpit_undither: false\n"; }
};

bool Lit(Rgba c) { return c.r > 16 || c.g > 16 || c.b > 16; }

// The 16-bit pixel a classic picture's colour was read back from (pixel mode
// 1: 5-5-5, otherwise 5-6-5).
uint16_t ClassicPixel(Rgba c, uint8_t pixel_format) {
  const int green = pixel_format == 1 ? 31 : 63;
  const int r = (c.r * 31 + 127) / 255, g = (c.g * green + 127) / 255, b = (c.b * 31 + 127) / 255;
  return (uint16_t)(pixel_format == 1 ? r << 10 | g << 5 | b : r << 11 | g << 5 | b);
}

}  // namespace

// The test flight's cockpit drawn twice at one paused moment, classic and
// modern, in a window the size of the classic screen (the mapping is one to
// one). The cockpit below the view (its panel artwork, its instruments, the
// message line's text and boxes) is the same picture in both; the
// throttle's cells are lit in the modern picture where the classic one
// lights them, in its colours; and the HUD is ready in the modern frames.
TEST_F(ModernFlightHud, EveryInstrumentOfTheClassicCockpitIsDrawnAtItsPlace) {
  // The classic picture first: while the modern one covers it the classic
  // frame is not drawn, and a paused flight draws no new one.
  ASSERT_TRUE(RunUntilPlayerControl(300)) << "the flight never reached the player";
  ASSERT_TRUE(BlendTo(1.0f, 60)) << Describe(Status());
  EXPECT_EQ(Status().cockpit_ready, 1);
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(BlendTo(0.0f, 120)) << Describe(Status());
  for (int frame = 0; frame < 10; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  Tap(SDL_SCANCODE_P);
  if (HasFatalFailure()) return;
  vantis_test::WindowImage modern, classic;
  std::string why;
  bool skip = false;
  if (!SettledWindow(&classic, &why, &skip)) {
    if (skip) GTEST_SKIP() << why;
    FAIL() << "the classic picture does not settle; " << why;
  }
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PausedBlendTo(1.0f, 40)) << Describe(Status());
  if (!SettledWindow(&modern, &why, &skip)) FAIL() << "the modern picture does not settle; " << why;
  EXPECT_EQ(Status().cockpit_ready, 1) << Describe(Status());
  ASSERT_EQ(modern.width, 640);
  ASSERT_EQ(modern.height, 480);
  const KsRenderSnapshot* s = KsRenderSnapshot_Current();
  ASSERT_NE(s, nullptr);
  ASSERT_GT(s->hud.glyph_count, 0u) << "the message line's text";
  ASSERT_GT(s->hud.paint_count, 0u);

  // Below the view: the panel and the message line, pixel for pixel (the
  // classic picture is 16-bit: a step of its colour fields).
  const int view_bottom = s->hud.viewport_y + s->hud.viewport_height;
  size_t pixels = 0, same = 0;
  for (int y = view_bottom; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const Rgba a = modern.At(x, y), b = classic.At(x, y);
      ++pixels;
      same += std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
    }
  EXPECT_GE((double)same, 0.999 * (double)pixels) << same << " of " << pixels << " cockpit pixels alike";

  // The throttle (74 cells of two rows at the synthetic cockpit's place for
  // it, 14,316): its cells are lit in the modern picture wherever the
  // classic one lights them.
  const int throttle_x = 14, throttle_y = 316;
  size_t lit = 0, covered = 0;
  for (int y = throttle_y; y < throttle_y + 2; ++y)
    for (int x = throttle_x; x < throttle_x + 74; ++x) {
      if (!Lit(classic.At(x, y))) continue;
      ++lit;
      covered += Lit(modern.At(x, y));
    }
  ASSERT_GT(lit, 40u) << "the classic instruments";
  EXPECT_EQ(covered, lit) << "instrument pixels lit in both pictures";

  // Their colours: the classic throttle of a 16-bit picture writes each
  // cell's palette index into both bytes of the pixel (the game's own
  // drawing, not a palette colour), and the modern cockpit shows the cells
  // in the colours the classic one shows (its colours pass through the
  // linear colour space and back: a step or two a channel).
  size_t cells = 0, alike = 0;
  for (int y = throttle_y; y < throttle_y + 2; ++y)
    for (int x = throttle_x; x < throttle_x + 74; ++x) {
      const Rgba c = classic.At(x, y);
      const uint16_t pixel = ClassicPixel(c, s->hud.pixel_format);
      if ((pixel >> 8) != (pixel & 0xFF) || (pixel & 0xFF) == 0) continue;
      ++cells;
      const Rgba m = modern.At(x, y);
      alike += std::abs(m.r - c.r) <= 12 && std::abs(m.g - c.g) <= 12 && std::abs(m.b - c.b) <= 12;
    }
  ASSERT_GT(cells, 40u) << "the classic throttle's cells";
  EXPECT_EQ(alike, cells) << "throttle cells in the classic picture's colours";
}

namespace {

// What the 1998 scene's effects queued, frame by frame: billboards, whether
// the snapshot held the exploding craft, and whether a billboard sat on it.
// After each host frame whose modern scene ran (the driver's status), the
// scene's queue is read against the snapshot that frame drew: the effects'
// billboards are the overlay ones that are not engine glows (the sky's are
// backdrops, the glows carry the glow texture).
struct EffectFrame {
  int billboards;
  bool exploding, on_it;
};
std::vector<EffectFrame> g_effectFrames;
uint16_t g_exploding;

// A suite of its own: each is a whole flight on the software GPU.
class ModernFlightEffects : public ModernFlightMission {};
void WatchScene(void) {
  KsRemasterStatus status = {};
  KsRemaster_Status(&status);
  const KsRenderSnapshot* s = KsRenderSnapshot_Current();
  const OstrelScene* scene = KsFlightScene_Scene();
  if (!status.scene_ok || !s || !scene || s->edition_code != 98) return;
  EffectFrame e = {0, false, false};
  std::vector<const OstrelSceneStoredBillboard*> effects;
  for (int b = 0; b < scene->billboards.count; ++b) {
    const OstrelSceneStoredBillboard& quad = scene->billboards.items[b];
    if (quad.stage == 1 && quad.texture != KsEngineGlows_Texture()) effects.push_back(&quad);
  }
  e.billboards = (int)effects.size();
  for (uint32_t i = 0; i < s->object_count; ++i) {
    const KsRenderObject& o = s->objects[i];
    if (KsRenderMath_IdKind(o.id) != 1 || KsRenderMath_IdSlot(o.id) != g_exploding || o.genus != 13) continue;
    e.exploding = true;
    // Billboard corners are relative to the camera.
    const double at[3] = {(double)o.x - s->camera.eye_x, (double)o.y - s->camera.eye_y,
                          (double)o.z - s->camera.eye_z};
    for (const OstrelSceneStoredBillboard* quad : effects) {
      double d = 0;
      for (int k = 0; k < 3; ++k) {
        const double c =
            0.25 * (quad->corners[0][k] + quad->corners[1][k] + quad->corners[2][k] + quad->corners[3][k]);
        d += (c - at[k]) * (c - at[k]);
      }
      e.on_it = e.on_it || d < 1.0;
    }
  }
  g_effectFrames.push_back(e);
}

}  // namespace

// An opponent explodes ahead of the player: the capture binds the game's
// animation scripts to the effect types, the asset cache builds the effect
// images, and the modern scene queues a billboard centred on the explosion
// (from the game's code for its step) in frames that show it; the renderer
// logs no error on the way.
TEST_F(ModernFlightEffects, AnExplosionAheadIsDrawnAsEffectBillboards) {
  vantis_test::LogCapture log;
  ASSERT_TRUE(RunUntilPlayerControl(300)) << "the flight never reached the player";
  ASSERT_TRUE(BlendTo(1.0f, 60)) << Describe(Status());
  g_effectFrames.clear();

  const uint16_t craft = Opponent();
  ASSERT_LT(craft, (uint16_t)FLIGHTOBJ_CRAFT) << "the opponent";
  g_exploding = craft;
  g_craftTable[craft].craftStatus = 4;
  g_objectTable[craft].timer = 1;
  int frames = 0;
  bool exploded = false;
  for (; frames < 400; ++frames) {
    KsFlightObject& other = g_objectTable[craft];
    if (other.genus == 13) exploded = true;
    if (exploded && other.type == 0) break;
    if (!exploded) {
      const KsFlightObject& player = g_objectTable[g_playerFlightState.slot];
      other.x = player.x, other.y = player.y + 3000, other.z = player.z;
    }
    ASSERT_EQ(RunHostFrame(), 1) << frames;
    ASSERT_EQ(Status().assets_failed, 0) << frames;
    WatchScene();
  }
  ASSERT_TRUE(exploded) << "the opponent never exploded";
  int exploding = 0, on_it = 0;
  for (const EffectFrame& e : g_effectFrames) {
    exploding += e.exploding;
    on_it += e.on_it;
  }
  std::printf("%zu scene frames, %d with the explosion, %d with a billboard on it\n", g_effectFrames.size(), exploding,
              on_it);
  EXPECT_GT(exploding, 0) << "the explosion was never captured";
  EXPECT_GT(on_it, 0) << "the explosion was never drawn where it is";
  for (const auto& line : log.lines()) EXPECT_LT(line.priority, SDL_LOG_PRIORITY_ERROR) << line.text;
}

namespace {

// The DOS sprites of the modern picture's last frame: each quad's box in
// the 640 x 480 window, and whether it is a backdrop (a sky sprite).
struct SpriteBox {
  bool sky;
  float left, right, top, bottom;
};
std::vector<SpriteBox> DrawnSprites() {
  std::vector<SpriteBox> boxes;
  const KsDosSprite* queue = KsDosSprites_Queue();
  const KsDosSpriteVertex* vertices = KsDosSprites_Vertices();
  for (uint32_t i = 0; i < KsDosSprites_Count(); ++i) {
    SpriteBox box = {queue[i].sky != 0, INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (uint32_t k = 0; k < 6; ++k) {
      const float* clip = vertices[queue[i].first_vertex + k].clip;
      const float x = (clip[0] / clip[3] + 1.0f) * 320.0f, y = (1.0f - clip[1] / clip[3]) * 240.0f;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    }
    boxes.push_back(box);
  }
  return boxes;
}
enum { kCraft, kSprite, kBackdrop };
const char* const kKindNames[] = {"craft", "sprite", "backdrop"};
// What a blob of the modern picture is: a sprite or a backdrop when its
// centre lies on a sprite's quad, else a craft.
int SpriteKind(const std::vector<SpriteBox>& sprites, const Blob& b) {
  for (const SpriteBox& s : sprites)
    if (b.x >= s.left - 1 && b.x <= s.right + 1 && b.y >= s.top - 1 && b.y <= s.bottom + 1)
      return s.sky ? kBackdrop : kSprite;
  return kCraft;
}

// The fight's opening in a DOS edition's engine (1994, or 1993 with the
// parameter set), in a window of the 1998 tests' size.
class ModernDosFlight : public ModernFlight, public ::testing::WithParamInterface<bool> {
 protected:
  void StartFlight() override {
    const bool edition93 = GetParam();
    installation_ = vantis_test::DosFlightInstallation(edition93, vantis_test::FlightMission());
    Start(KS_FLIGHT_MODE_640x480x16, vantis_test::FlightMission(),
          std::string(kNoUpscaling) + "flight:\n  version: \"" + (edition93 ? "ks93" : "ks94") + "\"\n",
          edition93 ? nullptr : &installation_, edition93 ? &installation_ : nullptr);
  }
  vantis_test::FileTree installation_;
};

// Each edition's flight takes the sanitizer build tens of seconds: that
// build flies the 1994 one, the release build both.
#if defined(__SANITIZE_ADDRESS__)
const bool kDosEditions[] = {false};
#else
const bool kDosEditions[] = {false, true};
#endif

}  // namespace

// A DOS flight in modern output: the DOS scene draws the frames, Tab takes
// the modern picture away and brings it back, and with the flight paused
// the DOS craft ahead are drawn as meshes where the DOS frame shows them.
TEST_P(ModernDosFlight, TheToggleKeySwitchesOutputAndTheMeshesCoverTheDosCraft) {
  ASSERT_TRUE(RunUntilPlayerControl(300)) << "the flight never reached the player";
  for (int frame = 0; frame < 4; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  ASSERT_TRUE(BlendTo(1.0f, 60)) << Describe(Status());
  KsRemasterStatus status = Status();
  EXPECT_EQ(status.world_ready, 1) << Describe(status);
  EXPECT_EQ(status.scene_ok, 1) << Describe(status);
  ASSERT_NE(KsDosScene_Output(), nullptr) << "the DOS scene drew the frames";
  EXPECT_EQ(KsDosScene_Output()->output_mode, 2) << "the DOS scene's picture";
  EXPECT_EQ(KsFlightScene_Output(), nullptr) << "the 1998 scene draws nothing of a DOS flight";

  // The opponents close in: the flight runs until the nearest is a few
  // thousand units ahead, where its shape covers a few pixels.
  const auto nearest = [] {
    int64_t best = INT64_MAX;
    const uint16_t player = g_playerFlightState.slot;
    for (uint16_t slot = 0; slot < (uint16_t)FLIGHTOBJ_CRAFT; ++slot)
      if (slot != player && g_objectTable[slot].type != 0 &&
          g_craftTable[slot].flightGroup == vantis_test::kFlightOpponentGroup) {
        const int64_t dx = g_objectTable[slot].x - g_objectTable[player].x;
        const int64_t dy = g_objectTable[slot].y - g_objectTable[player].y;
        const int64_t dz = g_objectTable[slot].z - g_objectTable[player].z;
        best = std::min(best, dx * dx + dy * dy + dz * dz);
      }
    return best;
  };
  for (int frame = 0; frame < 400 && nearest() > 3000ll * 3000ll; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  Tap(SDL_SCANCODE_P);
  if (HasFatalFailure()) return;
  ASSERT_EQ(KsFlightSim_IsPaused(), 1);
  vantis_test::WindowImage modern, classic;
  std::string why;
  bool skip = false;
  if (!SettledWindow(&modern, &why, &skip)) {
    if (skip) GTEST_SKIP() << why;
    FAIL() << "the modern picture does not settle; " << why;
  }
  const std::vector<SpriteBox> sprites = DrawnSprites();
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Status().modern_requested, 0);
  ASSERT_TRUE(BlendTo(0.0f, 120)) << Describe(Status());
  if (!SettledWindow(&classic, &why, &skip)) FAIL() << "the classic picture does not settle; " << why;

  EXPECT_EQ(KsFlightSim_IsPaused(), 1);

  // The sky above the cockpit. Every craft and every sprite (the debris'
  // bitmaps) that the modern picture draws lies on a shape of the DOS frame
  // (nothing else is drawn there: no cockpit part lies in the view). How
  // near depends on the engine's projection: the 1993 one puts a shape's
  // centre within a pixel and a half of the modern one and its rows within
  // two. The 1994 one truncates each corner's offset from the view's centre
  // toward it, so a shape moves toward the centre by up to one classic pixel
  // (2 window pixels across, 2.4 down), and a craft of at most two classic
  // pixels across the centre column covers no pixel at all: there only wider
  // craft are looked for. A backdrop is a billboard at its exact direction,
  // where the DOS engine cuts its centre to whole DOS pixels towards the
  // view's centre and, as with every bitmap, anchors it one DOS row higher:
  // the modern backdrop's centre lies within one DOS pixel across (2 window
  // pixels) of the DOS image's and at most two DOS rows (4.8) below it, half
  // a pixel more for the blobs' edges.
  const bool edition93 = GetParam();
  const int box[4] = {0, 640, 0, 350};
  const std::vector<Blob> old_shapes = CraftOf(classic, box), new_shapes = CraftOf(modern, box);
  // A star is one classic pixel, 2 x 2.4 window pixels: a shape of at most
  // 6 window pixels, or 12 where two touch, off every sprite. The craft are
  // larger.
  std::vector<Blob> new_stars;
  int counts[3] = {};
  size_t looked = 0;
  for (const Blob& b : new_shapes) {
    const int kind = SpriteKind(sprites, b);
    if (kind == kCraft && b.pixels.size() <= 12) {
      new_stars.push_back(b);
      continue;
    }
    ++counts[kind];
    int left = INT_MAX, right = INT_MIN;
    for (const auto& p : b.pixels) left = std::min(left, p.first), right = std::max(right, p.first);
    if (!edition93 && kind == kCraft && right - left + 1 <= 4) continue;
    ++looked;
    const Blob* match = nullptr;
    for (const Blob& m : old_shapes) {
      const double dx = m.x - b.x, dy = m.y - b.y;
      const double across = edition93 ? 0.0 : 2.0, down = edition93 ? 0.0 : 2.4;
      if (kind == kBackdrop ? std::fabs(dx) <= 2.5 + across && dy <= 0.5 + down && dy >= -5.3 - down
          : edition93       ? std::hypot(dx, dy) <= 1.5
                            : std::fabs(dx) <= across && std::fabs(dy) <= down)
        match = &m;
    }
    EXPECT_NE(match, nullptr) << "no DOS shape under the modern " << kKindNames[kind] << " at " << b.x << ", " << b.y;
    if (!match || kind == kBackdrop) continue;
    // A sprite's rows are whole DOS rows in both pictures, each rounding
    // its first row its own way (the classic walk by its running row
    // position, the modern quad by the image point under a DOS pixel's
    // centre): they may part by a DOS row and the classic frame's row that
    // blends two (seen in 1993: the classic top at 201, the modern at 204).
    const int rows = edition93 && kind == kCraft ? 2 : 3;
    EXPECT_NEAR(match->top, b.top, rows) << "at " << b.x << ", " << b.y;
    EXPECT_NEAR(match->bottom, b.bottom, rows) << "at " << b.x << ", " << b.y;
  }
  EXPECT_GE(counts[kCraft], 1) << "the modern craft";
  EXPECT_GE(looked, 1u) << "no modern shape wide enough to compare";
  EXPECT_GE(counts[kSprite], 1) << "a sprite of the debris";
  EXPECT_GE(counts[kBackdrop], 1) << "a backdrop";
  // The stars lie all round the view, each within two classic pixels of a
  // star of the DOS frame, which builds their directions from coarse
  // fixed-point steps.
  EXPECT_GE(new_stars.size(), 20u) << "the modern stars";
  for (const Blob& b : new_stars) {
    bool near = false;
    for (const Blob& m : old_shapes) near = near || (std::fabs(m.x - b.x) <= 4.0 && std::fabs(m.y - b.y) <= 4.8);
    EXPECT_TRUE(near) << "no DOS star near the modern one at " << b.x << ", " << b.y;
  }
  std::printf("%d modern craft, %d sprites, %d backdrops and %zu stars on %zu shapes of the DOS frame\n",
              counts[kCraft], counts[kSprite], counts[kBackdrop], new_stars.size(), old_shapes.size());
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(BlendTo(1.0f, 120)) << Describe(Status());
  EXPECT_EQ(Status().modern_visible, 1);
}

INSTANTIATE_TEST_SUITE_P(Editions, ModernDosFlight, ::testing::ValuesIn(kDosEditions),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Kestra1993" : "Kestra1994");
                         });

namespace {
// A modern renderer whose frames the GPU has not finished for as long as
// `g_slow` holds: the GPU layer answers "still busy" when the driver asks
// whether it has caught up, as it does on a loaded machine or while the
// first frames compile their pipelines. The flight runs on the wall clock,
// as the player's does.
bool g_slow = false;
// The answer the driver had last, and the modern frames it queued with the
// GPU still busy (each would wait behind the GPU's work, and the frame loop
// with it).
int g_lastCaughtUp = 1;
int g_queuedBehind = 0;
}  // namespace

// No call holds the GPU's fences unsignalled, so this test binary is linked
// with the GPU layer's answer wrapped (tests/CMakeLists.txt): every caller,
// the driver too, reaches this one, and through it the real answer while
// the GPU is not held. The mark the driver sets on each modern frame it
// queues is wrapped as well, to count the frames queued behind busy work.
int RealPresentCaughtUp(void) __asm__("__real__Z22Ostrel_PresentCaughtUpv");
int HeldPresentCaughtUp(void) __asm__("__wrap__Z22Ostrel_PresentCaughtUpv");
int HeldPresentCaughtUp(void) { return g_lastCaughtUp = g_slow ? 0 : RealPresentCaughtUp(); }
int RealFenceQueuedWork(void) __asm__("__real__Z22Ostrel_FenceQueuedWorkv");
int CountedFenceQueuedWork(void) __asm__("__wrap__Z22Ostrel_FenceQueuedWorkv");
int CountedFenceQueuedWork(void) {
  g_queuedBehind += g_lastCaughtUp == 0;
  return RealFenceQueuedWork();
}

namespace {

class ModernFlightSlowGpu : public ModernFlight {
 protected:
  std::string UserConfig() override { return kNoUpscaling; }
  void StartFlight() override {
    ModernFlight::StartFlight();
    step_us_ = 0;
    g_slow = true;
  }
  void TearDown() override {
    g_slow = false;
    ModernFlight::TearDown();
  }
};

}  // namespace

// While modern frames cannot keep up the flight is never held: it starts at
// once with the classic picture, the window shows what the classic picture
// alone shows (Tab to classic is the oracle), and the flight keeps the wall
// clock's pace, every frame advancing it and no modern frame queued behind
// the GPU's unfinished work, both while no modern frame is ready and once
// the real modern frames (far slower than the loop's frames here: the
// software driver in the sanitizer build) show.
TEST_F(ModernFlightSlowGpu, TheClassicPictureShowsAndTheClockKeepsItsPaceUntilModernFramesAreReady) {
  ASSERT_TRUE(RunUntilPlayerControl(600)) << "the flight never reached the player: " << Describe(Status());
  for (int frame = 0; frame < 200 && KsFlightLoading_Active(); ++frame) ASSERT_EQ(RunHostFrame(), 1);
  ASSERT_EQ(KsFlightLoading_Active(), 0) << "the loading screen waits for a modern frame";
  for (int frame = 0; frame < 30; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  KsRemasterStatus status = Status();
  EXPECT_EQ(status.modern_requested, 1);
  EXPECT_EQ(status.modern_visible, 0) << Describe(status);
  EXPECT_EQ(status.scene_ok, 0) << Describe(status);
  // No modern frame at all: within two seconds of the flight's clock the
  // flight switches to the classic picture by itself.
  ASSERT_TRUE(RunUntil([] { return Status().modern_too_slow != 0; }, 600)) << Describe(Status());

  Tap(SDL_SCANCODE_P);
  if (HasFatalFailure()) return;
  ASSERT_EQ(KsFlightSim_IsPaused(), 1);
  vantis_test::WindowImage shown, classic;
  std::string why;
  bool skip = false;
  if (!SettledWindow(&shown, &why, &skip)) {
    if (skip) GTEST_SKIP() << why;
    FAIL() << "the window did not settle: " << why;
  }
  // The player's first Tab asks for the modern picture again, the second
  // for the classic one.
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  ASSERT_EQ(Status().modern_too_slow, 0);
  ASSERT_EQ(Status().modern_requested, 1);
  ASSERT_EQ(RunHostFrame(), 1);  // Tab let go
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  ASSERT_EQ(Status().modern_requested, 0);
  ASSERT_TRUE(SettledWindow(&classic, &why, &skip)) << why;
  // The pixels of the window the same as in the classic picture, of its
  // pixels those lit.
  auto same_as = [](const vantis_test::WindowImage& a, const vantis_test::WindowImage& b) {
    size_t same = 0, lit = 0;
    for (size_t i = 0; i < a.pixels.size() && a.pixels.size() == b.pixels.size(); ++i) {
      const Rgba p = a.pixels[i], q = b.pixels[i];
      same += p.r == q.r && p.g == q.g && p.b == q.b;
      lit += q.r + q.g + q.b > 0;
    }
    return std::make_pair(same, lit);
  };
  ASSERT_EQ(shown.pixels.size(), classic.pixels.size());
  const auto [same, lit] = same_as(shown, classic);
  EXPECT_GT(lit, shown.pixels.size() / 10) << "the classic picture is black";
  EXPECT_GE(same, shown.pixels.size() * 99 / 100) << "the window showed something other than the classic picture";

  // Two seconds of frames on the wall clock, judged by what the flight
  // counts, never by how many frames a loaded machine managed: the flight's
  // ticks keep the pace of the wall clock over those same frames (within
  // the longest frame's ticks at either end: no tick is held back), every
  // frame advances the flight (none waits with it held), and the driver
  // queues no modern frame while the GPU is still on earlier work (that
  // frame, and the loop with it, would wait behind the GPU). The rates are
  // printed for the reader.
  struct Pace {
    int frames = 0, advances = 0, queued_behind = 0;
    double seconds = 0, ticks = 0, longest_frame_ticks = 0;
  };
  // The flight's tick, as its timer counts it.
  const double tick_us = KsProfile_ActiveFlight()->timer_period_us;
  auto pace = [&] {
    Pace p;
    g_queuedBehind = 0;
    const uint64_t start_ns = SDL_GetTicksNS();
    const uint64_t start_ticks = KsFlightTiming_CompletedMovementTicks();
    const uint64_t start_advances = KsFlightTiming_AdvanceSerial();
    uint64_t frame_ns = start_ns;
    while (SDL_GetTicksNS() - start_ns < 2000000000ull && RunHostFrame() == 1) {
      const uint64_t now_ns = SDL_GetTicksNS();
      p.longest_frame_ticks = std::max(p.longest_frame_ticks, (double)(now_ns - frame_ns) * 1e-3 / tick_us);
      frame_ns = now_ns;
      ++p.frames;
    }
    p.seconds = (double)(frame_ns - start_ns) * 1e-9;
    p.ticks = (double)(KsFlightTiming_CompletedMovementTicks() - start_ticks);
    p.advances = (int)(KsFlightTiming_AdvanceSerial() - start_advances);
    p.queued_behind = g_queuedBehind;
    return p;
  };
  auto print = [](const char* when, const Pace& p) {
    std::printf("%s: %.0f ticks and %.1f frames a second\n", when, p.ticks / p.seconds, p.frames / p.seconds);
  };
  Tap(SDL_SCANCODE_P);  // the flight goes on, the classic picture alone
  if (HasFatalFailure()) return;
  print("the flight's clock with the classic picture alone", pace());
  auto keeps_pace = [&](const char* when) {
    const Pace now = pace();
    print(when, now);
    ASSERT_GT(now.frames, 0) << when;
    EXPECT_NEAR(now.ticks, now.seconds * 1e6 / tick_us, 2.0 * now.longest_frame_ticks + 2.0) << when;
    EXPECT_EQ(now.advances, now.frames) << when << ": frames that did not advance the flight";
    EXPECT_EQ(now.queued_behind, 0) << when << ": modern frames queued behind the GPU's work";
  };

  // Back to modern while the GPU is still busy: the classic picture stays.
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  keeps_pace("modern asked for, no modern frame ready");
  EXPECT_EQ(Status().modern_visible, 0) << Describe(Status());

  // The GPU keeps up again: the modern picture fades in over as many of its
  // own frames as the fade takes, however slowly this GPU draws them.
  g_slow = false;
  const uint64_t start_ns = SDL_GetTicksNS();
  while (Status().blend_value < 1.0f && SDL_GetTicksNS() - start_ns < 60000000000ull) ASSERT_EQ(RunHostFrame(), 1);
  EXPECT_EQ(Status().blend_value, 1.0f) << Describe(Status());
  keeps_pace("the real modern frames shown");
  EXPECT_EQ(Status().modern_visible, 1) << Describe(Status());
  EXPECT_EQ(Status().modern_late, 0) << Describe(Status());

  // The GPU falls behind again with the modern picture up: the last modern
  // frame does not stay up over the moving flight. Once it is late the
  // window shows the classic frame, point for point the classic picture of
  // the same (paused) moment, and the flight keeps its pace meanwhile.
  g_slow = true;
  keeps_pace("modern frames late after they were shown");
  EXPECT_EQ(Status().modern_late, 1) << Describe(Status());
  Tap(SDL_SCANCODE_P);
  if (HasFatalFailure()) return;
  ASSERT_EQ(KsFlightSim_IsPaused(), 1);
  vantis_test::WindowImage late, paused_classic, modern;
  ASSERT_TRUE(SettledWindow(&late, &why, &skip)) << why;
  EXPECT_EQ(Status().modern_late, 1) << Describe(Status());
  EXPECT_EQ(Status().modern_requested, 1);
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(BlendTo(0.0f, 400)) << Describe(Status());
  ASSERT_TRUE(SettledWindow(&paused_classic, &why, &skip)) << why;
  const auto [same_late, lit_late] = same_as(late, paused_classic);
  EXPECT_GT(lit_late, late.pixels.size() / 10) << "the classic picture is black";
  EXPECT_GE(same_late, late.pixels.size() * 99 / 100) << "a stale modern frame stayed up while modern frames were late";

  // The GPU catches up: the modern picture of the same moment is back, and
  // it is not the classic one.
  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  g_slow = false;
  const uint64_t back_ns = SDL_GetTicksNS();
  while (Status().blend_value < 1.0f && SDL_GetTicksNS() - back_ns < 60000000000ull) ASSERT_EQ(RunHostFrame(), 1);
  ASSERT_EQ(Status().blend_value, 1.0f) << Describe(Status());
  EXPECT_EQ(Status().modern_late, 0) << Describe(Status());
  ASSERT_TRUE(SettledWindow(&modern, &why, &skip)) << why;
  EXPECT_LT(same_as(modern, paused_classic).first, modern.pixels.size() * 90 / 100)
      << "the modern picture did not come back";
}

namespace {

// The flight's message band holds the line: on screen or waiting its turn.
bool MessageBandHolds(const char* line) {
  for (uint32_t i = 0; i <= g_readyMessageQueueCount && i <= MSG_WAITING; ++i) {
    const KsFlightMessage& message = g_readyMessagePaneQueue[i];
    if (message.templateIndex == MSG_EMPTY) continue;
    if (std::string(message.text, strnlen(message.text, MSG_TEXT)).find(line) != std::string::npos) return true;
  }
  return false;
}

// A flight of each edition the modern renderer draws: the 1998 edition's
// and the 1994 edition's DOS flight.
enum class Edition { k1998, k1994 };
std::string EditionName(const ::testing::TestParamInfo<Edition>& info) {
  return info.param == Edition::k1998 ? "Kestra1998" : "Kestra1994";
}

// The flight of `edition` with the shipped settings (the player's config
// names only the DOS flight's edition) over the installation as tools/run.sh
// --demo writes it.
class ModernFlightPace : public ModernFlight, public ::testing::WithParamInterface<Edition> {
 protected:
  void StartFlight() override {
    playable_ = true;
    if (GetParam() == Edition::k1998) {
      Start(KS_FLIGHT_MODE_640x480x16, vantis_test::FlightMission());
      return;
    }
    installation_ = vantis_test::DosFlightInstallation(false, vantis_test::FlightMission());
    Start(KS_FLIGHT_MODE_640x480x16, vantis_test::FlightMission(), "version: 1\nflight:\n  version: \"ks94\"\n",
          &installation_);
  }
  void TearDown() override {
    g_slow = false;
    ModernFlight::TearDown();
  }
  // Runs frames until the flight is the player's and its loading is over.
  void Fly() {
    ASSERT_TRUE(RunUntilPlayerControl(600)) << "the flight never reached the player: " << Describe(Status());
    ASSERT_TRUE(RunUntil([] { return !KsFlightLoading_Active(); }, 600)) << "the loading screen stays";
  }
  vantis_test::FileTree installation_;
};

// A device that draws no modern frame in time (the GPU layer answers "still
// busy" for as long as the test holds it), on fixed steps of the program's
// clock: the flight switches to the classic picture by itself within its
// first two seconds, says so once in its message band and in the log,
// queues no modern frame even once the device could draw one, and the
// player's Tab brings the modern picture back for good.
class ModernFlightTooSlow : public ModernFlightPace {};

}  // namespace

TEST_P(ModernFlightTooSlow, TheClassicPictureShowsByItselfAndThePlayersTabBringsTheModernOneBack) {
  vantis_test::LogCapture log;
  g_slow = true;
  Fly();
  if (HasFatalFailure()) return;
  const uint64_t start_ticks = KsFlightTiming_CompletedMovementTicks();
  ASSERT_TRUE(RunUntil([] { return Status().modern_too_slow != 0; }, 200)) << Describe(Status());
  const uint64_t ticks = KsFlightTiming_CompletedMovementTicks();
  std::printf("switched to the classic picture after %llu ticks of the flight (%llu before the player's control)\n",
              (unsigned long long)(ticks - start_ticks), (unsigned long long)start_ticks);
  // Two seconds of the flight's clock and the frame that closes them.
  EXPECT_LE(ticks, 472u + 16u) << "not within the flight's first two seconds";
  EXPECT_EQ(log.Count("overdue reference periods"), 0);
  ASSERT_EQ(RunHostFrame(), 1);
  for (const char* line : g_modernTooSlowLines)
    EXPECT_TRUE(MessageBandHolds(line)) << "the flight's message band does not say \"" << line << "\"";
  EXPECT_EQ(log.Count(g_modernTooSlowText), 1);

  // The device could draw again: no modern frame is queued, nothing modern
  // shows; the choice waits for the player.
  g_slow = false;
  for (int frame = 0; frame < 90; ++frame) {
    ASSERT_EQ(RunHostFrame(), 1);
    const KsRemasterStatus status = Status();
    ASSERT_EQ(status.scene_ok, 0) << "a modern frame was drawn at frame " << frame << ": " << Describe(status);
    ASSERT_EQ(status.modern_visible, 0) << Describe(status);
  }
  EXPECT_EQ(Status().modern_too_slow, 1);
  EXPECT_EQ(Status().modern_requested, 1) << "the player's choice stays for the next flight";

  Tap(SDL_SCANCODE_TAB);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Status().modern_too_slow, 0);
  ASSERT_TRUE(BlendTo(1.0f, 120)) << Describe(Status());
  // Slow again: the player's choice stands, however long the frames wait.
  g_slow = true;
  for (int frame = 0; frame < 150; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  EXPECT_EQ(Status().modern_too_slow, 0) << Describe(Status());
  EXPECT_EQ(Status().modern_requested, 1);
  EXPECT_EQ(log.Count(g_modernTooSlowText), 1) << "said once";
}

INSTANTIATE_TEST_SUITE_P(Editions, ModernFlightTooSlow, ::testing::Values(Edition::k1998, Edition::k1994),
                         EditionName);

namespace {

// The picture on this machine's own device (the software Vulkan driver
// here), on the program's own clock with a turn key held, so every flight
// frame changes the picture: what the window shows by itself, the modern
// picture the player's Tab asks for, and the classic one, each counted as
// window pictures over a few seconds of the same test.
class ModernFlightOnThisDevice : public ModernFlightPace {
 protected:
  // Window pictures counted over a stretch of the wall clock.
  struct Pictures {
    int changes = 0;
    double seconds = 0.0;
    int modern = 0;  // modern frames drawn meanwhile
    double Rate() const { return seconds > 0.0 ? changes / seconds : 0.0; }
  };
  // Counts the window's pictures for `seconds` into `into`, and over at
  // least a few frames however slow the machine is at the time (a stretch
  // with a single frame in it could show no change at all); false when the
  // window cannot be read or the program stopped.
  bool Count(double seconds, Pictures* into) {
    constexpr int kLeastFrames = 8;
    vantis_test::WindowChanges changes(g_ostrel.window.window);
    std::string why;
    bool skip = false;
    // The first read only gives the picture to compare with.
    if (!changes.Read(&why, &skip) && skip) return false;
    changes.Restart();
    const uint64_t start_ns = SDL_GetTicksNS();
    for (int frames = 0; frames < kLeastFrames || SDL_GetTicksNS() - start_ns < (uint64_t)(seconds * 1e9); ++frames) {
      if (RunHostFrame() != 1) return false;
      into->modern += Status().scene_ok;
      if (!changes.Read(&why, &skip) && skip) return false;
    }
    into->changes += changes.changes();
    into->seconds += (double)(SDL_GetTicksNS() - start_ns) * 1e-9;
    return true;
  }
  // The player's Tab, and the frames until the picture it asks for is the
  // one the window shows; with `whole`, until it shows that picture alone
  // (the modern one waits for its world, which a slow device builds over
  // many frames).
  void TabTo(int modern, bool whole) {
    Tap(SDL_SCANCODE_TAB);
    if (HasFatalFailure()) return;
    ASSERT_EQ(Status().modern_requested, modern);
    ASSERT_TRUE(RunUntil([modern] { return Status().modern_visible == modern; }, 300)) << Describe(Status());
    if (whole) {
      ASSERT_TRUE(BlendTo(modern ? 1.0f : 0.0f, 600)) << Describe(Status());
    }
  }
};

}  // namespace

TEST_P(ModernFlightOnThisDevice, TheFlightsPictureKeepsAtLeastHalfTheClassicRate) {
  vantis_test::LogCapture log;
  step_us_ = 0;  // the program's own clock, as the player's
  Fly();
  if (HasFatalFailure()) return;
  PushKey(SDL_SCANCODE_LEFT, true);  // a turn, held
  // The flight's own picture: switched to the classic one within the
  // first seconds where the device cannot keep pace, else the modern one.
  RunUntil([] { return Status().modern_too_slow != 0; }, 300);
  const bool switched = Status().modern_too_slow != 0;
  ASSERT_EQ(RunHostFrame(), 1);  // the frame whose flight step shows the notice
  if (switched) {
    for (const char* line : g_modernTooSlowLines)
      EXPECT_TRUE(MessageBandHolds(line)) << "the flight's message band does not say \"" << line << "\"";
  }
  std::printf("modern picture device: %s; %s\n", Ostrel_RenderDeviceName(),
              switched ? "the flight switched to the classic picture" : "the modern picture kept pace");
  EXPECT_EQ(log.Count(g_modernTooSlowText), switched ? 1 : 0);
  EXPECT_EQ(Status().modern_requested, 1);

  // Two rates measured one after the other would also measure how busy the
  // machine was in each stretch (tests run side by side): the pictures
  // compared are counted in alternating stretches, so both see the same.
  Pictures own, modern, classic;
  if (switched) {
    // The flight's own picture is the classic one: its rate is the classic
    // picture's by what the window shows, not by a second measurement.
    ASSERT_TRUE(BlendTo(0.0f, 120)) << Describe(Status());
    EXPECT_EQ(Status().modern_visible, 0) << "the flight switched, but the window still shows the modern picture";
    ASSERT_TRUE(Count(3.0, &own)) << "the window cannot be read";
    // The player's Tab: the modern picture, which stays.
    TabTo(1, false);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Count(4.0, &modern)) << "the window cannot be read";
    EXPECT_GT(modern.modern, 0) << "no modern frame drawn after Tab";
    EXPECT_EQ(Status().modern_too_slow, 0) << Describe(Status());
    EXPECT_EQ(log.Count(g_modernTooSlowText), 1) << "said once";
    TabTo(0, true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Count(3.0, &classic)) << "the window cannot be read";
  } else {
    // The flight's own picture is the modern one; the player's Tab
    // switches between it and the classic one, four times each way.
    for (int round = 0; round < 4; ++round) {
      ASSERT_TRUE(Count(0.75, &own)) << "the window cannot be read";
      TabTo(0, true);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(Count(0.75, &classic)) << "the window cannot be read";
      TabTo(1, true);
      if (HasFatalFailure()) return;
    }
    modern = own;
    EXPECT_EQ(Status().modern_too_slow, 0) << Describe(Status());
  }
  PushKey(SDL_SCANCODE_LEFT, false);
  std::printf("window pictures a second: the flight's own %.1f, modern %.1f (%d modern frames), classic %.1f\n",
              own.Rate(), modern.Rate(), modern.modern, classic.Rate());
  EXPECT_GT(classic.Rate(), 0.0) << "the held turn changed nothing";
  EXPECT_GT(own.Rate(), 0.0) << "the held turn changed nothing in the flight's own picture";
  if (!switched) {
    EXPECT_GE(own.Rate(), 0.5 * classic.Rate())
        << "the flight's own picture falls under half the classic picture's rate";
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, ModernFlightOnThisDevice, ::testing::Values(Edition::k1998, Edition::k1994),
                         EditionName);
