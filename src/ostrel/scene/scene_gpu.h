// The render backend as the scene renderer reaches it: one table of the
// backend calls the scene makes, so that the scene's logic can run over a
// recording stand-in in tests. The program always uses the real backend.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/gpu/render_pass.h"

// A plain struct of function pointers, filled by position in scene_gpu.cpp: a new entry has to go
// to the same place in both, and an entry left off the end of an initializer becomes null. Callers
// go through g_sceneGpu at the time of each call and do not test entries for null, so a
// replacement table must fill those its scene code reaches.
struct OstrelSceneGpu {
  OstrelBuffer* (*create_buffer)(const OstrelBufferDesc* desc, const char* name);
  // The cluster release passes its pointers without checking them, and a second release in a row
  // passes null, so a replacement must accept null here and in destroy_compute_pipeline.
  void (*destroy_buffer)(OstrelBuffer* buffer);
  OstrelTexture* (*create_texture)(const OstrelTextureDesc* desc, const char* name);
  void (*destroy_texture)(OstrelTexture* texture);
  OstrelRenderTarget* (*create_render_target)(const OstrelRenderTargetDesc* desc);
  void (*destroy_render_target)(OstrelRenderTarget* target);
  // Takes the same description type as a color target but returns its own type, which has its own
  // destroy call and its own accessor for the texture.
  OstrelDepthTarget* (*create_depth_target)(const OstrelRenderTargetDesc* desc);
  void (*destroy_depth_target)(OstrelDepthTarget* target);
  OstrelTexture* (*depth_target_texture)(OstrelDepthTarget* target);
  int (*format_supports_sample_count)(OstrelTextureFormat format, int32_t samples);
  OstrelSampler* (*create_sampler)(const OstrelSamplerDesc* desc);
  int (*sampler_get_desc)(const OstrelSampler* sampler, OstrelSamplerDesc* out);
  void (*destroy_sampler)(OstrelSampler* sampler);
  OstrelShader* (*create_shader)(const OstrelShaderDesc* desc);
  void (*destroy_shader)(OstrelShader* shader);
  OstrelGraphicsPipeline* (*create_graphics_pipeline)(const OstrelGraphicsPipelineDesc* desc);
  void (*destroy_graphics_pipeline)(OstrelGraphicsPipeline* pipeline);
  // The description names the shader file and states how many buffers of each kind it binds. Null
  // means failure; the cluster code remembers that and does not ask again until its state is
  // released.
  OstrelComputePipeline* (*create_compute_pipeline)(const OstrelComputePipelineDesc* desc);
  void (*destroy_compute_pipeline)(OstrelComputePipeline* pipeline);

  OstrelCommandBuffer* (*acquire_command_buffer)(void);
  int (*submit_command_buffer)(OstrelCommandBuffer* cb);
  void (*cancel_command_buffer)(OstrelCommandBuffer* cb);
  int (*upload_buffer_batch)(OstrelCommandBuffer* cb, const OstrelBufferUpload* uploads, uint32_t count);
  int (*upload_buffer)(OstrelCommandBuffer* cb, OstrelBuffer* buffer, uint32_t offset, const void* data,
                       uint32_t size);
  int (*upload_texture_batch)(OstrelCommandBuffer* cb, const OstrelTextureUpload* uploads, uint32_t count);
  void (*command_buffer_set_failure)(OstrelCommandBuffer* cb, const char* reason);

  // The real table ignores the name, while create_buffer and create_texture pass theirs on.
  OstrelRenderPass* (*begin_render_pass)(const OstrelRenderPassDesc* desc, const char* name);
  void (*end_render_pass)(OstrelRenderPass* pass);
  // Writable storage buffers are given in the description when the pass begins, while read-only
  // ones are bound afterwards. On null there is no pass to bind to or to end.
  OstrelComputePass* (*begin_compute_pass)(const OstrelComputePassDesc* desc, const char* name);
  void (*end_compute_pass)(OstrelComputePass* pass);
  void (*bind_graphics_pipeline)(OstrelRenderPass* pass, OstrelGraphicsPipeline* pipeline);
  void (*bind_vertex_buffer)(OstrelRenderPass* pass, uint32_t slot, OstrelBuffer* buffer, uint32_t offset);
  void (*bind_index_buffer)(OstrelRenderPass* pass, OstrelBuffer* buffer, int32_t index_size, uint32_t offset);
  void (*bind_texture_sampler)(OstrelRenderPass* pass, int32_t stage, uint32_t slot, OstrelTexture* texture,
                               OstrelSampler* sampler);
  void (*bind_storage_buffer)(OstrelRenderPass* pass, int32_t stage, uint32_t slot, OstrelBuffer* buffer);
  void (*bind_uniform_data)(OstrelRenderPass* pass, int32_t stage, uint32_t slot, const void* data, uint32_t size);
  void (*set_viewport)(OstrelRenderPass* pass, int32_t x, int32_t y, int32_t width, int32_t height);
  void (*set_scissor)(OstrelRenderPass* pass, int32_t x, int32_t y, int32_t width, int32_t height);
  void (*draw)(OstrelRenderPass* pass, uint32_t vertex_count, uint32_t first_vertex);
  void (*draw_indexed)(OstrelRenderPass* pass, uint32_t index_count, uint32_t first_index, int32_t vertex_offset);
  void (*bind_compute_pipeline)(OstrelComputePass* pass, OstrelComputePipeline* pipeline);
  void (*bind_compute_storage_buffer)(OstrelComputePass* pass, uint32_t slot, OstrelBuffer* buffer);
  // Uniform slots are numbered apart from storage slots: the cluster build uses slot 0 of both
  // kinds in one pass.
  void (*bind_compute_uniform_data)(OstrelComputePass* pass, uint32_t slot, const void* data, uint32_t size);
  // The counts are thread groups, not threads. The cluster build asks for one group per cluster,
  // and its pipeline declares 64 threads in a group.
  void (*dispatch_compute)(OstrelComputePass* pass, uint32_t x, uint32_t y, uint32_t z);
  void (*debug_push)(OstrelCommandBuffer* cb, const char* name);
  void (*debug_pop)(OstrelCommandBuffer* cb);
  void (*debug_marker)(OstrelCommandBuffer* cb, const char* name);
  int (*request_fatal_renderer_error)(const char* step);
  int (*output_hdr_enabled)(void);
  float (*output_hdr_headroom)(void);
  float (*render_pass_output_rgb_scale)(const OstrelRenderPass* pass);
  // Stands apart from the other compute bindings, and the real table lists it at this same
  // position; moving it here means moving it there too.
  void (*bind_compute_texture_sampler)(OstrelComputePass* pass, uint32_t slot, OstrelTexture* texture,
                                       OstrelSampler* sampler);
  void (*bind_compute_storage_texture)(OstrelComputePass* pass, uint32_t slot, OstrelTexture* texture);
  // Names a texture made outside this table (a runtime atlas's pages) for
  // GPU captures, as create_texture names its own.
  void (*debug_name_texture)(OstrelTexture* texture, const char* name);
};

// The table the scene modules call through: the real backend unless a test
// has put another in place.
extern const OstrelSceneGpu* g_sceneGpu;

// Returns the real table even while another is in place, and does not change which one is in use.
const OstrelSceneGpu* OstrelSceneGpu_Real(void);
// Puts a table in place (null: the real backend again).
void OstrelSceneGpu_Set(const OstrelSceneGpu* table);
