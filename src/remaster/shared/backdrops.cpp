#include "remaster/shared/backdrops.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "ostrel/draw2d/runtime_atlas.h"
#include "ostrel/draw2d/sprite_atlas.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_billboards.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/core/render_math.h"

namespace {

KsBackdrop g_list[KS_RENDER_BACKDROP_CAPACITY];

// Per bucket pair: the axis of the fixed distance, then the axes of the
// packed byte's low and high nibbles.
constexpr int kAxes[3][3] = {{1, 0, 2}, {0, 1, 2}, {2, 1, 0}};
bool Normalise(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(length > 0.0f)) return false;
  for (int k = 0; k < 3; ++k) v[k] /= length;
  return true;
}

// The classic picture draws a backdrop as a bitmap blitted at the screen
// point of its direction, at its own size in screen pixels, turned by a
// roll taken from the camera: the screen angle of world X for the backdrops
// on the Y and Z faces, of world Y for those on the X faces (the classic
// blitters take minus the arc tangent of the camera rows' view-y and view-x
// components of that axis, in their picture whose rows run up: on screen,
// whose rows run down, the bitmap's rows follow that axis). A quad square to the direction instead is turned by the
// direction's axes and drawn larger the farther it lies off the view's
// centre (up to a third at the edge of the classic view's cone). So the
// quad's half axes `h` (towards the image's left) and `v` (towards its top)
// are the view's right and up axes turned by that angle, scaled by the
// direction's depth along the view, so that the quad keeps its screen size
// wherever it projects.
void BackdropAxes(const float camera[9], uint32_t bucket, const float n[3], float h[3], float v[3]) {
  const float* right = camera;
  const float* down = camera + 3;
  const float* forward = camera + 6;
  const int axis = bucket == 2 || bucket == 3 ? 1 : 0;
  // Equal magnitudes turn by 45 degrees (KsRenderMath_ClassicArctan): a camera
  // looking straight along the axis turns that axis's backdrops so in the
  // classic pictures.
  const float angle = KsRenderMath_ClassicArctan(down[axis], right[axis]);
  const float c = std::cos(angle), s = std::sin(angle);
  float depth = n[0] * forward[0] + n[1] * forward[1] + n[2] * forward[2];
  if (!(depth > 0.0f)) depth = 1.0f;
  for (int k = 0; k < 3; ++k) {
    // The image's x axis on screen, then its y axis (rows run down).
    const float x = c * right[k] + s * down[k], y = -s * right[k] + c * down[k];
    h[k] = -depth * x;
    v[k] = -depth * y;
  }
}

}  // namespace

void KsBackdrops_Direction(uint32_t bucket, uint8_t packed, float out[3]) {
  const int* axes = kAxes[bucket / 2 % 3];
  out[axes[0]] = bucket % 2 == 0 ? 8.0f : -8.0f;
  const float low = (float)((packed & 7) + 1), high = (float)((packed >> 4 & 7) + 1);
  out[axes[1]] = packed & 0x08 ? -low : low;
  out[axes[2]] = packed & 0x80 ? -high : high;
  Normalise(out);
}

bool KsBackdrops_Build(const KsRenderSnapshot* snapshot, const KsRenderView* view, const KsBackdrop** list,
                       uint32_t* listed) {
  const bool windows = snapshot->edition_code == 98;
  *list = g_list;
  *listed = 0;
  if (!snapshot->appearance.backdrops) return true;
  // In a DOS flight the backdrops are not drawn while looking down onto the
  // battle station's surface.
  if (!windows && snapshot->world.surface_mode && snapshot->camera.rotation[8] <= -0.75f) return true;
  const KsRenderResourceSet* set = KsRenderAssets_Set(snapshot->resource_set);
  const float view_width = (float)view->scene.viewport[2], view_height = (float)view->scene.viewport[3];
  if (!set || !(view_width > 0.0f) || !(view_height > 0.0f)) return false;
  const float fx = std::tan(view->scene.half_angle_x) * view->layout_scale[0] / view_width;
  const float fy = std::tan(view->scene.half_angle_y) * view->layout_scale[1] / view_height;
  const float* row3 = view->view_proj + 12;
  uint32_t next = 0;
  for (uint32_t bucket = 0; bucket < 6; ++bucket) {
    const uint32_t count = snapshot->sky.backdrop_counts[bucket];
    if (next + count > KS_RENDER_BACKDROP_CAPACITY) return false;
    for (uint32_t j = next; j < next + count; ++j) {
      const uint8_t type = snapshot->sky.backdrop_types[j];
      if (type >= set->type_count) return false;
      const OstrelRuntimeAtlas* atlas = KsAssetCache_Image(set->bindings[type].image);
      if (!atlas) return false;
      const int32_t frame = Ostrel_SpriteAtlasFindById(&atlas->atlas, 0);
      if (frame < 0) {
        if (windows) return false;
        continue;
      }
      float n[3];
      KsBackdrops_Direction(bucket, snapshot->sky.backdrop_directions[j], n);
      // The backdrop's quad lies square to the view, turned on screen as the
      // classic picture turns the bitmap, and at the classic size wherever
      // on screen it lies (see BackdropAxes).
      float h[3], v[3];
      BackdropAxes(snapshot->camera.rotation, bucket, n, h, v);
      const OstrelSpriteAtlas& a = atlas->atlas;
      const float* rect = a.rects + 4 * frame;
      const float classic_w = a.classic_w ? (float)a.classic_w[frame] : rect[2];
      const float classic_h = a.classic_h ? (float)a.classic_h[frame] : rect[3];
      const float hw = classic_w * fx, hh = classic_h * fy;
      const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
      OstrelSceneBillboard billboard = {};
      bool in_front = false;
      for (int c = 0; c < 4; ++c) {
        float* q = billboard.corners[c];
        for (int k = 0; k < 3; ++k) q[k] = 65536.0f * (n[k] + signs[c][0] * hw * h[k] + signs[c][1] * hh * v[k]);
        if (row3[0] * q[0] + row3[1] * q[1] + row3[2] * q[2] > 0.0f) in_front = true;
      }
      if (!in_front) continue;
      const int32_t page_index = a.pages ? a.pages[frame] : 0;
      if (page_index < 0 || page_index >= a.page_count || !atlas->pages) return false;
      const OstrelRuntimeAtlasPage& page = atlas->pages[page_index];
      if (page.width <= 0 || page.height <= 0) return false;
      float u_left = rect[0] / (float)page.width, u_right = (rect[0] + rect[2]) / (float)page.width;
      // The hardware-3D renderer of the 1998 game shows backdrops mirrored.
      if (snapshot->camera.render_path == 2) std::swap(u_left, u_right);
      const float v_top = rect[1] / (float)page.height, v_bottom = (rect[1] + rect[3]) / (float)page.height;
      const float uv[4][2] = {{u_left, v_top}, {u_right, v_top}, {u_right, v_bottom}, {u_left, v_bottom}};
      std::memcpy(billboard.uv, uv, sizeof uv);
      for (auto& colour : billboard.colors) colour[0] = colour[1] = colour[2] = colour[3] = 1.0f;
      billboard.texture = page.texture;
      billboard.blend = 2;
      billboard.stage = 0;
      KsBackdrop& out = g_list[(*listed)++];
      out.billboard = billboard;
      out.page = &page;
      std::memcpy(out.rect, rect, sizeof out.rect);
      out.type = type;
    }
    next += count;
  }
  return true;
}
