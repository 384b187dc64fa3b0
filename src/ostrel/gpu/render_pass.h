// Recording: render and compute passes, bindings, draws and the per-frame
// render statistics.
#pragma once
#include <SDL3/SDL.h>
#include <cstdint>

#include "ostrel/gpu/gpu_resources.h"

struct OstrelCommandBuffer;

enum { OSTREL_UNIFORM_LIMIT = 1024, OSTREL_COMPUTE_BINDING_CAPACITY = 64 };

struct OstrelRenderPassDesc {
  OstrelRenderTarget* color_target;
  OstrelRenderTarget* resolve_target;
  OstrelDepthTarget* depth_target;
  int32_t viewport_x, viewport_y, viewport_width, viewport_height;
  int32_t scissor_x, scissor_y, scissor_width, scissor_height;
  int32_t discard_color;
  int32_t clear_color;
  float clear_color_value[4];
  int32_t clear_depth;
  float clear_depth_value;
  int32_t discard_depth;
  OstrelCommandBuffer* command_buffer;
  int32_t extra_color_target_count;
  OstrelRenderTarget* const* extra_color_targets;
  int32_t carried_flag;
};

// Every pass that was begun is ended exactly once, before or after its
// command buffer is submitted or cancelled: a submit or cancel with the pass
// still open ends the GPU pass and detaches the record (its pass and command
// buffer become null), and ending a detached pass only frees the record.
struct OstrelRenderPass {
  SDL_GPUCommandBuffer* sdl_command_buffer;
  SDL_GPURenderPass* pass;
  OstrelCommandBuffer* command_buffer;
  float output_rgb_scale;
  int32_t sample_count;
  OstrelTextureFormat depth_format;
  int32_t carried_flag;
  // 1 for the presentation pass the compositor lends to a direct swapchain
  // layer: the record is the compositor's own and only the compositor ends it.
  int32_t borrowed;
};

struct OstrelStorageTextureBinding {
  OstrelTexture* texture;
  uint32_t mip_level;
  uint32_t layer;
  int32_t cycle;
};

struct OstrelStorageBufferBinding {
  OstrelBuffer* buffer;
  int32_t cycle;
};

struct OstrelComputePassDesc {
  OstrelCommandBuffer* command_buffer;
  const OstrelStorageTextureBinding* storage_textures;
  uint32_t storage_texture_count;
  const OstrelStorageBufferBinding* storage_buffers;
  uint32_t storage_buffer_count;
  int32_t flag;
};

// At most one open per command buffer, which points at it while it is open.
// The record is the caller's until it is ended, like a render pass, so that a
// submit or cancel before the end leaves nothing dangling (see above).
struct OstrelComputePass {
  SDL_GPUCommandBuffer* sdl_command_buffer;
  SDL_GPUComputePass* pass;
  OstrelCommandBuffer* command_buffer;
  int32_t flag;
};

struct OstrelRenderDataStats {
  uint32_t largest_uniform_push;
  uint32_t storage_buffer_binds;
  uint64_t uniform_bytes;
  uint64_t graphics_storage_upload_bytes;
  uint64_t bytes_uploaded;
  uint64_t staging_bytes;
  uint32_t staging_chunks;
  uint32_t buffer_uploads;
  uint32_t texture_uploads;
  uint32_t copy_batches;
  uint32_t staged_command_buffers;
  uint32_t immediate_command_buffers;
  uint32_t largest_upload;
  uint32_t command_buffer_failures;
};

// Counted per frame; the library's start and shutdown clear them.
extern OstrelRenderDataStats g_ostrelRenderStats;

OstrelRenderPass* Ostrel_BeginRenderPass(const OstrelRenderPassDesc* desc);
void Ostrel_EndRenderPass(OstrelRenderPass* pass);
int Ostrel_RenderPassGetSampleCount(const OstrelRenderPass* pass);
OstrelTextureFormat Ostrel_RenderPassGetDepthFormat(const OstrelRenderPass* pass);
float Ostrel_RenderPassOutputRgbScale(const OstrelRenderPass* pass);

OstrelComputePass* Ostrel_BeginComputePass(const OstrelComputePassDesc* desc);
void Ostrel_EndComputePass(OstrelComputePass* pass);

void Ostrel_BindGraphicsPipeline(OstrelRenderPass* pass, OstrelGraphicsPipeline* pipeline);
void Ostrel_BindVertexBuffer(OstrelRenderPass* pass, uint32_t slot, OstrelBuffer* buffer, uint32_t offset);
void Ostrel_BindIndexBuffer(OstrelRenderPass* pass, OstrelBuffer* buffer, int32_t index_size, uint32_t offset);
void Ostrel_BindTextureSampler(OstrelRenderPass* pass, int32_t stage, uint32_t slot, OstrelTexture* texture,
                               OstrelSampler* sampler);
void Ostrel_BindStorageBuffer(OstrelRenderPass* pass, int32_t stage, uint32_t slot, OstrelBuffer* buffer);
void Ostrel_BindUniformData(OstrelRenderPass* pass, int32_t stage, uint32_t slot, const void* data, uint32_t size);
void Ostrel_SetViewport(OstrelRenderPass* pass, int32_t x, int32_t y, int32_t width, int32_t height);
void Ostrel_SetScissor(OstrelRenderPass* pass, int32_t x, int32_t y, int32_t width, int32_t height);
void Ostrel_Draw(OstrelRenderPass* pass, uint32_t vertex_count, uint32_t first_vertex);
void Ostrel_DrawIndexed(OstrelRenderPass* pass, uint32_t index_count, uint32_t first_index, int32_t vertex_offset);
void Ostrel_DrawInstanced(OstrelRenderPass* pass, uint32_t vertex_count, uint32_t instance_count,
                          uint32_t first_vertex);
void Ostrel_DrawIndexedInstanced(OstrelRenderPass* pass, uint32_t index_count, uint32_t instance_count,
                                 uint32_t first_index, int32_t vertex_offset);

void Ostrel_BindComputePipeline(OstrelComputePass* pass, OstrelComputePipeline* pipeline);
void Ostrel_BindComputeTextureSampler(OstrelComputePass* pass, uint32_t slot, OstrelTexture* texture,
                                      OstrelSampler* sampler);
void Ostrel_BindComputeStorageTexture(OstrelComputePass* pass, uint32_t slot, OstrelTexture* texture);
void Ostrel_BindComputeStorageBuffer(OstrelComputePass* pass, uint32_t slot, OstrelBuffer* buffer);
void Ostrel_BindComputeUniformData(OstrelComputePass* pass, uint32_t slot, const void* data, uint32_t size);
void Ostrel_DispatchCompute(OstrelComputePass* pass, uint32_t groups_x, uint32_t groups_y, uint32_t groups_z);

void Ostrel_GetRenderDataStats(OstrelRenderDataStats* out);
// Frame start: the statistics of the previous frame are dropped.
void Ostrel_ResetRenderDataStats(void);
