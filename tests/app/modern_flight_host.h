// The host of the program tests that look at the modern flight picture: a
// flight of the synthetic installation with the modern renderer beside the
// classic picture, key taps as the player's, the window read back once it
// settles, and the craft of a picture found as blobs of colour off space.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "flight_chain_host.h"
#include "game98/world/flightobj.h"
#include "ostrel/platform/core.h"
#include "remaster/driver/remaster.h"
#include "support/platform_events.h"
#include "support/window_readback.h"

namespace modern_flight {

using namespace flight_chain;
using vantis_test::Rgba;

// The program's temporal upscaling modes are not linked to the scene yet
// (each frame would log that the configured mode cannot be set up).
constexpr char kNoUpscaling[] = "version: 1\nrender:\n  temporal_upscaling:\n    mode: \"off\"\n";

// The patrol with its opponents `ahead` x 256 units ahead of the player
// (the usual patrol: 51,200). A picture test reads the craft a few seconds
// in, when the 1998 player at the Kestra's speed has covered some 4,000 to
// 7,500 units and a DOS player, four and a half times as fast, that much
// more: nearer opponents show the 1998 craft at the distance the DOS
// flights show theirs, where each covers enough pixels for its shape, its
// colours and its light to be judged (from 44,000 a craft is some six
// pixels).
inline vantis_test::MissionFile NearOpponentsMission(int16_t ahead) {
  vantis_test::MissionFile mission = vantis_test::FlightMission();
  mission.groups[vantis_test::kFlightOpponentGroup].y[0] = ahead;
  return mission;
}

class ModernFlight : public FlightChainHost {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(640, 480); }
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
    modern_renderer_ = true;
    step_us_ = kStepUs;
    StartFlight();
  }
  virtual void StartFlight() { Start(KS_FLIGHT_MODE_640x480x16, vantis_test::FlightMission(), UserConfig()); }
  virtual std::string UserConfig() { return ""; }
  static KsRemasterStatus Status() {
    KsRemasterStatus s;
    KsRemaster_Status(&s);
    return s;
  }
  static std::string Describe(const KsRemasterStatus& s) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "requested %d visible %d late %d world %d classic %d blend %.3f assets %d/%d view %d cockpit %d "
                  "scene %d",
                  s.modern_requested, s.modern_visible, s.modern_late, s.world_ready, s.classic_needed, s.blend_value,
                  s.assets_ready, s.assets_failed, s.flight_view, s.cockpit_ready, s.scene_ok);
    return text;
  }
  // A key down in one frame and up in the next.
  void Tap(SDL_Scancode key) {
    vantis_test::PushKeyEvent(key, true);
    ASSERT_EQ(RunHostFrame(), 1);
    vantis_test::PushKeyEvent(key, false);
    ASSERT_EQ(RunHostFrame(), 1);
  }
  // A key pressed and let go between two frames: both events reach the
  // program in one frame.
  void TapWithinFrame(SDL_Scancode key) {
    vantis_test::PushKeyEvent(key, true);
    vantis_test::PushKeyEvent(key, false);
    ASSERT_EQ(RunHostFrame(), 1);
  }
  // Runs frames until the blend reaches `value`; whether it did.
  bool BlendTo(float value, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      if (Status().blend_value == value) return true;
      if (RunHostFrame() != 1) return false;
    }
    return Status().blend_value == value;
  }
  // The fade of a paused flight's picture to `value` (whether it got
  // there), in host frames of kPausedFadeStepUs; its frames are not judged.
  bool PausedBlendTo(float value, int frames) {
    if (KsFlightSim_IsPaused() != 1 || step_us_ == 0) {
      ADD_FAILURE() << "a paused fade needs a paused flight on the fixed step";
      return false;
    }
    const uint64_t step = step_us_;
    step_us_ = kPausedFadeStepUs;
    const bool reached = BlendTo(value, frames);
    step_us_ = step;
    return reached;
  }
  // The window once three reads in a row agree (it shows a frame a little
  // after its present); false with the reason, `skip` when it cannot be read.
  bool SettledWindow(vantis_test::WindowImage* out, std::string* why, bool* skip) {
    vantis_test::WindowImage image;
    int agreeing = 0;
    for (int frame = 0; frame < 30 && agreeing < 3; ++frame) {
      if (RunHostFrame() != 1) return false;
      if (!vantis_test::ReadWindow(g_ostrel.window.window, &image, why, skip)) {
        if (*skip) return false;
        agreeing = 0;
        continue;
      }
      agreeing = !out->pixels.empty() && out->pixels.size() == image.pixels.size() &&
                         std::equal(image.pixels.begin(), image.pixels.end(), out->pixels.begin(),
                                    [](Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b; })
                     ? agreeing + 1
                     : 1;
      *out = image;
    }
    return agreeing == 3;
  }
  static uint16_t Opponent() {
    for (uint16_t slot = 0; slot < (uint16_t)FLIGHTOBJ_CRAFT; ++slot)
      if (g_objectTable[slot].type != 0 && g_craftTable[slot].flightGroup == vantis_test::kFlightOpponentGroup)
        return slot;
    return 0xffff;
  }
};

// The craft of a picture inside a box: the pixels that differ from the
// box's commonest colour (space) with at least two such neighbours (a star
// is a pixel or two on its own), grouped into 8-connected blobs.
using Pixels = std::set<std::pair<int, int>>;
struct Blob {
  Pixels pixels;
  double x = 0, y = 0;  // centroid
  int top = 0, bottom = 0;
};
// Pixels grouped into 8-connected blobs; `box` bounds their rows.
inline std::vector<Blob> GroupBlobs(Pixels pixels, const int box[4]) {
  std::vector<Blob> blobs;
  while (!pixels.empty()) {
    Blob b;
    std::vector<std::pair<int, int>> open = {*pixels.begin()};
    pixels.erase(pixels.begin());
    while (!open.empty()) {
      const auto [x, y] = open.back();
      open.pop_back();
      b.pixels.insert({x, y});
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (pixels.erase({x + dx, y + dy})) open.push_back({x + dx, y + dy});
    }
    b.top = box[3], b.bottom = box[2];
    for (const auto& [x, y] : b.pixels) {
      b.x += x, b.y += y;
      b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
    }
    b.x /= (double)b.pixels.size(), b.y /= (double)b.pixels.size();
    blobs.push_back(b);
  }
  return blobs;
}
inline std::vector<Blob> CraftOf(const vantis_test::WindowImage& image, const int box[4]) {
  auto key = [&](int x, int y) {
    const Rgba c = image.At(x, y);
    return (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
  };
  std::map<uint32_t, int> counts;
  for (int y = box[2]; y < box[3]; ++y)
    for (int x = box[0]; x < box[1]; ++x) ++counts[key(x, y)];
  const uint32_t space =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
          ->first;
  Pixels lit, craft;
  for (int y = box[2]; y < box[3]; ++y)
    for (int x = box[0]; x < box[1]; ++x)
      if (key(x, y) != space) lit.insert({x, y});
  for (const auto& [x, y] : lit) {
    int around = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) around += (dx || dy) && lit.count({x + dx, y + dy});
    if (around >= 2) craft.insert({x, y});
  }
  return GroupBlobs(craft, box);
}

// The pixels within a pixel of the blobs.
inline Pixels Around(const std::vector<Blob>& blobs) {
  Pixels near;
  for (const Blob& b : blobs)
    for (const auto& [x, y] : b.pixels)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near.insert({x + dx, y + dy});
  return near;
}

}  // namespace modern_flight
