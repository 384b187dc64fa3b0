// HUD draw primitives over a running engine and the real resident cockpit
// images: cockpit rectangles mapped and clipped to target pixels, captured
// colours resolved by pixel mode and palette, images sampled 1:1 from their
// atlas frame (stretched, mirrored, cut by a clip), the base artwork by its
// coverage and glyphs with their background and shadow.
#include "remaster/cockpit/hud_draw.h"

#include <gtest/gtest.h>

#include <cstring>

#include "remaster/assets/cockpit_images.h"
#include "remaster/cockpit/hud_fixture.h"
#include "support/cockpit_panel_files.h"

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

// Texture coordinates of texels (s0, t0) to (s1, t1) of an atlas frame, to
// a thousandth of a texel (a clip recomputes them).
void ExpectTexture(const HudQuad& q, const HudFrame& f, float s0, float t0, float s1, float t1) {
  EXPECT_NEAR(q.s0 * f.page_width, f.x + s0, 1e-3f);
  EXPECT_NEAR(q.t0 * f.page_height, f.y + t0, 1e-3f);
  EXPECT_NEAR(q.s1 * f.page_width, f.x + s1, 1e-3f);
  EXPECT_NEAR(q.t1 * f.page_height, f.y + t1, 1e-3f);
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
  // A 10 x 6 sprite as binding 0, placed in an atlas that holds the fonts
  // and the binding's other variant too.
  Bind(0, SpriteFile({PanelSolidSprite(10, 6, 10)}), 0);
  ASSERT_TRUE(Resident());
  KsHudDrawContext c = Context();
  const KsHudImageKey key = {definition->parts[0].source, KsCockpitImages_KeyFrame(0, 0), KS_HUD_IMAGE_SPRITE};
  const HudFrame f = FrameOf(key);
  const int32_t place[4] = {5, 7, 10, 6}, stretched[4] = {5, 7, 20, 12};
  const int32_t whole[4] = {0, 0, 640, 480}, left[4] = {0, 0, 10, 480}, away[4] = {700, 0, 5, 5};
  EXPECT_TRUE(KsHudDraw_Image(&c, &key, place, whole, false));
  EXPECT_TRUE(KsHudDraw_Image(&c, &key, place, whole, true));
  EXPECT_TRUE(KsHudDraw_Image(&c, &key, stretched, whole, false));
  EXPECT_TRUE(KsHudDraw_Image(&c, &key, place, left, false));
  EXPECT_TRUE(KsHudDraw_Image(&c, &key, place, away, false));  // nothing visible: nothing added
  std::vector<HudQuad> q = Quads();
  ASSERT_EQ(q.size(), 4u);
  ExpectQuad(q[0], 5, 7, 10, 6);
  ExpectTexture(q[0], f, 0, 0, 10, 6);
  ExpectTexture(q[1], f, 10, 0, 0, 6);  // mirrored: s exchanged
  ExpectQuad(q[2], 5, 7, 20, 12);
  ExpectTexture(q[2], f, 0, 0, 10, 6);
  ExpectQuad(q[3], 5, 7, 5, 6);  // cut at x 10: half the frame
  ExpectTexture(q[3], f, 0, 0, 5, 6);
  EXPECT_FALSE(q[0].white);
  EXPECT_EQ(q[0].r, 1.0f);

  // An image that is not resident fails: a record the definition does not
  // name, and the binding's own record once the selection is lost (a
  // palette the images were not prepared for).
  const KsHudImageKey other = {key.source, KsCockpitImages_KeyFrame(1, 0), KS_HUD_IMAGE_SPRITE};
  EXPECT_FALSE(KsHudDraw_Image(&c, &other, place, whole, false));
  snapshot->hud.palette[10] ^= 0xFF;
  EXPECT_FALSE(KsCockpitImages_Select(snapshot.get()));
  EXPECT_FALSE(KsHudDraw_Image(&c, &key, place, whole, false));
  EXPECT_EQ(Quads().size(), 4u);
}

// The panel picture: opaque at x 100 to 107 of rows 0 to 7 (the first 100
// columns are the view's aperture) and at x 0 to 63 of rows 400 to 479.
TEST_F(HudDraw, TheBaseIsDrawnByItsCoverageAndMirroredWithTheView) {
  std::vector<int> widths(480, 0);
  for (int y = 0; y < 8; ++y) widths[(size_t)y] = 108;
  for (int y = 400; y < 480; ++y) widths[(size_t)y] = 64;
  const uint64_t art = PanelArt(HudPanelPicture(widths, 30), PanelMaskRows(8, {1, 100}));
  const int32_t aperture[4] = {0, 0, 100, 8};
  std::memcpy(definition->view_rect, aperture, sizeof aperture);
  ASSERT_TRUE(Resident());
  KsHudDrawContext c = Context();
  EXPECT_TRUE(KsHudDraw_Base(&c));  // no base artwork: nothing to draw
  EXPECT_TRUE(Quads().empty());
  definition->panel_art = art;
  EXPECT_FALSE(KsHudDraw_Base(&c));  // artwork that is not selected
  ASSERT_TRUE(Resident());
  ASSERT_TRUE(KsHudDraw_Base(&c));
  snapshot->hud.view_flags = 1;
  ASSERT_TRUE(KsHudDraw_Base(&c));

  const OstrelImageCoverage* coverage = KsCockpitImages_BaseCoverage();
  ASSERT_NE(coverage, nullptr);
  const size_t n = coverage->rect_count;
  std::vector<HudQuad> q = Quads();
  ASSERT_EQ(q.size(), 2 * n);
  const HudFrame f = FrameOf({art, 0, KS_HUD_IMAGE_BASE});
  int covered = 0;
  for (size_t i = 0; i < n; ++i) {
    const OstrelCoverageRect& r = coverage->rects[i];
    SCOPED_TRACE(::testing::Message() << "area " << r.x << ", " << r.y << " " << r.width << " x " << r.height);
    const bool inside = (r.x >= 100 && r.x + r.width <= 108 && r.y + r.height <= 8) ||
                        (r.x + r.width <= 64 && r.y >= 400 && r.y + r.height <= 480);
    EXPECT_TRUE(inside) << "only the opaque panel is drawn";
    covered += r.width * r.height;
    ExpectQuad(q[i], r.x, r.y, r.width, r.height);
    ExpectTexture(q[i], f, r.x, r.y, r.x + r.width, r.y + r.height);
    ExpectQuad(q[n + i], 640 - r.x - r.width, r.y, r.width, r.height);  // cockpit width - x - w
    ExpectTexture(q[n + i], f, r.x + r.width, r.y, r.x, r.y + r.height);
  }
  EXPECT_EQ(covered, 8 * 8 + 64 * 80);
}

TEST_F(HudDraw, GlyphsDrawBackgroundShadowAndTextFromTheirFont) {
  ASSERT_TRUE(Resident());
  KsHudDrawContext c = Context();
  snapshot->hud.palette[1] = 0xFFFF0000;
  snapshot->hud.palette[2] = 0xFF0000FF;
  snapshot->hud.palette[3] = 0xFF00FF00;
  KsHudGlyph g = {};
  g.font = font;
  g.clip[2] = 640, g.clip[3] = 480;
  g.x = 10, g.y = 20, g.character = 33, g.width = 7, g.height = 8;
  g.text_colour = 1, g.background_colour = 2, g.shadow_colour = 3;
  g.kind = 1, g.shadow = 1;
  ASSERT_TRUE(KsHudDraw_Glyph(&c, &g));
  const KsHudImageKey key = {font, 0, KS_HUD_IMAGE_FONT};
  const HudFrame f = FrameOf(key);
  const OstrelDecodedFont& decoded = ImageOf(key)->font;
  ASSERT_EQ(decoded.first_char, 32);
  ASSERT_EQ(decoded.glyph_count, 16);
  const float planes = decoded.atlas_height, gx = decoded.glyphs[1].x, gy = decoded.glyphs[1].y;
  std::vector<HudQuad> q = Quads();
  ASSERT_EQ(q.size(), 3u);
  for (const HudQuad& each : q) ExpectQuad(each, 10, 20, 8, 8);  // one wider for the shadow
  ExpectTexture(q[0], f, 0.5f, 2 * planes + 1.5f, 0.5f, 2 * planes + 1.5f);  // the white row under the planes
  EXPECT_EQ(q[0].b, 1.0f);
  ExpectTexture(q[1], f, gx, gy + planes, gx + 8, gy + planes + 8);  // the shadow plane
  EXPECT_EQ(q[1].g, 1.0f);
  ExpectTexture(q[2], f, gx, gy, gx + 8, gy + 8);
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
  g.font = Font(16, 7, 8);  // registered, but named by neither the definition nor the capture
  EXPECT_FALSE(KsHudDraw_Glyph(&c, &g));
}

}  // namespace
