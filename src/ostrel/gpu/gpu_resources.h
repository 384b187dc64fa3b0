// The library's GPU resource types over SDL's GPU API: buffers, textures,
// samplers, shaders, pipelines, render and depth targets, and read-backs.
#pragma once
#include <SDL3/SDL.h>
#include <cstdint>

typedef int32_t OstrelTextureFormat;
enum : int32_t {
  OSTREL_TEXTURE_RGBA8 = 1,
  OSTREL_TEXTURE_RGBA8_SRGB = 2,
  OSTREL_TEXTURE_BGRA8 = 3,
  OSTREL_TEXTURE_BGRA8_SRGB = 4,
  OSTREL_TEXTURE_D16 = 5,
  OSTREL_TEXTURE_D24 = 6,
  OSTREL_TEXTURE_D32F = 7,
  OSTREL_TEXTURE_R8 = 8,
  OSTREL_TEXTURE_RGBA16F = 18,
  OSTREL_TEXTURE_RGB10A2 = 20,
  OSTREL_TEXTURE_BC1 = 21,
  OSTREL_TEXTURE_BC7_SRGB = 30,
};

enum : uint32_t {
  OSTREL_TEXTURE_USAGE_SAMPLED = 0x1,
  OSTREL_TEXTURE_USAGE_COLOR_TARGET = 0x2,
  OSTREL_TEXTURE_USAGE_DEPTH_TARGET = 0x4,
  OSTREL_TEXTURE_USAGE_UPLOAD = 0x8,
  OSTREL_TEXTURE_USAGE_COMPUTE_READ = 0x20,
  OSTREL_TEXTURE_USAGE_COMPUTE_WRITE = 0x40,
  OSTREL_TEXTURE_USAGE_COMPUTE_READ_WRITE = 0x80,
};

enum : uint32_t {
  OSTREL_BUFFER_USAGE_VERTEX = 0x1,
  OSTREL_BUFFER_USAGE_INDEX = 0x2,
  OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ = 0x8,
  OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_READ = 0x20,
  OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_WRITE = 0x40,
};

struct OstrelBufferDesc {
  uint32_t size;
  uint32_t usage;
  uint32_t update_mode;  // 1: each command buffer's first upload cycles the buffer
};

struct OstrelBuffer {
  SDL_GPUBuffer* buffer;
  uint32_t size;
  uint32_t usage;
  uint32_t update_mode;
};

struct OstrelTextureDesc {
  int32_t width, height;
  int32_t mip_count;
  OstrelTextureFormat format;
  uint32_t usage;
  int32_t cube;
};

struct OstrelTexture {
  SDL_GPUTexture* texture;
  int32_t width, height;
  int32_t mip_count;
  int32_t layer_count;
  OstrelTextureFormat format;
  uint32_t usage;
  int32_t sample_count;
  int32_t owned;
};

// Render and depth targets share the texture record's layout.
struct OstrelRenderTarget : OstrelTexture {};
struct OstrelDepthTarget : OstrelTexture {};

struct OstrelSamplerDesc {
  int32_t min_filter, mag_filter, mip_mode;  // 1 linear, otherwise nearest
  int32_t address_u, address_v, address_w;   // 1 repeat, 2 mirrored repeat, otherwise clamp
  float mip_lod_bias, min_lod, max_lod;
  int32_t anisotropy_enabled;
  float max_anisotropy;
  int32_t compare_enabled;
  int32_t compare_op;
};

struct OstrelSampler {
  SDL_GPUSampler* sampler;
  OstrelSamplerDesc desc;
};

struct OstrelShaderDesc {
  const char* file_name;
  int32_t stage;  // 0 vertex, 1 fragment
  uint32_t sampler_count, uniform_buffer_count, storage_buffer_count;
};

struct OstrelShader {
  SDL_GPUShader* shader;
  int32_t stage;
  uint32_t sampler_count, uniform_buffer_count, storage_buffer_count;
};

struct OstrelComputePipelineDesc {
  const char* file_name;
  const char* entry_point;
  uint32_t sampler_count;
  uint32_t readonly_storage_texture_count, readonly_storage_buffer_count;
  uint32_t readwrite_storage_texture_count, readwrite_storage_buffer_count;
  uint32_t uniform_buffer_count;
  uint32_t thread_count_x, thread_count_y, thread_count_z;
};

struct OstrelComputePipeline {
  SDL_GPUComputePipeline* pipeline;
};

struct OstrelVertexBufferLayout {
  uint32_t slot;
  uint32_t pitch;
  int32_t per_instance;
};

struct OstrelVertexAttribute {
  uint32_t location;
  uint32_t buffer_slot;
  int32_t format;  // 0 float .. 3 float4, 4 ubyte4 norm, 5 short2 norm, 6 short4 norm, 7 uint
  uint32_t offset;
};

struct OstrelBlendState {
  int32_t enabled;
  int32_t src_color, dst_color, color_op;
  int32_t src_alpha, dst_alpha, alpha_op;
  int32_t write_mask_enabled;
  uint8_t write_mask;  // 1 red, 2 green, 4 blue, 8 alpha
};

struct OstrelColorTargetDesc {
  OstrelTextureFormat format;
  OstrelBlendState blend;
};

struct OstrelGraphicsPipelineDesc {
  const OstrelShader* vertex_shader;
  const OstrelShader* fragment_shader;
  int32_t primitive;  // 1 line list, 2 point list, 3 triangle strip, otherwise triangle list
  int32_t cull_mode;  // 1 front, 2 back, otherwise none
  const OstrelVertexBufferLayout* vertex_buffers;
  uint32_t vertex_buffer_count;
  const OstrelVertexAttribute* vertex_attributes;
  uint32_t vertex_attribute_count;
  OstrelTextureFormat color_format;
  OstrelTextureFormat depth_format;
  int32_t depth_bias_enabled;
  float depth_bias_constant, depth_bias_clamp, depth_bias_slope;
  int32_t depth_test_enabled, depth_write_enabled, depth_compare;
  OstrelBlendState blend;
  uint32_t color_target_count;
  const OstrelColorTargetDesc* color_targets;
  int32_t sample_count;
};

struct OstrelGraphicsPipeline {
  SDL_GPUGraphicsPipeline* pipeline;
};

struct OstrelRenderTargetDesc {
  int32_t width, height;
  OstrelTextureFormat format;
  int32_t sample_count;
  uint32_t extra_usage;  // depth target: non-zero means sampled
  const char* name;
};

// Format helpers.
SDL_GPUTextureFormat Ostrel_TextureFormatToSdl(OstrelTextureFormat format);
int Ostrel_TextureFormatIsDepth(OstrelTextureFormat format);
int Ostrel_TextureFormatIsCompressed(OstrelTextureFormat format);
int Ostrel_TextureFormatIsSrgb(OstrelTextureFormat format);
// Bytes of a tightly packed width x height region in a format: block-compressed
// formats count whole 4 x 4 blocks, so a partial block at an edge is a whole one.
// 0 for an unknown format or an empty region.
uint64_t Ostrel_TextureFormatRegionBytes(OstrelTextureFormat format, int32_t width, int32_t height);
// The most mip levels a width x height texture can have: halving the larger
// side down to 1 (1 for an empty size). Texture creation refuses more, and
// readers of texture files check the counts they state against it.
inline uint32_t Ostrel_TextureMaxMipCount(uint64_t width, uint64_t height) {
  uint32_t count = 1;
  for (uint64_t side = width > height ? width : height; side > 1; side >>= 1) ++count;
  return count;
}
SDL_GPUBlendFactor Ostrel_BlendFactorToSdl(int32_t factor);
SDL_GPUBlendOp Ostrel_BlendOpToSdl(int32_t op);
SDL_GPUCompareOp Ostrel_CompareOpToSdl(int32_t op);
SDL_GPUColorTargetBlendState Ostrel_BlendStateToSdl(const OstrelBlendState* blend);

OstrelBuffer* Ostrel_CreateBuffer(const OstrelBufferDesc* desc);
void Ostrel_DestroyBuffer(OstrelBuffer* buffer);
uint32_t Ostrel_BufferSize(const OstrelBuffer* buffer);
uint32_t Ostrel_BufferUsageFlags(const OstrelBuffer* buffer);

OstrelTexture* Ostrel_CreateTexture(const OstrelTextureDesc* desc);
void Ostrel_DestroyTexture(OstrelTexture* texture);
int32_t Ostrel_TextureGetWidth(const OstrelTexture* texture);
int32_t Ostrel_TextureGetHeight(const OstrelTexture* texture);
OstrelTextureFormat Ostrel_TextureGetFormat(const OstrelTexture* texture);
int32_t Ostrel_TextureGetMipCount(const OstrelTexture* texture);
uint32_t Ostrel_TextureGetUsage(const OstrelTexture* texture);
int Ostrel_TextureFormatSupported(OstrelTextureFormat format, uint32_t usage);
int Ostrel_TextureFormatSupportsSampleCount(OstrelTextureFormat format, int32_t samples);

OstrelSampler* Ostrel_CreateSampler(const OstrelSamplerDesc* desc);
int Ostrel_SamplerGetDesc(const OstrelSampler* sampler, OstrelSamplerDesc* out);
void Ostrel_DestroySampler(OstrelSampler* sampler);

OstrelShader* Ostrel_CreateShader(const OstrelShaderDesc* desc);
void Ostrel_DestroyShader(OstrelShader* shader);

OstrelComputePipeline* Ostrel_CreateComputePipeline(const OstrelComputePipelineDesc* desc);
void Ostrel_DestroyComputePipeline(OstrelComputePipeline* pipeline);

OstrelGraphicsPipeline* Ostrel_CreateGraphicsPipeline(const OstrelGraphicsPipelineDesc* desc);
void Ostrel_DestroyGraphicsPipeline(OstrelGraphicsPipeline* pipeline);

OstrelRenderTarget* Ostrel_CreateRenderTarget(const OstrelRenderTargetDesc* desc);
void Ostrel_DestroyRenderTarget(OstrelRenderTarget* target);
OstrelTexture* Ostrel_RenderTargetGetTexture(OstrelRenderTarget* target);

OstrelDepthTarget* Ostrel_CreateDepthTarget(const OstrelRenderTargetDesc* desc);
void Ostrel_DestroyDepthTarget(OstrelDepthTarget* target);
OstrelTexture* Ostrel_DepthTargetGetTexture(OstrelDepthTarget* target);

// 16-bit read-back into XRGB1555 (2) or RGB565 (3) pixels; blocks on the GPU.
int Ostrel_ReadRenderTargetPixels(OstrelRenderTarget* target, void* destination, int32_t destination_pitch,
                                  int32_t destination_format);
// Frees the download buffer the read-backs keep; the backend's shutdown calls it.
void Ostrel_ReleaseReadbackBuffer(void);
// Raw texels of an 8-bit four-channel or RGBA16 float target, row by row.
int Ostrel_ReadRenderTargetRawPixels(OstrelRenderTarget* target, void* destination, uint64_t capacity,
                                     uint64_t row_step);
