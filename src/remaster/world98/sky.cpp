/*
 * Chooses and prepares the background of a frame: the hyperspace jump, a cube map, or the star
 * field, the last two with backdrops as billboards. KsSky_Prepare does the loading and uploads and
 * leaves two flags; the Background hook reads them later, when the scene runs its background pass.
 * Cube, stars and flags are module state that lasts until KsSky_Shutdown.
 */
#include "remaster/world98/sky.h"

#include <cstdio>
#include <cstring>

#include "ostrel/draw2d/image_cache.h"
#include "ostrel/files/vfs.h"
#include "ostrel/scene/scene.h"
#include "port/config/render_settings.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/render_math.h"
#include "remaster/shared/backdrops.h"
#include "remaster/shared/remaster_sky_stars.h"
#include "remaster/world98/hyperspace.h"

namespace {

// Both flags are written by KsSky_Prepare for the Background hook. With neither set the hook draws
// nothing, as in cube mode, where the scene holds the cube itself.
bool g_hyper;
bool g_drawStars;
OstrelTexture* g_cube;
char g_cubePath[1024];
KsRemasterSkyStars* g_stars;

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void Background(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t width, int32_t height, void* user) {
  (void)user;
  if (g_hyper)
    KsHyperspace_Draw(cb, pass, width, height);
  else if (g_drawStars)
    KsRemasterSkyStars_Draw(cb, pass, width, height, g_stars);
}

bool LoadCube(OstrelCommandBuffer* cb, const KsRenderSettings* settings) {
  // The file is read again only when the path in the settings changes.
  if (g_cube && std::strcmp(g_cubePath, settings->skybox_path) == 0) return true;
  OstrelTexture* cube = Ostrel_ImageLoadCubemapKtx2Vfs(cb, Ostrel_GetVfs(), 0, settings->skybox_path,
                                                       KS_SKY_CUBE_MAX_BYTES);
  if (!cube) return false;  // the old cube stays
  Ostrel_DestroyTexture(g_cube);
  g_cube = cube;
  std::snprintf(g_cubePath, sizeof g_cubePath, "%s", settings->skybox_path);
  return true;
}

}  // namespace

bool KsSky_Prepare(OstrelCommandBuffer* cb, OstrelScene* scene, const KsRenderSnapshot* snapshot,
                   const KsRenderView* view) {
  // Reset before the first check, so a failed frame does not leave the stars switched on.
  g_drawStars = false;
  g_hyper = KsHyperspace_Active(snapshot);
  if (!scene || !snapshot || !view) return false;
  OstrelScene_SetSkyCube(scene, nullptr, kIdentity, 1.0f);
  OstrelScene_SetPassHook(scene, 3, Background, nullptr);
  // Called outside a jump too: it then clears the last jump's results, which the lighting would
  // otherwise still find.
  if (!KsHyperspace_Prepare(cb, snapshot, scene, view)) return false;
  // A jump owns the whole background, so cube, stars and backdrops are left out.
  if (g_hyper) return true;
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  if (!settings) return false;
  if (settings->skybox_enabled && settings->skybox_mode == 1) {
    if (!LoadCube(cb, settings)) return false;
    OstrelScene_SetSkyCube(scene, g_cube, kIdentity, settings->skybox_exposure);
  } else {
    if (!g_stars && !(g_stars = KsRemasterSkyStars_Create())) return false;
    KsSkyStarParams params = {};
    params.exposure = settings->skybox_exposure;
    params.brightness = settings->skybox_star_brightness;
    params.horizontal_scale = view->layout_scale[0];
    params.density = (uint16_t)snapshot->sky.star_density;
    params.star_data = snapshot->star_field;
    if (!KsRemasterSkyStars_Prepare(g_stars, cb, scene, &params)) return false;
    // Set only after the stars were prepared, so the hook cannot draw unprepared ones.
    g_drawStars = true;
  }
  const KsBackdrop* backdrops = nullptr;
  uint32_t count = 0;
  if (!KsBackdrops_Build(snapshot, view, &backdrops, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) OstrelScene_AddBillboard(scene, &backdrops[i].billboard);
  return true;
}

void KsSky_Shutdown(void) {
  KsRemasterSkyStars_Destroy(g_stars);
  g_stars = nullptr;
  Ostrel_DestroyTexture(g_cube);
  g_cube = nullptr;
  // An empty path goes with the null cube, so the next cube frame loads its file again.
  g_cubePath[0] = '\0';
  g_hyper = g_drawStars = false;
  KsHyperspace_Shutdown();
}
