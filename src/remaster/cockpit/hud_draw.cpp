/*
 * Turns cockpit images, glyphs and fills, given in cockpit coordinates, into sprites and fills on
 * the context's draw list. Positions are scaled and offset to target pixels, clip rectangles are
 * widened to whole pixels, and sprites are then cut on the CPU, with their texture coordinates
 * adjusted to match. The drawing calls that return a bool report false when artwork is missing;
 * something clipped away entirely still counts as drawn. Draw order is the order of the calls, so
 * backgrounds must be added before what lies on them.
 */
#include "remaster/cockpit/hud_draw.h"

#include <cmath>
#include <cstring>

#include "ostrel/decode/bitmap_font.h"
#include "ostrel/decode/image_coverage.h"
#include "ostrel/draw2d/draw_list.h"
#include "ostrel/draw2d/runtime_atlas.h"
#include "port/present/cockpit_assets.h"
#include "port/present/render_snapshot.h"

namespace {

// Cockpit to target coordinates: with scale 2 and offset 10, x = 5 lands on 20. Sizes take the
// scale only, never the offset.
float MapX(const KsHudDrawContext* c, float x) { return x * c->layout.scale_x + c->offset[0]; }
float MapY(const KsHudDrawContext* c, float y) { return y * c->layout.scale_y + c->offset[1]; }

float Clamp(float value, float high) { return value < 0.0f ? 0.0f : value > high ? high : value; }

// Where an atlas frame lies: its page's texture and size and the frame's
// position on the page; false for a missing atlas or frame.
struct AtlasFrame {
  OstrelTexture* texture;
  float page_width, page_height;
  float x, y;
};

bool FindFrame(const OstrelRuntimeAtlas* atlas, uint32_t index, AtlasFrame* out) {
  if (!atlas || !atlas->pages || index >= (uint32_t)atlas->atlas.frame_count || !atlas->atlas.rects) return false;
  // Without a page table every frame is taken to lie on page 0.
  int32_t page = atlas->atlas.pages ? atlas->atlas.pages[index] : 0;
  if (page < 0 || page >= atlas->atlas.page_count) return false;
  const OstrelRuntimeAtlasPage& p = atlas->pages[page];
  if (p.width < 1 || p.height < 1) return false;
  out->texture = p.texture;
  out->page_width = (float)p.width;
  out->page_height = (float)p.height;
  // Each frame has four values in `rects`, of which the first two are its position on the page.
  out->x = atlas->atlas.rects[4 * index];
  out->y = atlas->atlas.rects[4 * index + 1];
  return true;
}

// A sprite request over an atlas frame: texture coordinates of the source
// area (texels relative to the frame), destination rectangle in target
// pixels, premultiplied blend, the list's default sampler.
void Request(OstrelDrawSprite* sprite, const AtlasFrame& f, float sx, float sy, float sw, float sh, bool mirrored,
             const float destination[4], const float color[4]) {
  std::memset(sprite, 0, sizeof *sprite);
  sprite->texture = f.texture;
  float s0 = (sx + f.x) / f.page_width, s1 = (sx + f.x + sw) / f.page_width;
  // Mirroring swaps only the horizontal texture coordinates. The destination stays as given, so a
  // caller that mirrors a whole view must move the rectangle itself, as KsHudDraw_Base does.
  sprite->source[0] = mirrored ? s1 : s0;
  sprite->source[2] = mirrored ? s0 : s1;
  sprite->source[1] = (sy + f.y) / f.page_height;
  sprite->source[3] = (sy + f.y + sh) / f.page_height;
  std::memcpy(sprite->destination, destination, sizeof sprite->destination);
  std::memcpy(sprite->color, color, sizeof sprite->color);
  sprite->blend = OSTREL_DRAW_BLEND_PREMULTIPLIED;
}

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Steps 3 to 7 of drawing an area of an image: the image's atlas frame, the
// mapped destination, cut to the pixel clip. False only for a missing atlas
// or frame.
bool AddArea(const KsHudDrawContext* c, const KsHudImage* image, float sx, float sy, float sw, float sh,
             const int32_t destination[4], const int32_t pixel_clip[4], bool mirrored, const float color[4]) {
  AtlasFrame f;
  const OstrelRuntimeAtlas* atlas = KsCockpitImages_Atlas(image);
  if (!FindFrame(atlas, image->atlas_index, &f)) return false;
  const float d[4] = {MapX(c, (float)destination[0]), MapY(c, (float)destination[1]),
                      (float)destination[2] * c->layout.scale_x, (float)destination[3] * c->layout.scale_y};
  OstrelDrawSprite sprite;
  Request(&sprite, f, sx, sy, sw, sh, mirrored, d, color ? color : kWhite);
  // A sprite that lies wholly outside the clip is dropped, yet the result is still true, because
  // the image was there.
  if (KsHudDraw_ClipSprite(&sprite, pixel_clip)) OstrelDrawList_AddSprite(c->list, &sprite);
  return true;
}

// `Sprite`: an area of an image into a destination inside a cockpit clip.
bool Sprite(const KsHudDrawContext* c, const KsHudImage* image, float sx, float sy, float sw, float sh,
            const int32_t destination[4], const int32_t clip[4], bool mirrored, const float color[4]) {
  if (!image) return false;
  int32_t pixel_clip[4];
  // An empty clip is success with nothing drawn; false is kept for a missing image or atlas frame.
  if (!KsHudDraw_Clip(c, clip, pixel_clip)) return true;
  return AddArea(c, image, sx, sy, sw, sh, destination, pixel_clip, mirrored, color);
}


}  // namespace

// Rounds outwards, so a partly covered target pixel stays inside the clip. With scale 1.5 and no
// offset, x = 1 and width 3 map to 1.5 and 6, giving pixels 1 to 6, a width of 5. The result is
// limited to the target and is false when nothing remains. A rectangle smaller than 1 in either
// direction leaves `out` untouched.
bool KsHudDraw_Clip(const KsHudDrawContext* c, const int32_t rect[4], int32_t out[4]) {
  if (!c || !rect || rect[2] < 1 || rect[3] < 1) return false;
  float w = c->layout.target_width, h = c->layout.target_height;
  float x0 = Clamp(std::floor(MapX(c, (float)rect[0])), w);
  float y0 = Clamp(std::floor(MapY(c, (float)rect[1])), h);
  // The right edge is summed in 64 bits, so a large position plus width can't overflow before the
  // conversion to float.
  float x1 = Clamp(std::ceil(MapX(c, (float)((int64_t)rect[0] + rect[2]))), w);
  float y1 = Clamp(std::ceil(MapY(c, (float)((int64_t)rect[1] + rect[3]))), h);
  out[0] = (int32_t)x0;
  out[1] = (int32_t)y0;
  out[2] = (int32_t)x1 - out[0];
  out[3] = (int32_t)y1 - out[1];
  return out[0] < (int32_t)x1 && out[1] < (int32_t)y1;
}

// Cuts the destination to the clip and moves the texture coordinates by the same proportion, so
// the visible part keeps its place in the image. A false result leaves the sprite unchanged.
bool KsHudDraw_ClipSprite(OstrelDrawSprite* sprite, const int32_t clip[4]) {
  float x = sprite->destination[0], y = sprite->destination[1];
  float w = sprite->destination[2], h = sprite->destination[3];
  // Written as a negated comparison so that NaN is refused too; both sizes are divisors below.
  if (!(w > 0.0f) || !(h > 0.0f)) return false;
  float x0 = std::fmax((float)clip[0], x), x1 = std::fmin((float)clip[0] + (float)clip[2], x + w);
  float y0 = std::fmax((float)clip[1], y), y1 = std::fmin((float)clip[1] + (float)clip[3], y + h);
  if (x0 >= x1 || y0 >= y1) return false;
  float s0 = sprite->source[0], t0 = sprite->source[1], s1 = sprite->source[2], t1 = sprite->source[3];
  // A sprite at x = 10, 20 wide, cut at 15 loses a quarter: coordinates 0 to 1 then start at 0.25,
  // and mirrored ones, 1 to 0, at 0.75. Equal coordinates stay equal, which the solid glyph
  // background relies on.
  sprite->source[0] = s0 + (s1 - s0) * (x0 - x) / w;
  sprite->source[2] = s0 + (s1 - s0) * (x1 - x) / w;
  sprite->source[1] = t0 + (t1 - t0) * (y0 - y) / h;
  sprite->source[3] = t0 + (t1 - t0) * (y1 - y) / h;
  sprite->destination[0] = x0;
  sprite->destination[1] = y0;
  sprite->destination[2] = x1 - x0;
  sprite->destination[3] = y1 - y0;
  return true;
}

// Turns a recorded colour value into linear RGB with full alpha. Format 1 is read as 5-5-5 bits
// and format 2 as 5-6-5, each channel stretched to 0..255: 31 becomes 255 and 16 becomes 131.
// Indexed values, and any other format, go through the palette of the edition.
void KsHudDraw_Color(const KsHudDrawContext* c, uint16_t value, bool indexed, float out[4]) {
  const KsRenderSnapshot* s = c->snapshot;
  uint32_t r, g, b;
  if (!indexed && s->hud.pixel_format == 1) {
    r = (value >> 10 & 31) * 255 / 31, g = (value >> 5 & 31) * 255 / 31, b = (value & 31) * 255 / 31;
  } else if (!indexed && s->hud.pixel_format == 2) {
    r = (value >> 11 & 31) * 255 / 31, g = (value >> 5 & 63) * 255 / 63, b = (value & 31) * 255 / 31;
  } else {
    // Only the low byte selects the entry, so the index can't leave the 256 colours.
    uint32_t entry = (s->edition_code == 98 ? s->hud.palette : s->dos_palette)[value & 0xFF];
    r = entry >> 16 & 0xFF, g = entry >> 8 & 0xFF, b = entry & 0xFF;
  }
  out[0] = KsRenderMath_SrgbToLinear((float)r / 255.0f);
  out[1] = KsRenderMath_SrgbToLinear((float)g / 255.0f);
  out[2] = KsRenderMath_SrgbToLinear((float)b / 255.0f);
  out[3] = 1.0f;
}

void KsHudDraw_Fill(const KsHudDrawContext* c, const int32_t rect[4], const int32_t clip[4], uint16_t value,
                    bool indexed) {
  if (rect[2] < 1 || rect[3] < 1 || clip[2] < 1 || clip[3] < 1) return;
  float color[4];
  KsHudDraw_Color(c, value, indexed, color);
  int32_t p[4];
  if (!KsHudDraw_Clip(c, clip, p)) return;
  // Fills keep fractional target coordinates; only the clip is pixel-aligned.
  float x = MapX(c, (float)rect[0]), y = MapY(c, (float)rect[1]);
  // Intersects the unrounded rectangle with the pixel clip. Snapping the fill as well would make
  // it grow by up to a pixel on each side.
  float left = std::fmax(x, (float)p[0]), right = std::fmin((float)p[0] + (float)p[2], x + rect[2] * c->layout.scale_x);
  float top = std::fmax(y, (float)p[1]), bottom = std::fmin((float)p[1] + (float)p[3], y + rect[3] * c->layout.scale_y);
  if (left >= right || top >= bottom) return;
  OstrelDrawList_AddFill(c->list, left, top, right - left, bottom - top, color, OSTREL_DRAW_BLEND_PREMULTIPLIED,
                         nullptr);
}

const KsHudImage* KsHudDraw_FindImage(const KsHudImageKey* key) { return KsCockpitImages_Image(key); }

bool KsHudDraw_Image(const KsHudDrawContext* c, const KsHudImageKey* key, const int32_t placement[4],
                     const int32_t clip[4], bool mirrored) {
  const KsHudImage* image = KsHudDraw_FindImage(key);
  if (!image) return false;
  return Sprite(c, image, 0.0f, 0.0f, (float)image->frame.width, (float)image->frame.height, placement, clip, mirrored,
                nullptr);
}

// Draws the panel artwork piece by piece from its coverage rectangles. A view without panel art
// has nothing to draw and succeeds.
bool KsHudDraw_Base(const KsHudDrawContext* c) {
  const KsCockpitDefinition* d = c->definition;
  if (!d->panel_art) return true;
  const KsHudImageKey key = {d->panel_art, 0, KS_HUD_IMAGE_BASE};
  const KsHudImage* image = KsHudDraw_FindImage(&key);
  const OstrelImageCoverage* coverage = KsCockpitImages_BaseCoverage();
  if (!image || !coverage) return false;
  bool mirrored = c->snapshot->hud.view_flags != 0;
  int32_t w = d->screen_width, h = d->screen_height;
  for (uint32_t i = 0; i < coverage->rect_count; ++i) {
    if (w == 0 || h == 0) continue;
    const int32_t whole[4] = {0, 0, w, h};
    int32_t pixel_clip[4];
    if (!KsHudDraw_Clip(c, whole, pixel_clip)) continue;
    const OstrelCoverageRect& r = coverage->rects[i];
    // In a mirrored view each piece moves to the opposite side: on a 640-wide screen, a piece at x
    // = 0 that is 100 wide goes to 540. The source area stays the same, and Request flips its
    // texels.
    const int32_t destination[4] = {mirrored ? w - r.x - r.width : r.x, r.y, r.width, r.height};
    if (!AddArea(c, image, (float)r.x, (float)r.y, (float)r.width, (float)r.height, destination, pixel_clip, mirrored,
                 nullptr))
      return false;
  }
  return true;
}

// Tells whether a rectangle lies wholly inside the 3D viewport with no opaque panel pixel over it.
// Applies to edition 98 only; others get false.
bool KsHudDraw_UnderView(const KsHudDrawContext* c, const int32_t rect[4]) {
  const KsRenderHud& hud = c->snapshot->hud;
  if (c->snapshot->edition_code != 98 || rect[2] < 1 || rect[3] < 1) return false;
  // The edges are compared in 64 bits. This also bounds the pixel loops below by the size of the
  // viewport.
  if (rect[0] < hud.viewport_x || rect[1] < hud.viewport_y ||
      (int64_t)rect[0] + rect[2] > (int64_t)hud.viewport_x + hud.viewport_width ||
      (int64_t)rect[1] + rect[3] > (int64_t)hud.viewport_y + hud.viewport_height)
    return false;
  const KsCockpitDefinition* d = c->definition;
  if (!d->panel_art) return true;
  const KsHudImageKey key = {d->panel_art, 0, KS_HUD_IMAGE_BASE};
  const KsHudImage* image = KsHudDraw_FindImage(&key);
  // Without the mask nothing shows that the area is clear, so the answer is false.
  if (!image || !image->frame.mask) return false;
  const OstrelIndexedFrame& f = image->frame;
  const bool mirrored = hud.view_flags != 0;
  for (int32_t y = rect[1]; y < rect[1] + rect[3]; ++y)
    for (int32_t x = rect[0]; x < rect[0] + rect[2]; ++x) {
      // The mask is stored unmirrored, so a mirrored view looks up the opposite column: on a
      // 640-wide screen x = 0 reads column 639.
      const int32_t u = mirrored ? d->screen_width - 1 - x : x;
      // Pixels beyond the artwork have nothing over them and count as clear.
      if (u < 0 || y < 0 || u >= f.width || y >= f.height) continue;
      if (f.mask[(size_t)y * f.width + (size_t)u]) return false;
    }
  return true;
}

// Fills the screen around the viewport with the background colour and leaves the viewport itself
// alone. It belongs beneath the panel artwork, so it has to be added first.
void KsHudDraw_Ground(const KsHudDrawContext* c) {
  const KsRenderHud& hud = c->snapshot->hud;
  const KsCockpitDefinition* d = c->definition;
  if (c->snapshot->edition_code != 98 || hud.viewport_width < 1 || hud.viewport_height < 1) return;
  // The flight's background index is the palette entry nearest to the
  // 6-bit colour (0, 0, 2); the screen and the replay panel's clear take it.
  int best = 0, nearest = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    const int r = (int)(hud.palette[i] >> 16 & 0xFF), g = (int)(hud.palette[i] >> 8 & 0xFF), b = (int)(hud.palette[i] & 0xFF);
    // The 6-bit blue of 2 is 8 on the palette's 8-bit scale. The strict comparison below keeps the
    // lowest index when two entries are equally near.
    const int distance = r * r + g * g + (b - 8) * (b - 8);
    if (distance < nearest) nearest = distance, best = i;
  }
  const int32_t w = d->screen_width, h = d->screen_height;
  const int32_t x0 = hud.viewport_x, y0 = hud.viewport_y, x1 = x0 + hud.viewport_width, y1 = y0 + hud.viewport_height;
  // The top and bottom bands span the full width and the side bands only the viewport's height, so
  // they don't overlap. For a 640 x 480 screen with a 560 x 400 viewport at (40, 30), they are 640
  // x 30, 640 x 50 and two of 40 x 400. A band without area is dropped by KsHudDraw_Fill.
  const int32_t bands[4][4] = {
      {0, 0, w, y0}, {0, y1, w, h - y1}, {0, y0, x0, y1 - y0}, {x1, y0, w - x1, y1 - y0}};
  for (const auto& band : bands) KsHudDraw_Fill(c, band, band, (uint16_t)best, true);
}

// Adds up to three layers in a fixed order, background, shadow and text, since each must lie over
// the one before. All share one destination and clip. If a layer fails, those already added stay
// in the list.
bool KsHudDraw_Glyph(const KsHudDrawContext* c, const KsHudGlyph* g) {
  const KsHudImageKey key = {g->font, 0, KS_HUD_IMAGE_FONT};
  const KsHudImage* image = KsHudDraw_FindImage(&key);
  if (!image || !image->font.glyphs) return false;
  const OstrelDecodedFont& font = image->font;
  // Rejects characters the font lacks before the glyph table is indexed: a first character of 32
  // with 96 glyphs accepts 32 to 127.
  if (g->character < font.first_char || g->character >= (uint32_t)font.first_char + font.glyph_count) return false;
  const OstrelDecodedFontGlyph& glyph = font.glyphs[g->character - font.first_char];
  // A shadowed glyph is one pixel wider than recorded: the shadow lies right of it.
  int32_t width = g->width + (g->shadow ? 1 : 0), height = (int16_t)g->height;
  // The casts read the low 16 bits as signed, so a recorded 65530 means -6 and a glyph can start
  // left of or above the screen.
  const int32_t destination[4] = {(int16_t)g->x, (int16_t)g->y, width, height};
  float color[4];
  float atlas_height = (float)font.atlas_height;
  // The capture records every glyph as drawn over its background (the
  // classic text routine paints every cell), so its kind byte stands for the
  // background flag.
  if (g->kind) {
    KsHudDraw_Color(c, g->background_colour, false, color);
    // The white row under the two planes fills the cell solidly.
    if (!Sprite(c, image, 0.5f, 2.0f * atlas_height + 1.5f, 0.0f, 0.0f, destination, g->clip, false, color))
      return false;
  }
  if (g->shadow) {
    KsHudDraw_Color(c, g->shadow_colour, false, color);
    // The shadow plane sits one atlas height below the glyph plane, so the same glyph position
    // plus that height finds its shadow.
    if (!Sprite(c, image, glyph.x, glyph.y + atlas_height, (float)width, (float)height, destination, g->clip, false,
                color))
      return false;
  }
  KsHudDraw_Color(c, g->text_colour, false, color);
  return Sprite(c, image, glyph.x, glyph.y, (float)width, (float)height, destination, g->clip, false, color);
}
