/*
 * Runs the FSR 3.1.4 upscaler's resource and job requests on the engine's GPU interface. A fixed
 * table maps handles to GPU objects, either owned by the backend or registered for a while by the
 * caller. Clear and compute jobs are queued with copies of their constants, then turned into
 * compute passes in order by one execute call. Alongside, the backend tracks which resources are
 * still cleared, so that repeated clears can be skipped, and which history target the last
 * direct-history pass wrote. Initial data goes through a separate command buffer that must be
 * submitted before the first dispatch.
 */
#include "ostrel/scene/upscaler_backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/render_pass.h"
#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_gpu.h"

static const char kCategory[] = "fsr3";

// One row pairs the kit's format number with the engine's and gives the bytes of one texel, which
// the size sums below depend on.
struct FormatPair {
  uint32_t kit;
  OstrelTextureFormat engine;
  uint32_t bytes;
};
// The engine's formats that have no named constant are given by value.
static const FormatPair kFormats[] = {
    {3, 19, 16}, {4, OSTREL_TEXTURE_RGBA16F, 8}, {6, 16, 8}, {8, 13, 4}, {10, OSTREL_TEXTURE_RGBA8, 4},
    {16, 17, 4}, {17, OSTREL_TEXTURE_RGB10A2, 4}, {18, 14, 4}, {21, 11, 2}, {24, 10, 2},
    {25, OSTREL_TEXTURE_R8, 1}, {26, 9, 2}, {28, 12, 4},
};

// Returns 0 for a format the table lacks; MakeResource takes that as a failure, so a new kit
// format needs a row here before a texture can be made with it.
OstrelTextureFormat OstrelFsr3_EngineFormat(uint32_t format) {
  for (const FormatPair& f : kFormats)
    if (f.kit == format) return f.engine;
  return 0;
}

// An unlisted format counts as 0 bytes, which makes TextureBytes give 0 for it.
uint32_t OstrelFsr3_FormatBytes(uint32_t format) {
  for (const FormatPair& f : kFormats)
    if (f.kit == format) return f.bytes;
  return 0;
}

uint32_t OstrelFsr3_KitFormat(OstrelTextureFormat format) {
  // Depth is answered before the table is searched, so a D32F texture is described to the kit as
  // 28. The way back is not symmetric: OstrelFsr3_EngineFormat turns 28 into the engine's 12
  // through the table.
  if (format == OSTREL_TEXTURE_D32F) return 28;
  for (const FormatPair& f : kFormats)
    if (f.engine == format) return f.kit;
  return 0;
}

// A history entry holds the same object in both target and texture, so it is released once,
// through target, and texture is used only when there is no target. All three pointers are nulled,
// so a second call on the same entry does nothing.
static void DestroyObjects(OstrelFsr3ResourceEntry& e) {
  if (e.target) g_sceneGpu->destroy_render_target(e.target);
  else if (e.texture) g_sceneGpu->destroy_texture(e.texture);
  if (e.buffer) g_sceneGpu->destroy_buffer(e.buffer);
  e.target = nullptr, e.texture = nullptr, e.buffer = nullptr;
}

// The same filter value serves minification, magnification and mips. The high max_lod keeps the
// sampler from cutting off the lower mips.
static OstrelSampler* MakeSampler(int32_t filter) {
  OstrelSamplerDesc desc = {};
  desc.min_filter = desc.mag_filter = desc.mip_mode = filter;
  desc.max_lod = 1000.0f;
  return g_sceneGpu->create_sampler(&desc);
}

// The thread counts chosen here are what the clears divide by: 8 by 8 texels per group for the
// texture fill, 64 words per group for the buffer fill. Change one and ClearTexture or ClearBuffer
// must change with it, or part of the resource stays uncleared.
static OstrelComputePipeline* MakeFill(const char* file, uint32_t tx, int32_t texture) {
  OstrelComputePipelineDesc desc = {};
  desc.file_name = file;
  desc.entry_point = "main";
  desc.readwrite_storage_texture_count = texture ? 1 : 0;
  desc.readwrite_storage_buffer_count = texture ? 0 : 1;
  desc.uniform_buffer_count = 1;
  desc.thread_count_x = tx, desc.thread_count_y = texture ? 8 : 1, desc.thread_count_z = 1;
  return g_sceneGpu->create_compute_pipeline(&desc);
}

OstrelFsr3Backend* OstrelFsr3Backend_Create(int32_t profile, int32_t direct_history) {
  const OstrelFsr3Profile* p = OstrelFsr3_Profile(profile);
  if (!p) return nullptr;
  // Zeroed memory is the valid starting state: every resource slot is free, the job queue is empty
  // and no tracked resource counts as cleared. It also lets OstrelFsr3Backend_Destroy run on a
  // half-built backend, since it tests each pointer.
  OstrelFsr3Backend* backend = (OstrelFsr3Backend*)std::calloc(1, sizeof(OstrelFsr3Backend));
  if (!backend) return nullptr;
  backend->pipelines.profile = p;
  backend->pipelines.direct_history = direct_history ? 1 : 0;
  Ostrel_LogInfo(kCategory, "shader profile %s%s (manifest %s)%s%s", p->name,
                 direct_history ? " with direct history output" : "", OstrelFsr3Manifest_Hash(), "",
                 backend->fallback_reason);
  backend->linear_sampler = MakeSampler(1);
  backend->point_sampler = MakeSampler(0);
  backend->fill_texture = MakeFill("compute_fill.comp", 8, 1);
  backend->fill_buffer = MakeFill("compute_fill_buffer.comp", 64, 0);
  // Opened here so that resources made during setup can record their uploads into it. It stays
  // open until OstrelFsr3Backend_FinishInitialization submits it or OstrelFsr3Backend_Destroy
  // cancels it.
  backend->init_commands = g_sceneGpu->acquire_command_buffer();
  if (!backend->linear_sampler || !backend->point_sampler || !backend->fill_texture || !backend->fill_buffer ||
      !backend->init_commands) {
    OstrelFsr3Backend_Destroy(backend);
    return nullptr;
  }
  return backend;
}

void OstrelFsr3Backend_Destroy(OstrelFsr3Backend* backend) {
  if (!backend) return;
  // Still set only when initialization was never finished; the recorded uploads are then dropped
  // before the resources they write to are destroyed.
  if (backend->init_commands) g_sceneGpu->cancel_command_buffer(backend->init_commands);
  OstrelFsr3Pipelines_DestroyAll(&backend->pipelines);
  // Registered entries belong to the caller, so only owned ones have their GPU objects destroyed.
  for (OstrelFsr3ResourceEntry& e : backend->resources)
    if (e.in_use && e.owned) DestroyObjects(e);
  if (backend->fill_texture) g_sceneGpu->destroy_compute_pipeline(backend->fill_texture);
  if (backend->fill_buffer) g_sceneGpu->destroy_compute_pipeline(backend->fill_buffer);
  if (backend->linear_sampler) g_sceneGpu->destroy_sampler(backend->linear_sampler);
  if (backend->point_sampler) g_sceneGpu->destroy_sampler(backend->point_sampler);
  std::free(backend);
}

// Submits the uploads recorded while resources were created. It works once: a second call finds no
// command buffer and returns 0. From then on OstrelFsr3Backend_CreateResource fails for any
// resource that brings initial data, because there is nothing left to record the upload into.
int32_t OstrelFsr3Backend_FinishInitialization(OstrelFsr3Backend* backend) {
  if (!backend || !backend->init_commands) return 0;
  OstrelCommandBuffer* cb = backend->init_commands;
  // Forgotten before the submit, whether or not that succeeds, so that OstrelFsr3Backend_Destroy
  // does not cancel a command buffer already handed over.
  backend->init_commands = nullptr;
  return g_sceneGpu->submit_command_buffer(cb) ? 1 : 0;
}

// Wipes the results of the previous dispatch, so a dispatch that stops before its jobs run cannot
// report the earlier success or lend out the earlier history target.
void OstrelFsr3Backend_BeginDispatch(OstrelFsr3Backend* backend) {
  if (!backend) return;
  backend->last_execution_succeeded = 0;
  backend->borrowed_output = nullptr;
}

int32_t OstrelFsr3Backend_LastExecutionSucceeded(const OstrelFsr3Backend* backend) {
  return backend ? backend->last_execution_succeeded : 0;
}

OstrelTexture* OstrelFsr3Backend_OutputAlias(const OstrelFsr3Backend* backend) {
  return backend ? backend->output_alias : nullptr;
}

OstrelRenderTarget* OstrelFsr3Backend_BorrowedOutputTarget(const OstrelFsr3Backend* backend) {
  return backend ? backend->borrowed_output : nullptr;
}

// Names the buffer whose clears are tracked and declares it cleared, so the caller must have
// cleared it already. It is remembered by pointer, not handle, because a registered buffer may get
// a different handle each time it is registered.
void OstrelFsr3Backend_SetReconstructedDepthInitialized(OstrelFsr3Backend* backend, OstrelBuffer* buffer) {
  if (!backend || !buffer) return;
  backend->reconstructed_depth = buffer;
  // State 1 means cleared, and a clear of the buffer is then skipped; 0 and 2 both let the clear
  // run.
  backend->reconstructed_depth_state = 1;
}

// Cuts the name to 63 characters plus the terminator; a null name becomes an empty one.
static void CopyWideName(wchar_t (&out)[64], const wchar_t* name) {
  size_t i = 0;
  for (; name && name[i] && i < 63; ++i) out[i] = name[i];
  out[i] = 0;
}

// Describes an engine texture in the kit's terms without taking ownership. A null texture gives a
// description with no native object, which OstrelFsr3Backend_RegisterResource refuses.
OstrelFsr3Resource OstrelFsr3Backend_TextureResource(OstrelTexture* texture, const wchar_t* name, uint32_t state) {
  OstrelFsr3Resource r = {};
  r.native = texture;
  r.state = state;
  CopyWideName(r.name, name);
  if (!texture) return r;
  r.desc.type = OSTREL_FSR3_RESOURCE_TEXTURE_2D;
  r.desc.format = OstrelFsr3_KitFormat(texture->format);
  r.desc.width = (uint32_t)texture->width, r.desc.height = (uint32_t)texture->height;
  r.desc.depth = 1, r.desc.mip_count = (uint32_t)texture->mip_count;
  // The usage follows from whether compute may write the texture, and
  // OstrelFsr3Backend_GetResource later derives the reported state from it.
  r.desc.usage = (texture->usage & OSTREL_TEXTURE_USAGE_COMPUTE_WRITE) ? OSTREL_FSR3_USAGE_UAV : OSTREL_FSR3_USAGE_READ_ONLY;
  return r;
}

OstrelFsr3Resource OstrelFsr3Backend_BufferResource(OstrelBuffer* buffer, uint32_t stride, const wchar_t* name,
                                                    uint32_t state) {
  OstrelFsr3Resource r = {};
  r.native = buffer;
  r.state = state;
  CopyWideName(r.name, name);
  if (!buffer) return r;
  r.desc.type = OSTREL_FSR3_RESOURCE_BUFFER;
  // For a buffer, width carries the size in bytes and height the stride of one element;
  // MakeResource reads width in the same way.
  r.desc.width = buffer->size, r.desc.height = stride;
  r.desc.usage = (buffer->usage & OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_WRITE) ? OSTREL_FSR3_USAGE_UAV
                                                                             : OSTREL_FSR3_USAGE_READ_ONLY;
  return r;
}

// The kit's names are wide; the table keeps them narrow, anything outside
// ASCII as '?'.
static void NarrowName(char (&out)[OSTREL_FSR3_RESOURCE_NAME], const wchar_t* name) {
  size_t i = 0;
  for (; name && name[i] && i + 1 < sizeof out; ++i) out[i] = (name[i] > 0 && name[i] < 128) ? (char)name[i] : '?';
  out[i] = 0;
}

// Handle 0 is never given out: here it means the table is full, and Entry treats it as no
// resource. The table therefore holds one resource fewer than OSTREL_FSR3_MAX_RESOURCES.
static uint32_t FreeEntry(const OstrelFsr3Backend* backend) {
  for (uint32_t h = 1; h < OSTREL_FSR3_MAX_RESOURCES; ++h)
    if (!backend->resources[h].in_use) return h;
  return 0;
}

// Adds up the mips, halving each side down to 1. A 4x2 texture of 4-byte texels with 3 mips takes
// 32 + 8 + 4 = 44 bytes. The sum is 64-bit so that large textures do not wrap.
static uint64_t TextureBytes(const OstrelFsr3ResourceDesc& d, uint32_t mips) {
  uint64_t bytes = 0, w = d.width, h = d.height;
  for (uint32_t m = 0; m < mips; ++m) {
    bytes += w * h * OstrelFsr3_FormatBytes(d.format);
    w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
  }
  return bytes;
}

// Counts the mips down to 1x1, used when the description gives 0 mips. For 8x4 the sizes are 8x4,
// 4x2, 2x1 and 1x1, so the result is 4.
static uint32_t FullChain(uint32_t w, uint32_t h) {
  uint32_t mips = 1;
  while (w > 1 || h > 1) w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1, ++mips;
  return mips;
}

// Makes the entry's GPU object and uploads its initial data; a code on failure
// with nothing left made.
static uint32_t MakeResource(OstrelFsr3Backend* backend, OstrelFsr3ResourceEntry& e,
                             const OstrelFsr3CreateResourceDesc* desc) {
  const OstrelFsr3ResourceDesc& d = desc->desc;
  const OstrelFsr3InitData& init = desc->init;
  const int32_t uav = (d.usage & OSTREL_FSR3_USAGE_UAV) != 0;
  if (d.type == OSTREL_FSR3_RESOURCE_BUFFER) {
    OstrelBufferDesc bd = {d.width, OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_READ | OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_WRITE, 0};
    e.buffer = g_sceneGpu->create_buffer(&bd, "FSR 3.1.4 buffer");
    if (!e.buffer) return OSTREL_FSR3_BACKEND_API_ERROR;
    e.bytes = d.width;
    if (init.kind == OSTREL_FSR3_INIT_UNINITIALISED) return OSTREL_FSR3_OK;
    // A fill value may name at most the 16 bytes held here; a larger one is refused after the
    // buffer just made is destroyed again.
    uint8_t fill[16];
    const void* data = init.data;
    if (init.kind == OSTREL_FSR3_INIT_VALUE) {
      if (init.size > sizeof fill) return DestroyObjects(e), OSTREL_FSR3_INVALID_SIZE;
      std::memset(fill, init.value, sizeof fill);
      data = fill;
    }
    // A fill value covers the bytes it names, data the whole buffer; neither
    // goes past the buffer, nor is data read past the size the caller gave.
    uint64_t size = init.kind == OSTREL_FSR3_INIT_VALUE ? init.size : d.width;
    if (size > d.width) size = d.width;
    if (init.kind == OSTREL_FSR3_INIT_BUFFER && size > init.size) size = init.size;
    // An initial value needs the setup command buffer, so this fails once initialization is
    // finished. An empty upload counts as a failure too.
    if (!data || !backend->init_commands || size == 0 ||
        !g_sceneGpu->upload_buffer(backend->init_commands, e.buffer, 0, data, (uint32_t)size))
      return DestroyObjects(e), OSTREL_FSR3_BACKEND_API_ERROR;
    return OSTREL_FSR3_OK;
  }
  if (d.type != OSTREL_FSR3_RESOURCE_TEXTURE_2D) return OSTREL_FSR3_INVALID_ENUM;
  const OstrelTextureFormat format = OstrelFsr3_EngineFormat(d.format);
  if (!format) return OSTREL_FSR3_BACKEND_API_ERROR;
  const uint32_t mips = d.mip_count ? d.mip_count : FullChain(d.width, d.height);
  // Writes the resolved count back into the entry, so a description queried later shows the real
  // number of mips and not 0.
  e.desc.mip_count = mips;
  const int32_t history = desc->id == OSTREL_FSR3_ID_HISTORY_A || desc->id == OSTREL_FSR3_ID_HISTORY_B;
  // In direct-history form the two histories are made as render targets, since the one written is
  // lent out as the upscaler's output through borrowed_output. Such a target has one mip, so a
  // description asking for more is refused before anything is made.
  if (backend->pipelines.direct_history && history) {
    if (mips != 1) return OSTREL_FSR3_INVALID_SIZE;
    const uint32_t compute =
        OSTREL_TEXTURE_USAGE_COMPUTE_READ |
        (uav ? OSTREL_TEXTURE_USAGE_COMPUTE_WRITE | OSTREL_TEXTURE_USAGE_COMPUTE_READ_WRITE : 0u);
    OstrelRenderTargetDesc rd = {(int32_t)d.width, (int32_t)d.height, format, 1, compute,
                                 "FSR 3.1.4 internal upscaled history"};
    e.target = g_sceneGpu->create_render_target(&rd);
    // The target is also stored as the texture, so clears and bindings need no special case for
    // it; DestroyObjects relies on this pairing to release it only once.
    e.texture = e.target;
  } else {
    OstrelTextureDesc td = {};
    td.width = (int32_t)d.width, td.height = (int32_t)d.height, td.mip_count = (int32_t)mips, td.format = format;
    td.usage = OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_COMPUTE_READ |
               (uav ? OSTREL_TEXTURE_USAGE_COMPUTE_WRITE | OSTREL_TEXTURE_USAGE_COMPUTE_READ_WRITE : 0u) |
               (init.kind != OSTREL_FSR3_INIT_UNINITIALISED ? OSTREL_TEXTURE_USAGE_UPLOAD : 0u);
    e.texture = g_sceneGpu->create_texture(&td, "FSR 3.1.4 texture");
  }
  if (!e.texture) return OSTREL_FSR3_BACKEND_API_ERROR;
  e.bytes = TextureBytes(d, mips);
  if (init.kind == OSTREL_FSR3_INIT_UNINITIALISED) return OSTREL_FSR3_OK;
  // Initial data covers the top mip only. A 1920x1080 texture with 8-byte texels needs 16,588,800
  // bytes; the check below keeps the size within the 32 bits the upload takes.
  const uint64_t size = (uint64_t)d.width * d.height * OstrelFsr3_FormatBytes(d.format);
  if (size < 1 || size > 0xFFFFFFFFull) return DestroyObjects(e), OSTREL_FSR3_INVALID_SIZE;
  uint8_t* filled = nullptr;
  const void* data = init.data;
  uint32_t data_size = (uint32_t)init.size;
  if (init.kind == OSTREL_FSR3_INIT_VALUE) {
    filled = (uint8_t*)std::malloc((size_t)size);
    if (!filled) return DestroyObjects(e), OSTREL_FSR3_OUT_OF_MEMORY;
    std::memset(filled, init.value, (size_t)size);
    data = filled, data_size = (uint32_t)size;
  }
  OstrelTextureUpload up = {};
  up.texture = e.texture;
  up.width = (int32_t)d.width, up.height = (int32_t)d.height;
  up.encoded = data, up.encoded_size = data_size;
  const int ok = data && backend->init_commands && g_sceneGpu->upload_texture_batch(backend->init_commands, &up, 1);
  // The fill bytes go away as soon as the call returns, so the upload must not keep the pointer.
  // Freeing null is fine when the data was the caller's.
  std::free(filled);
  if (!ok) return DestroyObjects(e), OSTREL_FSR3_BACKEND_API_ERROR;
  return OSTREL_FSR3_OK;
}

// Tells whether the initial data already leaves the resource cleared. Uninitialised or missing
// data counts as not zero, because the contents are then unknown.
static int32_t AllZero(const OstrelFsr3InitData& init) {
  if (init.kind == OSTREL_FSR3_INIT_VALUE) return init.value == 0;
  if (init.kind != OSTREL_FSR3_INIT_BUFFER || !init.data || init.size == 0) return 0;
  for (uint64_t i = 0; i < init.size; ++i)
    if (((const uint8_t*)init.data)[i]) return 0;
  return 1;
}

uint32_t OstrelFsr3Backend_CreateResource(OstrelFsr3Backend* backend, const OstrelFsr3CreateResourceDesc* desc,
                                          uint32_t* out_handle) {
  if (!backend || !desc || !out_handle) return OSTREL_FSR3_INVALID_POINTER;
  const uint32_t h = FreeEntry(backend);
  if (!h) return OSTREL_FSR3_OUT_OF_MEMORY;
  // The entry is built in a local copy and stored only after MakeResource succeeds, so a failure
  // leaves the slot free and the byte total unchanged.
  OstrelFsr3ResourceEntry e = {};
  e.in_use = 1, e.owned = 1;
  e.desc = desc->desc;
  e.id = desc->id;
  NarrowName(e.name, desc->name);
  const uint32_t result = MakeResource(backend, e, desc);
  if (result != OSTREL_FSR3_OK) return result;
  backend->resources[h] = e;
  backend->total_bytes += e.bytes;
  // The first history target made becomes the alias and stays so until it is destroyed. It only
  // stands for the output; the history a dispatch really wrote is in borrowed_output.
  if (e.target && !backend->output_alias) backend->output_alias = e.target;
  if (e.id == OSTREL_FSR3_ID_SPD_MIPS) backend->spd_mips_state = 0;
  // A counter uploaded as zeros starts out as cleared, so its first clear job is skipped. The mips
  // above always start as not cleared.
  if (e.id == OSTREL_FSR3_ID_SPD_COUNTER) backend->spd_counter_state = AllZero(desc->init);
  *out_handle = h;
  return OSTREL_FSR3_OK;
}

// Lends a caller's object to the backend under a handle until it is unregistered. It is not
// counted in the memory total, and the caller must keep it alive while jobs use the handle.
uint32_t OstrelFsr3Backend_RegisterResource(OstrelFsr3Backend* backend, const OstrelFsr3Resource* resource,
                                            uint32_t* out_handle) {
  if (!backend || !resource || !out_handle || !resource->native) return OSTREL_FSR3_INVALID_POINTER;
  const uint32_t h = FreeEntry(backend);
  if (!h) return OSTREL_FSR3_OUT_OF_MEMORY;
  OstrelFsr3ResourceEntry& e = backend->resources[h];
  e = {};
  e.in_use = 1, e.registered = 1;
  e.desc = resource->desc;
  NarrowName(e.name, resource->name);
  // The native pointer is untyped, so the description's type alone decides the cast; whatever is
  // not a buffer is taken as a texture.
  if (resource->desc.type == OSTREL_FSR3_RESOURCE_BUFFER) e.buffer = (OstrelBuffer*)resource->native;
  else e.texture = (OstrelTexture*)resource->native;
  *out_handle = h;
  return OSTREL_FSR3_OK;
}

// Frees the slots of registered resources without touching their GPU objects. Their handles become
// invalid, so queued jobs that use them must have been executed first.
uint32_t OstrelFsr3Backend_UnregisterResources(OstrelFsr3Backend* backend) {
  if (!backend) return OSTREL_FSR3_INVALID_POINTER;
  for (OstrelFsr3ResourceEntry& e : backend->resources)
    if (e.in_use && e.registered) e = {};
  return OSTREL_FSR3_OK;
}

// The one check of a handle: null for 0, for a number past the table and for a free slot. It
// cannot tell that a slot has since been reused, so an old handle may find a newer resource.
static const OstrelFsr3ResourceEntry* Entry(const OstrelFsr3Backend* backend, uint32_t handle) {
  if (!backend || handle == 0 || handle >= OSTREL_FSR3_MAX_RESOURCES || !backend->resources[handle].in_use)
    return nullptr;
  return &backend->resources[handle];
}

OstrelFsr3Resource OstrelFsr3Backend_GetResource(const OstrelFsr3Backend* backend, uint32_t handle) {
  OstrelFsr3Resource r = {};
  const OstrelFsr3ResourceEntry* e = Entry(backend, handle);
  if (!e) return r;
  r.native = e->buffer ? (void*)e->buffer : (void*)e->texture;
  r.desc = e->desc;
  // The state is worked out from the usage, not tracked: a writable resource is reported as UAV,
  // any other as readable.
  r.state = (e->desc.usage & OSTREL_FSR3_USAGE_UAV) ? OSTREL_FSR3_STATE_UAV : OSTREL_FSR3_STATE_READ;
  return r;
}

OstrelFsr3ResourceDesc OstrelFsr3Backend_GetResourceDescription(const OstrelFsr3Backend* backend, uint32_t handle) {
  const OstrelFsr3ResourceEntry* e = Entry(backend, handle);
  return e ? e->desc : OstrelFsr3ResourceDesc{};
}

// An unknown or already freed handle returns OK, so teardown may destroy a handle twice as long as
// its slot was not reused in between. A registered resource only loses its slot.
uint32_t OstrelFsr3Backend_DestroyResource(OstrelFsr3Backend* backend, uint32_t handle) {
  if (!backend || !Entry(backend, handle)) return OSTREL_FSR3_OK;
  OstrelFsr3ResourceEntry& e = backend->resources[handle];
  if (e.owned) {
    // Both pointers into the entry are dropped before the target is destroyed, or the getters
    // would hand out a dead texture.
    if (e.target && backend->output_alias == e.target) backend->output_alias = nullptr;
    if (e.target && backend->borrowed_output == e.target) backend->borrowed_output = nullptr;
    DestroyObjects(e);
    backend->total_bytes -= e.bytes;
  }
  // A resource made later under the same id must be cleared again, so what is known about this one
  // is forgotten.
  if (e.id == OSTREL_FSR3_ID_SPD_MIPS) backend->spd_mips_state = 0;
  if (e.id == OSTREL_FSR3_ID_SPD_COUNTER) backend->spd_counter_state = 0;
  e = {};
  return OSTREL_FSR3_OK;
}

uint64_t OstrelFsr3Backend_MemoryUsage(const OstrelFsr3Backend* backend) { return backend ? backend->total_bytes : 0; }

// This getter and the ones below accept a null backend and answer with a placeholder text or 0, so
// information can be reported even when no backend was made.
const char* OstrelFsr3Backend_ProfileName(const OstrelFsr3Backend* backend) {
  return backend ? backend->pipelines.profile->name : "unavailable";
}

int32_t OstrelFsr3Backend_ProfileCount(void) { return OSTREL_FSR3_PROFILE_COUNT; }

int32_t OstrelFsr3Backend_UsesDirectHistory(const OstrelFsr3Backend* backend) {
  return backend ? backend->pipelines.direct_history : 0;
}

const char* OstrelFsr3Backend_LastFailedPipeline(const OstrelFsr3Backend* backend) {
  return backend && backend->pipelines.last_failed[0] ? backend->pipelines.last_failed : "unknown pipeline";
}

int32_t OstrelFsr3Backend_ManifestSchema(void) { return OstrelFsr3Manifest_Schema(); }

const char* OstrelFsr3Backend_ManifestHash(void) { return OstrelFsr3Manifest_Hash(); }

const char* OstrelFsr3Backend_AtomicLayout(const OstrelFsr3Backend* backend) {
  return backend ? backend->pipelines.profile->atomic_layout : "unavailable";
}

int32_t OstrelFsr3Backend_UsesFp16(const OstrelFsr3Backend* backend) {
  return backend ? backend->pipelines.profile->fp16 : 0;
}

int32_t OstrelFsr3Backend_UsesWaveSpd(const OstrelFsr3Backend* backend) {
  return backend ? backend->pipelines.profile->wave_spd : 0;
}

int32_t OstrelFsr3Backend_UsesLanczosLut(const OstrelFsr3Backend* backend) {
  return backend ? backend->pipelines.profile->lanczos_lut : 0;
}

const char* OstrelFsr3Backend_FallbackReason(const OstrelFsr3Backend* backend) {
  return backend ? backend->fallback_reason : "FSR backend unavailable";
}

// Collects reasons in one text: "a" followed by "b" gives "a; b". Text that does not fit is cut
// off, and once the text is longer than 510 characters nothing more is added.
void OstrelFsr3Backend_AppendFallbackReason(OstrelFsr3Backend* backend, const char* text) {
  if (!backend || !text || !text[0]) return;
  char* reason = backend->fallback_reason;
  size_t used = std::strlen(reason);
  if (used > 510) return;
  std::snprintf(reason + used, sizeof backend->fallback_reason - used, "%s%s", used ? "; " : "", text);
}

// Only notes the caller's pointer and the size in words, so a 20-byte block is 5 words. Nothing is
// copied until OstrelFsr3Backend_ScheduleJob, so the data must stay in place until then.
uint32_t OstrelFsr3Backend_StageConstants(OstrelFsr3Backend* backend, const void* data, uint32_t size,
                                          OstrelFsr3ConstantBuffer* out) {
  if (!backend || !data || !out || size == 0) return OSTREL_FSR3_INVALID_POINTER;
  // Widened to 64 bits so that rounding up cannot wrap for sizes near the 32-bit limit.
  out->word_count = (uint32_t)(((uint64_t)size + 3) / 4);
  out->data = (const uint32_t*)data;
  return OSTREL_FSR3_OK;
}

// Queues a copy of the job; nothing reaches the GPU before OstrelFsr3Backend_ExecuteJobs. A full
// queue refuses the job and keeps those already in it.
uint32_t OstrelFsr3Backend_ScheduleJob(OstrelFsr3Backend* backend, const OstrelFsr3Job* job) {
  if (!backend || !job) return OSTREL_FSR3_INVALID_POINTER;
  if (backend->job_count >= OSTREL_FSR3_MAX_JOBS) return OSTREL_FSR3_OUT_OF_MEMORY;
  OstrelFsr3QueuedJob& slot = backend->jobs[backend->job_count];
  slot.job = *job;
  if (job->type == OSTREL_FSR3_JOB_COMPUTE) {
    const OstrelFsr3PipelineState* pipeline = job->compute.pipeline;
    uint32_t count = pipeline ? pipeline->constant_count : 0;
    if (count > OSTREL_FSR3_CONSTANT_SLOTS) count = OSTREL_FSR3_CONSTANT_SLOTS;
    for (uint32_t i = 0; i < count; ++i) {
      const OstrelFsr3ConstantBuffer& cb = job->compute.constants[i];
      // The slot is not counted until every buffer fits, so a refused job
      // leaves the queue as it was.
      if (!cb.data || (uint64_t)cb.word_count * 4 > OSTREL_FSR3_CONSTANT_BYTES) return OSTREL_FSR3_INVALID_SIZE;
      std::memcpy(slot.constants[i], cb.data, (size_t)cb.word_count * 4);
      // The copied job must point at the slot's own constants, since the caller may reuse its
      // memory before the jobs run. The slots lie inside the backend and do not move, so the
      // pointer stays good.
      slot.job.compute.constants[i].data = slot.constants[i];
    }
  }
  ++backend->job_count;
  return OSTREL_FSR3_OK;
}

// A later clear of the same resource before the next compute job makes this
// one redundant.
static int32_t ClearedAgainLater(const OstrelFsr3Backend* backend, int32_t index) {
  const uint32_t target = backend->jobs[index].job.clear.target;
  for (int32_t j = index + 1; j < backend->job_count; ++j) {
    const OstrelFsr3Job& later = backend->jobs[j].job;
    if (later.type == OSTREL_FSR3_JOB_COMPUTE) return 0;
    if (later.type == OSTREL_FSR3_JOB_CLEAR && later.clear.target == target) return 1;
  }
  return 0;
}

// A resource whose cleared state the backend tracks: skip the clear while it
// is known to be cleared, else mark it cleared after this one. Null for any
// other resource.
static int32_t* TrackedClearState(OstrelFsr3Backend* backend, const OstrelFsr3ResourceEntry& e) {
  // The reconstructed depth is matched by its buffer pointer, the SPD resources by their ids.
  if (e.buffer && backend->reconstructed_depth && e.buffer == backend->reconstructed_depth)
    return &backend->reconstructed_depth_state;
  if (e.id == OSTREL_FSR3_ID_SPD_MIPS) return &backend->spd_mips_state;
  if (e.id == OSTREL_FSR3_ID_SPD_COUNTER) return &backend->spd_counter_state;
  return nullptr;
}

// Fills a texture mip by mip with one compute pass each, as a storage binding names a single mip.
// Returns 0 as soon as a pass cannot be opened, which may leave earlier mips already cleared.
static int32_t ClearTexture(OstrelFsr3Backend* backend, OstrelFsr3ResourceEntry& e, const float color[4],
                            OstrelCommandBuffer* cb) {
  const uint32_t mips = (uint32_t)(e.texture->mip_count > 0 ? e.texture->mip_count : 1);
  const int32_t spd = e.id == OSTREL_FSR3_ID_SPD_MIPS;
  const int32_t wave = backend->pipelines.profile->wave_spd;
  if (!e.clear_logged) {
    Ostrel_LogVerbose(kCategory, "clear plan resource %u (%s): %ux%u, %u mips, %llu bytes%s", (uint32_t)e.id,
                      e.name[0] ? e.name : "unnamed", (uint32_t)e.texture->width, (uint32_t)e.texture->height, mips,
                      (unsigned long long)e.bytes,
                      !spd ? "" : wave ? ", wave SPD clears mips 0-5" : ", scalar SPD clears mips 0-2 and 5");
    e.clear_logged = 1;
  }
  uint32_t w = (uint32_t)e.texture->width, h = (uint32_t)e.texture->height;
  for (uint32_t m = 0; m < mips; ++m, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
    // The SPD pass writes its own mips past 5 (wave) or keeps 3 and 4 itself
    // (scalar); only the ones it reads before writing are cleared.
    if (spd && (m > 5 || (!wave && (m == 3 || m == 4)))) continue;
    OstrelStorageTextureBinding binding = {e.texture, m, 0, 0};
    OstrelComputePassDesc desc = {};
    desc.command_buffer = cb;
    desc.storage_textures = &binding, desc.storage_texture_count = 1;
    char label[160];
    std::snprintf(label, sizeof label, "FSR 3.1.4 clear %s mip %u", e.name[0] ? e.name : "texture", m);
    OstrelComputePass* pass = g_sceneGpu->begin_compute_pass(&desc, label);
    if (!pass) return 0;
    // The fill shader's uniform block: four colour floats, then the mip's width and height, with
    // the last two words left at zero.
    uint32_t block[8] = {};
    std::memcpy(block, color, 16);
    block[4] = w, block[5] = h;
    g_sceneGpu->bind_compute_pipeline(pass, backend->fill_texture);
    g_sceneGpu->bind_compute_uniform_data(pass, 0, block, sizeof block);
    // Rounds up to whole 8x8 groups, so a 1920x1080 mip takes 240 by 135 groups and a 1x1 mip
    // still takes one.
    g_sceneGpu->dispatch_compute(pass, (w + 7) / 8, (h + 7) / 8, 1);
    g_sceneGpu->end_compute_pass(pass);
  }
  return 1;
}

// Fills the whole buffer in one compute pass. The bits of the first colour component are passed on
// as they are, and the other three are ignored.
static int32_t ClearBuffer(OstrelFsr3Backend* backend, OstrelFsr3ResourceEntry& e, const float color[4],
                           OstrelCommandBuffer* cb) {
  const uint32_t size = e.buffer->size;
  // Registered buffers come anew every dispatch; only the backend's first
  // such clear is logged.
  uint8_t& logged = e.registered ? backend->registered_buffer_clear_logged : e.clear_logged;
  if (!logged) {
    Ostrel_LogVerbose(kCategory, "clear plan resource %u (%s): %u-byte buffer", (uint32_t)e.id,
                      e.name[0] ? e.name : "unnamed", size);
    logged = 1;
  }
  OstrelStorageBufferBinding binding = {e.buffer, 0};
  OstrelComputePassDesc desc = {};
  desc.command_buffer = cb;
  desc.storage_buffers = &binding, desc.storage_buffer_count = 1;
  char label[160];
  std::snprintf(label, sizeof label, "FSR 3.1.4 clear %s", e.name[0] ? e.name : "buffer");
  OstrelComputePass* pass = g_sceneGpu->begin_compute_pass(&desc, label);
  if (!pass) return 0;
  uint32_t block[4] = {};
  std::memcpy(&block[0], &color[0], 4);
  // The count is in 32-bit words: a 1000-byte buffer has 250 words and takes 4 groups of 64.
  block[1] = size / 4;
  g_sceneGpu->bind_compute_pipeline(pass, backend->fill_buffer);
  g_sceneGpu->bind_compute_uniform_data(pass, 0, block, sizeof block);
  g_sceneGpu->dispatch_compute(pass, (size / 4 + 63) / 64, 1, 1);
  g_sceneGpu->end_compute_pass(pass);
  return 1;
}

// Runs a clear unless it is redundant, and a skipped clear counts as success. Otherwise an unknown
// handle, or a pass that cannot be opened, fails the whole batch.
static int32_t RunClear(OstrelFsr3Backend* backend, int32_t index, OstrelCommandBuffer* cb) {
  const OstrelFsr3ClearJob& clear = backend->jobs[index].job.clear;
  if (!Entry(backend, clear.target)) return 0;
  OstrelFsr3ResourceEntry& e = backend->resources[clear.target];
  if (ClearedAgainLater(backend, index)) return 1;
  int32_t* state = TrackedClearState(backend, e);
  if (state && *state == 1) return 1;
  const int32_t ok = e.buffer ? ClearBuffer(backend, e, clear.color, cb)
                     : e.texture ? ClearTexture(backend, e, clear.color, cb)
                                 : 0;
  // Marked only after the clear was recorded, so a failed one is tried again. The two SPD states
  // are not changed by compute jobs here, so one clear of those lasts until the resource is made
  // anew or a batch fails.
  if (ok && state) *state = 1;
  return ok;
}

// Records one compute pass from the job's handles. Writable resources are looked up first because
// they are given when the pass is opened; read-only resources and constants are bound inside it.
// Any handle that finds no matching object fails the job.
static int32_t RunCompute(OstrelFsr3Backend* backend, const OstrelFsr3ComputeJob& job, OstrelCommandBuffer* cb) {
  const OstrelFsr3PipelineState* state = job.pipeline;
  if (!state || !state->pipeline || !state->pipeline->pipeline || !state->pipeline->entry) return 0;
  const OstrelFsr3ManifestEntry* entry = state->pipeline->entry;
  const int32_t direct = entry->direct_history;
  OstrelStorageTextureBinding textures[OSTREL_FSR3_MAX_BINDINGS] = {};
  OstrelStorageBufferBinding buffers[OSTREL_FSR3_MAX_BINDINGS] = {};
  OstrelRenderTarget* borrowed = nullptr;
  for (uint32_t i = 0; i < state->rw_texture_count && i < OSTREL_FSR3_MAX_BINDINGS; ++i) {
    const OstrelFsr3ResourceEntry* e = Entry(backend, job.rw_textures[i]);
    if (!e || !e->texture) return 0;
    textures[i] = {e->texture, job.rw_texture_mips[i], 0, 0};
    if (direct && (e->id == OSTREL_FSR3_ID_HISTORY_A || e->id == OSTREL_FSR3_ID_HISTORY_B)) borrowed = e->target;
  }
  // A direct-history shader must write one of the history render targets; without one there would
  // be no output to lend.
  if (direct && !borrowed) return 0;
  for (uint32_t i = 0; i < state->rw_buffer_count && i < OSTREL_FSR3_MAX_BINDINGS; ++i) {
    const OstrelFsr3ResourceEntry* e = Entry(backend, job.rw_buffers[i]);
    if (!e || !e->buffer) return 0;
    buffers[i] = {e->buffer, 0};
  }
  OstrelComputePassDesc desc = {};
  desc.command_buffer = cb;
  desc.storage_textures = textures, desc.storage_texture_count = state->rw_texture_count;
  desc.storage_buffers = buffers, desc.storage_buffer_count = state->rw_buffer_count;
  OstrelComputePass* pass = g_sceneGpu->begin_compute_pass(&desc, entry->shader);
  if (!pass) return 0;
  g_sceneGpu->bind_compute_pipeline(pass, state->pipeline->pipeline);
  const uint32_t sampled = entry->sampled_count;
  for (uint32_t i = 0; i < state->ro_texture_count && i < OSTREL_FSR3_MAX_BINDINGS; ++i) {
    const OstrelFsr3ResourceEntry* e = Entry(backend, job.ro_textures[i]);
    // The pass is already open here, so it must be ended before leaving or the command buffer
    // would be left inside it.
    if (!e || !e->texture) return g_sceneGpu->end_compute_pass(pass), 0;
    // The shader's first sampled_count textures are read through a sampler, the rest as storage
    // textures numbered again from 0. With 3 sampled textures, index 4 binds to storage slot 1.
    if (i < sampled) {
      OstrelSampler* sampler = entry->sampler_kinds[i] == 1 ? backend->point_sampler : backend->linear_sampler;
      g_sceneGpu->bind_compute_texture_sampler(pass, i, e->texture, sampler);
    } else {
      g_sceneGpu->bind_compute_storage_texture(pass, i - sampled, e->texture);
    }
  }
  for (uint32_t i = 0; i < state->ro_buffer_count && i < OSTREL_FSR3_MAX_BINDINGS; ++i) {
    const OstrelFsr3ResourceEntry* e = Entry(backend, job.ro_buffers[i]);
    if (!e || !e->buffer) return g_sceneGpu->end_compute_pass(pass), 0;
    g_sceneGpu->bind_compute_storage_buffer(pass, i, e->buffer);
  }
  for (uint32_t i = 0; i < state->constant_count && i < OSTREL_FSR3_CONSTANT_SLOTS; ++i)
    g_sceneGpu->bind_compute_uniform_data(pass, i, job.constants[i].data, job.constants[i].word_count * 4);
  g_sceneGpu->dispatch_compute(pass, job.groups[0], job.groups[1], job.groups[2]);
  g_sceneGpu->end_compute_pass(pass);
  // Published only after the dispatch is recorded, so a job that fails earlier does not offer its
  // target as output.
  if (borrowed) backend->borrowed_output = borrowed;
  // Pass 0 leaves the reconstructed depth marked as used, so the next clear job for it runs. Pass
  // 5 leaves it marked as cleared, and that clear is skipped.
  if (state->pass == 0) backend->reconstructed_depth_state = 2;
  if (state->pass == 5) backend->reconstructed_depth_state = 1;
  return 1;
}

// Runs the queue in order and stops at the first failure. The queue is emptied either way, so jobs
// that did not run are not retried. An empty queue counts as success.
uint32_t OstrelFsr3Backend_ExecuteJobs(OstrelFsr3Backend* backend, OstrelCommandBuffer* cb) {
  if (!backend) return OSTREL_FSR3_INVALID_POINTER;
  int32_t ok = 1;
  for (int32_t i = 0; i < backend->job_count && ok; ++i) {
    const OstrelFsr3Job& job = backend->jobs[i].job;
    if (job.type == OSTREL_FSR3_JOB_COMPUTE) ok = RunCompute(backend, job.compute, cb);
    else if (job.type == OSTREL_FSR3_JOB_CLEAR) ok = RunClear(backend, i, cb);
    else ok = job.type == OSTREL_FSR3_JOB_BARRIER || job.type == OSTREL_FSR3_JOB_DISCARD;
  }
  backend->job_count = 0;
  if (ok) {
    backend->last_execution_succeeded = 1;
    return OSTREL_FSR3_OK;
  }
  // What was left undone may have left any tracked resource half written:
  // forget every cleared state so the next dispatch clears them again.
  backend->reconstructed_depth_state = 0;
  backend->spd_mips_state = 0;
  backend->spd_counter_state = 0;
  backend->borrowed_output = nullptr;
  backend->last_execution_succeeded = 0;
  return OSTREL_FSR3_BACKEND_API_ERROR;
}

// The interface slots: each finds the backend through the scratch pointer.
static OstrelFsr3Backend* Of(OstrelFsr3Interface* iface) {
  return iface ? (OstrelFsr3Backend*)iface->scratch : nullptr;
}

static uint32_t SlotSdkVersion(OstrelFsr3Interface*) { return OSTREL_FSR3_SDK_VERSION; }

static uint32_t SlotMemoryUsage(OstrelFsr3Interface* iface, OstrelFsr3MemoryUsage* out) {
  if (!Of(iface) || !out) return OSTREL_FSR3_INVALID_POINTER;
  out->total_bytes = Of(iface)->total_bytes;
  out->aliasable_bytes = 0;
  return OSTREL_FSR3_OK;
}

// The backend serves a single context, so the id is always 1 and nothing is allocated; destroying
// the context likewise frees nothing.
static uint32_t SlotCreateContext(OstrelFsr3Interface* iface, uint32_t* out) {
  if (!Of(iface) || !out) return OSTREL_FSR3_INVALID_POINTER;
  *out = 1;
  return OSTREL_FSR3_OK;
}

// Everything not set here is reported as zero. Half precision follows the chosen shader profile,
// not a query of the device.
static uint32_t SlotCapabilities(OstrelFsr3Interface* iface, OstrelFsr3Capabilities* out) {
  if (!Of(iface) || !out) return OSTREL_FSR3_INVALID_POINTER;
  *out = {};
  out->max_shader_model = 3;
  out->fp16_supported = Of(iface)->pipelines.profile->fp16;
  return OSTREL_FSR3_OK;
}

static uint32_t SlotDestroyContext(OstrelFsr3Interface* iface) {
  return Of(iface) ? OSTREL_FSR3_OK : OSTREL_FSR3_INVALID_POINTER;
}

static uint32_t SlotCreateResource(OstrelFsr3Interface* iface, const OstrelFsr3CreateResourceDesc* desc,
                                   uint32_t* out) {
  return OstrelFsr3Backend_CreateResource(Of(iface), desc, out);
}

static uint32_t SlotRegisterResource(OstrelFsr3Interface* iface, const OstrelFsr3Resource* resource, uint32_t* out) {
  return OstrelFsr3Backend_RegisterResource(Of(iface), resource, out);
}

static OstrelFsr3Resource SlotGetResource(OstrelFsr3Interface* iface, uint32_t handle) {
  return OstrelFsr3Backend_GetResource(Of(iface), handle);
}

static uint32_t SlotUnregister(OstrelFsr3Interface* iface) { return OstrelFsr3Backend_UnregisterResources(Of(iface)); }

// Static resources and the mapping slots below are not supported; they refuse every call instead
// of being left null, so a caller gets an error code and not a jump to null.
static uint32_t SlotRegisterStatic(OstrelFsr3Interface*, const OstrelFsr3Resource*) {
  return OSTREL_FSR3_INVALID_ARGUMENT;
}

static OstrelFsr3ResourceDesc SlotDescription(OstrelFsr3Interface* iface, uint32_t handle) {
  return OstrelFsr3Backend_GetResourceDescription(Of(iface), handle);
}

static uint32_t SlotDestroyResource(OstrelFsr3Interface* iface, uint32_t handle) {
  return OstrelFsr3Backend_DestroyResource(Of(iface), handle);
}

static uint32_t SlotMap(OstrelFsr3Interface*, uint32_t, void**) { return OSTREL_FSR3_INVALID_ARGUMENT; }

static uint32_t SlotUnmap(OstrelFsr3Interface*, uint32_t) { return OSTREL_FSR3_INVALID_ARGUMENT; }

static uint32_t SlotStageConstants(OstrelFsr3Interface* iface, const void* data, uint32_t size,
                                   OstrelFsr3ConstantBuffer* out) {
  return OstrelFsr3Backend_StageConstants(Of(iface), data, size, out);
}

static uint32_t SlotCreatePipeline(OstrelFsr3Interface* iface, uint32_t effect, uint32_t pass, uint32_t permutation,
                                   OstrelFsr3PipelineState* out) {
  if (!Of(iface)) return OSTREL_FSR3_INVALID_ARGUMENT;
  return OstrelFsr3Pipelines_Create(&Of(iface)->pipelines, effect, pass, permutation, out);
}

static uint32_t SlotDestroyPipeline(OstrelFsr3Interface* iface, OstrelFsr3PipelineState* state) {
  if (!Of(iface)) return OSTREL_FSR3_INVALID_POINTER;
  return OstrelFsr3Pipelines_Destroy(&Of(iface)->pipelines, state);
}

static uint32_t SlotSchedule(OstrelFsr3Interface* iface, const OstrelFsr3Job* job) {
  return OstrelFsr3Backend_ScheduleJob(Of(iface), job);
}

static uint32_t SlotExecute(OstrelFsr3Interface* iface, OstrelCommandBuffer* cb) {
  return OstrelFsr3Backend_ExecuteJobs(Of(iface), cb);
}

// Fills the table the upscaler context calls through. The interface only borrows the backend, so
// the backend must outlive it. With a null backend the slots are still set, but those that need
// one return an error or an empty result.
void OstrelFsr3Backend_GetInterface(OstrelFsr3Interface* out, OstrelFsr3Backend* backend) {
  if (!out) return;
  *out = {};
  out->GetSdkVersion = SlotSdkVersion;
  out->GetMemoryUsage = SlotMemoryUsage;
  out->CreateBackendContext = SlotCreateContext;
  out->GetCapabilities = SlotCapabilities;
  out->DestroyBackendContext = SlotDestroyContext;
  out->CreateResource = SlotCreateResource;
  out->RegisterResource = SlotRegisterResource;
  out->GetResource = SlotGetResource;
  out->UnregisterResources = SlotUnregister;
  out->RegisterStaticResource = SlotRegisterStatic;
  out->GetResourceDescription = SlotDescription;
  out->DestroyResource = SlotDestroyResource;
  out->MapResource = SlotMap;
  out->UnmapResource = SlotUnmap;
  out->StageConstants = SlotStageConstants;
  out->CreatePipeline = SlotCreatePipeline;
  out->DestroyPipeline = SlotDestroyPipeline;
  out->ScheduleJob = SlotSchedule;
  out->ExecuteJobs = SlotExecute;
  out->scratch = backend;
  out->device = backend;
  out->scratch_size = sizeof(OstrelFsr3Backend);
}
