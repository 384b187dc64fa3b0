// The temporal upscaler's GPU backend, as far as it is built: the backend
// object for one shader profile with its pass pipelines (upscaler_manifest)
// and the job queue the upscaler fills for one upscale. Jobs are copied on
// scheduling, constant data included, so that the upscaler may reuse its
// own buffers before the queue is executed.
#pragma once
#include <cstdint>

#include "ostrel/scene/upscaler_manifest.h"

enum : int32_t {
  OSTREL_FSR3_MAX_JOBS = 64,
  OSTREL_FSR3_CONSTANT_SLOTS = 3,
  OSTREL_FSR3_CONSTANT_BYTES = 4096,
  OSTREL_FSR3_MAX_JOB_BINDINGS = 16,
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
  OstrelFsr3QueuedJob jobs[OSTREL_FSR3_MAX_JOBS];
  int32_t job_count;
  OstrelFsr3PipelineSet pipelines;
  char fallback_reason[512];
};

// A backend for the profile index 0-3 (null above 3 or when out of memory).
OstrelFsr3Backend* OstrelFsr3Backend_Create(int32_t profile, int32_t direct_history);
// Destroys the pass pipelines and frees the object (null is ignored).
void OstrelFsr3Backend_Destroy(OstrelFsr3Backend* backend);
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
