#include "game98/flight/cockpit/dos94_replay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstring>

#include "game98/flight/cockpit/replay.h"
#include "game98/flight/mission/species.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_sim.h"
#include "port/record/recording_file.h"

namespace {

struct Shape {
  intptr_t record;
  int32_t x, y;
};
struct Box {
  int left, top, right, bottom;
  uint8_t colour;
};
std::vector<Shape> g_shapes;
std::vector<Box> g_boxes;
std::string g_text;
uint8_t g_textColour = 0;
uint8_t g_sprites[FEDISKIO_PANEL_SPRITE_COUNT];  // sprite record n is at g_sprites + n

// The replay pieces over the cockpit's sprite table, the replay camera's
// objects and the film's name; the replay screen rather than the cockpit
// panel until a test says otherwise.
class ReplayPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    g_shapes.clear();
    g_boxes.clear();
    g_text.clear();
    std::memcpy(saved_sprites_, g_hudPanelSpriteDataByIndex, sizeof saved_sprites_);
    for (uint32_t i = 0; i < FEDISKIO_PANEL_SPRITE_COUNT; ++i) g_hudPanelSpriteDataByIndex[i] = &g_sprites[i];
    saved_mode_ = g_flightDisplaySurfaceMode;
    saved_camera_ = g_replayCamera;
    saved_track_ = g_trackobject;
    saved_visible_ = g_ReplayChaseStatusVisible;
    std::memcpy(saved_clip_, g_ReplayClipName, sizeof saved_clip_);
    std::strcpy(g_ReplayClipName, "test");
    Cockpit(0);
    g_trackobject = g_replayCamera.chase_object = REPLAY_NO_OBJECT;
    types_ = spec_typetables();
    KsFlightTypes_Bind(&types_, nullptr);
    saved_draw_ = g_flightDrawCharFn;
    saved_fill_ = g_flightFillClipRectFn;
    saved_shape_ = g_flightBlitSpriteFn;
    g_flightDrawCharFn = [](int32_t ch) {
      g_text += static_cast<char>(ch);
      g_textColour = g_flightTextColorIndex;
    };
    g_flightFillClipRectFn = [] {
      g_boxes.push_back({g_flightClipLeft, g_flightClipTop, g_flightClipRight, g_flightClipBottom, g_flightTextBgColor});
    };
    g_flightBlitSpriteFn = [](const void* shape, int32_t x, int32_t y, int32_t, int32_t) {
      g_shapes.push_back({static_cast<const uint8_t*>(shape) - g_sprites, x, y});
    };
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
    g_flightDrawCharFn = saved_draw_;
    g_flightFillClipRectFn = saved_fill_;
    g_flightBlitSpriteFn = saved_shape_;
  }
  void (*saved_draw_)(int32_t) = nullptr;
  void (*saved_fill_)(void) = nullptr;
  void (*saved_shape_)(const void*, int32_t, int32_t, int32_t, int32_t) = nullptr;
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
    g_shapes.clear();
    Dos94_replay_drawreplaybutton(c.button);
    ASSERT_EQ(g_shapes.size(), 1u) << c.button;
    EXPECT_EQ(g_shapes[0].record, c.record) << c.button;
    EXPECT_EQ(g_shapes[0].x, c.x) << c.button;
    EXPECT_EQ(g_shapes[0].y, c.y) << c.button;
  }
  g_shapes.clear();
  Dos94_replay_drawreplaybutton(38);
  EXPECT_TRUE(g_shapes.empty());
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
    g_boxes.clear();
    g_text.clear();
    Dos94_replay_drawreplaybutton(c.button);
    ASSERT_GE(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].left, 139);
    EXPECT_EQ(g_boxes[0].right, 211);
    EXPECT_EQ(g_boxes[0].top, 181);
    EXPECT_EQ(g_boxes[0].bottom, 181 + 5);
    if (c.status_left < 0) {
      EXPECT_EQ(g_boxes.size(), 1u);
    } else {
      ASSERT_EQ(g_boxes.size(), 2u);
      EXPECT_EQ(g_boxes[1].left, c.status_left);
      EXPECT_EQ(g_boxes[1].right, c.status_left + 38);
    }
    const std::string status = c.text;
    if (c.button == 15 && c.object != kMissionObject && c.object != kNoSuchObject) {
      EXPECT_EQ(g_text.rfind("LANCER", 0), 0u) << g_text;  // the craft's name first
      EXPECT_EQ(g_replayTrackedObjectType, 3);
    }
    ASSERT_GE(g_text.size(), status.size());
    EXPECT_EQ(g_text.substr(g_text.size() - status.size()), status) << g_text;
    if (!status.empty()) {
      EXPECT_EQ(g_textColour, 58);
    }
  }
  // The chase fields switch the chase status on and off.
  g_replayCamera.chase_object = 7;
  Dos94_replay_drawreplaybutton(17);  // i = 35
  EXPECT_EQ(g_ReplayChaseStatusVisible, 1);
  EXPECT_EQ(g_boxes.back().top, 167);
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
    g_boxes.clear();
    g_text.clear();
    Dos94_replay_outputclipname();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].left, c.left);
    EXPECT_EQ(g_boxes[0].top, c.top);
    EXPECT_EQ(g_boxes[0].right, c.right);
    EXPECT_EQ(g_boxes[0].bottom, c.bottom);
    EXPECT_EQ(g_text, "test");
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
