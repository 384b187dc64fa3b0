// HUD draw primitives over a running engine: cockpit rectangles mapped and
// clipped to target pixels, captured colours resolved by pixel mode and
// palette, images sampled 1:1 from their atlas frame (stretched, mirrored,
// cut by a clip), the base artwork by its coverage and glyphs with their
// background and shadow.
#include "remaster/cockpit/hud_draw.h"

#include <gtest/gtest.h>

#include "remaster/cockpit/hud_fixture.h"

using namespace vantis_test;

namespace {

class HudDraw : public HudFixture {};

float Linear(int channel) { return KsRenderMath_SrgbToLinear((float)channel / 255.0f); }

void ExpectQuad(const HudQuad& q, float x, float y, float w, float h) {
  EXPECT_FLOAT_EQ(q.x, x);
  EXPECT_FLOAT_EQ(q.y, y);
  EXPECT_FLOAT_EQ(q.w, w);
  EXPECT_FLOAT_EQ(q.h, h);
}

void ExpectTexture(const HudQuad& q, float s0, float t0, float s1, float t1) {
  EXPECT_FLOAT_EQ(q.s0, s0 / 256.0f);
  EXPECT_FLOAT_EQ(q.t0, t0 / 256.0f);
  EXPECT_FLOAT_EQ(q.s1, s1 / 256.0f);
  EXPECT_FLOAT_EQ(q.t1, t1 / 256.0f);
}

TEST_F(HudDraw, FillsClipToWholePixelsButKeepFractionalEdges) {
  // A 256 x 192 cockpit in 640 x 480: 2.5 target pixels a cockpit pixel.
  definition->screen_width = 256;
  definition->screen_height = 192;
  KsHudDrawContext c = Context();
  ASSERT_FLOAT_EQ(c.layout.scale_x, 2.5f);
  const int32_t one[4] = {1, 1, 1, 1};
  int32_t pixels[4];
  ASSERT_TRUE(KsHudDraw_Clip(&c, one, pixels));
  EXPECT_EQ(pixels[0], 2);  // floor 2.5
  EXPECT_EQ(pixels[2], 3);  // up to ceiling 5.0
  KsHudDraw_Fill(&c, one, one, 1, true);
  const int32_t wide_clip[4] = {0, 0, 4, 4};
  KsHudDraw_Fill(&c, one, wide_clip, 1, true);
  // Clips outside the target, empty rectangles and empty clips add nothing.
  const int32_t outside[4] = {300, 0, 10, 10}, empty[4] = {1, 1, 0, 1};
  KsHudDraw_Fill(&c, one, outside, 1, true);
  KsHudDraw_Fill(&c, empty, one, 1, true);
  KsHudDraw_Fill(&c, one, empty, 1, true);
  EXPECT_FALSE(KsHudDraw_Clip(&c, outside, pixels));
  std::vector<HudQuad> quads = Quads();
  ASSERT_EQ(quads.size(), 2u);
  for (const HudQuad& q : quads) {
    EXPECT_TRUE(q.white);
    ExpectQuad(q, 2.5f, 2.5f, 2.5f, 2.5f);
  }
}

TEST_F(HudDraw, CapturedColoursFollowThePixelModeAndThePaletteInForce) {
  KsHudDrawContext c = Context();
  snapshot->hud.palette[255] = 0xFF336699;
  snapshot->hud.palette[5] = 0xFF800000;
  snapshot->dos_palette[5] = 0xFF008000;
  struct Case {
    uint8_t edition, mode;
    uint16_t value;
    bool indexed;
    float r, g, b;
  } cases[] = {
      {98, 1, 0x7FFF, false, 1.0f, 1.0f, 1.0f},                    // 5-5-5 white
      {98, 0, 0x7FFF, false, Linear(0x33), Linear(0x66), Linear(0x99)},  // palette entry 255
      {98, 2, 0xF800, false, 1.0f, 0.0f, 0.0f},                    // 5-6-5 red
      {98, 2, 0x07E0, false, 0.0f, 1.0f, 0.0f},                    // 5-6-5 green
      {98, 1, 0x0105, true, Linear(128), 0.0f, 0.0f},              // indexed: low byte into the palette
      {94, 0, 5, true, 0.0f, Linear(128), 0.0f},                   // DOS flights: the DOS palette
  };
  for (const Case& k : cases) {
    snapshot->edition_code = k.edition;
    snapshot->hud.pixel_format = k.mode;
    float out[4];
    KsHudDraw_Color(&c, k.value, k.indexed, out);
    EXPECT_NEAR(out[0], k.r, 1e-6f) << k.value;
    EXPECT_NEAR(out[1], k.g, 1e-6f) << k.value;
    EXPECT_NEAR(out[2], k.b, 1e-6f) << k.value;
    EXPECT_EQ(out[3], 1.0f);
  }
  EXPECT_NEAR(Linear(128), 0.2158605f, 1e-6f);
}

TEST_F(HudDraw, ImagesSampleTheirAtlasFrameStretchedMirroredAndClipped) {
  KsHudDrawContext c = Context();
  AddImage(40, 3, KS_HUD_IMAGE_SPRITE, 10, 6, 20, 30);
  const KsHudImageKey key = {40, 3, KS_HUD_IMAGE_SPRITE};
  const int32_t place[4] = {5, 7, 10, 6}, stretched[4] = {5, 7, 20, 12};
  const int32_t whole[4] = {0, 0, 640, 480}, left[4] = {0, 0, 10, 480}, away[4] = {700, 0, 5, 5};
  EXPECT_TRUE(KsHudDraw_Image(&c, &key, place, whole, false));
  EXPECT_TRUE(KsHudDraw_Image(&c, &key, place, whole, true));
  EXPECT_TRUE(KsHudDraw_Image(&c, &key, stretched, whole, false));
  EXPECT_TRUE(KsHudDraw_Image(&c, &key, place, left, false));
  std::vector<HudQuad> q = Quads();
  ASSERT_EQ(q.size(), 4u);
  ExpectQuad(q[0], 5, 7, 10, 6);
  ExpectTexture(q[0], 20, 30, 30, 36);
  ExpectTexture(q[1], 30, 30, 20, 36);  // mirrored: s exchanged
  ExpectQuad(q[2], 5, 7, 20, 12);
  ExpectTexture(q[2], 20, 30, 30, 36);
  ExpectQuad(q[3], 5, 7, 5, 6);  // cut at x 10: half the frame
  ExpectTexture(q[3], 20, 30, 25, 36);
  EXPECT_FALSE(q[0].white);
  EXPECT_EQ(q[0].r, 1.0f);

  // A missing image fails; so does a missing atlas, unless nothing is visible.
  const KsHudImageKey other = {40, 4, KS_HUD_IMAGE_SPRITE};
  EXPECT_FALSE(KsHudDraw_Image(&c, &other, place, whole, false));
  atlas_present = false;
  EXPECT_FALSE(KsHudDraw_Image(&c, &key, place, whole, false));
  EXPECT_TRUE(KsHudDraw_Image(&c, &key, place, away, false));
  atlas_present = true;
  atlas.atlas.frame_count = 0;  // the image's frame is not in the atlas
  EXPECT_FALSE(KsHudDraw_Image(&c, &key, place, whole, false));
  EXPECT_EQ(Quads().size(), 4u);
}

TEST_F(HudDraw, TheBaseIsDrawnByItsCoverageAndMirroredWithTheView) {
  KsHudDrawContext c = Context();
  EXPECT_TRUE(KsHudDraw_Base(&c));  // no base artwork: nothing to draw
  definition->panel_art = 77;
  EXPECT_FALSE(KsHudDraw_Base(&c));  // artwork that is not selected
  AddImage(77, 0, KS_HUD_IMAGE_BASE, 640, 480, 0, 0);
  coverage_rects = {{0, 400, 64, 80}, {100, 0, 8, 8}};
  coverage_selected = false;
  EXPECT_FALSE(KsHudDraw_Base(&c));
  coverage_selected = true;
  ASSERT_TRUE(KsHudDraw_Base(&c));
  snapshot->hud.view_flags = 1;
  ASSERT_TRUE(KsHudDraw_Base(&c));
  std::vector<HudQuad> q = Quads();
  ASSERT_EQ(q.size(), 4u);
  ExpectQuad(q[0], 0, 400, 64, 80);
  ExpectTexture(q[0], 0, 400, 64, 480);
  ExpectQuad(q[1], 100, 0, 8, 8);
  ExpectQuad(q[2], 576, 400, 64, 80);  // cockpit width - x - w
  ExpectTexture(q[2], 64, 400, 0, 480);
  ExpectQuad(q[3], 532, 0, 8, 8);
  ExpectTexture(q[3], 108, 0, 100, 8);
}

TEST_F(HudDraw, GlyphsDrawBackgroundShadowAndTextFromTheirFont) {
  KsHudDrawContext c = Context();
  AddFont(55, 16, 8, 0, 100);
  snapshot->hud.palette[1] = 0xFFFF0000;
  snapshot->hud.palette[2] = 0xFF0000FF;
  snapshot->hud.palette[3] = 0xFF00FF00;
  KsHudGlyph g = {};
  g.font = 55;
  g.clip[2] = 640, g.clip[3] = 480;
  g.x = 10, g.y = 20, g.character = 33, g.width = 7, g.height = 8;
  g.text_colour = 1, g.background_colour = 2, g.shadow_colour = 3;
  g.kind = 1, g.shadow = 1;
  ASSERT_TRUE(KsHudDraw_Glyph(&c, &g));
  std::vector<HudQuad> q = Quads();
  ASSERT_EQ(q.size(), 3u);
  for (const HudQuad& each : q) ExpectQuad(each, 10, 20, 8, 8);  // one wider for the shadow
  ExpectTexture(q[0], 0.5f, 117.5f, 0.5f, 117.5f);  // the white row under the planes
  EXPECT_EQ(q[0].b, 1.0f);
  ExpectTexture(q[1], 8, 108, 16, 116);  // the shadow plane
  EXPECT_EQ(q[1].g, 1.0f);
  ExpectTexture(q[2], 8, 100, 16, 108);
  EXPECT_EQ(q[2].r, 1.0f);

  g.shadow = 0;
  ASSERT_TRUE(KsHudDraw_Glyph(&c, &g));
  ASSERT_EQ(Quads().size(), 5u);
  ExpectQuad(Quads()[4], 10, 20, 7, 8);
  // Characters outside the font, and a font that is not resident, fail.
  for (uint16_t character : {31, 48}) {
    g.character = character;
    EXPECT_FALSE(KsHudDraw_Glyph(&c, &g)) << character;
  }
  g.character = 33;
  g.font = 56;
  EXPECT_FALSE(KsHudDraw_Glyph(&c, &g));
}

}  // namespace
