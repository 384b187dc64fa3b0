// HUD instruments over a running engine: segment bars stacked and mirrored,
// cell gauges in their colour bands, single-sprite widgets and their
// failures, an instrument in the view's open area left out, the ground
// outside the view in the background colour, radar blips (with a damaged count refused), the bracket, the
// cross and the target box as fills or depth-tested lines.
#include "remaster/cockpit/hud_instruments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "remaster/assets/cockpit_images.h"
#include "remaster/cockpit/hud_fixture.h"
#include "support/cockpit_panel_files.h"

using namespace vantis_test;

namespace {

class HudInstruments : public HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    // Palette entry i is blue i x 4, so a fill's colour tells its index.
    for (uint32_t i = 0; i < 64; ++i) snapshot->hud.palette[i] = 0xFF000000 | i * 4;
  }
  void Element(int index, int16_t x, int16_t y, uint8_t first_sprite, uint8_t variant) {
    uint8_t* e = definition->element_layouts + 6 * index;
    std::memcpy(e, &x, 2);
    std::memcpy(e + 2, &y, 2);
    e[4] = first_sprite;
    e[5] = variant;
  }
  void State(int index, uint8_t kind, int16_t level, int16_t count = 0, int16_t step_x = 0, int16_t step_y = 0,
             int16_t unlit = 0, int16_t lit = 0) {
    KsHudWidget& w = snapshot->hud.widgets[index];
    const int16_t values[6] = {level, count, step_x, step_y, unlit, lit};
    std::memcpy(w.values, values, sizeof values);
    w.byte_value = kind;
    w.set = 1;
  }
  // A panel sprite file of `count` 6 x 4 records, record i of colour 10 + i.
  uint64_t Sprites(int count) {
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < count; ++i) records.push_back(PanelSolidSprite(6, 4, (uint8_t)(10 + i)));
    return SpriteFile(records);
  }
  // The palette index of a fill's colour.
  static int IndexOf(const HudQuad& q) {
    for (int i = 0; i < 64; ++i)
      if (std::fabs(q.b - KsRenderMath_SrgbToLinear((float)(i * 4) / 255.0f)) < 1e-6f) return i;
    return -1;
  }
};

TEST_F(HudInstruments, SegmentBarsStackLitThenUnlitAndMirrorRightAligned) {
  const uint64_t segments = Sprites(2);
  Element(3, 100, 200, 10, 0);
  State(3, 2, /*level*/ 1, /*count*/ 4, 0, /*step y*/ 5, /*unlit*/ 2, /*lit*/ 1);
  Bind(11, segments, 0);  // lit
  Bind(12, segments, 1);  // unlit
  Element(4, 300, 50, 11, 1);
  State(4, 3, 2, 2, /*step x*/ 7, 0, 0, 0);
  Element(5, 400, 60, 11, 0);  // kind 3 without a variant: not mirrored
  State(5, 3, 1, 1, 0, 0, 0, 0);
  ASSERT_TRUE(Resident());
  KsHudDrawContext c = Context();
  ASSERT_TRUE(KsHudDraw_Instruments(&c));
  // Segments are drawn with colour 253 transparent.
  const HudFrame lit = FrameOf({segments, KsCockpitImages_KeyFrame(0, 253), KS_HUD_IMAGE_SPRITE});
  const HudFrame unlit = FrameOf({segments, KsCockpitImages_KeyFrame(1, 253), KS_HUD_IMAGE_SPRITE});
  ASSERT_NE(lit.x, unlit.x);
  std::vector<HudQuad> q = Quads();
  ASSERT_EQ(q.size(), 7u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q[i].x, 100.0f);
    EXPECT_FLOAT_EQ(q[i].y, 200.0f - 5.0f * i) << i;
    const HudFrame& f = i == 0 ? lit : unlit;  // one lit, three unlit
    EXPECT_FLOAT_EQ(q[i].s0, f.x / f.page_width) << i;
  }
  // Mirrored segments keep their rightmost column at the segment position.
  EXPECT_FLOAT_EQ(q[4].x, 295.0f);
  EXPECT_FLOAT_EQ(q[5].x, 302.0f);
  EXPECT_GT(q[4].s0, q[4].s1);
  EXPECT_FLOAT_EQ(q[6].x, 400.0f);
  EXPECT_LT(q[6].s0, q[6].s1);
}

TEST_F(HudInstruments, CellGaugesLightTheirBandsUpToTheLevel) {
  struct Case {
    uint16_t width, height;
    int16_t level;
    std::vector<std::pair<int, int>> cells;  // cell, colour index
    size_t count;
    float cell_height;
  } cases[] = {
      {640, 480, 0, {{0, 0}, {73, 0}}, 74, 2.0f},
      {640, 480, 74, {{0, 62}, {59, 60}, {60, 58}, {65, 56}, {66, 58}, {67, 52}, {68, 54}, {73, 52}}, 74, 2.0f},
      {640, 480, 61, {{60, 58}, {61, 0}}, 74, 2.0f},
      {320, 200, 38, {{0, 62}, {29, 60}, {30, 58}, {33, 56}, {34, 54}, {37, 52}}, 38, 1.0f},
  };
  for (const Case& k : cases) {
    definition->screen_width = k.width;
    definition->screen_height = k.height;
    KsHudDrawContext c = Context();
    Element(0, 10, 20, 0, 0);
    State(0, 4, k.level);
    ASSERT_TRUE(KsHudDraw_Instruments(&c));
    std::vector<HudQuad> q = Quads();
    ASSERT_EQ(q.size(), k.count) << k.width;
    for (auto [cell, colour] : k.cells) {
      EXPECT_EQ(IndexOf(q[cell]), colour) << k.width << " level " << k.level << " cell " << cell;
      EXPECT_FLOAT_EQ(q[cell].x, (10.0f + cell) * c.layout.scale_x);
      EXPECT_NEAR(q[cell].h, k.cell_height * c.layout.scale_y, 1e-4f);
    }
  }
}

TEST_F(HudInstruments, SpriteWidgetsUseTheirVariantAndFailOutsideTheBindings) {
  const uint64_t sprites = Sprites(6);
  Element(7, 30, 40, 20, 9);
  State(7, 1, 2);
  Bind(22, sprites, 5);
  State(8, 9, 1);  // an unknown kind draws nothing
  snapshot->hud.widgets[9] = {};
  ASSERT_TRUE(Resident());
  KsHudDrawContext c = Context();
  ASSERT_TRUE(KsHudDraw_Instruments(&c));
  std::vector<HudQuad> q = Quads();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0].x, 30.0f);
  EXPECT_FLOAT_EQ(q[0].w, 6.0f);
  // The widget's variant: colour 9 transparent.
  const HudFrame f = FrameOf({sprites, KsCockpitImages_KeyFrame(5, 9), KS_HUD_IMAGE_SPRITE});
  EXPECT_FLOAT_EQ(q[0].s0, f.x / f.page_width);
  EXPECT_FLOAT_EQ(q[0].t0, f.y / f.page_height);
  // Binding 174 is past the table; binding 23 names no resident image.
  State(7, 1, 154);
  EXPECT_FALSE(KsHudDraw_Instruments(&c));
  State(7, 1, 3);
  EXPECT_FALSE(KsHudDraw_Instruments(&c));
  State(7, 1, 2);
  State(10, 2, 0, 1, 0, 0, /*unlit*/ 200);
  EXPECT_FALSE(KsHudDraw_Instruments(&c));
}

// An instrument wholly in the 1998 view's open area (inside the captured
// viewport, on no pixel of the view's panel picture) is left out, as the
// classic frame never shows it there; on the panel picture, partly outside
// the viewport, or in a DOS cockpit it is drawn.
TEST_F(HudInstruments, AnInstrumentInTheViewsOpenAreaIsLeftOut) {
  Bind(22, Sprites(6), 5);
  Element(7, 317, 148, 20, 9);
  State(7, 1, 2);
  KsRenderHud& hud = snapshot->hud;
  hud.viewport_x = 0, hud.viewport_y = 0, hud.viewport_width = 640, hud.viewport_height = 300;
  // The view's panel picture: 640 x 480, its aperture the rows above 300
  // but for one block of the view (x 100 to 119, y 100 to 119).
  const std::vector<uint8_t> open = {1, 0, 0, 128}, block = {1, 100, 20, 0, 0, 8};  // runs of 640; 100, 20, 520
  std::vector<uint8_t> mask = PanelMaskRows(100, open);
  for (const std::vector<uint8_t>& rows : {PanelMaskRows(20, block), PanelMaskRows(180, open)})
    mask.insert(mask.end(), rows.begin(), rows.end());
  definition->panel_art = PanelArt(HudPanelPicture(std::vector<int>(480, 640), 30), mask);
  const int32_t aperture[4] = {0, 0, 640, 300};
  std::memcpy(definition->view_rect, aperture, sizeof aperture);
  ASSERT_TRUE(Resident());
  struct Case {
    int16_t x, y;
    uint8_t edition;
    bool drawn;
    const char* what;
  } cases[] = {
      {317, 148, 98, false, "in the open view (the gun sight)"},
      {102, 102, 98, true, "on the panel picture inside the view"},
      {116, 116, 98, true, "partly on the panel picture"},
      {317, 298, 98, true, "partly below the viewport"},
      {317, 148, 94, true, "in a DOS cockpit"},
  };
  for (const Case& k : cases) {
    Element(7, k.x, k.y, 20, 9);
    snapshot->edition_code = k.edition;
    KsHudDrawContext c = Context();
    ASSERT_TRUE(KsHudDraw_Instruments(&c)) << k.what;
    EXPECT_EQ(Quads().size(), k.drawn ? 1u : 0u) << k.what;
  }
}

// The 1998 cockpit's ground outside the viewport (the replay camera's view
// from row 40 to 365): filled in the palette entry nearest to dark blue
// (0, 0, 8), here entry 2; nothing for a DOS cockpit.
TEST_F(HudInstruments, TheGroundOutsideTheViewIsTheBackgroundColour) {
  KsRenderHud& hud = snapshot->hud;
  hud.viewport_x = 0, hud.viewport_y = 40, hud.viewport_width = 640, hud.viewport_height = 325;
  KsHudDrawContext c = Context();
  KsHudDraw_Ground(&c);
  std::vector<HudQuad> q = Quads();
  ASSERT_EQ(q.size(), 2u) << "above and below the view";
  EXPECT_FLOAT_EQ(q[0].y, 0.0f);
  EXPECT_FLOAT_EQ(q[0].h, 40.0f);
  EXPECT_FLOAT_EQ(q[1].y, 365.0f);
  EXPECT_FLOAT_EQ(q[1].h, 115.0f);
  for (const HudQuad& quad : q) EXPECT_EQ(IndexOf(quad), 2);
  snapshot->edition_code = 94;
  c = Context();
  KsHudDraw_Ground(&c);
  EXPECT_TRUE(Quads().empty());
}

TEST_F(HudInstruments, RadarBracketAndCrossStampTheirPoints) {
  KsHudDrawContext c = Context();
  KsRenderHud& hud = snapshot->hud;
  hud.front_present = 1;
  hud.front_count = 2;
  hud.front[0] = {(uint32_t)(20 << 16 | 10), 5, 1};
  hud.front[1] = {(uint32_t)(40 << 16 | 30), 6, 3};
  hud.rear_count = 3;  // not drawn: the rear radar is not present
  hud.rear[0] = {0, 9, 3};
  hud.bracket_colour = 1;
  hud.bracket_x = 200, hud.bracket_y = 100;
  ASSERT_TRUE(KsHudDraw_Instruments(&c));
  std::vector<HudQuad> q = Quads();
  ASSERT_EQ(q.size(), 13u);
  EXPECT_FLOAT_EQ(q[0].x, 10.0f);
  EXPECT_FLOAT_EQ(q[0].y, 20.0f);
  EXPECT_EQ(IndexOf(q[0]), 5);
  EXPECT_FLOAT_EQ(q[2].y, 41.0f);  // flags bit 1: one row lower
  EXPECT_EQ(IndexOf(q[2]), 6);
  for (size_t i = 3; i < q.size(); ++i) EXPECT_EQ(IndexOf(q[i]), 7);
  EXPECT_FLOAT_EQ(q[3].x, 199.0f);
  EXPECT_FLOAT_EQ(q[3].y, 101.0f);
  hud.high_resolution_bracket = 1;
  c = Context();
  ASSERT_TRUE(KsHudDraw_Instruments(&c));
  EXPECT_EQ(Quads().size(), 3u + 12u);
  hud.bracket_colour = 0;  // taken away
  hud.crosshair_colour = 63;
  hud.crosshair_x = 320, hud.crosshair_y = 240;
  c = Context();
  KsHudDraw_Cross(&c);
  q = Quads();
  ASSERT_EQ(q.size(), 7u);
  EXPECT_EQ(IndexOf(q[0]), 63);
  EXPECT_FLOAT_EQ(q[0].x, 318.0f);
  EXPECT_FLOAT_EQ(q[6].y, 239.0f);

  // A radar count past its 48 blips is a damaged capture: refused unread.
  hud.front_count = KS_HUD_BLIPS + 1;
  c = Context();
  EXPECT_FALSE(KsHudDraw_Instruments(&c));
  EXPECT_TRUE(Quads().empty());
}

class HudTarget : public HudInstruments {
 protected:
  void SetUp() override {
    HudInstruments::SetUp();
    TargetAhead(&view);
    snapshot->world.target.colour = 9;
  }
  std::vector<HudQuad> Box() {
    KsHudDrawContext c = Context();
    KsHudDraw_Target(&c, &view);
    return Quads();
  }
  KsRenderView view = {};
};

TEST_F(HudTarget, TheBoxHasCornerArmsInFillsOrDepthTestedLines) {
  snapshot->world.target.corners_only = 1;
  // S = 256 + 4, L = 32, the box from (190, 110); the vertical arms start below the horizontal ones.
  const float fills[8][4] = {{190, 110, 32, 1}, {190, 111, 1, 31}, {418, 110, 32, 1}, {449, 111, 1, 31},
                             {190, 369, 32, 1}, {190, 338, 1, 31}, {418, 369, 32, 1}, {449, 338, 1, 31}};
  std::vector<HudQuad> q = Box();
  ASSERT_EQ(q.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(q[i].white);
    EXPECT_FALSE(q[i].depth_tested);
    EXPECT_FLOAT_EQ(q[i].x, fills[i][0]) << i;
    EXPECT_FLOAT_EQ(q[i].y, fills[i][1]) << i;
    EXPECT_FLOAT_EQ(q[i].w, fills[i][2]) << i;
    EXPECT_FLOAT_EQ(q[i].h, fills[i][3]) << i;
    EXPECT_EQ(IndexOf(q[i]), 9);
  }
  // In the world on the hardware path the box is thin: lines, the right arms one longer.
  snapshot->world.target.corners_only = 0;
  snapshot->camera.render_path = 2;
  const float lines[8][4] = {{190, 110, 32, 1}, {190, 110, 1, 32}, {418, 110, 33, 1}, {450, 110, 1, 32},
                             {190, 370, 32, 1}, {190, 338, 1, 32}, {418, 370, 33, 1}, {450, 338, 1, 32}};
  q = Box();
  ASSERT_EQ(q.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(q[i].depth_tested);
    EXPECT_NEAR(q[i].x, lines[i][0], 1e-4f) << i;
    EXPECT_NEAR(q[i].y, lines[i][1], 1e-4f) << i;
    EXPECT_NEAR(q[i].w, lines[i][2], 1e-4f) << i;
    EXPECT_NEAR(q[i].h, lines[i][3], 1e-4f) << i;
  }
}

TEST_F(HudTarget, TheBoxSizeIsClampedAndNeedsATargetInFront) {
  snapshot->world.target.corners_only = 1;
  snapshot->camera.screen_width = 320;
  // x of the top-right arm = 320 - S / 2 + S - L.
  struct Case {
    int32_t extent;
    float right_arm_x;
  } cases[] = {{0, 316 + 5}, {1000000, 198 + 214}};  // S 8 (L 3), S 244 (L 30)
  for (const Case& k : cases) {
    snapshot->world.target.extent = k.extent;
    std::vector<HudQuad> q = Box();
    ASSERT_EQ(q.size(), 8u);
    EXPECT_FLOAT_EQ(q[2].x, k.right_arm_x) << k.extent;
  }
  snapshot->world.target.z = -100;  // behind the camera
  EXPECT_TRUE(Box().empty());
  snapshot->world.target.z = 0;  // at depth 0
  EXPECT_TRUE(Box().empty());
  snapshot->world.target.z = 100;
  snapshot->world.target.present = 0;
  EXPECT_TRUE(Box().empty());
  snapshot->world.target.present = 1;
  KsHudDrawContext c = Context();
  KsHudDraw_Target(&c, nullptr);
  EXPECT_TRUE(Quads().empty());
}

}  // namespace
