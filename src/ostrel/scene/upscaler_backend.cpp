#include "ostrel/scene/upscaler_backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

OstrelFsr3Backend* OstrelFsr3Backend_Create(int32_t profile, int32_t direct_history) {
  const OstrelFsr3Profile* p = OstrelFsr3_Profile(profile);
  if (!p) return nullptr;
  OstrelFsr3Backend* backend = (OstrelFsr3Backend*)std::calloc(1, sizeof(OstrelFsr3Backend));
  if (!backend) return nullptr;
  backend->pipelines.profile = p;
  backend->pipelines.direct_history = direct_history ? 1 : 0;
  return backend;
}

void OstrelFsr3Backend_Destroy(OstrelFsr3Backend* backend) {
  if (!backend) return;
  OstrelFsr3Pipelines_DestroyAll(&backend->pipelines);
  std::free(backend);
}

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

void OstrelFsr3Backend_AppendFallbackReason(OstrelFsr3Backend* backend, const char* text) {
  if (!backend || !text || !text[0]) return;
  char* reason = backend->fallback_reason;
  size_t used = std::strlen(reason);
  if (used > 510) return;
  std::snprintf(reason + used, sizeof backend->fallback_reason - used, "%s%s", used ? "; " : "", text);
}

uint32_t OstrelFsr3Backend_StageConstants(OstrelFsr3Backend* backend, const void* data, uint32_t size,
                                          OstrelFsr3ConstantBuffer* out) {
  if (!backend || !data || !out || size == 0) return OSTREL_FSR3_INVALID_POINTER;
  out->word_count = (uint32_t)(((uint64_t)size + 3) / 4);
  out->data = (const uint32_t*)data;
  return OSTREL_FSR3_OK;
}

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
      slot.job.compute.constants[i].data = slot.constants[i];
    }
  }
  ++backend->job_count;
  return OSTREL_FSR3_OK;
}
