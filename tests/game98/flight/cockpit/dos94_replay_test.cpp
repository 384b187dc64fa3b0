#include "game98/flight/cockpit/dos94_replay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game98/world/feinput.h"
#include "game98/world/festring.h"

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
std::vector<uint16_t> g_named;
std::string g_text;
uint8_t g_textColour = 0;
int g_cockpit = 0;
uint16_t g_tracked = 0, g_chase = 0;
int g_status = 0;
int g_visible = -1;

class ReplayPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    g_shapes.clear();
    g_boxes.clear();
    g_named.clear();
    g_text.clear();
    g_cockpit = 0;
    g_tracked = g_chase = 0;
    g_status = 0;
    g_visible = -1;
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
      g_shapes.push_back({reinterpret_cast<intptr_t>(shape), x, y});
    };
    static const Dos94ReplayLinks links = {
        [](int record) { return reinterpret_cast<const void*>(static_cast<intptr_t>(record)); },
        [] { return g_cockpit; },
        [] { return g_tracked; },
        [] { return g_chase; },
        [](uint16_t object) { g_named.push_back(object); },
        [](uint16_t) { return g_status; },
        nullptr,
        [] { return "test"; },
        [](int visible) { g_visible = visible; }};
    Dos94Replay_Bind(&links);
  }
  void TearDown() override {
    Dos94Replay_Bind(nullptr);
    g_flightDrawCharFn = saved_draw_;
    g_flightFillClipRectFn = saved_fill_;
    g_flightBlitSpriteFn = saved_shape_;
  }
  void (*saved_draw_)(int32_t) = nullptr;
  void (*saved_fill_)(void) = nullptr;
  void (*saved_shape_)(const void*, int32_t, int32_t, int32_t, int32_t) = nullptr;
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
    g_cockpit = c.cockpit;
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

TEST_F(ReplayPieces, ObjectFields) {
  struct Case {
    int button;
    uint16_t tracked;
    int status;
    int named;  // objects named
    int name_left, name_right, row, status_left;
    const char* text;
  };
  const Case cases[] = {
      {15, 5, 1, 1, 139, 211, 181, 241, " STOPPED"},
      {15, 0x3805, 10, 1, 139, 211, 181, 241, "IN RANGE"},
      {15, 200, 1, 0, 139, 211, 181, -1, ""},  // no such object: the name box alone cleared
      {15, 5, 11, 1, 139, 211, 181, 241, ""},  // no status text past the table
      {14, 5, 1, 0, 139, 211, 181, 241, ""},   // the even button clears only
  };
  for (const Case& c : cases) {
    g_boxes.clear();
    g_named.clear();
    g_text.clear();
    g_tracked = c.tracked;
    g_status = c.status;
    Dos94_replay_drawreplaybutton(c.button);
    EXPECT_EQ((int)g_named.size(), c.named) << c.tracked;
    ASSERT_GE(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].left, c.name_left);
    EXPECT_EQ(g_boxes[0].right, c.name_right);
    EXPECT_EQ(g_boxes[0].top, c.row);
    EXPECT_EQ(g_boxes[0].bottom, c.row + 5);
    if (c.status_left < 0) {
      EXPECT_EQ(g_boxes.size(), 1u);
    } else {
      ASSERT_EQ(g_boxes.size(), 2u);
      EXPECT_EQ(g_boxes[1].left, c.status_left);
      EXPECT_EQ(g_boxes[1].right, c.status_left + 38);
    }
    EXPECT_EQ(g_text, c.text) << c.tracked;
    if (!g_text.empty()) {
      EXPECT_EQ(g_textColour, 58);
    }
  }
  // The chase fields switch the chase status on and off.
  g_chase = 7;
  Dos94_replay_drawreplaybutton(17);  // i = 35
  EXPECT_EQ(g_visible, 1);
  EXPECT_EQ(g_boxes.back().top, 167);
  Dos94_replay_drawreplaybutton(16);
  EXPECT_EQ(g_visible, 0);
}

TEST_F(ReplayPieces, TextFields) {
  struct Case {
    int cockpit;
    int left, top, right, bottom;
  };
  const Case clip[] = {{1, 169, 5, 206, 11}, {0, 130, 150, 169, 155}};
  for (const Case& c : clip) {
    g_cockpit = c.cockpit;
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
  g_cockpit = 1;
  Dos94Replay_ProgressBounds();
  EXPECT_EQ(g_flightCursorX, 156);
  EXPECT_EQ(g_flightClipRight, 165);
  g_cockpit = 0;
  Dos94Replay_StatusBounds(1);
  EXPECT_EQ(g_flightClipLeft, 241);
  EXPECT_EQ(g_flightClipRight, 279);
  EXPECT_EQ(g_flightClipTop, 181);
  EXPECT_EQ(g_flightCursorY, 181);
  g_cockpit = 1;
  Dos94Replay_StatusBounds(0);
  EXPECT_EQ(g_flightClipLeft, 230);
  EXPECT_EQ(g_flightClipBottom, 172);
}

}  // namespace
