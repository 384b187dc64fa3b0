// A DOS flight through the program's own chain: the flight set to a DOS
// edition, the shell-flight task flies the installation's fight from that
// edition's installation, the 1998 simulation moving the craft and the DOS
// engine drawing every frame at 320 x 200 into the classic presentation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/game_links.h"
#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_panel.h"
#include "dos94/flight/dos94_transform.h"
#include "game98/flight/combat/collide.h"
#include "flight_chain_host.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/frontend/shipext.h"
#include "game98/world/fediskio.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_mode.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "port/config/profile.h"
#include "port/record/recording_image.h"
#include "support/dos_installation.h"

using namespace flight_chain;

namespace {

// A DOS edition's flight: its setting and its year.
struct DosEdition {
  const char* name;
  const char* version;  // the flight's setting
  KsEditionId edition;
  int frames;  // flight frames each run flies
};
void PrintTo(const DosEdition& edition, std::ostream* out) { *out << edition.name; }

const DosEdition kDosEditions[] = {
    {"Kestra1994", "ks94", KS_EDITION_94, kBattleFrames},
    {"Kestra1993", "ks93", KS_EDITION_93, 1500},
};

// The DOS editions run their reference work (the craft's AI: its turns and
// its shots) every 4 ticks, twice as often as the 1998 edition. The fight is
// flown at 60 frames a second, a display's rate: at 30, each frame spans two
// of those periods, the flight timing runs the work of only one, and the
// enemy turns at half its rate and never brings its guns to bear.
constexpr uint64_t kDosStepUs = 16667;

// The fight flown in a DOS edition, watching what the presentation and the
// capture take of each frame.
class DosFlightBattle : public BattleHost, public ::testing::WithParamInterface<DosEdition> {
 protected:
  void SetUp() override {
    const DosEdition& edition = GetParam();
    user_config_ = std::string("version: 1\nflight:\n  version: \"") + edition.version + "\"\n";
    (edition.edition == KS_EDITION_93 ? ks93_ : ks94_) = vantis_test::DosFlightInstallation(edition.edition == KS_EDITION_93, TimedMission());
    host_step_us_ = kDosStepUs;
    BattleHost::SetUp();
  }
  // One run: its trace, and per flight frame what the DOS display and the
  // capture held.
  struct Run {
    BattleTrace trace;
    int dos_frames = 0;        // frames the DOS display published into the classic presentation
    int captured_views = 0;    // frames whose captured view holds objects
    int captured_edition = 0;  // the edition the last captured view names
    bool dos_numbering = false;
    int recording_frames = 0;  // frames whose recording cursor and start lie in the DOS engine's input buffer
  };
  Run FlyDos() {
    run_ = {};
    published_ = Dos94Display_PublishedGeneration();
    run_.trace = Fly(TimedMission(), GetParam().frames, false);
    return run_;
  }
  void WatchFrame() override {
    run_.dos_numbering |= KsFlightTypes_Dos() != 0;
    const uint8_t* buffer = KsFlightMode_ReplayBuffer();
    if (buffer && g_ReplayBufferStart == buffer && g_ReplayInputPointer >= buffer &&
        g_ReplayInputPointer < buffer + KS_FLIGHT_MODE_REPLAY_BYTES)
      ++run_.recording_frames;
    const int32_t published = Dos94Display_PublishedGeneration();
    if (Dos94_display && KsPresentation_BaseSource() == 2 && published != published_) ++run_.dos_frames;
    published_ = published;
    const KsRenderSnapshot* view = KsRenderSnapshot_Current();
    if (view && view->view_valid && view->object_count > 0) ++run_.captured_views;
    if (view) run_.captured_edition = view->edition_code;
    if (judge_close_) JudgeNearestCraft(judge_frame_++);
  }

  // A craft drawn close to the eye in one frame of the battle. The frame is
  // chosen from the object table alone, before a pixel is looked at: the
  // craft nearest the eye whose bounding sphere, projected with the DOS
  // engine's own projection of that frame, lies wholly inside the 3D view
  // and overlaps no other object's; then the DOS frame is read in that box.
  struct CloseCraft {
    int frame = 0, slot = 0;
    int32_t eye[3] = {};
    int cx = 0, cy = 0, rx = 0, ry = 0;  // projected centre and bounding radius
    int x0 = 320, x1 = -1, y0 = 150, y1 = -1, pixels = 0;  // the model's colours in the box
    int outer = 0;                   // of them, the near form's colour 3
    int face = 0;                    // the half width a face of the cube shows at its distance
    int foreign = 0;                 // pixels of other colours between a row's or a column's model pixels
    int window_points = 0, window_wrong = 0;  // the block's inner pixels in the window, and those not in their palette colour
  };
  // The small model every polygon slot of the installation holds: a cube of
  // colour 3 in its near form, and a cube half its size of colour 5 in its
  // other component sets, which a craft with components shows inside the
  // first (the painter's order draws it last). Effects' sprites are of
  // colour 5 too: frames where an effect may cover the craft are not chosen.
  static bool ModelColour(uint8_t c) { return c == 3 || c == 5; }
  // How far the cube reaches from its centre in the world: its corners at
  // 40 model units on each axis, at the engine's half scale, 20 * sqrt(3).
  static constexpr int32_t kCubeReach = 35;
  static constexpr int32_t kCubeHalf = 20;
  static constexpr int kSpriteReach = 24;  // pixels an effect's sprite is taken to reach from its centre
  static constexpr uint16_t kLastFlightObject = 107;  // entries after it are debris and embers
  // Eye position of a world point as the DOS renderer places objects: the
  // offset from the camera's eye turned by the camera's rows.
  static void EyeOf(const int32_t position[3], int32_t eye[3]) {
    int32_t offset[3];
    for (int k = 0; k < 3; ++k)
      offset[k] = static_cast<int32_t>(static_cast<uint32_t>(position[k]) - static_cast<uint32_t>(g_flightCamera.eye[k]));
    for (int r = 0; r < 3; ++r)
      eye[r] = static_cast<int32_t>(Dos94_transfm2_geteye(Dos94_display->transform.camera.matrix[r], offset));
  }
  void JudgeNearestCraft(int frame) {
    if (!Dos94_display || KsPresentation_BaseSource() != 2 || !KsFlightSim_IsPlayerControl()) return;
    struct Box {
      int slot;
      int32_t eye[3];
      int cx, cy, rx, ry;
      int32_t size;
    };
    std::vector<Box> boxes;
    for (uint16_t i = 0; i < FLIGHTOBJ_SLOTS; ++i) {
      // The debris and embers after the flight objects are drawn only with
      // debris on and outside hyperspace, as the renderer does.
      if (i > kLastFlightObject && (!g_debrisEnabled || g_hyperspaceflag != 0)) break;
      const KsFlightObject& o = g_objectTable[i];
      if (!o.type || i == g_flightCamera.target) continue;
      const Dos94ModelSlot* model = Dos94Assets_Model(o.type);
      if (!model) continue;
      Box b = {i, {}, 0, 0, 0, 0, 0};
      // A craft's eye position is the one the renderer stored as it drew
      // the picture (the table has moved on a step since); other objects
      // are placed from the table as the renderer places them, their box
      // widened for that step.
      const KsCraftState* craft = i < FLIGHTOBJ_CRAFT && o.genus <= 4 ? static_cast<const KsCraftState*>(o.state) : nullptr;
      int32_t size = model->size * ((o.type == 13 || o.type == 16) ? 4 : 1), margin = 2;
      if (craft) {
        b.eye[0] = craft->eyeX, b.eye[1] = craft->eyeY, b.eye[2] = craft->eyeZ;
        size = kCubeReach;
      } else {
        const int32_t position[3] = {o.x, o.y, o.z};
        EyeOf(position, b.eye);
        margin = 8;
      }
      // The renderer's own test of what cannot reach the view.
      const int64_t z = b.eye[2], d = z + size;
      if (size <= (z >> 8) || d <= 0 || d <= std::abs(b.eye[0]) - size || d <= std::abs(b.eye[1]) - size) continue;
      b.size = size;
      const int32_t near = b.eye[2] - size;
      if (o.genus == 10) {
        // An effect is a flat sprite at its centre, sorted by it, a few
        // pixels across at the distances judged; one at or behind the eye
        // plane is not drawn.
        if (b.eye[2] <= 16) continue;
        b.cx = Dos94_TRANSFM2_getscreenx(b.eye[0], b.eye[2]);
        b.cy = Dos94_TRANSFM2_getscreeny(b.eye[1], b.eye[2]);
        b.rx = b.ry = kSpriteReach;
        b.size = 0;
      } else if (near <= 16) {
        b.rx = b.ry = 1 << 20;  // about the eye: it may cover anything
      } else {
        b.cx = Dos94_TRANSFM2_getscreenx(b.eye[0], b.eye[2]);
        b.cy = Dos94_TRANSFM2_getscreeny(b.eye[1], b.eye[2]);
        b.rx = std::abs(Dos94_TRANSFM2_getscreenx(size, near) - Dos94_TRANSFM2_getscreenx(0, near)) + margin;
        b.ry = std::abs(Dos94_TRANSFM2_getscreeny(size, near) - Dos94_TRANSFM2_getscreeny(0, near)) + margin;
      }
      boxes.push_back(b);
    }
    const Box* best = nullptr;
    for (const Box& b : boxes) {
      const KsFlightObject& o = g_objectTable[b.slot];
      if (b.slot >= (int)FLIGHTOBJ_CRAFT || b.slot == g_playerFlightState.slot || o.genus > 4 || !o.state) continue;
      if (b.rx >= (1 << 20) || b.rx < 4) continue;  // about the eye, or too small to judge its shape
      // The near form of the model, drawn up to 4,096 away.
      const double distance = std::sqrt(double(b.eye[0]) * b.eye[0] + double(b.eye[1]) * b.eye[1] + double(b.eye[2]) * b.eye[2]);
      if (distance > 3500) continue;
      if (b.cx - b.rx < 0 || b.cx + b.rx > 319 || b.cy - b.ry < 0 || b.cy + b.ry > 149) continue;
      bool alone = true;
      for (const Box& other : boxes)
        // What may lie in front of the craft and overlap its box (the
        // renderer draws the farther objects first; what lies wholly behind
        // is covered where the craft is drawn); a step of the table's
        // movement (a few hundred) is allowed for.
        if (other.slot != b.slot && std::abs(other.cx - b.cx) <= other.rx + b.rx && std::abs(other.cy - b.cy) <= other.ry + b.ry &&
            other.eye[2] - other.size - 400 < b.eye[2] + b.size)
          alone = false;
      if (alone && (!best || b.eye[2] < best->eye[2])) best = &b;
    }
    if (!best) return;
    CloseCraft c;
    c.frame = frame, c.slot = best->slot;
    std::copy(best->eye, best->eye + 3, c.eye);
    c.cx = best->cx, c.cy = best->cy, c.rx = best->rx, c.ry = best->ry;
    // A face of the cube seen square on, as far as the cube reaches.
    c.face = Dos94_TRANSFM2_getscreenx(kCubeHalf, c.eye[2] + kCubeReach) - Dos94_TRANSFM2_getscreenx(0, c.eye[2] + kCubeReach);
    const uint8_t* f = Dos94_display->frame;
    for (int y = c.cy - c.ry; y <= c.cy + c.ry; ++y)
      for (int x = c.cx - c.rx; x <= c.cx + c.rx; ++x)
        if (ModelColour(f[y * 320 + x])) {
          ++c.pixels;
          c.outer += f[y * 320 + x] == 3;
          c.x0 = std::min(c.x0, x), c.x1 = std::max(c.x1, x), c.y0 = std::min(c.y0, y), c.y1 = std::max(c.y1, y);
        }
    // A cube's outline is convex: between the first and last model pixel of
    // each row and of each column of its box every pixel is the model's.
    for (int pass = 0; pass < 2 && c.pixels; ++pass)
      for (int a = pass ? c.x0 : c.y0; a <= (pass ? c.x1 : c.y1); ++a) {
        int first = -1, last = -1;
        for (int b = pass ? c.y0 : c.x0; b <= (pass ? c.y1 : c.x1); ++b)
          if (ModelColour(pass ? f[b * 320 + a] : f[a * 320 + b])) {
            if (first < 0) first = b;
            last = b;
          }
        for (int b = first; first >= 0 && b <= last; ++b) c.foreign += !ModelColour(pass ? f[b * 320 + a] : f[a * 320 + b]);
      }
    // The window's pixels inside the block (2 pixels in from its edges: the
    // window may show a frame a step away) against the palette's colours of
    // the model's faces the frame holds there.
    const uint8_t* rgba = Dos94Display_Palette();
    if (c.pixels && rgba && c.x1 - c.x0 >= 4 && c.y1 - c.y0 >= 4 && !window_skip_) {
      vantis_test::WindowImage image;
      std::string why;
      if (vantis_test::ReadWindow(g_ostrel.window.window, &image, &why, &window_skip_)) {
        int w = 0, h = 0;
        SDL_GetWindowSize(g_ostrel.window.window, &w, &h);
        const float scale = std::min(w / 320.0f, h / 240.0f);
        for (int y = c.y0 + 2; y <= c.y1 - 2; ++y)
          for (int x = c.x0 + 2; x <= c.x1 - 2; ++x) {
            const int wx = int((w - 320 * scale) / 2 + (x + 0.5f) * scale);
            const int wy = int((h - 240 * scale) / 2 + (y + 0.5f) * 1.2f * scale);
            ++c.window_points;
            const uint8_t i = f[y * 320 + x];
            c.window_wrong += !vantis_test::Near(image.At(wx, wy), {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], 255}, 8);
          }
      } else if (!window_skip_) {
        ADD_FAILURE() << "the window could not be read: " << why;
      }
    }
    close_.push_back(c);
  }

  Run run_;
  int32_t published_ = 0;
  bool judge_close_ = false;
  int judge_frame_ = 0;
  bool window_skip_ = false;
  std::vector<CloseCraft> close_;
};

}  // namespace

// The installation's fight flown twice with the flight set to a DOS edition:
// the DOS engine draws every frame at 320 x 200 and the display hands it to
// the classic presentation, the capture for the modern renderer holds each
// frame's objects, and the 1998 simulation moves the craft, which fire and
// hit. Both runs agree frame for frame: the object tables and the DOS
// frames.
TEST_P(DosFlightBattle, AScriptedBattleRepeatsFrameForFrame) {
  const DosEdition& edition = GetParam();
  judge_close_ = true;
  const Run first = FlyDos();
  if (HasFatalFailure()) return;
  judge_close_ = false;
  const Run second = FlyDos();
  if (HasFatalFailure()) return;
  const BattleTrace& a = first.trace;
  const BattleTrace& b = second.trace;
  std::printf("%s: %d flight frames, %zu pictures, shots %d hits %d, AI shots %d, player hit %d, effects ended %d\n",
              edition.name, a.flight_frames, a.frames.size(), a.shots, a.hits, a.ai_shots, a.player_hit, a.effects_ended);
  EXPECT_TRUE(first.dos_numbering) << "the flight ran under the DOS numbering";
  EXPECT_GE(first.recording_frames, a.flight_frames - 5) << "the recording's input buffer is the DOS engine's";
  EXPECT_EQ(g_ReplayBufferStart, nullptr) << "the flight's end lets the input buffer go";
  EXPECT_GT(a.flight_frames, edition.frames * 3 / 4);
  EXPECT_LE(a.flight_frames, edition.frames);
  ASSERT_EQ(a.tables.size(), b.tables.size());
  for (size_t f = 0; f < a.tables.size(); ++f)
    ASSERT_EQ(a.tables[f], b.tables[f]) << "the object tables part at flight frame " << f;
  // Every drawn frame is a DOS frame with something in it, and the two runs
  // drew the same frames.
  EXPECT_GE(a.frames.size(), (size_t)a.flight_frames - 5);
  EXPECT_EQ(a.lit_frames, (int)a.frames.size());
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (size_t f = 0; f < a.frames.size(); ++f)
    ASSERT_EQ(a.frames[f], b.frames[f]) << "the DOS frames part at flip " << f + 1;
  EXPECT_GT(std::set<uint64_t>(a.frames.begin(), a.frames.end()).size(), 1u) << "the picture changes";
  EXPECT_GE(first.dos_frames, a.flight_frames - 5) << "the classic presentation shows the DOS frames";
  EXPECT_GE(first.captured_views, a.flight_frames - 5) << "the capture holds the frames' objects";
  EXPECT_EQ(first.captured_edition, edition.edition == KS_EDITION_93 ? 93 : 94);
  // The craft move, fire and hit: the player's shots hit, the AI craft
  // fire and hit the player, and the explosions of the craft destroyed run
  // out.
  EXPECT_EQ(a.player_moved, 1);
  EXPECT_GT(a.shots, 0);
  EXPECT_GT(a.hits, 0) << "none of the player's shots hit";
  EXPECT_GT(a.ai_shots, 0) << "the AI craft never fired";
  EXPECT_GT(a.player_hit, 0) << "nothing hit the player";
  EXPECT_GT(a.most_effects_live, 0) << "nothing exploded";
  EXPECT_GT(a.effects_ended, 0) << "no explosion ended";
  EXPECT_EQ(b.shots, a.shots);
  EXPECT_EQ(b.hits, a.hits);
  EXPECT_EQ(b.ai_shots, a.ai_shots);
  EXPECT_EQ(b.player_hit, a.player_hit);
  // A craft drawn close to the eye, judged in the frames the object table
  // chose: drawn in its model's colours as one solid convex block (the
  // cube's outline) around the point where the engine's projection puts
  // its centre, no larger than the cube can reach and no smaller than a
  // face of it, showing its near form's colour; the window shows those
  // pixels in their palette colours.
  ASSERT_FALSE(close_.empty()) << "no frame of the battle showed a craft close in view, clear of other objects";
  int window_points = 0;
  for (const CloseCraft& c : close_) {
    std::printf("close: frame %d slot %d eye %d %d %d centre %d,%d r %d,%d block %d..%d x %d..%d %d px foreign %d window %d/%d\n",
                c.frame, c.slot, c.eye[0], c.eye[1], c.eye[2], c.cx, c.cy, c.rx, c.ry, c.x0, c.x1, c.y0, c.y1,
                c.pixels, c.foreign, c.window_wrong, c.window_points);
    const std::string at = " (flight frame " + std::to_string(c.frame) + ", craft " + std::to_string(c.slot) + ")";
    ASSERT_GT(c.pixels, 0) << "the craft nearest the eye is not drawn in its model's colours" << at;
    EXPECT_GT(c.outer, 0) << "the craft does not show its near form's colour" << at;
    EXPECT_EQ(c.foreign, 0) << "the craft's block is not solid in its model's colours" << at;
    // Close up, a turned cube's outline lies off its centre's projection by
    // up to its reach over its depth of its width.
    const double skew_x = 4 + 2.0 * (c.x1 - c.x0 + 1) * kCubeReach / c.eye[2];
    const double skew_y = 4 + 2.0 * (c.y1 - c.y0 + 1) * kCubeReach / c.eye[2];
    EXPECT_NEAR(c.x0 + c.x1, 2 * c.cx, skew_x) << "the craft is not drawn where its centre projects" << at;
    EXPECT_NEAR(c.y0 + c.y1, 2 * c.cy, skew_y) << "the craft is not drawn where its centre projects" << at;
    EXPECT_TRUE(c.x0 > c.cx - c.rx && c.x1 < c.cx + c.rx && c.y0 > c.cy - c.ry && c.y1 < c.cy + c.ry)
        << "the craft is drawn larger than its model reaches" << at;
    EXPECT_GE(c.x1 - c.x0 + 1, 2 * c.face - 1) << "the craft is drawn smaller than a face of its model" << at;
    EXPECT_EQ(c.window_wrong, 0) << "of " << c.window_points << " of the craft's pixels the window shows otherwise" << at;
    window_points += c.window_points;
  }
  if (!window_skip_) {
    EXPECT_GT(window_points, 0) << "no close craft large enough to read from the window";
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, DosFlightBattle, ::testing::ValuesIn(kDosEditions),
                         [](const ::testing::TestParamInfo<DosEdition>& info) { return std::string(info.param.name); });

// A DOS flight whose state is captured at flight frame 400 and put back
// into another flight of the same mission at its frame 100 goes on there
// as the first flight went on: the object tables and the DOS engine's
// frames agree frame for frame over the next 300 frames. This is what
// keeps every piece of state that steers a DOS flight's rules in the
// snapshot: state left out (as the cockpit's ion-exhaustion values once
// were) makes the resumed flight part from the first. The player's craft
// is left alone, so the inputs after the resume are the first flight's;
// each host frame is one whole DOS reference period (4 ticks of the DOS
// flights' 4,237 us), so no part of a tick stays in the host's clock,
// which no snapshot carries: with frames of 16,000 us the two flights'
// frames take 3 and 4 ticks at different places and the flights part for
// that alone.
class DosFlightResume : public DosFlightBattle {
 protected:
  void WatchFrame() override {
    DosFlightBattle::WatchFrame();
    const int f = frame_++;
    // From the flight's first frame on, each host frame is one DOS
    // reference period of whole ticks (the DOS flights' tick is 4,237 us).
    if (f == 0) host_step_us_ = 4ull * KsProfile_ActiveFlight()->timer_period_us;
    // The 3D view (the top 150 rows) and the cockpit below it apart.
    uint64_t view = 1469598103934665603ull, cockpit = view;
    if (Dos94_display)
      for (int i = 0; i < 320 * 200; ++i) {
        uint64_t& hash = i < 320 * 150 ? view : cockpit;
        hash = (hash ^ Dos94_display->frame[i]) * 1099511628211ull;
      }
    pictures_.push_back({view, cockpit});
    if (f != at_) return;
    const KsEditionId edition = GetParam().edition;
    if (apply_) {
      result_ = KsReplaySnapshot_Apply(image_.data(), image_.size(), edition, KS_REPLAY_LAYOUT_NATIVE, rate_);
    } else {
      image_.assign(KsReplaySnapshot_Size(edition, KS_REPLAY_LAYOUT_NATIVE), 0);
      result_ = KsReplaySnapshot_Capture(image_.data(), image_.size(), edition);
      rate_ = KsProfile_ActiveFlightRate();  // the image carries the flight's update rate
    }
  }
  BattleTrace FlyFrom(int at, bool apply, int frames) {
    frame_ = 0, at_ = at, apply_ = apply, result_ = 0;
    pictures_.clear();
    return Fly(TimedMission(), frames, false);
  }
  int frame_ = 0, at_ = -1, result_ = 0;
  bool apply_ = false;
  int32_t rate_ = 0;
  std::vector<uint8_t> image_;
  std::vector<std::array<uint64_t, 2>> pictures_;
};

TEST_P(DosFlightResume, AFlightResumedFromItsSnapshotGoesOnFrameForFrame) {
  autopilot_ = false;
  const BattleTrace first = FlyFrom(400, false, 700);
  if (HasFatalFailure()) return;
  const std::vector<std::array<uint64_t, 2>> first_pictures = pictures_;

  ASSERT_EQ(result_, 1) << "the capture at frame 400";
  const BattleTrace resumed = FlyFrom(100, true, 400);
  if (HasFatalFailure()) return;
  ASSERT_EQ(result_, 1) << "the apply at frame 100";
  ASSERT_EQ(first.tables.size(), 700u);
  ASSERT_EQ(resumed.tables.size(), 400u);
  ASSERT_EQ(first_pictures.size(), 700u);
  ASSERT_EQ(pictures_.size(), 400u);
  ASSERT_NE(first.tables[100], first.tables[400]) << "frame 100 is not yet the state of frame 400";
  ASSERT_NE(first.tables[400], first.tables[699]) << "the flight goes on after the capture";
  ASSERT_NE(first_pictures[401][0], first_pictures[699][0]) << "the picture changes after the capture";
  // The frames after the resume whose tables, view and cockpit part from
  // the first flight's (the frame drawn before the snapshot is put back is
  // the second flight's own).
  int first_parting[3] = {-1, -1, -1};
  for (int k = 0; k < 300; ++k) {
    const bool parted[3] = {resumed.tables[100 + k] != first.tables[400 + k],
                            k > 0 && pictures_[100 + k][0] != first_pictures[400 + k][0],
                            k > 0 && pictures_[100 + k][1] != first_pictures[400 + k][1]};
    for (int p = 0; p < 3; ++p)
      if (parted[p] && first_parting[p] < 0) first_parting[p] = k;
  }
  std::printf("%s: first frame after the resume that parts: tables %d, view %d, cockpit %d\n", GetParam().name,
              first_parting[0], first_parting[1], first_parting[2]);
  EXPECT_EQ(first_parting[0], -1) << "the object tables part from the first flight's";
  EXPECT_EQ(first_parting[1], -1) << "the DOS frame's view parts from the first flight's";
  EXPECT_EQ(first_parting[2], -1) << "the DOS frame's cockpit parts from the first flight's";
}

const DosEdition kResumeEditions[] = {
    {"Kestra1994", "ks94", KS_EDITION_94, 700},
    {"Kestra1993", "ks93", KS_EDITION_93, 700},
};
INSTANTIATE_TEST_SUITE_P(Editions, DosFlightResume, ::testing::ValuesIn(kResumeEditions),
                         [](const ::testing::TestParamInfo<DosEdition>& info) { return std::string(info.param.name); });

// Ion fire that knocks out every system of the player's craft in a DOS
// flight. The player holds the fire key and the stick hard over, as a
// player at the controls would, first with the craft whole, then after the
// ion hits: the whole craft fires and turns; the exhausted one neither
// fires nor turns, and the DOS cockpit's ion-exhaustion values are set.
class DosIonExhaustion : public DosFlightBattle {
 protected:
  struct Phase {
    uint16_t shots = 0, heading = 0;  // at its start
    int shots_fired = -1, turned = -1;
  };
  void WatchFrame() override {
    DosFlightBattle::WatchFrame();
    const uint16_t self = g_playerFlightState.slot;
    if (self >= FLIGHTOBJ_CRAFT || !KsFlightSim_IsPlayerControl()) return;
    const int f = frame_++;
    // Each phase: hold the controls 90 frames; measure over the last 60
    // (the stick's turn rate takes its first frames to build or die away).
    auto controls = [this](bool held) {
      PushKey(SDL_SCANCODE_LCTRL, held);
      controllers_.SetAxis(pad_, SDL_GAMEPAD_AXIS_LEFTX, held ? 32000 : 0);
    };
    auto measure = [self](Phase* p, bool start) {
      const uint16_t shots = g_playerFlightState.laserShots, heading = g_objectTable[self].heading;
      if (start) {
        p->shots = shots, p->heading = heading;
      } else {
        p->shots_fired = shots - p->shots;
        p->turned = (uint16_t)(heading - p->heading);
      }
    };
    if (f == 20 || f == 140) controls(true);
    if (f == 50) measure(&whole_, true);
    if (f == 110) measure(&whole_, false), controls(false);
    if (f == 120) {
      // The enemy's ion bolts, as the collision pass hands them to the
      // damage, until the craft has no system left: a bolt's charge beyond
      // the shields knocks out a system for every 200, and what it finds
      // no system left for exhausts the cockpit.
      KsFlightObject& bolt = g_objectTable[kBolt];
      saved_bolt_ = bolt;
      for (int hit = 0; hit < 4 && g_craftTable[self].ionSystemFlags != 0; ++hit) {
        bolt = {};
        bolt.kind = 1, bolt.genus = 6;
        bolt.type = (uint8_t)KsFlightTypes_ObjectType(147);
        bolt.owner = kEnemy;
        bolt.iff = g_objectTable[kEnemy].iff;
        bolt.impactDamage = 30000;
        collide_damagecraft(self, 0, kBolt, 0);
      }
      bolt = saved_bolt_;
      systems_ = g_craftTable[self].ionSystemFlags;
      health_ = Dos94_ionExhaustedHealth, timer_ = Dos94_ionExhaustedRepairTimer;
    }
    if (f == 170) measure(&exhausted_, true);
    if (f == 230) measure(&exhausted_, false), controls(false);
  }
  static constexpr uint16_t kBolt = 60, kEnemy = 6;
  int frame_ = 0;
  Phase whole_, exhausted_;
  KsFlightObject saved_bolt_ = {};
  int systems_ = -1, health_ = -1, timer_ = -1;
};

TEST_P(DosIonExhaustion, LeavesThePlayersCraftUnableToFireOrTurn) {
  autopilot_ = false;
  const Run run = FlyDos();
  if (HasFatalFailure()) return;
  std::printf("%s: whole: %d shots, turned %d; exhausted: %d shots, turned %d; systems %d, cockpit %d %d\n",
              GetParam().name, whole_.shots_fired, whole_.turned, exhausted_.shots_fired, exhausted_.turned, systems_,
              health_, timer_);
  ASSERT_GE(run.trace.flight_frames, 230);
  EXPECT_GT(whole_.shots_fired, 0) << "the whole craft fires";
  EXPECT_NE(whole_.turned, 0) << "the whole craft turns";
  EXPECT_EQ(systems_, 0) << "the ion hits left no system";
  EXPECT_EQ(health_, 0);
  EXPECT_EQ(timer_, 2) << "the cockpit's ion-exhaustion repair state";
  EXPECT_EQ(exhausted_.shots_fired, 0) << "the exhausted craft fires";
  EXPECT_EQ(exhausted_.turned, 0) << "the exhausted craft turns";
}

const DosEdition kIonEditions[] = {
    {"Kestra1994", "ks94", KS_EDITION_94, 240},
    {"Kestra1993", "ks93", KS_EDITION_93, 240},
};
INSTANTIATE_TEST_SUITE_P(Editions, DosIonExhaustion, ::testing::ValuesIn(kIonEditions),
                         [](const ::testing::TestParamInfo<DosEdition>& info) { return std::string(info.param.name); });

// A DOS edition's flight of one mission of its installation, the player at
// the controls, at the DOS editions' frame rate.
class DosMissionFlight : public BattleHost, public ::testing::WithParamInterface<DosEdition> {
 protected:
  void SetUpFlight(const vantis_test::MissionFile& mission) {
    const DosEdition& edition = GetParam();
    user_config_ = std::string("version: 1\nflight:\n  version: \"") + edition.version + "\"\n";
    mission_ = mission;
    (edition.edition == KS_EDITION_93 ? ks93_ : ks94_) =
        vantis_test::DosFlightInstallation(edition.edition == KS_EDITION_93, mission);
    host_step_us_ = kDosStepUs;
    autopilot_ = false;
    BattleHost::SetUp();
  }
  vantis_test::MissionFile mission_;
};

// The battle station's surface in a DOS flight: the installation's mission
// flown 10,240 above the surface, the player pushing the stick forward until
// the view looks steeply down. The DOS frame then shows the surface's own
// background colour 177 where nothing of the station covers the view, the
// station's pieces over it, and no stars.
class DosStationSurface : public DosMissionFlight {
 protected:
  void SetUp() override { SetUpFlight(vantis_test::DosSurfaceMission()); }
  void WatchFrame() override {
    if (!KsFlightSim_IsPlayerControl() || !Dos94_display) return;
    const int f = frame_++;
    if (f == 10) controllers_.SetAxis(pad_, SDL_GAMEPAD_AXIS_LEFTY, -32000);
    surface_ |= g_grimholdSurfaceModeActive != 0;
    const int16_t depth_up = Dos94_display->transform.camera.matrix[2][2];
    if (depth_up >= -0x6000 || KsPresentation_BaseSource() != 2) return;
    // The 3D view of the cockpit's forward view: its top 150 rows.
    int background = 0, stars = 0, other = 0;
    for (int i = 0; i < 320 * 150; ++i) {
      const uint8_t c = Dos94_display->frame[i];
      background += c == 177;
      stars += c >= 248;
      other += c != 177 && c < 248;
    }
    most_other_ = std::max(most_other_, other);
    mixed_frames_ += background > 0 && other > 0;
    ++down_frames_;
    most_background_ = std::max(most_background_, background);
    most_stars_ = std::max(most_stars_, stars);
  }
  int frame_ = 0, down_frames_ = 0, most_background_ = 0, most_stars_ = 0, most_other_ = 0, mixed_frames_ = 0;
  bool surface_ = false;
};

TEST_P(DosStationSurface, LookingDownShowsTheSurfaceColourAndNoStars) {
  const BattleTrace trace = Fly(mission_, GetParam().frames, false);
  if (HasFatalFailure()) return;
  std::printf("%s: %d flight frames, %d looking down, background pixels up to %d, stars up to %d, others up to %d, %d both\n",
              GetParam().name, trace.flight_frames, down_frames_, most_background_, most_stars_, most_other_, mixed_frames_);
  EXPECT_TRUE(surface_) << "the mission flew over the battle station's surface";
  ASSERT_GT(down_frames_, 5) << "the view never looked steeply down";
  EXPECT_GT(most_background_, 0) << "no pixel of the surface's background colour";
  EXPECT_EQ(most_stars_, 0) << "stars over the surface";
  EXPECT_GT(mixed_frames_, 0) << "nothing of the station drawn over the surface's colour";
}

const DosEdition kSurfaceEditions[] = {
    {"Kestra1994", "ks94", KS_EDITION_94, 300},
    {"Kestra1993", "ks93", KS_EDITION_93, 300},
};
INSTANTIATE_TEST_SUITE_P(Editions, DosStationSurface, ::testing::ValuesIn(kSurfaceEditions),
                         [](const ::testing::TestParamInfo<DosEdition>& info) { return std::string(info.param.name); });

// The battle station's trench in a DOS flight: the installation's mission
// flown from inside the trench (halfway down its walls, on its centre
// line). The DOS frame's view is walled in: its lower corners and its
// bottom centre show the two walls and the floor, three quads of the
// station's colours rather than the sky's background or stars.
class DosStationTrench : public DosStationSurface {
 protected:
  void SetUp() override { SetUpFlight(vantis_test::DosTrenchMission()); }
  void WatchFrame() override {
    if (!KsFlightSim_IsPlayerControl() || !Dos94_display || KsPresentation_BaseSource() != 2) return;
    if (frame_++ < 3 || samples_.size() >= 20) return;
    const uint8_t* frame = Dos94_display->frame;
    samples_.push_back({frame[140 * 320 + 5], frame[140 * 320 + 160], frame[140 * 320 + 314]});
    trench_ |= g_objectTable[g_playerFlightState.slot].z < 0;
  }
  std::vector<std::array<uint8_t, 3>> samples_;
  bool trench_ = false;
};

TEST_P(DosStationTrench, TheWallsAndFloorFillTheViewsLowerEdge) {
  Fly(mission_, 40, false);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(samples_.empty());
  EXPECT_TRUE(trench_) << "the flight started in the trench";
  int walled = 0;
  for (const auto& s : samples_) {
    std::printf("%s: left %d floor %d right %d\n", GetParam().name, s[0], s[1], s[2]);
    bool station = true;
    for (uint8_t c : s) station &= c != 247 && c != 177 && c < 248;
    walled += station && s[0] != s[1] && s[2] != s[1];
  }
  EXPECT_EQ(walled, (int)samples_.size()) << "a frame's lower edge showed no wall or floor";
}

INSTANTIATE_TEST_SUITE_P(Editions, DosStationTrench, ::testing::ValuesIn(kSurfaceEditions),
                         [](const ::testing::TestParamInfo<DosEdition>& info) { return std::string(info.param.name); });

// The proving-ground course in a DOS flight, flown as the front end starts
// it (the proving ground's flight with its training craft): the
// installation's mission holds a course gate on the course's axis (the
// world's y axis, which the craft climbs), the next gate farther and 6,144
// to its right, and the finish gate (which sets the course's clock) as far
// to its left. The DOS frame shows the first gate centred on the view's
// centre column, the next gate right of it and the finish gate left of it,
// the two mirrored about the centre and smaller, with gaps between. No
// gate is current before the course starts: every lamp frame shows the
// dark lamp material.
class DosProvingGround : public DosMissionFlight {
 protected:
  void SetUp() override {
    flight_scene_ = 2;          // the proving ground
    shipext_Set_Train_Ship(0);  // its first training craft: the mission's craft type 1
    SetUpFlight(vantis_test::DosCourseMission());
  }
  void WatchFrame() override {
    if (!KsFlightSim_IsPlayerControl() || !Dos94_display || KsPresentation_BaseSource() != 2) return;
    course_ |= g_missionRuntimeState.courseActive != 0;
    types_ = {g_missionObjects[0].missionType, g_missionObjects[1].missionType, g_missionObjects[2].missionType};
    if (frame_++ != 10) return;
    const std::set<int> dark = vantis_test::DosMaterialShades(vantis_test::kDosGateLampMaterial);
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 320; ++x) {
        const uint8_t c = Dos94_display->frame[y * 320 + x];
        if (dark.count(c)) ++columns_[x];
      }
  }
  int frame_ = 0;
  bool course_ = false;
  std::array<int, 3> types_ = {};
  std::array<int, 320> columns_ = {};  // lamp pixels per column
};

TEST_P(DosProvingGround, GatesAreDrawnWhereTheCoursePutsThem) {
  const BattleTrace trace = Fly(mission_, 20, false);
  if (HasFatalFailure()) return;
  ASSERT_GE(trace.flight_frames, 15) << "the course flight ended early";
  EXPECT_TRUE(course_) << "the flight ran as a proving-ground course";
  EXPECT_EQ(types_, (std::array<int, 3>{110, 110, 109})) << "the course objects' DOS models";
  // The runs of lamp columns: the first gate's round the centre column, the
  // next gate's right of it, the finish gate's left of it.
  ASSERT_GT(columns_[160], 0) << "the gate was not drawn on the course's axis";
  int gate0 = 160, gate1 = 160;
  while (gate0 > 0 && columns_[gate0 - 1] > 0) --gate0;
  while (gate1 < 319 && columns_[gate1 + 1] > 0) ++gate1;
  int next0 = gate1 + 1, finish1 = gate0 - 1;
  while (next0 < 320 && columns_[next0] == 0) ++next0;
  while (finish1 >= 0 && columns_[finish1] == 0) --finish1;
  int next1 = next0, finish0 = finish1;
  while (next1 < 319 && columns_[next1 + 1] > 0) ++next1;
  while (finish0 > 0 && columns_[finish0 - 1] > 0) --finish0;
  std::printf("%s: gate in columns %d..%d, next gate in %d..%d, finish gate in %d..%d\n", GetParam().name, gate0,
              gate1, next0, next1, finish0, finish1);
  EXPECT_NEAR(gate0 + gate1, 319, 2) << "the gate does not stand on the view's centre column";
  ASSERT_LT(next0, 320) << "the next gate was not drawn";
  ASSERT_GE(finish1, 0) << "the finish gate was not drawn";
  EXPECT_GT(next0, gate1 + 2) << "the next gate does not stand apart right of the gate";
  EXPECT_LT(finish1, gate0 - 2) << "the finish gate does not stand apart left of the gate";
  EXPECT_NEAR(finish0 + next1, 319, 2) << "the next and the finish gate are not mirrored about the centre";
  EXPECT_NEAR(finish1 + next0, 319, 2) << "the next and the finish gate are not mirrored about the centre";
  EXPECT_LT(next1 - next0, gate1 - gate0) << "the farther gate is not drawn smaller";
}

INSTANTIATE_TEST_SUITE_P(Editions, DosProvingGround, ::testing::ValuesIn(kSurfaceEditions),
                         [](const ::testing::TestParamInfo<DosEdition>& info) { return std::string(info.param.name); });

// A known craft drawn close up in a DOS flight: one raider 2,048 straight
// ahead of the player, both level and on one heading, so the view sees the
// back face of the raider's model (the installation's small model: a cube
// of colour 3). Each sampled frame shows it as a solid block of that one
// colour on the view's centre column, a little taller than wide (the DOS
// frame's pixels are taller than wide), and its size follows the distance
// as a projection does: width times depth stays the same as the player
// closes in.
class DosCraftCloseUp : public DosMissionFlight {
 protected:
  void SetUp() override {
    vantis_test::MissionFile mission = TimedMission();
    mission.groups.resize(1);  // the player, without wingmen
    vantis_test::MissionGroup raider;
    raider.name = "Raider";
    raider.craft_type = vantis_test::kFlightOpponentCraft;
    raider.y[0] = 8;
    mission.groups.push_back(raider);
    SetUpFlight(mission);
  }
  struct Sample {
    int x0 = 320, x1 = -1, y0 = 150, y1 = -1, pixels = 0;
    std::set<int> colours;  // every colour inside the block's box
    int32_t depth = 0;
  };
  void WatchFrame() override {
    if (!KsFlightSim_IsPlayerControl() || !Dos94_display || KsPresentation_BaseSource() != 2) return;
    const int f = frame_++;
    if (f > 8) return;
    Sample s;
    const uint8_t* frame = Dos94_display->frame;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 320; ++x)
        if (frame[y * 320 + x] == 3) {
          ++s.pixels;
          s.x0 = std::min(s.x0, x), s.x1 = std::max(s.x1, x), s.y0 = std::min(s.y0, y), s.y1 = std::max(s.y1, y);
        }
    for (int y = s.y0; y <= s.y1; ++y)
      for (int x = s.x0; x <= s.x1; ++x) s.colours.insert(frame[y * 320 + x]);
    for (int k = 0; k < (int)FLIGHTOBJ_CRAFT; ++k)
      if (k != g_playerFlightState.slot && g_objectTable[k].type && g_objectTable[k].kind == 0)
        s.depth = g_objectTable[k].y - g_objectTable[g_playerFlightState.slot].y;
    samples_.push_back(s);
  }
  int frame_ = 0;
  std::vector<Sample> samples_;
};

TEST_P(DosCraftCloseUp, IsDrawnInItsModelsShapeAndColours) {
  Fly(mission_, 10, false);
  if (HasFatalFailure()) return;
  // The frames of the run in, from where the model's near form shows to
  // before the raider fills the view.
  std::vector<Sample> close;
  for (const Sample& s : samples_) {
    std::printf("%s: raider %d ahead: %d..%d x %d..%d, %d pixels\n", GetParam().name, s.depth, s.x0, s.x1, s.y0, s.y1,
                s.pixels);
    if (s.depth >= 400 && s.depth <= 1800) close.push_back(s);
  }
  ASSERT_GE(close.size(), 3u) << "the player did not close in on the raider";
  const double first = (close[0].x1 - close[0].x0 + 1) * double(close[0].depth);
  for (size_t i = 0; i < close.size(); ++i) {
    const Sample& s = close[i];
    const int width = s.x1 - s.x0 + 1, height = s.y1 - s.y0 + 1;
    ASSERT_GT(s.pixels, 0) << "the raider was not drawn " << s.depth << " ahead";
    EXPECT_EQ(s.pixels, width * height) << "the raider's block is not solid " << s.depth << " ahead";
    EXPECT_EQ(s.colours, std::set<int>{3}) << "the raider's colours are not its model's " << s.depth << " ahead";
    EXPECT_NEAR(s.x0 + s.x1, 319, 2) << "the raider is off the view's centre column " << s.depth << " ahead";
    EXPECT_NEAR(width * double(s.depth) / first, 1.0, 0.3) << "the raider's size does not follow its distance";
    if (i > 0) {
      EXPECT_GT(width, close[i - 1].x1 - close[i - 1].x0 + 1) << "the nearer raider is not drawn larger";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, DosCraftCloseUp, ::testing::ValuesIn(kSurfaceEditions),
                         [](const ::testing::TestParamInfo<DosEdition>& info) { return std::string(info.param.name); });

// The DOS engine's craft definitions as the program binds them: each the
// 1998 definition of the paired craft, its projectile and warhead types in
// the DOS slots, its 1998 name as its cockpit's and its long name, and the
// DOS short name as its own; the 1998 rows come back with the 1998 flight.
TEST(DosCraftDefinitions, TakeThePairedCraftsValuesAndNameTheirCockpits) {
  vantis_test::ResetOstrelState();
  KsGameLinks_Install();
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  const KsCraftTypeDef kestra = *spec_definition(0);    // object type 1
  const KsCraftTypeDef dorvan = *spec_definition(3);    // object type 4, the expansion craft
  const KsCraftTypeDef fighter = *spec_definition(4);   // object type 5
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  const struct {
    int row;  // DOS definition: slot - 1, then slots 118 and 119
    const KsCraftTypeDef& paired;
    const char* short_name;  // the target display's
  } cases[] = {{0, kestra, "KESTRA"}, {3, fighter, "V-FTR"}, {17, dorvan, "DORVAN"}};
  for (const auto& c : cases) {
    const KsCraftTypeDef* row = spec_definition(c.row);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, c.short_name) << c.row;
    EXPECT_STREQ(spec_longname(row), c.paired.name) << c.row << ": the messages announce the long name";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row->spare68)), std::string(c.paired.name).substr(0, 8));
    EXPECT_EQ(row->hullStrength, c.paired.hullStrength) << c.row;
    EXPECT_EQ(row->maxSpeed, (c.paired.maxSpeed * 40 + 4) / 9) << c.row << ": the speeds the DOS flights were tuned at";
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(row->weaponType[k], c.paired.weaponType[k] ? KsFlightTypes_PairedSlot(c.paired.weaponType[k]) : 0)
          << c.row << " system " << k;
    for (int k = 0; k < 2; ++k)
      EXPECT_EQ(row->launcherType[k], c.paired.launcherType[k] ? KsFlightTypes_PairedSlot(c.paired.launcherType[k]) : 0)
          << c.row << " launcher " << k;
  }
  // Every DOS craft's name leaves the target display's 16 characters room
  // for ": ", a group name of six letters and a wingman's number.
  for (int row = 0; row < (int)KS_FLIGHT_TYPES_DOS_CRAFT_DEFS; ++row) {
    const size_t length = strnlen(spec_definition(row)->name, sizeof spec_definition(row)->name);
    EXPECT_GT(length, 0u) << row;
    EXPECT_LE(length + 2 + 6 + 2, 16u) << row << ": " << spec_definition(row)->name;
  }
  EXPECT_EQ(spec_definition(0)->weaponType[0], 18) << "the player's laser";
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  EXPECT_EQ(spec_definition(0)->weaponType[0], kestra.weaponType[0]);
  EXPECT_EQ(spec_definition(0)->spare68[0], 0);
  KsGameLinks_Remove();
}

