/*
 * Records GPU work into an SDL command buffer through a heap wrapper that carries the staging
 * memory, the upload counters and the failure state. An upload batch runs in a fixed order: check
 * every descriptor, reserve one mapped slice in the newest staging chunk, fill it, unmap it, then
 * record the copies in a single copy pass. Each step that breaks marks the wrapper as failed, and
 * a failed wrapper is cancelled at submit instead of reaching the GPU. Acquire is paired with
 * exactly one submit or cancel, which frees an owned wrapper; a borrowed wrapper is only marked as
 * failed by those calls. The chunks and the list of written destinations are shared by all batches
 * on one wrapper.
 */
#include "ostrel/gpu/command_buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

static SDL_GPUDevice* Device() { return g_ostrelGpu.device; }
static OstrelRenderDataStats& Stats() { return g_ostrelRenderStats; }

static const char kRecordingFailed[] = "GPU command buffer recording failed";

// Zeroing leaves owned at 0, so a wrapper counts as borrowed until Ostrel_AcquireCommandBuffer
// sets the flag. The chunk size must be set after the memset, which would otherwise clear it.
void Ostrel_WrapCommandBuffer(OstrelCommandBuffer* wrapper, SDL_GPUCommandBuffer* command_buffer) {
  std::memset(wrapper, 0, sizeof *wrapper);
  wrapper->command_buffer = command_buffer;
  wrapper->next_chunk_size = OSTREL_STAGING_MIN_CHUNK;
}

// The wrapper is allocated before the SDL command buffer, so running out of memory leaves no
// acquired command buffer behind. If SDL then fails, only the wrapper has to be freed.
OstrelCommandBuffer* Ostrel_AcquireCommandBuffer(void) {
  if (!Device()) return nullptr;
  OstrelCommandBuffer* wrapper = (OstrelCommandBuffer*)SDL_malloc(sizeof(OstrelCommandBuffer));
  if (!wrapper) {
    Ostrel_SetRenderError("Could not allocate the Ostrel command-buffer wrapper");
    return nullptr;
  }
  SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(Device());
  if (!command_buffer) {
    Ostrel_SetRenderError("SDL_AcquireGPUCommandBuffer failed: %s", SDL_GetError());
    SDL_free(wrapper);
    return nullptr;
  }
  Ostrel_WrapCommandBuffer(wrapper, command_buffer);
  wrapper->owned = 1;
  return wrapper;
}

// Returns before formatting when a failure is already stored, so later errors replace neither the
// reason nor the global render error, and the failure counter rises once per command buffer. A
// null command buffer still sets the render error. Messages over 511 characters are cut by
// vsnprintf.
void Ostrel_CommandBufferFail(OstrelCommandBuffer* command_buffer, const char* format, ...) {
  if (command_buffer && command_buffer->failed) return;
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // The finished message is passed as data behind "%s", because it may contain percent signs, for
  // instance from an SDL error text.
  Ostrel_SetRenderError("%s", message);
  if (!command_buffer) return;
  Ostrel_CopyString(command_buffer->failure_reason, sizeof command_buffer->failure_reason, message);
  command_buffer->failed = 1;
  Stats().command_buffer_failures++;
}

void Ostrel_CommandBufferSetFailure(OstrelCommandBuffer* command_buffer, const char* reason) {
  if (!command_buffer) return;
  // The caller's reason is also passed as data, not as a format. A null or empty reason is
  // replaced, so the stored reason is not blank.
  Ostrel_CommandBufferFail(command_buffer, "%s", reason && reason[0] ? reason : "GPU command-buffer preparation failed");
}

// Call this last, after the SDL command buffer was submitted or cancelled, since it handles
// neither. SDL holds back the real release of a transfer buffer until the GPU has finished with
// it, so releasing right after a submit does not pull memory from under the pending copies.
static void ReleaseWrapper(OstrelCommandBuffer* command_buffer) {
  for (uint32_t i = 0; i < command_buffer->chunk_count; ++i)
    if (command_buffer->chunks[i].buffer) SDL_ReleaseGPUTransferBuffer(Device(), command_buffer->chunks[i].buffer);
  SDL_free(command_buffer->chunks);
  SDL_free(command_buffer->destinations);
  SDL_free(command_buffer);
}

// Ends the passes still open before the command buffer goes away and detaches
// their records: the caller still owns them and ends them later, which then
// only frees the record instead of reaching into this freed wrapper.
static void EndOpenPasses(OstrelCommandBuffer* command_buffer) {
  if (OstrelComputePass* compute = command_buffer->compute) {
    if (compute->pass) SDL_EndGPUComputePass(compute->pass);
    compute->pass = nullptr;
    compute->sdl_command_buffer = nullptr;
    compute->command_buffer = nullptr;
  }
  command_buffer->compute = nullptr;
  command_buffer->compute_pass_open = 0;
  if (OstrelRenderPass* render = command_buffer->render_pass) {
    if (render->pass) SDL_EndGPURenderPass(render->pass);
    render->pass = nullptr;
    render->sdl_command_buffer = nullptr;
    render->command_buffer = nullptr;
  }
  command_buffer->render_pass = nullptr;
  command_buffer->render_pass_open = 0;
}

// Frees an owned wrapper, so the pointer is dead afterwards. A borrowed one stays alive and is
// only marked as failed.
void Ostrel_CancelCommandBuffer(OstrelCommandBuffer* command_buffer) {
  if (!command_buffer) return;
  if (!command_buffer->owned) {
    // A borrowed command buffer is cancelled by its owner once it sees the failure.
    Ostrel_CommandBufferFail(command_buffer, "%s", kRecordingFailed);
    return;
  }
  // The passes are ended while the SDL command buffer they record into still exists; the cancel
  // below makes their handles invalid.
  EndOpenPasses(command_buffer);
  if (command_buffer->command_buffer) SDL_CancelGPUCommandBuffer(command_buffer->command_buffer);
  ReleaseWrapper(command_buffer);
}

// Consumes an owned wrapper whatever the outcome, so the caller must not cancel after a 0. Only a
// successful SDL submit returns 1. Open passes are tested before the failed flag because they must
// be ended before the command buffer can be cancelled.
int Ostrel_SubmitCommandBuffer(OstrelCommandBuffer* command_buffer) {
  if (!command_buffer) return 0;
  if (!command_buffer->owned) {
    // Borrowed command buffers belong to their owner, which submits them.
    Ostrel_CommandBufferFail(command_buffer, "%s", kRecordingFailed);
    return 0;
  }
  int result = 0;
  if (command_buffer->compute_pass_open) {
    Ostrel_LogError("ostrel", "Cannot submit a command buffer with an active compute pass");
    if (command_buffer->render_pass_open)
      Ostrel_CommandBufferFail(command_buffer, "Cannot submit a command buffer with an active render pass");
    EndOpenPasses(command_buffer);
    SDL_CancelGPUCommandBuffer(command_buffer->command_buffer);
  } else if (command_buffer->render_pass_open) {
    Ostrel_CommandBufferFail(command_buffer, "Cannot submit a command buffer with an active render pass");
    EndOpenPasses(command_buffer);
    SDL_CancelGPUCommandBuffer(command_buffer->command_buffer);
  } else if (command_buffer->failed) {
    // A failed recording may hold only part of its work, so it is dropped whole. The failure was
    // already counted when it was marked.
    SDL_CancelGPUCommandBuffer(command_buffer->command_buffer);
  } else if (!SDL_SubmitGPUCommandBuffer(command_buffer->command_buffer)) {
    // There is no cancel here: SDL takes the command buffer over in the submit call, even when
    // that call reports an error.
    Ostrel_CommandBufferFail(command_buffer, "SDL_SubmitGPUCommandBuffer failed: %s", SDL_GetError());
  } else {
    result = 1;
  }
  // Must be read before ReleaseWrapper frees the record. Command buffers that end up cancelled in
  // this function count as well, while those passed to Ostrel_CancelCommandBuffer do not.
  if (command_buffer->chunk_count > 0) {
    Stats().staged_command_buffers++;
    if (command_buffer->immediate) Stats().immediate_command_buffers++;
  }
  ReleaseWrapper(command_buffer);
  return result;
}

// Call before submit or cancel, which free the counters along with the wrapper. bytes_uploaded
// includes the alignment gaps inside a batch, whereas largest_upload is the size of a single item
// without them.
int Ostrel_CommandBufferGetUploadUsage(const OstrelCommandBuffer* command_buffer, OstrelUploadUsage* out) {
  if (!command_buffer || !out) return 0;
  out->bytes_uploaded = command_buffer->bytes_uploaded;
  out->staging_bytes = command_buffer->staging_bytes;
  out->uploads = command_buffer->uploads;
  out->buffer_uploads = command_buffer->buffer_uploads;
  out->texture_uploads = command_buffer->texture_uploads;
  out->staging_chunks = command_buffer->chunk_count;
  out->copy_batches = command_buffer->copy_batches;
  out->largest_upload = command_buffer->largest_upload;
  return 1;
}

// ---- staging ----

uint32_t Ostrel_StagingChunkSize(uint32_t next_chunk_size, uint32_t request, uint32_t* next_after) {
  // The 15 spare bytes allow for 16-byte alignment, and 64 bits keep the sum from wrapping. With
  // next_chunk_size 65536 and a request of 65536, need is 65551, so the chunk doubles to 131072
  // and the following size becomes 262144.
  uint64_t need = (uint64_t)request + 15;
  uint64_t size = next_chunk_size > (uint32_t)OSTREL_STAGING_MIN_CHUNK ? next_chunk_size : (uint32_t)OSTREL_STAGING_MIN_CHUNK;
  if (size > OSTREL_STAGING_MAX_CHUNK) size = OSTREL_STAGING_MAX_CHUNK;
  while (size < need && size < OSTREL_STAGING_MAX_CHUNK) size *= 2;
  // Doubling from the minimum lands exactly on the maximum, but another starting size can
  // overshoot: 10000000 doubles to 20000000 and is cut back to 16777216.
  if (size > OSTREL_STAGING_MAX_CHUNK) size = OSTREL_STAGING_MAX_CHUNK;
  uint64_t next = next_chunk_size;
  if (size < need) {
    // Requests above the maximum chunk get one of their own, rounded up to 64 KiB: 20000000 bytes
    // need 20000015 and receive 20054016. The next size is left as it was, so one huge upload does
    // not inflate later chunks.
    size = (need + 65535) / 65536 * 65536;
    // 0xFFFF0000 is the largest multiple of 65536 that fits in 32 bits. Anything above it would be
    // truncated by the cast at the end, so 0 reports that the request cannot be staged.
    if (size > 0xFFFF0000ull) {
      if (next_after) *next_after = next_chunk_size;
      return 0;
    }
  } else if (size < OSTREL_STAGING_MAX_CHUNK) {
    // The following chunk is twice this one, up to the maximum, and the stored size is only raised
    // here. A chunk that already has the maximum size skips this branch and leaves it unchanged.
    uint64_t doubled = size * 2 > OSTREL_STAGING_MAX_CHUNK ? (uint64_t)OSTREL_STAGING_MAX_CHUNK : size * 2;
    if (next < doubled) next = doubled;
  }
  if (next_after) *next_after = (uint32_t)next;
  return (uint32_t)size;
}

// A range of one staging chunk. The data pointer is valid only until EndSlice unmaps the buffer;
// chunk and offset are still needed afterwards to record the copies. The chunk pointer refers into
// the wrapper's array, which a later BeginSlice may move, so a slice must not be kept across one.
struct Slice {
  OstrelStagingChunk* chunk;
  uint32_t offset;
  uint8_t* data;
  uint32_t size;
};

// The pass checks matter because uploads open a copy pass of their own, and SDL allows only one
// open pass per command buffer.
static int Usable(OstrelCommandBuffer* command_buffer) {
  return command_buffer->command_buffer && command_buffer->owned && !command_buffer->failed &&
         !command_buffer->render_pass_open && !command_buffer->compute_pass_open;
}

// Only the newest chunk is tried; room left in older ones stays unused. On success the buffer is
// mapped and the caller must unmap it on every path. The space is not claimed until EndSlice, so
// an abandoned slice uses up nothing.
static int BeginSlice(OstrelCommandBuffer* cb, uint32_t size, Slice* slice) {
  if (!Usable(cb) || size == 0) return 0;
  OstrelStagingChunk* chunk = cb->chunk_count ? &cb->chunks[cb->chunk_count - 1] : nullptr;
  uint64_t aligned = chunk ? ((uint64_t)chunk->used + 15) / 16 * 16 : 0;
  // With 65000 of 65536 bytes used, the aligned start is 65008. A 600-byte slice would end at
  // 65608, so it opens a new chunk. The sum is 64-bit and cannot wrap.
  if (!chunk || aligned + size > chunk->size) {
    uint32_t next = 0;
    uint32_t chunk_size = Ostrel_StagingChunkSize(cb->next_chunk_size, size, &next);
    if (chunk_size == 0) {
      Ostrel_LogError("ostrel", "GPU upload chunk size overflow for %u bytes", size);
      Ostrel_CommandBufferFail(cb, "%s", kRecordingFailed);
      return 0;
    }
    if (cb->chunk_count == cb->chunk_capacity) {
      // Keeps the byte size of the doubled array within 32 bits.
      if (cb->chunk_capacity > 0x7fffffffu / sizeof(OstrelStagingChunk)) {
        Ostrel_LogError("ostrel", "GPU upload chunk registry overflow");
        Ostrel_CommandBufferFail(cb, "%s", kRecordingFailed);
        return 0;
      }
      uint32_t capacity = cb->chunk_capacity ? cb->chunk_capacity * 2 : 4;
      OstrelStagingChunk* grown = (OstrelStagingChunk*)SDL_realloc(cb->chunks, capacity * sizeof *grown);
      // The old array is still held by the wrapper when the reallocation fails, so ReleaseWrapper
      // can release its buffers later.
      if (!grown) {
        Ostrel_LogError("ostrel", "GPU upload chunk registry allocation failed");
        Ostrel_CommandBufferFail(cb, "%s", kRecordingFailed);
        return 0;
      }
      cb->chunks = grown;
      cb->chunk_capacity = capacity;
    }
    SDL_GPUTransferBufferCreateInfo info;
    SDL_zero(info);
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
    info.size = chunk_size;
    SDL_GPUTransferBuffer* buffer = SDL_CreateGPUTransferBuffer(Device(), &info);
    if (!buffer) {
      Ostrel_CommandBufferFail(cb, "SDL_CreateGPUTransferBuffer failed for %u-byte upload chunk: %s", chunk_size,
                               SDL_GetError());
      return 0;
    }
    // The wrapper changes only once the buffer exists, so every counted chunk has a buffer and a
    // failed creation does not advance the growth.
    cb->next_chunk_size = next;
    chunk = &cb->chunks[cb->chunk_count++];
    chunk->buffer = buffer;
    chunk->size = chunk_size;
    chunk->used = 0;
    aligned = 0;
    cb->staging_bytes += chunk_size;
    Stats().staging_bytes += chunk_size;
    Stats().staging_chunks++;
  }
  // Mapped without cycling, because earlier slices of this chunk may already be the source of
  // recorded copies and must keep their bytes. The new slice starts past the used range, so it
  // does not overwrite them. SDL returns the start of the buffer, hence the offset added below.
  uint8_t* mapped = (uint8_t*)SDL_MapGPUTransferBuffer(Device(), chunk->buffer, false);
  if (!mapped) {
    Ostrel_CommandBufferFail(cb, "SDL_MapGPUTransferBuffer failed for %u-byte upload slice: %s", size, SDL_GetError());
    return 0;
  }
  slice->chunk = chunk;
  slice->offset = (uint32_t)aligned;
  slice->data = mapped + aligned;
  slice->size = size;
  return 1;
}

// Has to run before the copies are recorded, since SDL requires the transfer buffer to be unmapped
// by then. This is also where the range becomes used, so the next slice starts behind it.
static void EndSlice(OstrelCommandBuffer* cb, const Slice* slice) {
  SDL_UnmapGPUTransferBuffer(Device(), slice->chunk->buffer);
  slice->chunk->used = slice->offset + slice->size;
  cb->bytes_uploaded += slice->size;
  Stats().bytes_uploaded += slice->size;
}

// The cycling rule: 1 cycle, 0 no cycle, -1 error (already marked).
static int DecideCycle(OstrelCommandBuffer* cb, const void* resource, int32_t kind, int wants_cycle) {
  // The list lasts as long as the wrapper, so the rule spans batches. The first write to a
  // resource decides. If it cycled, later writes return 0, because cycling again would discard
  // what the first one wrote.
  for (uint32_t i = 0; i < cb->destination_count; ++i) {
    OstrelUploadDestination& d = cb->destinations[i];
    if (d.resource != resource || d.kind != kind) continue;
    // Cycling now would swap in fresh storage and lose the earlier write recorded on this command
    // buffer, so the request is refused.
    if (wants_cycle && !d.cycled) {
      Ostrel_LogError("ostrel", "Upload destination was cycled after an earlier non-cycling write");
      Ostrel_CommandBufferFail(cb, "%s", kRecordingFailed);
      return -1;
    }
    return 0;
  }
  if (cb->destination_count == cb->destination_capacity) {
    uint32_t capacity = cb->destination_capacity ? cb->destination_capacity * 2 : 16;
    OstrelUploadDestination* grown =
        (OstrelUploadDestination*)SDL_realloc(cb->destinations, capacity * sizeof *grown);
    // As with the chunk array, the old list stays with the wrapper and is freed with it.
    if (!grown) {
      Ostrel_CommandBufferFail(cb, "%s", kRecordingFailed);
      return -1;
    }
    cb->destinations = grown;
    cb->destination_capacity = capacity;
  }
  cb->destinations[cb->destination_count++] = {resource, kind, (uint8_t)(wants_cycle ? 1 : 0)};
  return wants_cycle ? 1 : 0;
}

// Rounds 20 up to 32. The fill and record loops both step with this, and the result must agree
// with the total from AddToBatch, whose 32-bit limit also keeps the rounding from wrapping.
static uint32_t Align16(uint32_t value) { return (value + 15u) & ~15u; }

// Adds one upload's bytes, 16-byte aligned, to a batch's staging total; a batch must fit one transfer buffer.
static int AddToBatch(OstrelCommandBuffer* cb, uint64_t* total, uint64_t bytes) {
  *total = (*total + 15) / 16 * 16 + bytes;
  // Slice sizes and offsets are 32-bit. The total includes the gaps between items: uploads of 20
  // and 8 bytes give 20, then 32 + 8 = 40.
  if (*total > 0xFFFFFFFFull) {
    Ostrel_CommandBufferFail(cb, "%s", kRecordingFailed);
    return 0;
  }
  return 1;
}

// A null return has already marked the failure, so callers simply return 0.
static SDL_GPUCopyPass* BeginBatchCopyPass(OstrelCommandBuffer* cb, const char* kind) {
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cb->command_buffer);
  if (!copy) Ostrel_CommandBufferFail(cb, "SDL_BeginGPUCopyPass failed for batched %s upload: %s", kind, SDL_GetError());
  return copy;
}

static void NoteUploadSize(OstrelCommandBuffer* cb, uint32_t bytes) {
  if (bytes > cb->largest_upload) cb->largest_upload = bytes;
  if (bytes > Stats().largest_upload) Stats().largest_upload = bytes;
}

// ---- buffer uploads ----

int Ostrel_UploadBufferBatchCmd(OstrelCommandBuffer* cb, const OstrelBufferUpload* uploads, uint32_t count) {
  // These cases return 0 without recording a failure. An upload in an open pass or on a borrowed
  // wrapper is marked below, so the recording cannot go on as if the data had arrived.
  if (!cb || !Device() || cb->failed || !uploads || count == 0) return 0;
  if (!cb->owned || cb->render_pass_open || cb->compute_pass_open) {
    Ostrel_CommandBufferFail(cb, "Buffer uploads require an owned command buffer with no active render or compute pass");
    return 0;
  }
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const OstrelBufferUpload& u = uploads[i];
    // The offset is tested first, so the subtraction cannot go below zero, and subtracting avoids
    // a wrapping sum. For a 100-byte buffer, offset 90 with size 20 is refused because only 10
    // bytes remain. All items are checked before any byte is staged.
    if (!u.buffer || !u.buffer->buffer || !u.data || u.size == 0 || u.offset >= u.buffer->size ||
        u.size > u.buffer->size - u.offset) {
      Ostrel_CommandBufferFail(cb, "Invalid buffer upload descriptor at batch index %u", i);
      return 0;
    }
    if (!AddToBatch(cb, &total, u.size)) return 0;
  }
  Slice slice;
  if (!BeginSlice(cb, (uint32_t)total, &slice)) return 0;
  uint32_t offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    offset = Align16(offset);
    std::memcpy(slice.data + offset, uploads[i].data, uploads[i].size);
    offset += uploads[i].size;
  }
  EndSlice(cb, &slice);
  SDL_GPUCopyPass* copy = BeginBatchCopyPass(cb, "buffer");
  if (!copy) return 0;
  offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const OstrelBufferUpload& u = uploads[i];
    offset = Align16(offset);
    // Update mode 1 asks for cycling. If a batch writes one such buffer twice, the first write
    // cycles and the second does not, so both ranges survive.
    int cycle = DecideCycle(cb, u.buffer, 0, u.buffer->update_mode == 1);
    if (cycle < 0) {
      // This copy pass is known only to this function, so EndOpenPasses cannot end it; it must be
      // closed before the caller cancels.
      SDL_EndGPUCopyPass(copy);
      return 0;
    }
    // The item's offset is relative to the slice, and the slice's own offset makes it relative to
    // the chunk.
    SDL_GPUTransferBufferLocation source = {slice.chunk->buffer, slice.offset + offset};
    SDL_GPUBufferRegion region = {u.buffer->buffer, u.offset, u.size};
    SDL_UploadToGPUBuffer(copy, &source, &region, cycle == 1);
    offset += u.size;
    NoteUploadSize(cb, u.size);
    if (u.buffer->usage & OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ) Stats().graphics_storage_upload_bytes += u.size;
  }
  SDL_EndGPUCopyPass(copy);
  // These counts rise only when the whole batch was recorded, while the byte counters already
  // moved in EndSlice.
  cb->uploads += count;
  cb->buffer_uploads += count;
  cb->copy_batches++;
  Stats().buffer_uploads += count;
  Stats().copy_batches++;
  return 1;
}

int Ostrel_UploadBufferDataCmd(OstrelCommandBuffer* cb, OstrelBuffer* buffer, uint32_t offset, const void* data,
                               uint32_t size) {
  OstrelBufferUpload upload = {buffer, offset, data, size};
  return Ostrel_UploadBufferBatchCmd(cb, &upload, 1);
}

// Uses a command buffer of its own. A return of 1 means the work was submitted, not that the GPU
// has finished it. The immediate flag only affects the statistics here.
int Ostrel_UploadBufferData(OstrelBuffer* buffer, uint32_t offset, const void* data, uint32_t size) {
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  if (!cb) return 0;
  cb->immediate = 1;
  if (!Ostrel_UploadBufferDataCmd(cb, buffer, offset, data, size)) {
    Ostrel_CancelCommandBuffer(cb);
    return 0;
  }
  return Ostrel_SubmitCommandBuffer(cb);
}

// ---- texture uploads ----

// The side of a mip level; levels past the chain's end stay 1 wide (the shift
// alone would be undefined from 32 levels on).
static int64_t LevelSide(int64_t side, uint32_t mip) {
  // A side of 20 gives 2 at level 3; at level 5 the shift yields 0, which is raised to 1.
  side = mip < 63 ? side >> mip : 0;
  return side < 1 ? 1 : side;
}

// On success, bytes is the amount the fill and record loops must step by. Encoded data takes
// precedence when pixels are given too.
static int ValidTextureUpload(const OstrelTextureUpload& u, uint64_t* bytes) {
  const OstrelTexture* t = u.texture;
  if (!t || !t->texture || (!u.pixels && !u.encoded) || u.width < 1 || u.height < 1) return 0;
  if (u.mip_level < 0 || u.mip_level >= t->mip_count || u.array_layer < 0 || u.array_layer >= t->layer_count)
    return 0;
  if (u.x < 0 || u.y < 0 || !(t->usage & OSTREL_TEXTURE_USAGE_UPLOAD)) return 0;
  int64_t level_w = LevelSide(t->width, (uint32_t)u.mip_level), level_h = LevelSide(t->height, (uint32_t)u.mip_level);
  // Summed in 64 bits, so a large x plus the width cannot wrap and slip under the limit.
  if ((int64_t)u.x + u.width > level_w || (int64_t)u.y + u.height > level_h) return 0;
  if (u.encoded) {
    // The GPU reads the whole region from the staging copy whatever size the
    // caller declared: data shorter than the region (for every format, by
    // whole blocks when compressed) is refused here, where it would otherwise
    // read past the staged bytes.
    uint64_t region = Ostrel_TextureFormatRegionBytes(t->format, u.width, u.height);
    if (u.encoded_size == 0 || region == 0 || u.encoded_size < region) return 0;
    *bytes = u.encoded_size;
    return 1;
  }
  int bpp = Ostrel_PixelFormatBytes(u.format);
  // The pitch is in bytes and must cover a full row: 10 texels of 4 bytes need at least 40.
  // Negative pitches are refused by the same test.
  if (bpp == 0 || (int64_t)u.pitch < (int64_t)u.width * bpp) return 0;
  if (t->format < 1 || t->format > 4) return 0;
  *bytes = (uint64_t)u.width * (uint64_t)u.height * 4;
  // Staying below 4 GiB keeps the 32-bit width * height * 4 products in the batch function exact.
  return *bytes < 0x100000000ull;
}

// Writes rows of width * 4 bytes without gaps, whatever the source pitch, straight into the mapped
// slice. Returns 0 for an indexed image without a palette, which the descriptor check does not
// catch.
static int ConvertTexturePixels(const OstrelTextureUpload& u, uint8_t* out) {
  int bgra = u.texture->format == OSTREL_TEXTURE_BGRA8 || u.texture->format == OSTREL_TEXTURE_BGRA8_SRGB;
  if (u.format == OSTREL_PIXEL_INDEX8) {
    if (!u.palette) return 0;
    for (int32_t y = 0; y < u.height; ++y) {
      const uint8_t* row = (const uint8_t*)u.pixels + (size_t)y * (size_t)u.pitch;
      for (int32_t x = 0; x < u.width; ++x, out += 4) {
        // Entries are 4 bytes each, so index 2 reads bytes 8 to 11 and index 255 reads up to byte
        // 1023.
        const uint8_t* c = u.palette + row[x] * 4;
        out[0] = bgra ? c[2] : c[0];
        out[1] = c[1];
        out[2] = bgra ? c[0] : c[2];
        out[3] = c[3];
      }
    }
    return 1;
  }
  // Source and destination get the same colour space, so only the pixel layout changes and the
  // values are not re-encoded between linear and sRGB.
  SDL_Colorspace space = u.color_space == 1 ? SDL_COLORSPACE_SRGB_LINEAR : SDL_COLORSPACE_SRGB;
  return SDL_ConvertPixelsAndColorspace(u.width, u.height, Ostrel_PixelFormatToSdl(u.format), space, 0, u.pixels,
                                        u.pitch, bgra ? SDL_PIXELFORMAT_BGRA32 : SDL_PIXELFORMAT_RGBA32, space, 0,
                                        out, u.width * 4);
}

int Ostrel_UploadTextureBatchCmd(OstrelCommandBuffer* cb, const OstrelTextureUpload* uploads, uint32_t count) {
  if (!cb || !Device() || cb->failed || !uploads || count == 0) return 0;
  if (!cb->owned || cb->render_pass_open || cb->compute_pass_open) {
    Ostrel_CommandBufferFail(cb, "Texture uploads require an owned command buffer with no active render or compute pass");
    return 0;
  }
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t bytes = 0;
    if (!ValidTextureUpload(uploads[i], &bytes)) {
      Ostrel_CommandBufferFail(cb, "Invalid texture upload descriptor at batch index %u", i);
      return 0;
    }
    if (!AddToBatch(cb, &total, bytes)) return 0;
  }
  Slice slice;
  if (!BeginSlice(cb, (uint32_t)total, &slice)) return 0;
  uint32_t offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const OstrelTextureUpload& u = uploads[i];
    offset = Align16(offset);
    if (u.encoded) {
      std::memcpy(slice.data + offset, u.encoded, u.encoded_size);
      offset += u.encoded_size;
    } else {
      if (!ConvertTexturePixels(u, slice.data + offset)) {
        // Unmaps directly instead of calling EndSlice, so the half-filled range is neither claimed
        // in the chunk nor counted as uploaded.
        SDL_UnmapGPUTransferBuffer(Device(), slice.chunk->buffer);
        Ostrel_CommandBufferFail(cb, "Texture pixel conversion failed at batch index %u", i);
        return 0;
      }
      offset += (uint32_t)u.width * (uint32_t)u.height * 4;
    }
  }
  EndSlice(cb, &slice);
  SDL_GPUCopyPass* copy = BeginBatchCopyPass(cb, "texture");
  if (!copy) return 0;
  offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const OstrelTextureUpload& u = uploads[i];
    offset = Align16(offset);
    // Several regions of one texture may all ask for cycling: only the first write on this command
    // buffer does it, so the regions written before are kept.
    int cycle = DecideCycle(cb, u.texture, 1, u.cycle != 0);
    if (cycle < 0) {
      SDL_EndGPUCopyPass(copy);
      return 0;
    }
    // Must match what was staged above for this item, or every later item would read from the
    // wrong offset.
    uint32_t bytes = u.encoded ? u.encoded_size : (uint32_t)u.width * (uint32_t)u.height * 4;
    SDL_GPUTextureTransferInfo source;
    SDL_zero(source);
    source.transfer_buffer = slice.chunk->buffer;
    source.offset = slice.offset + offset;
    // Encoded data leaves both fields at 0, which SDL takes as tightly packed to the size of the
    // region.
    if (!u.encoded) {
      source.pixels_per_row = (Uint32)u.width;
      source.rows_per_layer = (Uint32)u.height;
    }
    SDL_GPUTextureRegion region;
    SDL_zero(region);
    region.texture = u.texture->texture;
    region.mip_level = (Uint32)u.mip_level;
    region.layer = (Uint32)u.array_layer;
    region.x = (Uint32)u.x;
    region.y = (Uint32)u.y;
    region.w = (Uint32)u.width;
    region.h = (Uint32)u.height;
    region.d = 1;
    SDL_UploadToGPUTexture(copy, &source, &region, cycle == 1);
    offset += bytes;
    NoteUploadSize(cb, bytes);
  }
  SDL_EndGPUCopyPass(copy);
  cb->uploads += count;
  cb->texture_uploads += count;
  cb->copy_batches++;
  Stats().texture_uploads += count;
  Stats().copy_batches++;
  return 1;
}

int Ostrel_UploadTextureDataCmd(OstrelCommandBuffer* cb, const OstrelTextureUpload* upload) {
  return Ostrel_UploadTextureBatchCmd(cb, upload, 1);
}

int Ostrel_UploadTextureData(const OstrelTextureUpload* upload) {
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  if (!cb) return 0;
  cb->immediate = 1;
  if (!Ostrel_UploadTextureDataCmd(cb, upload)) {
    Ostrel_CancelCommandBuffer(cb);
    return 0;
  }
  return Ostrel_SubmitCommandBuffer(cb);
}

int Ostrel_UploadDepthTargetD16RegionCmd(OstrelCommandBuffer* cb, OstrelDepthTarget* target, int32_t x, int32_t y,
                                         int32_t width, int32_t height, const void* data, uint32_t size) {
  // The size must match exactly at 2 bytes per texel, so a 4 by 4 region takes 32 bytes.
  if (!cb || !target || target->format != OSTREL_TEXTURE_D16 || target->sample_count != 1 || width < 1 ||
      height < 1 || (uint64_t)size != (uint64_t)width * (uint64_t)height * 2) {
    if (cb) Ostrel_CommandBufferFail(cb, "Invalid texture upload descriptor at batch index %u", 0u);
    return 0;
  }
  OstrelTextureUpload upload;
  // Zero selects mip level 0 and layer 0 and asks for no cycling, so depth outside the region is
  // kept. Passing the data as encoded skips pixel conversion; the batch call still checks the
  // bounds and the upload usage.
  std::memset(&upload, 0, sizeof upload);
  upload.texture = target;
  upload.x = x;
  upload.y = y;
  upload.width = width;
  upload.height = height;
  upload.encoded = data;
  upload.encoded_size = size;
  return Ostrel_UploadTextureBatchCmd(cb, &upload, 1);
}

// Needs no staging, so it also works on a borrowed command buffer. Bad arguments return 0 without
// marking a failure; only a copy pass that cannot be opened does.
int Ostrel_CopyTextureCmd(OstrelCommandBuffer* cb, const OstrelTextureCopy* c) {
  if (!cb || !cb->command_buffer || cb->failed || cb->render_pass_open || cb->compute_pass_open || !c) return 0;
  if (!c->source || !c->source->texture || !c->destination || !c->destination->texture) return 0;
  if ((int32_t)c->source_mip >= c->source->mip_count || (int32_t)c->destination_mip >= c->destination->mip_count)
    return 0;
  if (c->width <= 0 || c->height <= 0) return 0;
  // Both rectangles must lie inside their mip levels and layers: the GPU does not check.
  auto inside = [](const OstrelTexture* t, uint32_t mip, uint32_t layer, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Level 2 of a 64-texel side is 16 wide, so x 10 with width 8 ends at 18 and is refused.
    int64_t level_w = LevelSide(t->width, mip), level_h = LevelSide(t->height, mip);
    return (int32_t)layer < t->layer_count && x >= 0 && y >= 0 && x + (int64_t)w <= level_w && y + (int64_t)h <= level_h;
  };
  if (!inside(c->source, c->source_mip, c->source_layer, c->source_x, c->source_y, c->width, c->height) ||
      !inside(c->destination, c->destination_mip, c->destination_layer, c->destination_x, c->destination_y, c->width,
              c->height))
    return 0;
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cb->command_buffer);
  if (!copy) {
    Ostrel_LogError("ostrel", "SDL_BeginGPUCopyPass failed for texture copy: %s", SDL_GetError());
    Ostrel_CommandBufferFail(cb, "%s", kRecordingFailed);
    return 0;
  }
  SDL_GPUTextureLocation source = {c->source->texture, c->source_mip, c->source_layer,
                                   (Uint32)c->source_x, (Uint32)c->source_y, 0};
  SDL_GPUTextureLocation destination = {c->destination->texture, c->destination_mip, c->destination_layer,
                                        (Uint32)c->destination_x, (Uint32)c->destination_y, 0};
  // The cycle flag goes straight to SDL without passing through DecideCycle, so the caller decides
  // whether the destination's earlier contents may be dropped.
  SDL_CopyGPUTextureToTexture(copy, &source, &destination, (Uint32)c->width, (Uint32)c->height, 1, c->cycle != 0);
  SDL_EndGPUCopyPass(copy);
  return 1;
}
