/*
 * Prepares and draws the backdrop layer of a flight in two steps that share one flag and one
 * lazily created star field. Preparation builds a second view with a near-square aspect, queues
 * backdrop sprites through it, queues streak meshes through the caller's view, and fills the star
 * field last unless the stars are hidden. Drawing later replays these queues in back-to-front
 * order, so preparation must come first in each frame.
 */
#include "remaster/dos/dos_sky.h"

#include <cstring>

#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/render_math.h"
#include "remaster/dos/dos_draw.h"
#include "remaster/dos/dos_sprites.h"
#include "remaster/shared/backdrops.h"
#include "remaster/shared/remaster_sky_stars.h"

namespace {

// Cleared when preparation starts and set only once the star field is ready, so a hidden or failed
// field is not drawn from an earlier frame's data.
bool g_drawStars;
KsRemasterSkyStars* g_stars;

const char kHyperstar[] = "dos/resident/hyperstar";

// The resident hyperstar shape among the mission's sources, or 0.
uint64_t HyperstarSource(const KsRenderResourceSet* set) {
  // The count is capped at the capacity so that the loop cannot run past the handle array.
  const uint32_t count = set->handle_count < KS_RENDER_ASSET_CAPACITY ? set->handle_count : KS_RENDER_ASSET_CAPACITY;
  for (uint32_t k = 0; k < count; ++k) {
    const KsRenderAssetSource* source = KsRenderAssets_Source(set->handles[k]);
    if (source && source->kind == KS_ASSET_DOS_MODEL && std::strcmp(source->name, kHyperstar) == 0)
      return source->handle;
  }
  return 0;
}

// Zero streaks succeed before any lookup, so the hyperstar shape is required only when there are
// streaks to draw. A failure part way leaves the earlier items queued.
bool QueueStreaks(const KsRenderSnapshot* s, const KsRenderView* view) {
  const uint32_t count = s->sky.streak_count;
  if (count == 0) return true;
  const KsRenderResourceSet* set = KsRenderAssets_Set(s->resource_set);
  if (!set || count > KS_DOS_SKY_HYPERSTARS) return false;
  const uint64_t source = HyperstarSource(set);
  if (!source) return false;
  const uint32_t words = s->sky.dos_hyperstar_words;
  for (uint32_t i = 0; i < count; ++i) {
    const KsRenderHyperstar& star = s->sky.streaks[i];
    const int32_t position[3] = {star.x, star.y, star.z};
    float t[3];
    KsRenderMath_Local(view->origin, position, t);
    KsDosDrawItem item = {};
    item.source = source;
    // Rows come first: half scale on the diagonal, with the view-relative position in the fourth
    // column.
    const float matrix[16] = {0.5f, 0, 0, t[0], 0, 0.5f, 0, t[1], 0, 0, 0.5f, t[2], 0, 0, 0, 1};
    std::memcpy(item.matrix, matrix, sizeof matrix);
    item.bolt = 1;
    item.streak = 1;
    // One word carries two signed 16-bit values, the low half first: 0xFFFF0002 gives 2 and then
    // -1.
    item.streak_values[0] = (int16_t)(words & 0xFFFF);
    item.streak_values[1] = (int16_t)(words >> 16);
    item.streak_colour = star.colour_index;
    if (!KsDosDraw_Add(&item)) return false;
  }
  return true;
}

// The mission's backdrops as sky sprites, each with its type's DOS backdrop
// source.
bool QueueBackdrops(const KsRenderSnapshot* s, const KsRenderView* sky) {
  const KsBackdrop* backdrops = nullptr;
  uint32_t count = 0;
  if (!KsBackdrops_Build(s, sky, &backdrops, &count)) return false;
  const KsRenderResourceSet* set = count ? KsRenderAssets_Set(s->resource_set) : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const KsBackdrop& b = backdrops[i];
    const KsRenderAssetSource* source = KsRenderAssets_Source(set->bindings[b.type].dos_remap);
    // The sprite queue reads 16 remap bytes, so a source of another size is refused.
    if (!source || source->kind != KS_ASSET_FLIGHT_DATA || source->size != 16 ||
        !KsDosSprites_Backdrop(sky, b.page, b.rect, source, &b.billboard))
      return false;
  }
  return true;
}

// No stars while looking down onto the battle station's surface, nor in the
// jump's phases that hide the mission's objects.
bool StarsHidden(const KsRenderSnapshot* s) {
  // In surface mode the view direction alone decides: -0.8 hides the stars, -0.75 still shows
  // them.
  if (s->world.surface_mode) return s->camera.rotation[8] < -0.75f;
  return s->sky.hyperspace_state == 3 || s->sky.hyperspace_state == 5;
}

}  // namespace

bool KsDosSky_DrawsStars(void) { return g_drawStars; }

bool KsDosSky_Prepare(OstrelCommandBuffer* cb, OstrelScene* scene, const KsRenderSnapshot* s,
                      const KsRenderView* view) {
  g_drawStars = false;
  if (!scene || !s || !view) return false;
  // The backdrops and the stars keep their shape: the DOS screen's vertical
  // squeeze is left out of their view.
  KsRenderCamera camera = s->camera;
  // Aspect is a fraction of 65536, so 65535 is about 0.99998, practically no squeeze.
  camera.aspect = 65535;
  KsRenderView sky = {};
  if (!KsRenderMath_BuildMainView(&camera, view->origin, (float)view->scene.viewport[2],
                                  (float)view->scene.viewport[3], &sky))
    return false;
  if (!QueueBackdrops(s, &sky)) return false;
  if (!QueueStreaks(s, view)) return false;
  // Tested after both queues are filled, so hiding the stars leaves the backdrops and streaks in
  // place.
  if (StarsHidden(s)) return true;
  if (!g_stars && !(g_stars = KsRemasterSkyStars_Create())) return false;
  KsSkyStarParams params = {};
  params.exposure = 1.0f;
  params.brightness = 1.0f;
  params.horizontal_scale = sky.layout_scale[0];
  params.vertical_scale = sky.layout_scale[1];
  params.projection = sky.view_proj;
  params.palette = s->dos_palette;
  params.palette_revision = s->dos_palette_revision;
  // Only the low eight bits remain, so the offset wraps: 261 becomes 5.
  params.colour_offset = (uint8_t)s->sky.oscillator;
  // Every density other than 2, including 0, counts as 1.
  params.density = s->sky.star_density == 2 ? 2 : 1;
  params.star_data = s->star_field;
  if (!KsRemasterSkyStars_Prepare(g_stars, cb, scene, &params)) return false;
  g_drawStars = true;
  return true;
}

void KsDosSky_Draw(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t width, int32_t height, void*) {
  if (g_drawStars) KsRemasterSkyStars_Draw(cb, pass, width, height, g_stars);
  // Sky sprites blend and write no depth, so they must follow the stars to cover them.
  KsDosSprites_Draw(pass, true);
  KsDosDraw_Pass(cb, pass, width, height, nullptr);
}

void KsDosSky_Shutdown(void) {
  KsRemasterSkyStars_Destroy(g_stars);
  g_stars = nullptr;
  g_drawStars = false;
}
