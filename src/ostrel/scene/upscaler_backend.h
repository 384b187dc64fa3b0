// The temporal upscaler's GPU backend, as far as it is built: the backend
// object for one shader profile with its pass pipelines (upscaler_manifest),
// the table of the upscaler's resources, and the job queue the upscaler
// fills for one upscale and the backend records as compute passes. Jobs are
// copied on scheduling, constant data included, so that the upscaler may
// reuse its own buffers before the queue is executed.
#pragma once
#include <cstdint>
#include <cwchar>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/scene/upscaler_manifest.h"

enum : int32_t {
  OSTREL_FSR3_MAX_JOBS = 64,
  OSTREL_FSR3_CONSTANT_SLOTS = 3,
  OSTREL_FSR3_CONSTANT_BYTES = 4096,
  OSTREL_FSR3_MAX_JOB_BINDINGS = 16,
  OSTREL_FSR3_MAX_RESOURCES = 128,  // handle 0 is never used
  OSTREL_FSR3_RESOURCE_NAME = 96,
};

// Resource types, usages, flags and states as the upscaler names them.
enum : int32_t {
  OSTREL_FSR3_RESOURCE_BUFFER = 0,
  OSTREL_FSR3_RESOURCE_TEXTURE_2D = 2,
};
enum : uint32_t {
  OSTREL_FSR3_USAGE_READ_ONLY = 0,
  OSTREL_FSR3_USAGE_UAV = 1u << 1,
  OSTREL_FSR3_STATE_UAV = 2,
  OSTREL_FSR3_STATE_READ = 4,
};
// The upscaler's resource identifiers the backend treats specially.
enum : int32_t {
  OSTREL_FSR3_ID_SPD_COUNTER = 17,
  OSTREL_FSR3_ID_HISTORY_A = 22,
  OSTREL_FSR3_ID_HISTORY_B = 23,
  OSTREL_FSR3_ID_SPD_MIPS = 27,
};
// How a created resource gets its first contents.
enum : int32_t {
  OSTREL_FSR3_INIT_UNINITIALISED = 0,
  OSTREL_FSR3_INIT_VALUE = 1,
  OSTREL_FSR3_INIT_BUFFER = 2,
};

// Job types as the upscaler names them.
enum : int32_t {
  OSTREL_FSR3_JOB_CLEAR = 0,
  OSTREL_FSR3_JOB_COPY = 1,
  OSTREL_FSR3_JOB_COMPUTE = 2,
  OSTREL_FSR3_JOB_BARRIER = 3,
  OSTREL_FSR3_JOB_DISCARD = 4,
};

// The SDK version the interface reports: 1.1.4 packed as (1 << 22) + (1 << 12) + 4.
enum : uint32_t { OSTREL_FSR3_SDK_VERSION = (1u << 22) + (1u << 12) + 4u };

struct OstrelFsr3ResourceDesc {
  int32_t type;
  uint32_t format;  // the upscaler's surface format value
  uint32_t width;   // or a buffer's size
  uint32_t height;  // or a buffer's stride
  uint32_t depth, mip_count, flags, usage;
};

struct OstrelFsr3InitData {
  int32_t kind;
  uint64_t size;
  const void* data;  // OSTREL_FSR3_INIT_BUFFER
  uint8_t value;     // OSTREL_FSR3_INIT_VALUE
};

struct OstrelFsr3CreateResourceDesc {
  OstrelFsr3ResourceDesc desc;
  OstrelFsr3InitData init;
  const wchar_t* name;
  int32_t id;
};

// A resource as handed between the upscaler and the backend: the native
// object (an OstrelTexture or OstrelBuffer), its description, state and name.
struct OstrelFsr3Resource {
  void* native;
  OstrelFsr3ResourceDesc desc;
  uint32_t state;
  wchar_t name[64];
};

struct OstrelFsr3ResourceEntry {
  uint8_t in_use, owned, registered, clear_logged;
  int32_t id;
  OstrelFsr3ResourceDesc desc;
  OstrelRenderTarget* target;  // direct-history histories only
  OstrelTexture* texture;
  OstrelBuffer* buffer;
  uint64_t bytes;
  char name[OSTREL_FSR3_RESOURCE_NAME];
};

struct OstrelFsr3ConstantBuffer {
  uint32_t word_count;
  const uint32_t* data;
};

struct OstrelFsr3ComputeJob {
  const OstrelFsr3PipelineState* pipeline;
  uint32_t groups[3];
  uint32_t ro_textures[OSTREL_FSR3_MAX_JOB_BINDINGS], rw_textures[OSTREL_FSR3_MAX_JOB_BINDINGS];
  uint32_t rw_texture_mips[OSTREL_FSR3_MAX_JOB_BINDINGS];
  uint32_t ro_buffers[OSTREL_FSR3_MAX_JOB_BINDINGS], rw_buffers[OSTREL_FSR3_MAX_JOB_BINDINGS];
  OstrelFsr3ConstantBuffer constants[OSTREL_FSR3_CONSTANT_SLOTS];
};

struct OstrelFsr3ClearJob {
  float color[4];
  uint32_t target;  // resource handle
};

struct OstrelFsr3Job {
  int32_t type;
  OstrelFsr3ComputeJob compute;
  OstrelFsr3ClearJob clear;
};

// One queued job with its own copies of the constant data.
struct OstrelFsr3QueuedJob {
  OstrelFsr3Job job;
  uint32_t constants[OSTREL_FSR3_CONSTANT_SLOTS][OSTREL_FSR3_CONSTANT_BYTES / 4];
};

struct OstrelFsr3Backend {
  OstrelFsr3ResourceEntry resources[OSTREL_FSR3_MAX_RESOURCES];
  OstrelFsr3QueuedJob jobs[OSTREL_FSR3_MAX_JOBS];
  int32_t job_count;
  uint64_t total_bytes;
  OstrelSampler *linear_sampler, *point_sampler;
  OstrelComputePipeline *fill_texture, *fill_buffer;
  OstrelCommandBuffer* init_commands;
  uint8_t registered_buffer_clear_logged;
  uint8_t last_execution_succeeded;
  OstrelRenderTarget* output_alias;
  OstrelRenderTarget* borrowed_output;
  OstrelBuffer* reconstructed_depth;
  int32_t reconstructed_depth_state;  // 0 unknown, 1 cleared, 2 written
  int32_t spd_mips_state;             // 1 once cleared
  int32_t spd_counter_state;          // 1 while known to be zero
  OstrelFsr3PipelineSet pipelines;
  char fallback_reason[512];
};

struct OstrelFsr3MemoryUsage {
  uint64_t total_bytes, aliasable_bytes;
};

struct OstrelFsr3Capabilities {
  uint32_t max_shader_model;
  uint32_t wave_lane_min, wave_lane_max;
  uint8_t fp16_supported, raytracing_supported, wave_supported;
};

// The table the upscaler reaches its backend through, in the upscaler's slot
// order. The backend object is the scratch (and device) pointer. Every slot
// returns OSTREL_FSR3_OK or an error code, except the version and the two
// getters that return records (empty for a missing backend).
struct OstrelFsr3Interface {
  uint32_t (*GetSdkVersion)(OstrelFsr3Interface* iface);
  uint32_t (*GetMemoryUsage)(OstrelFsr3Interface* iface, OstrelFsr3MemoryUsage* out);
  uint32_t (*CreateBackendContext)(OstrelFsr3Interface* iface, uint32_t* out_effect_context);
  uint32_t (*GetCapabilities)(OstrelFsr3Interface* iface, OstrelFsr3Capabilities* out);
  uint32_t (*DestroyBackendContext)(OstrelFsr3Interface* iface);
  uint32_t (*CreateResource)(OstrelFsr3Interface* iface, const OstrelFsr3CreateResourceDesc* desc, uint32_t* out);
  uint32_t (*RegisterResource)(OstrelFsr3Interface* iface, const OstrelFsr3Resource* resource, uint32_t* out);
  OstrelFsr3Resource (*GetResource)(OstrelFsr3Interface* iface, uint32_t handle);
  uint32_t (*UnregisterResources)(OstrelFsr3Interface* iface);
  uint32_t (*RegisterStaticResource)(OstrelFsr3Interface* iface, const OstrelFsr3Resource* resource);
  OstrelFsr3ResourceDesc (*GetResourceDescription)(OstrelFsr3Interface* iface, uint32_t handle);
  uint32_t (*DestroyResource)(OstrelFsr3Interface* iface, uint32_t handle);
  uint32_t (*MapResource)(OstrelFsr3Interface* iface, uint32_t handle, void** out);
  uint32_t (*UnmapResource)(OstrelFsr3Interface* iface, uint32_t handle);
  uint32_t (*StageConstants)(OstrelFsr3Interface* iface, const void* data, uint32_t size,
                             OstrelFsr3ConstantBuffer* out);
  uint32_t (*CreatePipeline)(OstrelFsr3Interface* iface, uint32_t effect, uint32_t pass, uint32_t permutation,
                             OstrelFsr3PipelineState* out);
  uint32_t (*DestroyPipeline)(OstrelFsr3Interface* iface, OstrelFsr3PipelineState* state);
  uint32_t (*ScheduleJob)(OstrelFsr3Interface* iface, const OstrelFsr3Job* job);
  uint32_t (*ExecuteJobs)(OstrelFsr3Interface* iface, OstrelCommandBuffer* cb);
  void* unused_slots[7];  // the upscaler's further slots, not offered
  void* scratch;
  uint64_t scratch_size;
  void* device;
};

// A backend for the profile index 0-3 with its samplers, fill pipelines and
// initialisation command buffer (null above 3 or when any cannot be made).
OstrelFsr3Backend* OstrelFsr3Backend_Create(int32_t profile, int32_t direct_history);
// Cancels a still-held initialisation command buffer, destroys the pass
// pipelines, every owned resource, the fill pipelines and samplers, and
// frees the object (null is ignored). Registered resources are left alone.
void OstrelFsr3Backend_Destroy(OstrelFsr3Backend* backend);
// Fills the interface table over a backend.
void OstrelFsr3Backend_GetInterface(OstrelFsr3Interface* out, OstrelFsr3Backend* backend);
// Submits the initialisation command buffer once; 0 when there is none or it
// cannot be submitted. Resources created later cannot get initial data.
int32_t OstrelFsr3Backend_FinishInitialization(OstrelFsr3Backend* backend);
// Starts a dispatch: forgets the last execution's success and borrowed output.
void OstrelFsr3Backend_BeginDispatch(OstrelFsr3Backend* backend);
int32_t OstrelFsr3Backend_LastExecutionSucceeded(const OstrelFsr3Backend* backend);
OstrelTexture* OstrelFsr3Backend_OutputAlias(const OstrelFsr3Backend* backend);
OstrelRenderTarget* OstrelFsr3Backend_BorrowedOutputTarget(const OstrelFsr3Backend* backend);
// The shared reconstructed-depth buffer, known to be cleared (ignored for null).
void OstrelFsr3Backend_SetReconstructedDepthInitialized(OstrelFsr3Backend* backend, OstrelBuffer* buffer);
// The upscaler's view of an engine texture or buffer (name cut to 63 characters).
OstrelFsr3Resource OstrelFsr3Backend_TextureResource(OstrelTexture* texture, const wchar_t* name, uint32_t state);
OstrelFsr3Resource OstrelFsr3Backend_BufferResource(OstrelBuffer* buffer, uint32_t stride, const wchar_t* name,
                                                    uint32_t state);
// Engine format and bytes per texel of an upscaler surface format (0 for an
// unlisted one), and the upscaler format of an engine format (0: unknown).
OstrelTextureFormat OstrelFsr3_EngineFormat(uint32_t format);
uint32_t OstrelFsr3_FormatBytes(uint32_t format);
uint32_t OstrelFsr3_KitFormat(OstrelTextureFormat format);

// The resource table.
uint32_t OstrelFsr3Backend_CreateResource(OstrelFsr3Backend* backend, const OstrelFsr3CreateResourceDesc* desc,
                                          uint32_t* out_handle);
uint32_t OstrelFsr3Backend_RegisterResource(OstrelFsr3Backend* backend, const OstrelFsr3Resource* resource,
                                            uint32_t* out_handle);
uint32_t OstrelFsr3Backend_UnregisterResources(OstrelFsr3Backend* backend);
OstrelFsr3Resource OstrelFsr3Backend_GetResource(const OstrelFsr3Backend* backend, uint32_t handle);
OstrelFsr3ResourceDesc OstrelFsr3Backend_GetResourceDescription(const OstrelFsr3Backend* backend, uint32_t handle);
uint32_t OstrelFsr3Backend_DestroyResource(OstrelFsr3Backend* backend, uint32_t handle);
uint64_t OstrelFsr3Backend_MemoryUsage(const OstrelFsr3Backend* backend);
// Records the queued jobs into a command buffer as compute passes, skipping
// redundant clears; the queue is emptied either way.
uint32_t OstrelFsr3Backend_ExecuteJobs(OstrelFsr3Backend* backend, OstrelCommandBuffer* cb);
const char* OstrelFsr3Backend_ProfileName(const OstrelFsr3Backend* backend);  // "unavailable" for null
int32_t OstrelFsr3Backend_ProfileCount(void);                                 // 4
int32_t OstrelFsr3Backend_UsesDirectHistory(const OstrelFsr3Backend* backend);
const char* OstrelFsr3Backend_LastFailedPipeline(const OstrelFsr3Backend* backend);  // "unknown pipeline" when empty
int32_t OstrelFsr3Backend_ManifestSchema(void);                                       // 1
const char* OstrelFsr3Backend_ManifestHash(void);
const char* OstrelFsr3Backend_AtomicLayout(const OstrelFsr3Backend* backend);  // "unavailable" for null
int32_t OstrelFsr3Backend_UsesFp16(const OstrelFsr3Backend* backend);
int32_t OstrelFsr3Backend_UsesWaveSpd(const OstrelFsr3Backend* backend);
int32_t OstrelFsr3Backend_UsesLanczosLut(const OstrelFsr3Backend* backend);
// Why earlier profiles were passed over ("FSR backend unavailable" for null).
const char* OstrelFsr3Backend_FallbackReason(const OstrelFsr3Backend* backend);
// Appends a non-empty text, joined by "; ", within the 512-byte reason;
// nothing once the reason holds more than 510 characters.
void OstrelFsr3Backend_AppendFallbackReason(OstrelFsr3Backend* backend, const char* text);

// Points a constant buffer at the caller's data: (size + 3) / 4 words, the
// data copied when the job is scheduled. Invalid pointer for null data or
// output or a size of 0.
uint32_t OstrelFsr3Backend_StageConstants(OstrelFsr3Backend* backend, const void* data, uint32_t size,
                                          OstrelFsr3ConstantBuffer* out);
// Copies a job into the queue: out of memory with 64 queued; a compute job's
// constant buffers (its pipeline's count) are copied into the slot, and one
// above 4,096 bytes or without data withdraws the job with invalid size.
uint32_t OstrelFsr3Backend_ScheduleJob(OstrelFsr3Backend* backend, const OstrelFsr3Job* job);
