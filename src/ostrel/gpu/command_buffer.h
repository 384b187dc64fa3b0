// Command buffers with upload staging: data is copied into large mapped
// transfer buffers that live as long as the command buffer, uploads follow a
// per-destination cycling rule, and the first failure sticks with its reason.
#pragma once
#include <SDL3/SDL.h>
#include <cstdint>

#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/gpu/pixel_format.h"
#include "ostrel/gpu/render_pass.h"

struct OstrelStagingChunk {
  SDL_GPUTransferBuffer* buffer;
  uint32_t size;
  uint32_t used;
};

struct OstrelUploadDestination {
  const void* resource;
  int32_t kind;  // 0 buffer, 1 texture
  uint8_t cycled;
};

struct OstrelCommandBuffer {
  SDL_GPUCommandBuffer* command_buffer;
  OstrelStagingChunk* chunks;
  uint32_t chunk_count, chunk_capacity;
  uint64_t bytes_uploaded;
  uint64_t staging_bytes;
  uint32_t uploads, buffer_uploads, texture_uploads, copy_batches, largest_upload;
  uint32_t next_chunk_size;
  OstrelUploadDestination* destinations;
  uint32_t destination_count, destination_capacity;
  // The open compute pass. Its record lives apart from the command buffer so
  // that ending it after a submit or cancel does not touch the freed wrapper.
  OstrelComputePass* compute;
  int32_t compute_pass_open;
  int32_t render_pass_open;
  int32_t owned;
  int32_t immediate;
  int32_t failed;
  char failure_reason[512];
  OstrelRenderPass* render_pass;  // the open render pass, detached by a submit or cancel
};

struct OstrelBufferUpload {
  OstrelBuffer* buffer;
  uint32_t offset;
  const void* data;
  uint32_t size;
};

struct OstrelTextureUpload {
  OstrelTexture* texture;
  int32_t mip_level;
  int32_t x, y;
  int32_t width, height;
  const void* pixels;
  int32_t pitch;
  OstrelPixelFormat format;
  int32_t color_space;  // 1 linear sRGB, anything else sRGB
  const uint8_t* palette;  // 256 x red, green, blue, alpha
  int32_t cycle;
  const void* encoded;
  uint32_t encoded_size;
  int32_t array_layer;
};

struct OstrelTextureCopy {
  OstrelTexture* source;
  uint32_t source_mip, source_layer;
  int32_t source_x, source_y;
  OstrelTexture* destination;
  uint32_t destination_mip, destination_layer;
  int32_t destination_x, destination_y;
  int32_t width, height;
  int32_t cycle;
};

struct OstrelUploadUsage {
  uint64_t bytes_uploaded;
  uint64_t staging_bytes;
  uint32_t uploads, buffer_uploads, texture_uploads, staging_chunks, copy_batches, largest_upload;
};

enum : uint32_t {
  OSTREL_STAGING_MIN_CHUNK = 65536,
  OSTREL_STAGING_MAX_CHUNK = 16777216,
};

OstrelCommandBuffer* Ostrel_AcquireCommandBuffer(void);
int Ostrel_SubmitCommandBuffer(OstrelCommandBuffer* command_buffer);
void Ostrel_CancelCommandBuffer(OstrelCommandBuffer* command_buffer);
void Ostrel_CommandBufferSetFailure(OstrelCommandBuffer* command_buffer, const char* reason);
void Ostrel_CommandBufferFail(OstrelCommandBuffer* command_buffer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int Ostrel_CommandBufferGetUploadUsage(const OstrelCommandBuffer* command_buffer, OstrelUploadUsage* out);

int Ostrel_UploadBufferDataCmd(OstrelCommandBuffer* command_buffer, OstrelBuffer* buffer, uint32_t offset,
                               const void* data, uint32_t size);
int Ostrel_UploadBufferBatchCmd(OstrelCommandBuffer* command_buffer, const OstrelBufferUpload* uploads,
                                uint32_t count);
int Ostrel_UploadBufferData(OstrelBuffer* buffer, uint32_t offset, const void* data, uint32_t size);
int Ostrel_UploadTextureBatchCmd(OstrelCommandBuffer* command_buffer, const OstrelTextureUpload* uploads,
                                 uint32_t count);
int Ostrel_UploadTextureDataCmd(OstrelCommandBuffer* command_buffer, const OstrelTextureUpload* upload);
int Ostrel_UploadTextureData(const OstrelTextureUpload* upload);
int Ostrel_UploadDepthTargetD16RegionCmd(OstrelCommandBuffer* command_buffer, OstrelDepthTarget* target, int32_t x,
                                         int32_t y, int32_t width, int32_t height, const void* data, uint32_t size);
int Ostrel_CopyTextureCmd(OstrelCommandBuffer* command_buffer, const OstrelTextureCopy* copy);

// The size of a new staging chunk for a request, and the next chunk size
// after it (0 when the request cannot be staged).
uint32_t Ostrel_StagingChunkSize(uint32_t next_chunk_size, uint32_t request, uint32_t* next_after);

// A wrapper over a command buffer this module does not own (the frame's
// presentation command buffer): it may record passes but not upload or submit.
void Ostrel_WrapCommandBuffer(OstrelCommandBuffer* wrapper, SDL_GPUCommandBuffer* command_buffer);
