// 2D draw lists: textured quads, fills, lines, projected lines, outlined
// frames and rounded rectangles collected for one render target during a
// frame, then drawn with as few GPU draws as consecutive equal state allows.
// A frame runs Begin, additions, then either Render (a pass of the list's own)
// or Prepare outside any pass and RenderIntoPass inside the caller's pass.
// Colours are premultiplied; blend mode 1 blends source x 1 + destination x
// (1 - source alpha), any other mode writes opaquely.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/gpu/render_pass.h"

enum : int32_t {
  OSTREL_DRAW_LIST_DEFAULT_CAPACITY = 4096,
  OSTREL_DRAW_RECORD_PAYLOAD_BYTES = 128,
  OSTREL_DRAW_SPRITE_INSTANCE_BYTES = 80,
  OSTREL_DRAW_RRECT_INSTANCE_BYTES = 112,
  OSTREL_DRAW_PIPELINE_CACHE_CAPACITY = 24,
  OSTREL_DRAW_STORAGE_INITIAL_BYTES = 4096,
};

enum : uint8_t {
  OSTREL_DRAW_KIND_QUAD = 0,     // textured quad: sprites, fills, frames, text
  OSTREL_DRAW_KIND_QUAD4 = 1,    // four free corners: lines and projected lines
  OSTREL_DRAW_KIND_ROUNDED = 2,  // rounded rectangle
};

enum : int32_t {
  OSTREL_DRAW_BLEND_OPAQUE = 0,
  OSTREL_DRAW_BLEND_PREMULTIPLIED = 1,
  OSTREL_DRAW_SAMPLER_NEAREST = 0,
  OSTREL_DRAW_SAMPLER_LINEAR = 1,
};

struct OstrelDrawRecord {
  uint8_t kind;
  uint8_t depth_test;
  int32_t blend;
  int32_t sampler;
  OstrelTexture* texture;
  int32_t clip[4];  // x, y, width, height; width or height below 1: the whole target
  int32_t instance;
  alignas(16) uint8_t payload[OSTREL_DRAW_RECORD_PAYLOAD_BYTES];  // the kind's GPU layout
};

struct OstrelDrawSprite {
  OstrelTexture* texture;
  float source[4];       // u0, v0, u1, v1 (u0 > u1 mirrors)
  float destination[4];  // x, y, width, height in target pixels
  float color[4];
  float extra[4];
  int32_t blend;
  int32_t sampler;
  uint32_t extra_values[3];
  int32_t clip[4];
};

struct OstrelDrawQuad {
  OstrelTexture* texture;
  float corners[4][4];  // x, y (target pixels), u, v, in triangle-strip order
  float w[4];           // 0 means 1
  float depth[4];
  float color_a[4];
  float color_b[4];
  int32_t blend;
  int32_t sampler;
  int32_t depth_test;
  int32_t clip[4];
};

// A rounded rectangle: border band, then bevel band (bevel_color_a along the
// top and left edges, bevel_color_b along the bottom and right ones; where
// the two meet, the darker takes the corner), then the fill.
struct OstrelDrawRoundedRect {
  float rect[4];
  float radius, border_width, bevel_width, softness;
  float fill_top[4], fill_bottom[4], border_color[4], bevel_color_a[4], bevel_color_b[4];
  int32_t clip[4];
};

// The GPU layouts the shaders read.
struct OstrelDrawSpriteInstance {
  float destination[4];
  float source[4];
  float color[4];
  float extra[4];
  uint32_t extra_values[3];
  uint32_t zero;
};
static_assert(sizeof(OstrelDrawSpriteInstance) == OSTREL_DRAW_SPRITE_INSTANCE_BYTES);

struct OstrelDrawRoundedInstance {
  float rect[4];
  float radius, border_width, bevel_width, softness;
  float fill_top[4], fill_bottom[4], border_color[4], bevel_color_a[4], bevel_color_b[4];
};
static_assert(sizeof(OstrelDrawRoundedInstance) == OSTREL_DRAW_RRECT_INSTANCE_BYTES);

struct OstrelDrawQuad4Block {
  float corners[4][4];  // x, y in normalised device coordinates once encoded
  float w[4];
  float depth[4];
  float color_a[4];
  float color_b[4];
};
static_assert(sizeof(OstrelDrawQuad4Block) == OSTREL_DRAW_RECORD_PAYLOAD_BYTES);

struct OstrelDrawBatchBlock {
  float scale_x, scale_y;  // 2 / width, 2 / height
  float rgb_scale;
  int32_t first_instance;
};
static_assert(sizeof(OstrelDrawBatchBlock) == 16);

struct OstrelDrawList {
  OstrelDrawRecord* records;
  OstrelDrawSpriteInstance* sprite_instances;
  OstrelBuffer* sprite_buffer;
  uint32_t sprite_buffer_size;
  int32_t sprite_count;
  OstrelDrawRoundedInstance* rounded_instances;  // allocated by the first rounded rectangle
  OstrelBuffer* rounded_buffer;
  uint32_t rounded_buffer_size;
  int32_t rounded_count;
  int32_t capacity, count, dropped;
  int32_t open;
  int32_t prepared;
  int32_t storage_failure_logged;
  OstrelRenderTarget* target;
  int32_t width, height;
  int32_t load;
  float clear_color[4];
};

OstrelDrawList* OstrelDrawList_Create(int32_t capacity);
void OstrelDrawList_Destroy(OstrelDrawList* list);
void OstrelDrawList_Begin(OstrelDrawList* list, OstrelRenderTarget* target, int32_t width, int32_t height,
                          int32_t load, const float* clear_color);
void OstrelDrawList_AddSprite(OstrelDrawList* list, const OstrelDrawSprite* sprite);
void OstrelDrawList_AddQuad4(OstrelDrawList* list, const OstrelDrawQuad* quad);
void OstrelDrawList_AddFill(OstrelDrawList* list, float x, float y, float width, float height, const float* color,
                            int32_t blend, const int32_t* clip);
void OstrelDrawList_AddFrame(OstrelDrawList* list, float x, float y, float width, float height, float thickness,
                             const float* color, int32_t blend, const int32_t* clip);
void OstrelDrawList_AddLine(OstrelDrawList* list, float x0, float y0, float x1, float y1, float thickness,
                            const float* color, int32_t blend, const int32_t* clip);
void OstrelDrawList_AddProjectedLine(OstrelDrawList* list, float x0, float y0, float w0, float x1, float y1, float w1,
                                     float depth, float thickness, const float* color, int32_t blend,
                                     const int32_t* clip);
void OstrelDrawList_AddRRect(OstrelDrawList* list, const OstrelDrawRoundedRect* rect);
int OstrelDrawList_Prepare(OstrelDrawList* list, OstrelCommandBuffer* command_buffer);
void OstrelDrawList_RenderIntoPass(OstrelDrawList* list, OstrelCommandBuffer* command_buffer, OstrelRenderPass* pass,
                                   OstrelRenderTarget* target);
void OstrelDrawList_Render(OstrelDrawList* list, OstrelCommandBuffer* command_buffer);

// The shared 1 x 1 white texture fills and lines sample (made on first need,
// released with the last list); null without a GPU device.
OstrelTexture* OstrelDrawList_WhiteTexture(void);
// Draws issued by encodings since the last live list appeared (for tests and
// statistics: one per batch or single quad).
uint32_t OstrelDrawList_DrawCount(void);
