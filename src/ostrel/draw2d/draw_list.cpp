/*
 * Collects 2D shapes as fixed-capacity records and turns them into GPU draws. Begin resets the
 * list, the Add functions reduce each shape to sprite, four-corner or rounded records, and Prepare
 * packs the sprite and rounded payloads into arrays and uploads them. Encode then walks the
 * records in order, merging neighbours with equal state into one instanced draw. The upload has to
 * come before the pass that reads it, so RenderIntoPass refuses a filled list not marked prepared,
 * while Render runs the whole sequence itself. Shaders, samplers, pipelines and the white texture
 * live in one global that the lists share.
 */
#include "ostrel/draw2d/draw_list.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/log.h"

static const char kCategory[] = "ostrel.scene";

namespace {

// What a pipeline depends on besides its shader pair. Formats and sample count come from the pass,
// even for draws without a depth test, so a list drawn into two kinds of pass needs an entry for
// each.
struct PipelineKey {
  OstrelTextureFormat color_format;
  int32_t blend;
  OstrelTextureFormat depth_format;
  int32_t sample_count;
  int32_t depth_test;
};

// keys[i] describes pipelines[i] for i below count. Entries are not evicted one by one; they go
// together when the last list is destroyed.
struct PipelineCache {
  PipelineKey keys[OSTREL_DRAW_PIPELINE_CACHE_CAPACITY];
  OstrelGraphicsPipeline* pipelines[OSTREL_DRAW_PIPELINE_CACHE_CAPACITY];
  int32_t count;
};

// Shared by every list; reset when the last list is destroyed.
struct SharedState {
  // Raised by a successful Create and lowered by Destroy; reaching zero releases everything in
  // this struct.
  int32_t live_lists;
  // An attempt is made once. A failure is remembered, so later frames neither retry the load nor
  // log it again until the state is reset.
  int32_t blit_attempted, blit_failed;
  OstrelShader* blit_vertex;
  OstrelShader* blit_fragment;
  OstrelShader* blit4_vertex;
  OstrelSampler* nearest;
  OstrelSampler* linear;
  int32_t rounded_attempted, rounded_failed;
  OstrelShader* rounded_vertex;
  OstrelShader* rounded_fragment;
  PipelineCache blit, blit4, rounded;
  int32_t white_attempted;
  OstrelTexture* white;
  uint32_t draws;
};

// No lock guards this state, so calls that touch it must not run at the same time, even on
// different lists.
SharedState g_draw2d;


void ReleaseCache(PipelineCache* cache) {
  for (int32_t i = 0; i < cache->count; ++i) Ostrel_DestroyGraphicsPipeline(cache->pipelines[i]);
  cache->count = 0;
}

void ReleaseShared() {
  ReleaseCache(&g_draw2d.blit);
  ReleaseCache(&g_draw2d.blit4);
  ReleaseCache(&g_draw2d.rounded);
  Ostrel_DestroySampler(g_draw2d.nearest);
  Ostrel_DestroySampler(g_draw2d.linear);
  Ostrel_DestroyShader(g_draw2d.blit_vertex);
  Ostrel_DestroyShader(g_draw2d.blit_fragment);
  Ostrel_DestroyShader(g_draw2d.blit4_vertex);
  Ostrel_DestroyShader(g_draw2d.rounded_vertex);
  Ostrel_DestroyShader(g_draw2d.rounded_fragment);
  Ostrel_DestroyTexture(g_draw2d.white);
  // Clears the attempted and failed flags along with the freed pointers, so a list created later
  // loads its resources afresh instead of using dead handles.
  std::memset(&g_draw2d, 0, sizeof g_draw2d);
}

OstrelShader* LoadShader(const char* name, int32_t stage, uint32_t samplers, uint32_t uniforms, uint32_t storage) {
  OstrelShaderDesc desc = {name, stage, samplers, uniforms, storage};
  return Ostrel_CreateShader(&desc);
}

OstrelSampler* MakeSampler(int32_t filter) {
  OstrelSamplerDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.min_filter = desc.mag_filter = desc.mip_mode = filter;
  // A bound far above any real mip level, so sampling is not held to the upper levels of a
  // mipmapped texture.
  desc.max_lod = 1000.0f;
  return Ostrel_CreateSampler(&desc);
}

// Returns 1 when the shaders and both samplers exist. It is cheap to repeat: after the first call
// just the two flags are read.
int EnsureBlitResources() {
  if (g_draw2d.blit_failed) return 0;
  if (g_draw2d.blit_attempted) return 1;
  g_draw2d.blit_attempted = 1;
  g_draw2d.blit_vertex = LoadShader("scene_blit.vert", 0, 0, 1, 1);
  g_draw2d.blit_fragment = LoadShader("scene_blit.frag", 1, 1, 0, 0);
  // Four-corner quads have their own vertex shader but share the blit fragment shader, so no
  // second fragment shader is loaded for them.
  g_draw2d.blit4_vertex = LoadShader("scene_blit4.vert", 0, 0, 1, 0);
  if (!g_draw2d.blit_vertex || !g_draw2d.blit_fragment || !g_draw2d.blit4_vertex) {
    Ostrel_LogError(kCategory, "blit shader load failed");
    g_draw2d.blit_failed = 1;
    return 0;
  }
  g_draw2d.nearest = MakeSampler(0);
  g_draw2d.linear = MakeSampler(1);
  if (!g_draw2d.nearest || !g_draw2d.linear) {
    Ostrel_LogError(kCategory, "blit sampler creation failed");
    g_draw2d.blit_failed = 1;
    return 0;
  }
  return 1;
}

// Loaded separately from the blit set and first needed when a rounded run is encoded, so a failure
// here does not affect lists without rounded rectangles.
int EnsureRoundedShaders() {
  if (g_draw2d.rounded_failed) return 0;
  if (g_draw2d.rounded_attempted) return 1;
  g_draw2d.rounded_attempted = 1;
  g_draw2d.rounded_vertex = LoadShader("scene_ui_rect.vert", 0, 0, 1, 1);
  g_draw2d.rounded_fragment = LoadShader("scene_ui_rect.frag", 1, 0, 0, 0);
  if (!g_draw2d.rounded_vertex || !g_draw2d.rounded_fragment) {
    Ostrel_LogError(kCategory, "rrect shader load failed");
    g_draw2d.rounded_failed = 1;
    return 0;
  }
  return 1;
}

// Finds a pipeline by linear search or creates and stores one. Null means a full cache, a depth
// test without a depth format, or a failed creation; Encode stops at that run. The shaders are not
// part of the key, so each cache must keep to one shader pair.
OstrelGraphicsPipeline* CachedPipeline(PipelineCache* cache, const char* name, const PipelineKey& key,
                                       OstrelShader* vertex, OstrelShader* fragment) {
  for (int32_t i = 0; i < cache->count; ++i) {
    const PipelineKey& k = cache->keys[i];
    if (k.color_format == key.color_format && k.blend == key.blend && k.depth_format == key.depth_format &&
        k.sample_count == key.sample_count && k.depth_test == key.depth_test)
      return cache->pipelines[i];
  }
  if (cache->count >= OSTREL_DRAW_PIPELINE_CACHE_CAPACITY) {
    Ostrel_LogWarn(kCategory, "%s cache full", name);
    return nullptr;
  }
  // A depth test needs a depth attachment. Projected lines drawn into a pass without one end up
  // here, and the encoding reports failure.
  if (key.depth_test && key.depth_format == 0) return nullptr;
  OstrelGraphicsPipelineDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.vertex_shader = vertex;
  desc.fragment_shader = fragment;
  desc.primitive = 3;  // triangle strip
  desc.color_format = key.color_format;
  desc.depth_format = key.depth_format;
  desc.sample_count = key.sample_count;
  if (key.depth_test) {
    desc.depth_test_enabled = 1;
    desc.depth_compare = 5;  // greater or equal: reverse Z
  }
  // Other blend values leave blending zeroed, which is the opaque case. They still differ in the
  // key, so modes 0 and 2 would occupy two entries.
  if (key.blend == OSTREL_DRAW_BLEND_PREMULTIPLIED) {
    desc.blend.enabled = 1;
    desc.blend.src_color = desc.blend.src_alpha = 1;  // one
    desc.blend.dst_color = desc.blend.dst_alpha = 7;  // one minus source alpha
  }
  OstrelGraphicsPipeline* pipeline = Ostrel_CreateGraphicsPipeline(&desc);
  if (!pipeline) {
    Ostrel_LogError(kCategory, "%s creation failed (fmt=%d blend=%d depth=%d)", name, (int)key.color_format,
                    (int)key.blend, (int)key.depth_format);
    return nullptr;
  }
  // Stored only after success, so a failed creation takes no slot and is tried again at the next
  // request.
  cache->keys[cache->count] = key;
  cache->pipelines[cache->count++] = pipeline;
  return pipeline;
}

void CopyClip(int32_t out[4], const int32_t* clip) {
  if (clip)
    std::memcpy(out, clip, 4 * sizeof(int32_t));
  else
    std::memset(out, 0, 4 * sizeof(int32_t));
}

// The next record of an open list, zeroed, or null when the list is closed or full.
OstrelDrawRecord* NewRecord(OstrelDrawList* list, uint8_t kind) {
  if (!list->open) return nullptr;
  if (list->count >= list->capacity) {
    // The count goes back to zero in Begin, so an overfull list warns once per frame, not once per
    // lost shape.
    if (list->dropped++ == 0)
      Ostrel_LogWarn(kCategory, "drawlist2d record cap (%d) hit; dropping", (int)list->capacity);
    return nullptr;
  }
  OstrelDrawRecord* record = &list->records[list->count++];
  // Slots are reused from frame to frame; zeroing removes the texture, depth flag and clip of the
  // shape that was here before.
  std::memset(record, 0, sizeof *record);
  record->kind = kind;
  // An addition after Prepare makes the uploaded instances out of date, so RenderIntoPass will
  // demand another Prepare.
  list->prepared = 0;
  return record;
}

}  // namespace

OstrelTexture* OstrelDrawList_WhiteTexture(void) {
  // A null result is remembered as well. Fills and lines then add nothing, because AddSprite and
  // AddQuad4 reject a null texture.
  if (g_draw2d.white_attempted) return g_draw2d.white;
  g_draw2d.white_attempted = 1;
  OstrelTextureDesc desc = {1, 1, 1, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD,
                            0};
  OstrelTexture* texture = Ostrel_CreateTexture(&desc);
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  OstrelTextureUpload upload;
  std::memset(&upload, 0, sizeof upload);
  upload.texture = texture;
  upload.width = upload.height = 1;
  upload.encoded = kWhite;
  upload.encoded_size = 4;
  // A texture without its white texel would tint the fills wrongly, so it is given up when the
  // upload fails.
  if (texture && !Ostrel_UploadTextureData(&upload)) {
    Ostrel_DestroyTexture(texture);
    texture = nullptr;
  }
  g_draw2d.white = texture;
  return texture;
}

uint32_t OstrelDrawList_DrawCount(void) { return g_draw2d.draws; }

// A capacity below 1 selects the default. The list starts closed, so additions are ignored until
// the first Begin. Both arrays get one slot per record, which is why packing in Prepare cannot run
// past the sprite array.
OstrelDrawList* OstrelDrawList_Create(int32_t capacity) {
  if (capacity < 1) capacity = OSTREL_DRAW_LIST_DEFAULT_CAPACITY;
  OstrelDrawList* list = (OstrelDrawList*)std::calloc(1, sizeof *list);
  if (!list) return nullptr;
  list->records = (OstrelDrawRecord*)std::calloc((size_t)capacity, sizeof *list->records);
  list->sprite_instances = (OstrelDrawSpriteInstance*)std::calloc((size_t)capacity, sizeof *list->sprite_instances);
  if (!list->records || !list->sprite_instances) {
    std::free(list->records);
    std::free(list->sprite_instances);
    std::free(list);
    return nullptr;
  }
  list->capacity = capacity;
  // Encode divides by the size, so it never drops below 1, here or in Begin.
  list->width = list->height = 1;
  ++g_draw2d.live_lists;
  return list;
}

void OstrelDrawList_Destroy(OstrelDrawList* list) {
  if (!list) return;
  Ostrel_DestroyBuffer(list->sprite_buffer);
  Ostrel_DestroyBuffer(list->rounded_buffer);
  std::free(list->records);
  std::free(list->sprite_instances);
  std::free(list->rounded_instances);
  std::free(list);
  // Must come last: it may release the shared resources. A null list returned earlier and so does
  // not disturb the count.
  if (--g_draw2d.live_lists <= 0) ReleaseShared();
}

// Starts a frame by resetting the counters; the record arrays and GPU buffers stay for reuse. The
// target is borrowed and must stay valid until it is rendered. A nonzero load keeps the target's
// contents, otherwise Render clears it to clear_color, or to zeros when that is null.
void OstrelDrawList_Begin(OstrelDrawList* list, OstrelRenderTarget* target, int32_t width, int32_t height,
                          int32_t load, const float* clear_color) {
  if (!list) return;
  list->target = target;
  list->width = width < 1 ? 1 : width;
  list->height = height < 1 ? 1 : height;
  list->load = load;
  if (clear_color)
    std::memcpy(list->clear_color, clear_color, sizeof list->clear_color);
  else
    std::memset(list->clear_color, 0, sizeof list->clear_color);
  list->count = 0;
  list->dropped = 0;
  list->open = 1;
  list->prepared = 0;
}

void OstrelDrawList_AddSprite(OstrelDrawList* list, const OstrelDrawSprite* sprite) {
  // Checked before a slot is taken, so a rejected sprite neither uses capacity nor counts as
  // dropped.
  if (!list || !sprite || !sprite->texture) return;
  OstrelDrawRecord* record = NewRecord(list, OSTREL_DRAW_KIND_QUAD);
  if (!record) return;
  record->blend = sprite->blend;
  record->sampler = sprite->sampler;
  // The pointer is kept, not the pixels: the texture must stay alive until the list has been
  // encoded.
  record->texture = sprite->texture;
  CopyClip(record->clip, sprite->clip);
  OstrelDrawSpriteInstance instance;
  std::memset(&instance, 0, sizeof instance);
  std::memcpy(instance.destination, sprite->destination, sizeof instance.destination);
  std::memcpy(instance.source, sprite->source, sizeof instance.source);
  std::memcpy(instance.color, sprite->color, sizeof instance.color);
  std::memcpy(instance.extra, sprite->extra, sizeof instance.extra);
  std::memcpy(instance.extra_values, sprite->extra_values, sizeof instance.extra_values);
  // The payload already has the shader's layout: 80 of its 128 bytes are used here, and Prepare
  // copies just those.
  std::memcpy(record->payload, &instance, sizeof instance);
}

void OstrelDrawList_AddQuad4(OstrelDrawList* list, const OstrelDrawQuad* quad) {
  if (!list || !quad || !quad->texture) return;
  OstrelDrawRecord* record = NewRecord(list, OSTREL_DRAW_KIND_QUAD4);
  if (!record) return;
  record->blend = quad->blend;
  record->sampler = quad->sampler;
  record->texture = quad->texture;
  // Reduced to 0 or 1 because the value goes into a byte and then into the pipeline key: 256 would
  // be cut to 0, and 1 and 2 would get separate pipelines.
  record->depth_test = quad->depth_test ? 1 : 0;
  CopyClip(record->clip, quad->clip);
  OstrelDrawQuad4Block block;
  std::memcpy(block.corners, quad->corners, sizeof block.corners);
  // Lets a caller zero the struct and leave w alone for flat quads.
  for (int i = 0; i < 4; ++i) block.w[i] = quad->w[i] == 0.0f ? 1.0f : quad->w[i];
  std::memcpy(block.depth, quad->depth, sizeof block.depth);
  std::memcpy(block.color_a, quad->color_a, sizeof block.color_a);
  std::memcpy(block.color_b, quad->color_b, sizeof block.color_b);
  std::memcpy(record->payload, &block, sizeof block);
}

void OstrelDrawList_AddFill(OstrelDrawList* list, float x, float y, float width, float height, const float* color,
                            int32_t blend, const int32_t* clip) {
  // Written as negated comparisons so that NaN sizes are rejected along with zero and negative
  // ones.
  if (!list || !color || !(width > 0.0f) || !(height > 0.0f)) return;
  OstrelDrawSprite sprite;
  std::memset(&sprite, 0, sizeof sprite);
  sprite.texture = OstrelDrawList_WhiteTexture();
  sprite.source[2] = sprite.source[3] = 1.0f;
  sprite.destination[0] = x;
  sprite.destination[1] = y;
  sprite.destination[2] = width;
  sprite.destination[3] = height;
  std::memcpy(sprite.color, color, sizeof sprite.color);
  sprite.blend = blend;
  CopyClip(sprite.clip, clip);
  OstrelDrawList_AddSprite(list, &sprite);
}

// Builds the outline from up to four fills that do not overlap, since a translucent colour would
// look darker where two strips met. A 100 x 40 frame of thickness 3 gives two 100 x 3 strips and
// two 3 x 34 sides.
void OstrelDrawList_AddFrame(OstrelDrawList* list, float x, float y, float width, float height, float thickness,
                             const float* color, int32_t blend, const int32_t* clip) {
  if (!list || !(thickness > 0.0f) || !(width > 0.0f) || !(height > 0.0f)) return;
  // Strips stop at the middle. For 100 x 40 and thickness 30, t is 20: top and bottom fill the
  // frame and the sides are skipped.
  float t = std::fmin(thickness, std::fmin(width * 0.5f, height * 0.5f));
  OstrelDrawList_AddFill(list, x, y, width, t, color, blend, clip);
  OstrelDrawList_AddFill(list, x, y + height - t, width, t, color, blend, clip);
  if (height - 2.0f * t > 0.0f) {
    OstrelDrawList_AddFill(list, x, y + t, t, height - 2.0f * t, color, blend, clip);
    OstrelDrawList_AddFill(list, x + width - t, y + t, t, height - 2.0f * t, color, blend, clip);
  }
}

// A line as a quad with square caps: each end pushed out by half the thickness.
static void LineQuad(OstrelDrawQuad* quad, float x0, float y0, float x1, float y1, float thickness) {
  float dx = x1 - x0, dy = y1 - y0, h = thickness * 0.5f;
  float length = std::sqrt(dx * dx + dy * dy);
  // These defaults serve a line too short to have a direction: it becomes an axis-aligned square
  // with the thickness as its side, and the division by length is avoided.
  float ux = 1.0f, uy = 0.0f, px = 0.0f, py = h;
  if (length >= 0.0001f) {
    ux = dx / length;
    uy = dy / length;
    px = -dy * h / length;
    py = dx * h / length;
  }
  // For (10, 10) to (20, 10) with thickness 2, h is 1, so the ends move to x = 9 and x = 21. The
  // offset (0, 1) then gives the corners (9, 11), (21, 11), (9, 9), (21, 9), in strip order.
  float sx = x0 - ux * h, sy = y0 - uy * h, ex = x1 + ux * h, ey = y1 + uy * h;
  const float corners[4][2] = {{sx + px, sy + py}, {ex + px, ey + py}, {sx - px, sy - py}, {ex - px, ey - py}};
  for (int i = 0; i < 4; ++i) {
    quad->corners[i][0] = corners[i][0];
    quad->corners[i][1] = corners[i][1];
    // The middle of the white texel, the same for all corners.
    quad->corners[i][2] = quad->corners[i][3] = 0.5f;
  }
}

void OstrelDrawList_AddLine(OstrelDrawList* list, float x0, float y0, float x1, float y1, float thickness,
                            const float* color, int32_t blend, const int32_t* clip) {
  if (!list || !color || !(thickness > 0.0f)) return;
  OstrelDrawQuad quad;
  std::memset(&quad, 0, sizeof quad);
  quad.texture = OstrelDrawList_WhiteTexture();
  LineQuad(&quad, x0, y0, x1, y1, thickness);
  for (float& w : quad.w) w = 1.0f;
  std::memcpy(quad.color_a, color, sizeof quad.color_a);
  quad.blend = blend;
  CopyClip(quad.clip, clip);
  OstrelDrawList_AddQuad4(list, &quad);
}

void OstrelDrawList_AddProjectedLine(OstrelDrawList* list, float x0, float y0, float w0, float x1, float y1, float w1,
                                     float depth, float thickness, const float* color, int32_t blend,
                                     const int32_t* clip) {
  // Both w values must be positive because depth is divided by them below; a line with an end at
  // or behind w = 0 is dropped whole, not clipped.
  if (!list || !color || !(thickness > 0.0f) || !(w0 > 0.0f) || !(w1 > 0.0f) || depth < 0.0f) return;
  OstrelDrawQuad quad;
  std::memset(&quad, 0, sizeof quad);
  quad.texture = OstrelDrawList_WhiteTexture();
  LineQuad(&quad, x0, y0, x1, y1, thickness);
  // LineQuad orders its corners start, end, start, end, so the w values alternate the same way.
  const float w[4] = {w0, w1, w0, w1};
  for (int i = 0; i < 4; ++i) {
    quad.w[i] = w[i];
    // The depth shrinks as w grows: depth 1 with w 2 and 4 gives 0.5 and 0.25. That suits the
    // greater-or-equal test, where the larger value is nearer.
    quad.depth[i] = depth / w[i];
  }
  std::memcpy(quad.color_a, color, sizeof quad.color_a);
  quad.blend = blend;
  quad.depth_test = 1;
  CopyClip(quad.clip, clip);
  OstrelDrawList_AddQuad4(list, &quad);
}

void OstrelDrawList_AddRRect(OstrelDrawList* list, const OstrelDrawRoundedRect* rect) {
  if (!list || !rect || !(rect->rect[2] > 0.0f) || !(rect->rect[3] > 0.0f)) return;
  if (!list->rounded_instances) {
    // Allocated before the record is taken, so a rounded record never exists without the array
    // Prepare packs it into. Sized by the record capacity, it cannot overflow.
    list->rounded_instances =
        (OstrelDrawRoundedInstance*)std::calloc((size_t)list->capacity, sizeof *list->rounded_instances);
    if (!list->rounded_instances) {
      Ostrel_LogError(kCategory, "drawlist2d rrect instance allocation failed");
      return;
    }
  }
  OstrelDrawRecord* record = NewRecord(list, OSTREL_DRAW_KIND_ROUNDED);
  if (!record) return;
  record->blend = OSTREL_DRAW_BLEND_PREMULTIPLIED;
  CopyClip(record->clip, rect->clip);
  OstrelDrawRoundedInstance instance;
  std::memcpy(instance.rect, rect->rect, sizeof instance.rect);
  instance.radius = std::fmax(rect->radius, 0.0f);
  instance.border_width = std::fmax(rect->border_width, 0.0f);
  instance.bevel_width = std::fmax(rect->bevel_width, 0.0f);
  // Softness is held to at least 1, the other measures to at least 0. fmax returns the bound for
  // NaN too.
  instance.softness = std::fmax(rect->softness, 1.0f);
  std::memcpy(instance.fill_top, rect->fill_top, sizeof instance.fill_top);
  std::memcpy(instance.fill_bottom, rect->fill_bottom, sizeof instance.fill_bottom);
  std::memcpy(instance.border_color, rect->border_color, sizeof instance.border_color);
  std::memcpy(instance.bevel_color_a, rect->bevel_color_a, sizeof instance.bevel_color_a);
  std::memcpy(instance.bevel_color_b, rect->bevel_color_b, sizeof instance.bevel_color_b);
  std::memcpy(record->payload, &instance, sizeof instance);
}

// ---- preparation ----

// Makes `*buffer` hold at least `needed` bytes: kept while large enough,
// otherwise replaced by one grown by doubling from its size (or 4,096 bytes).
static int EnsureStorage(OstrelDrawList* list, OstrelCommandBuffer* cb, OstrelBuffer** buffer, uint32_t* size,
                         uint64_t needed, const char* name) {
  if (*buffer && *size >= needed) return 1;
  uint64_t grown = *size ? *size : (uint64_t)OSTREL_DRAW_STORAGE_INITIAL_BYTES;
  while (grown < needed) grown *= 2;
  // Doubling from 4,096 turns a need of 10,000 bytes into 16,384. Once doubling passes the 32-bit
  // size limit the exact need is used, and a need above the limit creates nothing.
  if (grown > UINT32_MAX) grown = needed;
  OstrelBufferDesc desc = {(uint32_t)grown, OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ, 1};
  OstrelBuffer* created = needed <= UINT32_MAX ? Ostrel_CreateBuffer(&desc) : nullptr;
  // The old buffer and its size are still untouched here, so a failed growth leaves the list
  // consistent.
  if (!created) {
    if (!list->storage_failure_logged)
      Ostrel_LogError(kCategory, "drawlist2d storage allocation failed (%u bytes): %s", (unsigned)grown,
                      SDL_GetError());
    list->storage_failure_logged = 1;
    Ostrel_CommandBufferSetFailure(cb, "2D draw-list storage allocation failed");
    return 0;
  }
  Ostrel_GpuDebugNameBuffer(created, name);
  Ostrel_DestroyBuffer(*buffer);
  *buffer = created;
  *size = (uint32_t)grown;
  return 1;
}

static int StoreInstances(OstrelDrawList* list, OstrelCommandBuffer* cb, OstrelBuffer** buffer, uint32_t* size,
                          const void* data, int32_t count, uint32_t stride, const char* name) {
  // Nothing to store counts as success and creates no buffer, so a list of lines alone needs no
  // storage.
  if (count == 0) return 1;
  uint64_t bytes = (uint64_t)count * stride;
  if (!EnsureStorage(list, cb, buffer, size, bytes, name)) return 0;
  if (!Ostrel_UploadBufferDataCmd(cb, *buffer, 0, data, (uint32_t)bytes)) {
    if (!list->storage_failure_logged)
      Ostrel_LogError(kCategory, "drawlist2d storage upload failed (%u bytes): %s", (unsigned)bytes, SDL_GetError());
    // Silences repeats while the trouble lasts; a later successful Prepare clears it, so a new
    // failure is logged again.
    list->storage_failure_logged = 1;
    return 0;
  }
  return 1;
}

// Gives sprite and rounded records an index within their own kind: sprite, line, sprite, rounded
// become 0, none, 1, 0. Neighbours of one kind thus hold consecutive instances, which batching
// relies on. Four-corner records are skipped because they travel as uniform data. Call it outside
// a pass, after the last addition.
int OstrelDrawList_Prepare(OstrelDrawList* list, OstrelCommandBuffer* cb) {
  if (!list || !cb || !list->open) return 0;
  int32_t sprites = 0, rounded = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    OstrelDrawRecord& record = list->records[i];
    if (record.kind == OSTREL_DRAW_KIND_QUAD) {
      record.instance = sprites;
      std::memcpy(&list->sprite_instances[sprites++], record.payload, OSTREL_DRAW_SPRITE_INSTANCE_BYTES);
    } else if (record.kind == OSTREL_DRAW_KIND_ROUNDED) {
      record.instance = rounded;
      std::memcpy(&list->rounded_instances[rounded++], record.payload, OSTREL_DRAW_RRECT_INSTANCE_BYTES);
    }
  }
  list->sprite_count = sprites;
  list->rounded_count = rounded;
  if (!StoreInstances(list, cb, &list->sprite_buffer, &list->sprite_buffer_size, list->sprite_instances, sprites,
                      OSTREL_DRAW_SPRITE_INSTANCE_BYTES, "scene.draw_list2d.instances") ||
      !StoreInstances(list, cb, &list->rounded_buffer, &list->rounded_buffer_size, list->rounded_instances, rounded,
                      OSTREL_DRAW_RRECT_INSTANCE_BYTES, "scene.draw_list2d.rrect_instances"))
    return 0;
  list->prepared = 1;
  list->storage_failure_logged = 0;
  return 1;
}

// ---- encoding ----

static int SameClip(const OstrelDrawRecord& a, const OstrelDrawRecord& b) {
  return std::memcmp(a.clip, b.clip, sizeof a.clip) == 0;
}

// A clip with width or height below 1 means the whole target, so a zeroed clip does not hide the
// shape.
static void SetRunScissor(OstrelRenderPass* pass, const OstrelDrawList* list, const OstrelDrawRecord& record) {
  if (record.clip[2] >= 1 && record.clip[3] >= 1)
    Ostrel_SetScissor(pass, record.clip[0], record.clip[1], record.clip[2], record.clip[3]);
  else
    Ostrel_SetScissor(pass, 0, 0, list->width, list->height);
}

static OstrelSampler* ChosenSampler(int32_t choice) {
  return choice == OSTREL_DRAW_SAMPLER_LINEAR ? g_draw2d.linear : g_draw2d.nearest;
}

// Records the list's draws into an open pass; 0 when a run cannot be drawn
// (the draws before it stay recorded).
static int Encode(OstrelDrawList* list, OstrelRenderPass* pass, OstrelRenderTarget* target) {
  if (!EnsureBlitResources()) return 0;
  // Blend and depth test are filled in for each run; the rest is fixed by the pass.
  PipelineKey key = {target->format, 0, Ostrel_RenderPassGetDepthFormat(pass), Ostrel_RenderPassGetSampleCount(pass),
                     0};
  const float rgb_scale = Ostrel_RenderPassOutputRgbScale(pass);
  // The scale converts target pixels to the two-unit clip range, so the uploaded instances can
  // stay in pixels. The final field is set before each batch.
  OstrelDrawBatchBlock batch = {2.0f / (float)list->width, 2.0f / (float)list->height, rgb_scale, 0};
  Ostrel_SetScissor(pass, 0, 0, list->width, list->height);
  int32_t i = 0;
  // Merges only neighbours, so shapes keep painting over each other in the order they were added.
  // Sprites with textures A, A, B, A and otherwise equal state make three draws of 2, 1 and 1
  // instances.
  while (i < list->count) {
    const OstrelDrawRecord& first = list->records[i];
    SetRunScissor(pass, list, first);
    int32_t end = i + 1;
    if (first.kind == OSTREL_DRAW_KIND_QUAD) {
      while (end < list->count) {
        const OstrelDrawRecord& next = list->records[end];
        if (next.kind != first.kind || next.blend != first.blend || next.sampler != first.sampler ||
            next.texture != first.texture || !SameClip(next, first))
          break;
        ++end;
      }
      key.blend = first.blend;
      key.depth_test = 0;
      OstrelGraphicsPipeline* pipeline =
          CachedPipeline(&g_draw2d.blit, "blit pipeline", key, g_draw2d.blit_vertex, g_draw2d.blit_fragment);
      OstrelSampler* sampler = ChosenSampler(first.sampler);
      if (!pipeline || !sampler || !list->sprite_buffer) return 0;
      Ostrel_BindGraphicsPipeline(pass, pipeline);
      // The run's place in the shared buffer goes through the uniform block. Prepare numbered
      // these records consecutively, so end - i instances from here are exactly this run.
      batch.first_instance = first.instance;
      Ostrel_BindUniformData(pass, 0, 0, &batch, sizeof batch);
      Ostrel_BindStorageBuffer(pass, 0, 0, list->sprite_buffer);
      Ostrel_BindTextureSampler(pass, 1, 0, first.texture, sampler);
      Ostrel_DrawInstanced(pass, 4, (uint32_t)(end - i), 0);
      ++g_draw2d.draws;
    } else if (first.kind == OSTREL_DRAW_KIND_ROUNDED) {
      while (end < list->count && list->records[end].kind == first.kind && SameClip(list->records[end], first)) ++end;
      if (!EnsureRoundedShaders()) return 0;
      key.blend = OSTREL_DRAW_BLEND_PREMULTIPLIED;
      key.depth_test = 0;
      OstrelGraphicsPipeline* pipeline =
          CachedPipeline(&g_draw2d.rounded, "rrect pipeline", key, g_draw2d.rounded_vertex, g_draw2d.rounded_fragment);
      if (!pipeline || !list->rounded_buffer) return 0;
      Ostrel_BindGraphicsPipeline(pass, pipeline);
      batch.first_instance = first.instance;
      Ostrel_BindUniformData(pass, 0, 0, &batch, sizeof batch);
      Ostrel_BindStorageBuffer(pass, 0, 0, list->rounded_buffer);
      Ostrel_DrawInstanced(pass, 4, (uint32_t)(end - i), 0);
      ++g_draw2d.draws;
    } else {
      // Each four-corner quad is a draw of its own, as its corners and colours fill the whole
      // uniform block.
      key.blend = first.blend;
      key.depth_test = first.depth_test;
      OstrelGraphicsPipeline* pipeline =
          CachedPipeline(&g_draw2d.blit4, "blit4 pipeline", key, g_draw2d.blit4_vertex, g_draw2d.blit_fragment);
      OstrelSampler* sampler = ChosenSampler(first.sampler);
      if (!pipeline || !sampler) return 0;
      // Works on a copy, so the record keeps its pixel coordinates and unscaled colours and the
      // list can be encoded again.
      OstrelDrawQuad4Block block;
      std::memcpy(&block, first.payload, sizeof block);
      for (auto& corner : block.corners) {
        // Pixels become device coordinates with y turned upwards: on a 200 x 100 target, (50, 25)
        // becomes (-0.5, 0.5).
        corner[0] = corner[0] * 2.0f / (float)list->width - 1.0f;
        corner[1] = 1.0f - corner[1] * 2.0f / (float)list->height;
      }
      // These quads get no batch block, so the pass's colour scale is applied here. Alpha stays
      // unscaled because it controls the blending.
      for (int c = 0; c < 3; ++c) {
        block.color_a[c] *= rgb_scale;
        block.color_b[c] *= rgb_scale;
      }
      if (first.texture) {
        Ostrel_BindGraphicsPipeline(pass, pipeline);
        Ostrel_BindUniformData(pass, 0, 0, &block, sizeof block);
        Ostrel_BindTextureSampler(pass, 1, 0, first.texture, sampler);
        Ostrel_Draw(pass, 4, 0);
        ++g_draw2d.draws;
      }
    }
    i = end;
  }
  return 1;
}

// Draws into a pass the caller has begun and will end. An empty list returns without complaint,
// even unprepared; other problems are reported through the command buffer, as there is no return
// value.
void OstrelDrawList_RenderIntoPass(OstrelDrawList* list, OstrelCommandBuffer* cb, OstrelRenderPass* pass,
                                   OstrelRenderTarget* target) {
  if (!list || !cb || !pass || !target || list->count == 0) return;
  if (!list->prepared) {
    Ostrel_CommandBufferSetFailure(cb, "2D draw list was not prepared before rendering");
    return;
  }
  // Scissors and the pixel scale use the list's size, so a target of another size would show the
  // shapes misplaced or stretched.
  if (!target->texture || target->width != list->width || target->height != list->height ||
      !EnsureBlitResources()) {
    Ostrel_CommandBufferSetFailure(cb, "2D draw-list pass preparation failed");
    return;
  }
  if (!Encode(list, pass, target)) Ostrel_CommandBufferSetFailure(cb, "2D draw-list encoding failed");
}

void OstrelDrawList_Render(OstrelDrawList* list, OstrelCommandBuffer* cb) {
  if (!cb || !list || !list->target) return;
  // Prepare uploads through the command buffer, so it runs before the pass begins.
  if (!EnsureBlitResources() || !OstrelDrawList_Prepare(list, cb)) {
    Ostrel_CommandBufferSetFailure(cb, "2D draw-list preparation failed");
    return;
  }
  OstrelRenderPassDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.command_buffer = cb;
  desc.color_target = list->target;
  desc.clear_color = list->load ? 0 : 1;
  std::memcpy(desc.clear_color_value, list->clear_color, sizeof desc.clear_color_value);
  OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
  if (!pass) return;
  // An empty list still begins and ends the pass, so the clear takes effect.
  if (list->count > 0 && !Encode(list, pass, list->target))
    Ostrel_CommandBufferSetFailure(cb, "2D draw-list encoding failed");
  // Reached after a failed encoding as well, so the pass is never left open.
  Ostrel_EndRenderPass(pass);
}
