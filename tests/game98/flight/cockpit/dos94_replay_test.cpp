#include "game98/flight/cockpit/dos94_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/replay.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/mission/species.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_sim.h"
#include "game98/render/frame_fixture.h"
#include "port/record/recording_file.h"
#include "support/cockpit_panel_files.h"
#include "support/flight_types_stand_in.h"

namespace {

using vantis_test::TestFrame;

// Every panel sprite record r is a single pixel of colour r + 1: the record
// a button shows is read back from the frame the real sprite routine drew
// it into.
const std::vector<std::vector<uint8_t>> g_sprites = [] {
  std::vector<std::vector<uint8_t>> records;
  for (uint32_t r = 0; r < FEDISKIO_PANEL_SPRITE_COUNT; ++r)
    records.push_back(vantis_test::PanelSolidSprite(1, 1, (uint8_t)(r + 1)));
  return records;
}();

// The fields' text is drawn in a font whose glyphs carry their
// character's bits, read back from the frame.
constexpr uint16_t kStride = 2 + vantis_test::kReadableRows * 8;
const std::vector<uint8_t> g_font = vantis_test::ReadableFont(kStride);

// The replay pieces over the cockpit's sprite table, the replay camera's
// objects and the film's name; the replay screen rather than the cockpit
// panel until a test says otherwise.
class ReplayPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(saved_sprites_, g_hudPanelSpriteDataByIndex, sizeof saved_sprites_);
    for (uint32_t i = 0; i < FEDISKIO_PANEL_SPRITE_COUNT; ++i)
      g_hudPanelSpriteDataByIndex[i] = const_cast<uint8_t*>(g_sprites[i].data());
    font_ = g_flightFontGlyphTableSw, stride_ = g_flightFontGlyphStrideSw;
    lowercase_ = g_flightFontHasLowercase, shadow_ = g_flightTextShadowEnabled;
    g_flightFontGlyphTableSw = g_font.data(), g_flightFontGlyphStrideSw = kStride;
    g_flightFontHasLowercase = 1, g_flightTextShadowEnabled = 0;
    // Centred text is measured in the flight's font, as the program binds it.
    festring_bindfontsource();
    saved_mode_ = g_flightDisplaySurfaceMode;
    saved_camera_ = g_replayCamera;
    saved_track_ = g_trackobject;
    saved_visible_ = g_ReplayChaseStatusVisible;
    std::memcpy(saved_clip_, g_ReplayClipName, sizeof saved_clip_);
    std::strcpy(g_ReplayClipName, "test");
    Cockpit(0);
    g_trackobject = g_replayCamera.chase_object = REPLAY_NO_OBJECT;
    types_ = spec_typetables();
    vantis_test::BindFlightTypesWithoutDos(&types_);
  }
  void TearDown() override {
    KsFlightTypes_Bind(nullptr, nullptr);
    g_objectTable[5] = {};
    g_craftTable[5] = {};
    std::memcpy(g_hudPanelSpriteDataByIndex, saved_sprites_, sizeof saved_sprites_);
    g_flightDisplaySurfaceMode = saved_mode_;
    g_replayCamera = saved_camera_;
    g_trackobject = saved_track_;
    g_ReplayChaseStatusVisible = saved_visible_;
    std::memcpy(g_ReplayClipName, saved_clip_, sizeof saved_clip_);
    festring_unbindfontsource();
    g_flightFontGlyphTableSw = font_, g_flightFontGlyphStrideSw = stride_;
    g_flightFontHasLowercase = lowercase_, g_flightTextShadowEnabled = shadow_;
  }
  // Every pixel back to the fill: nothing drawn.
  void Blank() { std::fill(frame_.pixels_.begin(), frame_.pixels_.end(), frame_.fill_); }
  // Every pixel of the box [left, right) x [top, bottom) drawn, and none
  // of the pixels beside its four sides.
  bool Filled(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x)
        if (frame_.At(x, y) == frame_.fill_) return false;
    return frame_.At(left - 1, top) == frame_.fill_ && frame_.At(right, top) == frame_.fill_ &&
           frame_.At(left, top - 1) == frame_.fill_ && frame_.At(left, bottom) == frame_.fill_;
  }
  // The pixels drawn outside the given boxes and places.
  size_t DrawnOutside(const std::vector<std::array<int32_t, 4>>& boxes) const {
    size_t n = 0;
    for (const TestFrame::Written& w : frame_.Changes()) {
      bool inside = false;
      for (const auto& b : boxes) inside = inside || (w.x >= b[0] && w.x < b[2] && w.y >= b[1] && w.y < b[3]);
      n += !inside;
    }
    return n;
  }
  // The text a box [left, right) shows on its row `top`, read glyph by glyph;
  // `colour` gets its glyphs' colour. The box's colour is its bottom-left
  // pixel, below the glyphs.
  std::string Text(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t* colour = nullptr) const {
    const uint32_t box = frame_.At(left, bottom - 1);
    auto ink = [&](int32_t x, int32_t y) { return frame_.At(x, y) != box && frame_.At(x, y) != frame_.fill_; };
    int32_t x = left;
    while (x < right && !(ink(x, top) && ink(x, top + vantis_test::kReadableRows - 1))) ++x;
    if (x >= right) return "";
    if (colour) *colour = frame_.At(x, top);
    return vantis_test::ReadText([&](int32_t px, int32_t py) { return frame_.At(px, py); }, x, top, right);
  }
  // The 8-bit replay screen the pieces draw on, through the real routines.
  vantis_test::FlightDrawing drawing_;
  TestFrame frame_{320, 200, 1};
  const uint8_t* font_ = nullptr;
  uint16_t stride_ = 0;
  uint8_t lowercase_ = 0, shadow_ = 0;
  uint8_t* saved_sprites_[FEDISKIO_PANEL_SPRITE_COUNT];
  uint16_t saved_mode_ = 0, saved_track_ = 0;
  KsReplayCamera saved_camera_ = {};
  uint8_t saved_visible_ = 0;
  char saved_clip_[sizeof g_ReplayClipName];
  KsFlightTypesSim types_;

  // The flight display shows the cockpit (the replay panel over it) or not
  // (the replay screen).
  static void Cockpit(int shown) { g_flightDisplaySurfaceMode = static_cast<uint16_t>(shown ? 1 : 0); }
};

TEST_F(ReplayPieces, ButtonLayout) {
  struct Case {
    int cockpit, button;
    intptr_t record;
    int32_t x, y;
  };
  const Case cases[] = {
      {0, 3, 132, 62, 147}, {1, 3, 114, 82, 1},   {0, 17, 146, 86, 165}, {1, 17, 128, 75, 164},
      {0, 18, 129, 37, 147}, {1, 37, 148, 205, 147}, {0, 0, 129, 37, 147},
  };
  for (const Case& c : cases) {
    Cockpit(c.cockpit);
    Blank();
    Dos94_replay_drawreplaybutton(c.button);
    // One sprite: the button's record at its place (a field's button also
    // clears its boxes, in the boxes' colour).
    std::vector<TestFrame::Written> sprites;
    for (const TestFrame::Written& w : frame_.Changes())
      if (w.value != g_flightTextBgColor) sprites.push_back(w);
    EXPECT_EQ(sprites, (std::vector<TestFrame::Written>{{c.x, c.y, (uint32_t)(c.record + 1)}})) << c.button;
  }
  Blank();
  Dos94_replay_drawreplaybutton(38);
  EXPECT_TRUE(frame_.Changes().empty());
}

// A field shows the replay camera's object: its name, then its status from
// its state; the tracked object's type is remembered.
TEST_F(ReplayPieces, ObjectFields) {
  const KsCraftTypeDef saved_row = g_craftTypeDefs[1];
  const uint16_t saved_types[2] = {g_replayTrackedObjectType, g_replayChaseObjectType};
  std::strcpy(g_craftTypeDefs[1].name, "LANCER");
  enum Object { kCaptured, kDisabled, kMissionObject, kNoSuchObject };
  struct Case {
    const char* name;
    int button;
    Object object;
    int status_left;  // -1: no status box
    const char* text;
  };
  const Case cases[] = {
      {"a captured craft", 15, kCaptured, 241, "CAPTURED"},
      {"a disabled craft", 15, kDisabled, 241, "DISABLED"},
      {"a mission object", 15, kMissionObject, 241, "      OK"},
      {"no such object: the name box alone cleared", 15, kNoSuchObject, -1, ""},
      {"the even button clears only", 14, kCaptured, 241, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_objectTable[5] = {};
    g_craftTable[5] = {};
    g_objectTable[5].type = 3;
    g_objectTable[5].state = &g_craftTable[5];
    g_craftTable[5].definition = 1;
    g_craftTable[5].ionSystemFlags = c.object == kDisabled ? 0 : 0xff;
    g_craftTable[5].capturedBy = c.object == kCaptured ? 1 : 0;
    g_trackobject = c.object == kMissionObject ? 0x3805 : c.object == kNoSuchObject ? 200 : 5;
    g_replayTrackedObjectType = 0xEEEE;
    Blank();
    Dos94_replay_drawreplaybutton(c.button);
    // The name's box, then the status's box or none; beyond them only the
    // button's own sprite.
    EXPECT_TRUE(Filled(139, 181, 211, 181 + 5));
    std::vector<std::array<int32_t, 4>> boxes = {{139, 181, 211, 181 + 5}};
    if (c.status_left >= 0) {
      EXPECT_TRUE(Filled(c.status_left, 181, c.status_left + 38, 181 + 5));
      boxes.push_back({c.status_left, 181, c.status_left + 38, 181 + 5});
    }
    EXPECT_EQ(DrawnOutside(boxes), 1u);
    uint32_t colour = 0;
    const std::string status = c.text;
    const std::string text = Text(139, 181, 211, 181 + 5) +
                               (c.status_left >= 0 ? Text(c.status_left, 181, c.status_left + 38, 181 + 5, &colour) : "");
    if (c.button == 15 && c.object != kMissionObject && c.object != kNoSuchObject) {
      EXPECT_EQ(text.rfind("LANCER", 0), 0u) << text;  // the craft's name first
      EXPECT_EQ(g_replayTrackedObjectType, 3);
    }
    ASSERT_GE(text.size(), status.size());
    EXPECT_EQ(text.substr(text.size() - status.size()), status) << text;
    if (!status.empty()) {
      EXPECT_EQ(colour, 58u);
    }
  }
  // The chase fields switch the chase status on and off.
  g_replayCamera.chase_object = 7;
  Blank();
  Dos94_replay_drawreplaybutton(17);  // i = 35
  EXPECT_EQ(g_ReplayChaseStatusVisible, 1);
  EXPECT_TRUE(Filled(241, 167, 241 + 38, 167 + 5));  // the chase status's box
  Dos94_replay_drawreplaybutton(16);
  EXPECT_EQ(g_ReplayChaseStatusVisible, 0);
  g_craftTypeDefs[1] = saved_row;
  g_replayTrackedObjectType = saved_types[0], g_replayChaseObjectType = saved_types[1];
}

TEST_F(ReplayPieces, TextFields) {
  struct Case {
    int cockpit;
    int left, top, right, bottom;
  };
  const Case clip[] = {{1, 169, 5, 206, 11}, {0, 130, 150, 169, 155}};
  for (const Case& c : clip) {
    Cockpit(c.cockpit);
    Blank();
    Dos94_replay_outputclipname();
    // One box, the film's name in it.
    EXPECT_TRUE(Filled(c.left, c.top, c.right, c.bottom));
    EXPECT_EQ(DrawnOutside({{c.left, c.top, c.right, c.bottom}}), 0u);
    EXPECT_EQ(Text(c.left, c.top, c.right, c.bottom), "test");
  }
  Cockpit(1);
  Dos94Replay_ProgressBounds();
  EXPECT_EQ(g_flightCursorX, 156);
  EXPECT_EQ(g_flightClipRight, 165);
  Cockpit(0);
  Dos94Replay_StatusBounds(1);
  EXPECT_EQ(g_flightClipLeft, 241);
  EXPECT_EQ(g_flightClipRight, 279);
  EXPECT_EQ(g_flightClipTop, 181);
  EXPECT_EQ(g_flightCursorY, 181);
  Cockpit(1);
  Dos94Replay_StatusBounds(0);
  EXPECT_EQ(g_flightClipLeft, 230);
  EXPECT_EQ(g_flightClipBottom, 172);
}

}  // namespace
