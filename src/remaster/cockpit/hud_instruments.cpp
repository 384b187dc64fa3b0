#include "remaster/cockpit/hud_instruments.h"

#include <algorithm>
#include <cstring>

#include "ostrel/draw2d/draw_list.h"
#include "port/present/cockpit_assets.h"
#include "port/present/render_snapshot.h"

namespace {

enum : uint8_t {
  kWidgetSprite = 1,
  kWidgetSegments = 2,
  kWidgetMirroredSegments = 3,
  kWidgetCells = 4,
  kBracketColour = 7,
  kSegmentTransparent = 253,
};

struct Offset {
  int8_t dx, dy;
};
const Offset kBracket[10] = {{-1, 1}, {-2, 1}, {-2, 0}, {-2, -1}, {-1, -1}, {1, -1}, {2, -1}, {2, 0}, {2, 1}, {1, 1}};
const Offset kTallBracket[12] = {{-1, 2}, {-2, 2},  {-2, 1}, {-2, 0}, {-2, -1}, {-1, -1},
                                 {1, -1}, {2, -1}, {2, 0},  {2, 1},  {2, 2},   {1, 2}};
const Offset kCross[7] = {{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, -1}};

// A widget's place on the cockpit, as the definition's element layout holds it.
struct Element {
  int16_t x, y;
  uint8_t first_sprite, variant;
};

Element ElementOf(const KsCockpitDefinition* d, int index) {
  Element e;
  std::memcpy(&e, d->element_layouts + 6 * index, sizeof e);
  return e;
}

// A 1x1 (or w x h) cockpit fill in a palette colour, clipped to itself.
void Dot(const KsHudDrawContext* c, int32_t x, int32_t y, uint8_t colour, int32_t w = 1, int32_t h = 1) {
  const int32_t rect[4] = {x, y, w, h};
  KsHudDraw_Fill(c, rect, rect, colour, true);
}

void Stamp(const KsHudDrawContext* c, const Offset* offsets, int count, int32_t x, int32_t y, uint8_t colour) {
  for (int i = 0; i < count; ++i) Dot(c, x + offsets[i].dx, y + offsets[i].dy, colour);
}

// The sprite binding `index` drawn at its own size at (x, y) over the whole
// cockpit; false for a binding above 173 or an image that is not resident.
bool Binding(const KsHudDrawContext* c, uint32_t index, uint32_t transparent, int32_t x, int32_t y, bool mirrored,
             bool right_aligned) {
  if (index >= KS_COCKPIT_PARTS) return false;
  const KsCockpitPart& part = c->definition->parts[index];
  const KsHudImageKey key = {part.source, KsCockpitImages_KeyFrame(part.record, transparent), KS_HUD_IMAGE_SPRITE};
  const KsHudImage* image = KsHudDraw_FindImage(&key);
  if (!image) return false;
  if (right_aligned) x -= image->frame.width - 1;
  const int32_t placement[4] = {x, y, image->frame.width, image->frame.height};
  // An instrument placed in the view's open area (the gun sight at the
  // view's centre) never shows in the classic frame, which draws the view
  // over it or composites the cockpit round it: the modern cockpit leaves
  // it out too, or a dot of it would stand on whatever craft lies there.
  if (KsHudDraw_UnderView(c, placement)) return true;
  const int32_t whole[4] = {0, 0, c->definition->screen_width, c->definition->screen_height};
  return KsHudDraw_Image(c, &key, placement, whole, mirrored);
}

bool Widget(const KsHudDrawContext* c, int index, const KsHudWidget& w) {
  const Element e = ElementOf(c->definition, index);
  const int16_t level = w.values[0], count = w.values[1], step_x = w.values[2], step_y = w.values[3];
  const uint16_t unlit = (uint16_t)w.values[4], lit = (uint16_t)w.values[5];
  switch (w.byte_value) {
    case kWidgetSprite:
      return Binding(c, (uint32_t)e.first_sprite + (uint16_t)level, e.variant, e.x, e.y, false, false);
    case kWidgetSegments:
    case kWidgetMirroredSegments: {
      bool mirrored = w.byte_value == kWidgetMirroredSegments && e.variant != 0;
      for (int32_t i = 0; i < (uint16_t)count; ++i) {
        uint32_t offset = i < (uint16_t)level ? lit : unlit;
        // A mirrored segment keeps its rightmost column at the segment position.
        if (!Binding(c, (uint32_t)e.first_sprite + offset, kSegmentTransparent, e.x + i * step_x, e.y - i * step_y,
                     mirrored, mirrored))
          return false;
      }
      return true;
    }
    case kWidgetCells: {
      bool narrow = c->definition->screen_width == 320;
      const int32_t cells = narrow ? 38 : 74, bright = narrow ? 30 : 60, mid = narrow ? 34 : 67;
      for (int32_t i = 0; i < cells; ++i) {
        uint8_t colour = 0;
        if (i < (uint16_t)level) {
          bool even = i % 2 == 0;
          colour = i < bright ? (even ? 62 : 60) : i < mid ? (even ? 58 : 56) : (even ? 54 : 52);
        }
        const int32_t rect[4] = {e.x + i, e.y, 1, narrow ? 1 : 2};
        // The classic 16-bit cockpit writes the cell's palette index into
        // both bytes of the pixel, so the player sees that 16-bit value (62
        // reads as a light blue, not the palette's entry); the cockpit shows
        // the same colour here. Indexed cockpits use the palette entry.
        if (c->snapshot->hud.pixel_format != 0)
          KsHudDraw_Fill(c, rect, rect, (uint16_t)(colour << 8 | colour), false);
        else
          KsHudDraw_Fill(c, rect, rect, colour, true);
      }
      return true;
    }
    default:
      return true;
  }
}

// One radar list. Its count comes from the capture: a count beyond the 48
// blips the list holds is a damaged record, refused before any blip is read.
bool Radar(const KsHudDrawContext* c, uint8_t present, uint16_t count, const KsHudBlip* blips) {
  if (!present) return true;
  if (count > KS_HUD_BLIPS) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // The game's blip starts with its x and y.
    int16_t x = (int16_t)(blips[i].position & 0xFFFF), y = (int16_t)(blips[i].position >> 16);
    if (blips[i].colour_class & 1) Dot(c, x, y, blips[i].colour);
    if (blips[i].colour_class & 2) Dot(c, x, y + 1, blips[i].colour);
  }
  return true;
}

// One strip of the target box, in target pixels.
void TargetStrip(const KsHudDrawContext* c, const KsRenderView* view, float x, float y, float width, float height,
                 float depth, const float colour[4]) {
  const int32_t clip[4] = {0, 0, (int32_t)c->layout.target_width, (int32_t)c->layout.target_height};
  if (c->snapshot->world.target.corners_only) {
    OstrelDrawList_AddFill(c->list, x, y, width, height, colour, OSTREL_DRAW_BLEND_PREMULTIPLIED, clip);
    return;
  }
  float t = std::min(width, height);
  OstrelDrawList_AddProjectedLine(c->list, x + t / 2, y + t / 2, depth, x + width - t / 2, y + height - t / 2, depth,
                                  view->scene.near_plane, t, colour, OSTREL_DRAW_BLEND_PREMULTIPLIED, clip);
}

}  // namespace

bool KsHudDraw_Instruments(const KsHudDrawContext* c) {
  const KsRenderHud& hud = c->snapshot->hud;
  for (int i = 0; i < (int)KS_HUD_WIDGETS; ++i)
    if (hud.widgets[i].set && !Widget(c, i, hud.widgets[i])) return false;
  if (!Radar(c, hud.front_present, hud.front_count, hud.front) || !Radar(c, hud.rear_present, hud.rear_count, hud.rear))
    return false;
  // The capture records a bracket taken away as colour 0; it is drawn in colour 7.
  if (hud.bracket_colour) {
    if (hud.high_resolution_bracket)
      Stamp(c, kTallBracket, 12, hud.bracket_x, hud.bracket_y, kBracketColour);
    else
      Stamp(c, kBracket, 10, hud.bracket_x, hud.bracket_y, kBracketColour);
  }
  return true;
}

void KsHudDraw_Cross(const KsHudDrawContext* c) {
  const KsRenderHud& hud = c->snapshot->hud;
  // A cross taken away is recorded in colour 0, which the cross never uses.
  if (hud.crosshair_colour) Stamp(c, kCross, 7, (int16_t)hud.crosshair_x, (int16_t)hud.crosshair_y, hud.crosshair_colour);
}

void KsHudDraw_Target(const KsHudDrawContext* c, const KsRenderView* view) {
  const KsRenderSnapshot* s = c->snapshot;
  const KsRenderTarget& target = s->world.target;
  if (!view || !target.present) return;
  const int32_t position[3] = {target.x, target.y, target.z};
  float x, y, depth;
  if (!KsRenderMath_ProjectWorld(view, position, &x, &y, &depth)) return;
  float screen = (float)s->camera.screen_width;
  float minimum = s->camera.screen_width == 320 ? 4.0f : 8.0f;
  float size = std::min(0.75f * screen, std::max(minimum, (float)s->camera.projection_scale * (float)target.extent / depth));
  const int32_t S = (int32_t)size + 4, L = std::max(S / 8, 3);
  float colour[4];
  KsHudDraw_Color(c, target.colour, true, colour);
  const float sx = view->layout_scale[0], sy = view->layout_scale[1];
  x -= (float)(S / 2) * sx;
  y -= (float)(S / 2) * sy;
  const bool thin = !target.corners_only && s->camera.render_path == 2;
  const int32_t e = thin ? 0 : 1;
  for (int corner = 0; corner < 4; ++corner) {
    const bool right = corner & 1, bottom = corner & 2;
    int32_t hx = right ? S - L : 0, hy = bottom ? S - e : 0, length = L + (right && thin ? 1 : 0);
    TargetStrip(c, view, x + hx * sx, y + hy * sy, length * sx, sy, depth, colour);
    int32_t vx = right ? S - e : 0, vy = bottom ? S - L : e;
    TargetStrip(c, view, x + vx * sx, y + vy * sy, sx, (L - e) * sy, depth, colour);
  }
}
