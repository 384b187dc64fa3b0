#include "remaster/dos/dos_sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/draw2d/runtime_atlas.h"
#include "ostrel/draw2d/sprite_atlas.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_billboards.h"
#include "ostrel/scene/scene_gpu.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/assets/dos_mesh.h"
#include "remaster/core/render_math.h"
#include "remaster/dos/dos_craft.h"
#include "remaster/dos/dos_draw.h"

namespace {

struct State {
  KsDosSprite* sprites;
  uint32_t count, capacity;
  KsDosSpriteVertex* vertices;
  uint32_t vertex_capacity;
  OstrelBuffer* buffer;
  uint32_t gpu_capacity;
  OstrelShader* vs;
  OstrelShader* fs;
  OstrelSampler* sampler;
  OstrelGraphicsPipeline* world_pipeline;
  OstrelGraphicsPipeline* sky_pipeline;
  int32_t samples;
  bool uploaded;  // the queue as it stands is in `buffer`
};

State g;

OstrelGraphicsPipeline* Pipeline(int32_t samples, bool blend) {
  static const OstrelVertexBufferLayout kBuffer = {0, (uint32_t)sizeof(KsDosSpriteVertex), 0};
  static const OstrelVertexAttribute kAttributes[2] = {{0, 0, 3, 0}, {1, 0, 1, 16}};
  OstrelColorTargetDesc target = {};
  target.format = OSTREL_TEXTURE_RGBA16F;
  if (blend) {
    target.blend.enabled = 1;
    target.blend.src_color = target.blend.src_alpha = 1;  // one
    target.blend.dst_color = target.blend.dst_alpha = 7;  // one minus source alpha
  }
  OstrelGraphicsPipelineDesc desc = {};
  desc.vertex_shader = g.vs;
  desc.fragment_shader = g.fs;
  desc.vertex_buffers = &kBuffer;
  desc.vertex_buffer_count = 1;
  desc.vertex_attributes = kAttributes;
  desc.vertex_attribute_count = 2;
  desc.color_format = OSTREL_TEXTURE_RGBA16F;
  desc.depth_format = OSTREL_TEXTURE_D32F;
  desc.depth_test_enabled = 1;
  desc.depth_write_enabled = 0;
  desc.depth_compare = 5;  // greater or equal: the scene's depth is reversed
  desc.blend = target.blend;
  desc.color_target_count = 1;
  desc.color_targets = &target;
  desc.sample_count = samples;
  return g_sceneGpu->create_graphics_pipeline(&desc);
}

bool Queue(OstrelTexture* page, const float rect[4], const KsRenderAssetSource* remap, const float grid[4],
           const KsDosSpriteVertex corners[4], float depth, bool sky) {
  if (g.count >= KS_DOS_SPRITE_CAPACITY ||
      !KsDosMesh_Grow(reinterpret_cast<void**>(&g.sprites), &g.capacity, g.count + 1, sizeof(KsDosSprite)) ||
      !KsDosMesh_Grow(reinterpret_cast<void**>(&g.vertices), &g.vertex_capacity, 6 * g.count + 6,
                      sizeof(KsDosSpriteVertex)))
    return false;
  KsDosSprite& s = g.sprites[g.count];
  s = {};
  s.page = page;
  const uint8_t* bytes = static_cast<const uint8_t*>(remap->data);
  for (int i = 0; i < 16; ++i) s.uniform.remap[i] = (float)bytes[i];
  s.uniform.rect[0] = rect[0], s.uniform.rect[1] = rect[1];
  s.uniform.rect[2] = rect[0] + rect[2] - 1.0f, s.uniform.rect[3] = rect[1] + rect[3] - 1.0f;
  s.uniform.sky = sky ? 1.0f : 0.0f;
  for (int k = 0; k < 4; ++k) s.uniform.grid[k] = grid[k];
  s.depth = depth;
  s.first_vertex = 6 * g.count;
  s.sequence = g.count;
  s.sky = sky ? 1 : 0;
  KsDosSpriteVertex* v = g.vertices + 6 * g.count;
  v[0] = corners[0], v[1] = corners[1], v[2] = corners[2];
  v[3] = corners[0], v[4] = corners[2], v[5] = corners[3];
  g.count += 1;
  g.uploaded = false;
  return true;
}

// The DOS frame's pixel grid in the view's render target (the uniform's
// `grid`): the classic screen's layout scale, and the top-left corner of the
// fitted classic screen, which lies where the layout centres it whatever the
// classic screen's size.
bool Grid(const KsRenderView* view, float grid[4]) {
  KsRenderLayout layout;
  if (!KsRenderMath_Layout(1.0f, 1.0f, (float)view->scene.viewport[2], (float)view->scene.viewport[3], &layout))
    return false;
  float x = 0.0f, y = 0.0f;
  KsRenderMath_LayoutPoint(&layout, 0.5f, 0.5f, 0.0f, 0.0f, &x, &y);
  grid[0] = view->layout_scale[0], grid[1] = view->layout_scale[1];
  grid[2] = (float)view->scene.viewport[0] + x, grid[3] = (float)view->scene.viewport[1] + y;
  return grid[0] > 0.0f && grid[1] > 0.0f;
}

// A depth key that is not a number sorts as the farthest.
float Key(float depth) { return std::isnan(depth) ? INFINITY : depth; }

bool Compare(const KsDosSprite& a, const KsDosSprite& b) {
  if (a.sky != b.sky) return a.sky > b.sky;
  if (a.sky) return a.sequence < b.sequence;
  const float ka = Key(a.depth), kb = Key(b.depth);
  if (ka != kb) return ka > kb;
  return a.sequence > b.sequence;
}

// The DOS engine's distance word of a view depth (positive).
uint32_t DistanceWord(float z) {
  if (z >= 2147483648.0f) return 65535;
  const int64_t t = (int64_t)z;
  if (t >= 16777216) return (uint32_t)((t >> 8) & 0xFFFF) | 0xFF00;
  const uint32_t h = (uint32_t)(t >> 8);
  return h ? h : 1;
}

bool Request(const KsRenderSnapshot* snapshot, const KsRenderView* view, const KsRenderResourceSet* set,
             const KsDosBitmapEntry& e) {
  const float z = e.view[2];
  if (!(z > 0.0f)) return true;  // behind the camera (or not a number)
  const uint32_t slot = e.word >> 8 & 0x7F;
  if (!set || slot >= set->type_count) return false;
  const KsRenderTypeBinding& binding = set->bindings[slot];
  const uint32_t S = binding.size_words & 0xFFFF;
  const uint32_t f = ((S / DistanceWord(z)) * e.parameter >> 8) & 0xFFFF;
  uint32_t l = std::min(f, 1024u);
  uint64_t chosen = 0;
  if (f >= 128) {
    if (binding.image) {
      chosen = binding.image;
    } else if (binding.dos_alternate) {
      chosen = binding.dos_alternate;
      l *= 2;
    }
  } else if (binding.dos_alternate) {
    l *= 2;
    if (l == 0) return true;
    chosen = binding.dos_alternate;
  } else {
    if (f == 0) return true;
    chosen = binding.image;
  }
  const OstrelRuntimeAtlas* atlas = KsAssetCache_Image(chosen);
  const KsRenderAssetSource* remap = KsRenderAssets_Source(binding.dos_remap);
  if (!atlas || !remap || remap->kind != KS_ASSET_FLIGHT_DATA || remap->size != 16 || !remap->data) return false;
  const OstrelSpriteAtlas& a = atlas->atlas;
  const int32_t frame = Ostrel_SpriteAtlasFindById(&a, e.word & 0xFF);
  if (frame < 0) return true;
  const int32_t page_index = a.pages ? a.pages[frame] : 0;
  if (page_index < 0 || page_index >= a.page_count || !atlas->pages) return false;
  const OstrelRuntimeAtlasPage& page = atlas->pages[page_index];
  if (page.width <= 0 || page.height <= 0) return false;
  const KsRenderCamera& c = snapshot->camera;
  KsRenderLayout layout;
  if (!KsRenderMath_Layout((float)c.screen_width, (float)c.screen_height, (float)view->scene.viewport[2],
                           (float)view->scene.viewport[3], &layout))
    return false;
  const float W = layout.target_width, H = layout.target_height;
  const float sx = (float)((int64_t)c.viewport_x + c.centre_x) + 256.0f * e.view[0] / z;
  const float sy =
      (float)((int64_t)c.viewport_y + c.viewport_height - 1 - c.centre_y + c.projection_offset_y) +
      ((float)c.aspect / 65536.0f) * 256.0f * e.view[1] / z;
  const float sn = std::sin(e.angle), co = std::cos(e.angle);
  // The scene takes a near plane of 0 or below as 0.001.
  const float near = view->scene.near_plane > 0.0f ? view->scene.near_plane : 0.001f;
  const float d = near / std::max(near, z - (float)S * 0.5f);
  const float* rect = a.rects + 4 * frame;
  const float ox = (float)a.origin_x[frame], oy = (float)a.origin_y[frame];
  float grid[4];
  if (!Grid(view, grid)) return false;
  // The quad reaches a DOS pixel (256 / l texels) past the frame on every
  // side: the shader paints every DOS pixel whose centre lies on the frame
  // whole, also the window pixels of it that lie off the frame itself, and
  // leaves the rest of the margin out. The frame's own corners decide
  // whether the request is on screen.
  const float reach = 256.0f / (float)l;
  const float deltas[4][2] = {{0, 0}, {rect[2], 0}, {rect[2], rect[3]}, {0, rect[3]}};
  const float outward[4][2] = {{-reach, -reach}, {reach, -reach}, {reach, reach}, {-reach, reach}};
  KsDosSpriteVertex corners[4];
  float lo_x = INFINITY, hi_x = -INFINITY, lo_y = INFINITY, hi_y = -INFINITY;
  for (int j = 0; j < 8; ++j) {
    const bool margin = j >= 4;
    const float dx = deltas[j % 4][0] + (margin ? outward[j % 4][0] : 0.0f);
    const float dy = deltas[j % 4][1] + (margin ? outward[j % 4][1] : 0.0f);
    const float ca = (ox + dx) * (float)l * 0.00390625f;
    // The frame's rows run down the screen from its first row, as the DOS
    // engine's drawer paints them: the image point's offset below the
    // anchor is dy - oy. (Taken as oy - dy, every sprite came out upside
    // down against the DOS frame.)
    const float cb = (dy - oy) * 1.1015625f * (float)l * 0.00390625f;
    const float px = sx + co * ca + sn * cb;
    const float py = sy + (co * cb - sn * ca) * 0.91015625f;
    float qx = 0.0f, qy = 0.0f;
    KsRenderMath_LayoutPoint(&layout, 0.5f, 0.5f, px, py, &qx, &qy);
    // A corner that is not a finite point cannot be drawn; such a request
    // is skipped like one off screen.
    if (!std::isfinite(qx) || !std::isfinite(qy)) return true;
    if (!margin) {
      lo_x = std::min(lo_x, qx), hi_x = std::max(hi_x, qx);
      lo_y = std::min(lo_y, qy), hi_y = std::max(hi_y, qy);
      continue;
    }
    corners[j % 4] = {{2.0f * qx / W - 1.0f, 1.0f - 2.0f * qy / H, d, 1.0f},
                      {(rect[0] + dx) / (float)page.width, (rect[1] + dy) / (float)page.height}};
  }
  if (hi_x < 0.0f || lo_x >= W || hi_y < 0.0f || lo_y >= H) return true;
  return Queue(page.texture, rect, remap, grid, corners, z, false);
}

}  // namespace

bool KsDosSprites_Begin(int32_t sample_count) {
  g.count = 0;
  g.uploaded = false;
  if (!g.vs) {
    OstrelShaderDesc desc = {"dos_sprite.vert", 0, 0, 0, 0};
    g.vs = g_sceneGpu->create_shader(&desc);
  }
  if (!g.fs) {
    OstrelShaderDesc desc = {"dos_sprite.frag", 1, 2, 1, 0};
    g.fs = g_sceneGpu->create_shader(&desc);
  }
  if (!g.sampler) {
    const OstrelSamplerDesc desc = {};  // nearest, clamp to edge
    g.sampler = g_sceneGpu->create_sampler(&desc);
  }
  if (!g.vs || !g.fs || !g.sampler) return false;
  if (g.world_pipeline && sample_count == g.samples) return true;
  OstrelGraphicsPipeline* world = Pipeline(sample_count, false);
  OstrelGraphicsPipeline* sky = world ? Pipeline(sample_count, true) : nullptr;
  if (!world || !sky) {
    // The pair in use stays until a rebuild succeeds.
    if (world) g_sceneGpu->destroy_graphics_pipeline(world);
    return false;
  }
  if (g.world_pipeline) g_sceneGpu->destroy_graphics_pipeline(g.world_pipeline);
  if (g.sky_pipeline) g_sceneGpu->destroy_graphics_pipeline(g.sky_pipeline);
  g.world_pipeline = world, g.sky_pipeline = sky, g.samples = sample_count;
  return true;
}

bool KsDosSprites_Backdrop(const KsRenderView* view, const OstrelRuntimeAtlasPage* page, const float rect[4],
                           const KsRenderAssetSource* remap, const OstrelSceneBillboard* billboard) {
  if (!view || !page || !rect || !remap || !remap->data || remap->size < 16 || !billboard) return false;
  const float* m = view->view_proj;
  float grid[4];
  if (!Grid(view, grid) || !(rect[2] > 0.0f) || !(rect[3] > 0.0f)) return false;
  // The quad reaches a texel (a DOS pixel: backdrops are drawn at their own
  // size) past the frame on every side, as a world sprite's does: each
  // corner moves away from its neighbour across the billboard and from its
  // neighbour along it (corners 0 and 1, 2 and 3 differ across; 0 and 3, 1
  // and 2 along), its texture coordinates with it.
  const float across = 1.0f / rect[2], along = 1.0f / rect[3];
  float q[4][3], uv[4][2];
  for (int j = 0; j < 4; ++j) {
    const float* c = billboard->corners[j];
    const float* h = billboard->corners[j ^ 1];
    const float* v = billboard->corners[3 - j];
    for (int k = 0; k < 3; ++k) q[j][k] = c[k] + across * (c[k] - h[k]) + along * (c[k] - v[k]);
    for (int k = 0; k < 2; ++k)
      uv[j][k] = billboard->uv[j][k] + across * (billboard->uv[j][k] - billboard->uv[j ^ 1][k]) +
                 along * (billboard->uv[j][k] - billboard->uv[3 - j][k]);
  }
  KsDosSpriteVertex corners[4];
  for (int j = 0; j < 4; ++j) {
    // The corner is a direction at infinity: the translation column is not
    // used. The billboard's rows run up its face where the DOS engine's
    // drawer paints an image's rows down the screen from the image's x axis
    // (the face's cross axis that the billboard's columns follow too): each
    // corner takes the row coordinate of the corner across the billboard
    // (0 and 3, 1 and 2 share their column), or every backdrop came out
    // upside down against the DOS frame.
    const float* p = q[j];
    corners[j] = {{m[0] * p[0] + m[1] * p[1] + m[2] * p[2], m[4] * p[0] + m[5] * p[1] + m[6] * p[2], 0.0f,
                   m[12] * p[0] + m[13] * p[1] + m[14] * p[2]},
                  {uv[j][0], uv[3 - j][1]}};
  }
  return Queue(page->texture, rect, remap, grid, corners, 0.0f, true);
}

bool KsDosSprites_Effects(const KsRenderSnapshot* snapshot, const KsRenderView* view, const KsDosCraftList* list) {
  if (!snapshot || !view || !list) return false;
  const uint32_t n = std::min<uint32_t>(list->bitmap_count, KS_DOS_CRAFT_BITMAPS);
  if (n == 0) return true;
  const KsRenderResourceSet* set = KsRenderAssets_Set(snapshot->resource_set);
  for (uint32_t i = 0; i < n; ++i)
    if (!Request(snapshot, view, set, list->bitmaps[i])) return false;
  return true;
}

bool KsDosSprites_Upload(OstrelCommandBuffer* cb) {
  if (g.count == 0) return true;
  if (!cb) return false;
  if (g.gpu_capacity < 6 * g.count) {
    const OstrelBufferDesc desc = {g.vertex_capacity * (uint32_t)sizeof(KsDosSpriteVertex), OSTREL_BUFFER_USAGE_VERTEX,
                                   1};
    OstrelBuffer* buffer = g_sceneGpu->create_buffer(&desc, "ks.dos.sprites");
    if (!buffer) return false;
    if (g.buffer) g_sceneGpu->destroy_buffer(g.buffer);
    g.buffer = buffer;
    g.gpu_capacity = g.vertex_capacity;
  }
  // Only the sprite records move; each keeps its first vertex.
  std::sort(g.sprites, g.sprites + g.count, Compare);
  if (!g_sceneGpu->upload_buffer(cb, g.buffer, 0, g.vertices, 6 * g.count * (uint32_t)sizeof(KsDosSpriteVertex)))
    return false;
  g.uploaded = true;
  return true;
}

void KsDosSprites_Draw(OstrelRenderPass* pass, bool sky) {
  if (g.count == 0 || !pass) return;
  OstrelGraphicsPipeline* pipeline = sky ? g.sky_pipeline : g.world_pipeline;
  OstrelTexture* palette = KsDosDraw_Palette();
  // Without the frame's upload or the DOS palette nothing can be drawn.
  if (!g.uploaded || !pipeline || !palette) return;
  g_sceneGpu->bind_graphics_pipeline(pass, pipeline);
  g_sceneGpu->bind_vertex_buffer(pass, 0, g.buffer, 0);
  g_sceneGpu->bind_texture_sampler(pass, 1, 1, palette, g.sampler);
  for (uint32_t i = 0; i < g.count; ++i) {
    const KsDosSprite& s = g.sprites[i];
    if ((s.sky != 0) != sky) continue;
    g_sceneGpu->bind_texture_sampler(pass, 1, 0, s.page, g.sampler);
    g_sceneGpu->bind_uniform_data(pass, 1, 0, &s.uniform, sizeof s.uniform);
    g_sceneGpu->draw(pass, 6, s.first_vertex);
  }
}

void KsDosSprites_Shutdown(void) {
  if (g.world_pipeline) g_sceneGpu->destroy_graphics_pipeline(g.world_pipeline);
  if (g.sky_pipeline) g_sceneGpu->destroy_graphics_pipeline(g.sky_pipeline);
  if (g.vs) g_sceneGpu->destroy_shader(g.vs);
  if (g.fs) g_sceneGpu->destroy_shader(g.fs);
  if (g.sampler) g_sceneGpu->destroy_sampler(g.sampler);
  if (g.buffer) g_sceneGpu->destroy_buffer(g.buffer);
  std::free(g.sprites);
  std::free(g.vertices);
  g = {};
}

uint32_t KsDosSprites_Count(void) { return g.count; }
const KsDosSprite* KsDosSprites_Queue(void) { return g.sprites; }
const KsDosSpriteVertex* KsDosSprites_Vertices(void) { return g.vertices; }
