/*
 * Turns the captured cockpit state into a cockpit list and a world-marker list, and encodes each
 * into a render pass its caller has opened. Preparation checks the capture, selects the images and
 * compares a key of the inputs with that of the last good build; only a difference leads to a
 * rebuild and upload. The marker list can then be rebuilt for the scene's render size, which must
 * happen after preparation and before encoding. Both draw calls depend on the shared ready flag,
 * which every preparation clears first and sets again only on success.
 */
#include "remaster/cockpit/hud_renderer.h"

#include <algorithm>
#include <cstring>

#include "ostrel/draw2d/draw_list.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_gpu.h"
#include "port/present/cockpit_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/cockpit/hud_draw.h"
#include "remaster/cockpit/hud_instruments.h"
#include "remaster/core/camera.h"

namespace {

// Everything that feeds the cockpit list; compared byte for byte.
struct Key {
  // Serials and revisions stand in for the contents they number, so a change in captured data is
  // noticed only through a change in one of these values.
  uint64_t mission, world, hud, palette, images;
  KsRenderView view;
  KsRenderTarget target;
  int32_t width, height;
};

// The sum of the three capture capacities, so once CountsFit has passed, Panes can append every
// record without a bounds check.
enum : uint32_t { kPaneEntries = KS_HUD_GLYPH_CAPACITY + KS_HUD_PAINT_CAPACITY + KS_HUD_SPRITE_CAPACITY };

// One captured record in the merged draw order.
struct PaneEntry {
  uint32_t sequence;
  uint32_t index;
  uint8_t type;  // 0 glyph, 1 paint, 2 sprite
};

OstrelDrawList* g_list;
OstrelDrawList* g_markers;
// g_valid says that g_prepared describes the lists' last good build and may outlast a frame;
// g_ready says that the latest preparation succeeded and drawing is allowed.
uint8_t g_valid, g_ready;
Key g_prepared;
uint64_t g_builds;
PaneEntry g_entries[kPaneEntries];

// Clearing the whole key first gives padding and the view of a null frame a fixed value, which the
// memcmp in KsHudRenderer_Prepare needs. The target is copied field by field, so its own padding
// stays zero; a new target field that affects drawing must be added here or its changes will not
// cause a rebuild.
void FillKey(Key* key, const KsRenderSnapshot* s, const KsCameraFrame* frame, int32_t width, int32_t height) {
  std::memset(key, 0, sizeof *key);
  key->mission = s->mission_serial;
  key->world = s->world_serial;
  key->hud = s->hud_revision;
  key->palette = s->dos_palette_revision;
  key->images = KsCockpitImages_Generation();
  if (frame) std::memcpy(&key->view, &frame->main_view, sizeof key->view);
  const KsRenderTarget& t = s->world.target;
  key->target.id = t.id;
  key->target.x = t.x, key->target.y = t.y, key->target.z = t.z;
  key->target.extent = t.extent;
  key->target.component = t.component;
  key->target.colour = t.colour;
  key->target.present = t.present;
  key->target.corners_only = t.corners_only;
  key->width = width;
  key->height = height;
}

// The capture's counts are checked against the arrays they count before
// anything is read: a damaged record is refused, never read past.
bool CountsFit(const KsRenderHud& hud) {
  return hud.glyph_count <= KS_HUD_GLYPH_CAPACITY && hud.paint_count <= KS_HUD_PAINT_CAPACITY &&
         hud.sprite_count <= KS_HUD_SPRITE_CAPACITY && hud.front_count <= KS_HUD_BLIPS && hud.rear_count <= KS_HUD_BLIPS;
}

// The context of a list for a target size; false without a definition or layout.
bool Context(KsHudDrawContext* c, OstrelDrawList* list, const KsRenderSnapshot* s, int32_t width, int32_t height,
             bool centred) {
  std::memset(c, 0, sizeof *c);
  c->list = list;
  c->snapshot = s;
  c->definition = KsCockpitAssets_Definition(s->hud.cockpit);
  if (!c->definition) return false;
  if (!KsRenderMath_Layout((float)s->hud.screen_width, (float)s->hud.screen_height, (float)width, (float)height,
                           &c->layout))
    return false;
  // Splits the space left over equally between both sides. With a source width of 640, a scale of
  // 2.25 and a target width of 1920, the picture takes 1440 pixels and starts at 240. Without
  // centring the offset keeps the zero from the memset.
  if (centred) {
    c->offset[0] = ((float)width - c->layout.source_width * c->layout.scale_x) / 2.0f;
    c->offset[1] = ((float)height - c->layout.source_height * c->layout.scale_y) / 2.0f;
  }
  return true;
}

// The captured glyphs, paints and sprites, redrawn in the order the game drew
// them; false when a glyph or sprite cannot be drawn.
bool Panes(const KsHudDrawContext* c) {
  const KsRenderHud& hud = c->snapshot->hud;
  uint32_t n = 0;
  // Entries are gathered by type, so with the stable sort records of different types that share a
  // sequence come out as glyphs, then paints, then sprites.
  for (uint32_t i = 0; i < hud.glyph_count; ++i) g_entries[n++] = {hud.glyphs[i].sequence, i, 0};
  for (uint32_t i = 0; i < hud.paint_count; ++i) g_entries[n++] = {hud.paints[i].sequence, i, 1};
  for (uint32_t i = 0; i < hud.sprite_count; ++i) g_entries[n++] = {hud.sprites[i].sequence, i, 2};
  // Pieces of one erased record share its sequence: they keep their order.
  std::stable_sort(g_entries, g_entries + n,
                   [](const PaneEntry& a, const PaneEntry& b) { return a.sequence < b.sequence; });
  for (uint32_t i = 0; i < n; ++i) {
    const PaneEntry& e = g_entries[i];
    // A record drawn in the view's open area never shows in the classic
    // frame (see KsHudDraw_UnderView): the modern cockpit leaves it out.
    const int32_t* clip = e.type == 0 ? hud.glyphs[e.index].clip : e.type == 1 ? hud.paints[e.index].clip
                                                                                : hud.sprites[e.index].clip;
    if (KsHudDraw_UnderView(c, clip)) continue;
    if (e.type == 0) {
      if (!KsHudDraw_Glyph(c, &hud.glyphs[e.index])) return false;
    } else if (e.type == 1) {
      const KsHudPaint& p = hud.paints[e.index];
      const int16_t x0 = (int16_t)p.x0, y0 = (int16_t)p.y0, x1 = (int16_t)p.x1, y1 = (int16_t)p.y1;
      // The end coordinates are exclusive: x0 = 10 and x1 = 14 give a width of 4. The casts read
      // the low 16 bits as signed, so 0xFFFF becomes -1.
      const int32_t rect[4] = {x0, y0, x1 - x0, y1 - y0};
      KsHudDraw_Fill(c, rect, p.clip, p.colour, false);
    } else {
      const KsHudSprite& p = hud.sprites[e.index];
      // The draw's transparent colour travels as the record's marker word.
      const KsHudImageKey key = {p.source, KsCockpitImages_KeyFrame(p.record, p.marker), KS_HUD_IMAGE_SPRITE};
      if (!KsHudDraw_Image(c, &key, p.rect, p.clip, p.right_aligned != 0))
        return false;
    }
  }
  return true;
}

// Refills both lists from the start and uploads them on a command buffer of its own. A failure can
// leave them partly filled, which is why the caller clears g_valid beforehand and sets g_ready
// only afterwards.
bool Build(const KsRenderSnapshot* s, const KsCameraFrame* frame, int32_t width, int32_t height) {
  if (!g_list) g_list = OstrelDrawList_Create(KS_HUD_LIST_CAPACITY);
  if (!g_markers) g_markers = OstrelDrawList_Create(KS_HUD_MARKER_CAPACITY);
  if (!g_list || !g_markers) return false;
  KsHudDrawContext c;
  if (!Context(&c, g_list, s, width, height, true)) return false;
  OstrelDrawList_Begin(g_list, nullptr, width, height, 1, nullptr);
  OstrelDrawList_Begin(g_markers, nullptr, width, height, 1, nullptr);
  const KsRenderView* view = frame ? &frame->main_view : nullptr;
  // The target box goes into just one of the lists; the other has still been begun, so no box from
  // an earlier build survives in it. In the cockpit list it is added before the panel artwork,
  // instruments and panes, which therefore come later in the draw order.
  if (s->world.target.corners_only) {
    KsHudDraw_Target(&c, view);
  } else {
    KsHudDrawContext markers = c;
    markers.list = g_markers;
    KsHudDraw_Target(&markers, view);
  }
  KsHudDraw_Ground(&c);
  if (!KsHudDraw_Base(&c) || !KsHudDraw_Instruments(&c) || !Panes(&c)) return false;
  KsHudDraw_Cross(&c);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  if (!cb) return false;
  if (!OstrelDrawList_Prepare(g_list, cb) || !OstrelDrawList_Prepare(g_markers, cb)) {
    Ostrel_CancelCommandBuffer(cb);
    return false;
  }
  return Ostrel_SubmitCommandBuffer(cb) != 0;
}

void Encode(OstrelDrawList* list, const char* group, OstrelCommandBuffer* cb, OstrelRenderPass* pass,
            OstrelRenderTarget* target) {
  if (!g_ready || !list || !pass) return;
  // The group goes through the scene's backend table like the scene's own
  // debug groups, so that one table shows every label a capture gets.
  g_sceneGpu->debug_push(cb, group);
  OstrelDrawList_RenderIntoPass(list, cb, pass, target);
  g_sceneGpu->debug_pop(cb);
}

}  // namespace

bool KsHudRenderer_Prepare(const KsRenderSnapshot* s, const KsCameraFrame* frame, int32_t width,
                           int32_t height) {
  g_ready = 0;
  if (!s || !s->hud_valid || width < 1 || height < 1 || !CountsFit(s->hud)) return false;
  // Selection comes before FillKey, so the key records the image generation that holds after it. A
  // failed selection also drops the earlier build, and the next successful call has to rebuild.
  if (!KsCockpitImages_Select(s)) {
    g_valid = 0;
    return false;
  }
  Key key;
  FillKey(&key, s, frame, width, height);
  if (g_valid && std::memcmp(&key, &g_prepared, sizeof key) == 0) {
    g_ready = 1;
    return true;
  }
  g_valid = 0;
  if (!Build(s, frame, width, height)) return false;
  g_ready = 1;
  // The key is stored only after a successful build, so a failed one is tried again on the next
  // call even with unchanged input.
  std::memcpy(&g_prepared, &key, sizeof key);
  g_valid = 1;
  ++g_builds;
  return true;
}

bool KsHudRenderer_PrepareWorldMarkers(OstrelCommandBuffer* cb, const KsRenderSnapshot* s,
                                       const KsCameraFrame* frame, OstrelScene* scene) {
  if (!g_ready || !g_markers || !s || !frame) return false;
  int32_t rw = 0, rh = 0;
  OstrelScene_RenderDims(scene, &rw, &rh);
  // Works on a copy of the view, because the viewport, projection and scale are changed for the
  // scene's render size while the frame's own view must stay as it is.
  KsRenderView view = frame->main_view;
  const int32_t old_w = view.scene.viewport[2], old_h = view.scene.viewport[3];
  view.scene.viewport[0] = view.scene.viewport[1] = 0;
  view.scene.viewport[2] = rw;
  view.scene.viewport[3] = rh;
  const float* jittered = OstrelScene_JitteredViewProj(scene);
  if (jittered) std::memcpy(view.view_proj, jittered, sizeof view.view_proj);
  // Keeps the box's size in proportion to the picture: a scale of 3 for a viewport 1920 wide
  // becomes 2 at a render width of 1280. A zero old size leaves the scale alone and avoids a
  // division by zero.
  if (old_w > 0) view.layout_scale[0] *= (float)rw / (float)old_w;
  if (old_h > 0) view.layout_scale[1] *= (float)rh / (float)old_h;
  KsHudDrawContext c;
  if (!Context(&c, g_markers, s, rw, rh, false)) return false;
  OstrelDrawList_Begin(g_markers, nullptr, rw, rh, 1, nullptr);
  // A screen-space target is already in the cockpit list, so here the marker list stays empty, but
  // it is still prepared.
  if (!s->world.target.corners_only) KsHudDraw_Target(&c, &view);
  return OstrelDrawList_Prepare(g_markers, cb) != 0;
}

void KsHudRenderer_DrawWorldMarkers(OstrelCommandBuffer* cb, OstrelRenderPass* pass, OstrelRenderTarget* target) {
  Encode(g_markers, "Kestra HUD world markers", cb, pass, target);
}

void KsHudRenderer_Draw(OstrelCommandBuffer* cb, OstrelRenderPass* pass, OstrelRenderTarget* target) {
  Encode(g_list, "Kestra HUD", cb, pass, target);
}

void KsHudRenderer_Shutdown(void) {
  OstrelDrawList_Destroy(g_list);
  OstrelDrawList_Destroy(g_markers);
  // With null pointers the next Build creates new lists, so the renderer can be used again after
  // shutdown. The build counter is not reset.
  g_list = g_markers = nullptr;
  KsCockpitImages_Shutdown();
  g_valid = g_ready = 0;
  std::memset(&g_prepared, 0, sizeof g_prepared);
}

const OstrelDrawList* KsHudRenderer_CockpitList(void) { return g_list; }
const OstrelDrawList* KsHudRenderer_MarkerList(void) { return g_markers; }
uint64_t KsHudRenderer_Builds(void) { return g_builds; }
