// The temporal upscaler's shader manifest and its compute pipelines: the
// four shader profiles, for each profile and upscaler pass the compute
// shader file, its thread-group size and its resource bindings by name in
// slot order, and the pipeline creation that picks an entry for a pass and
// its permutation bits and tells the upscaler which of its resources goes
// in which slot. The upscaler's GPU backend owns one pipeline set.
#pragma once
#include <cstdint>

#include "ostrel/gpu/gpu_resources.h"

// The upscaler interface's result codes.
enum : uint32_t {
  OSTREL_FSR3_OK = 0,
  OSTREL_FSR3_INVALID_POINTER = 0x80000000u,
  OSTREL_FSR3_INVALID_SIZE = 0x80000002u,
  OSTREL_FSR3_OUT_OF_MEMORY = 0x80000007u,
  OSTREL_FSR3_INVALID_ENUM = 0x80000009u,
  OSTREL_FSR3_INVALID_ARGUMENT = 0x8000000Au,
  OSTREL_FSR3_BACKEND_API_ERROR = 0x8000000Du,
};

enum : int32_t {
  OSTREL_FSR3_PROFILE_COUNT = 4,
  OSTREL_FSR3_PASS_SLOTS = 12,  // passes 0-11; 11 has no shader
  OSTREL_FSR3_ENTRIES_PER_PROFILE = 12,
  OSTREL_FSR3_MANIFEST_ENTRIES = 48,
  OSTREL_FSR3_MAX_BINDINGS = 8,
  OSTREL_FSR3_BINDING_NAME = 64,
  OSTREL_FSR3_EFFECT_UPSCALER = 17,
};

// Permutation bits the upscaler asks a pipeline for.
enum : uint32_t {
  OSTREL_FSR3_PERM_LANCZOS = 1u << 0,
  OSTREL_FSR3_PERM_HDR_INPUT = 1u << 1,
  OSTREL_FSR3_PERM_LOW_RES_MOTION = 1u << 2,
  OSTREL_FSR3_PERM_JITTERED_MOTION = 1u << 3,
  OSTREL_FSR3_PERM_INVERTED_DEPTH = 1u << 4,
  OSTREL_FSR3_PERM_SHARPEN = 1u << 5,
  OSTREL_FSR3_PERM_FORCE_WAVE64 = 1u << 6,
  OSTREL_FSR3_PERM_ALLOW_FP16 = 1u << 7,
};

struct OstrelFsr3Profile {
  const char* name;
  uint8_t fp16, wave_spd, lanczos_lut;
  const char* atomic_layout;
};

struct OstrelFsr3ManifestEntry {
  uint32_t pass;
  uint8_t direct_history;
  const char* profile;
  uint8_t requires_fp16, wave_spd, lanczos_lut;
  const char* atomic_layout;
  const char* shader;
  uint32_t group_x, group_y;
  uint32_t sampled_count;
  uint8_t sampler_kinds[OSTREL_FSR3_MAX_BINDINGS];  // 1 point, otherwise linear
  const char* const* ro_textures;
  uint32_t ro_texture_count;
  const char* const* ro_buffers;
  uint32_t ro_buffer_count;
  const char* const* rw_textures;
  uint32_t rw_texture_count;
  const char* const* rw_buffers;
  uint32_t rw_buffer_count;
  const char* const* constants;
  uint32_t constant_count;
};

// The profile of an index 0-3, else null.
const OstrelFsr3Profile* OstrelFsr3_Profile(int32_t index);
int32_t OstrelFsr3Manifest_Schema(void);      // 1
const char* OstrelFsr3Manifest_Hash(void);    // the manifest's identifier
// The entry of an index 0-47 (twelve per profile, in profile order), else null.
const OstrelFsr3ManifestEntry* OstrelFsr3Manifest_Entry(int32_t index);

// A pass's compute pipeline and the manifest entry it was made from.
struct OstrelFsr3Pipeline {
  OstrelComputePipeline* pipeline;
  const OstrelFsr3ManifestEntry* entry;
};

// What the upscaler learns of a pipeline: the pass, the pipeline, and the
// binding names of each group in slot order.
struct OstrelFsr3PipelineState {
  uint32_t pass;
  OstrelFsr3Pipeline* pipeline;
  uint32_t rw_texture_count, ro_texture_count, ro_buffer_count, rw_buffer_count, constant_count;
  char rw_textures[OSTREL_FSR3_MAX_BINDINGS][OSTREL_FSR3_BINDING_NAME];
  char ro_textures[OSTREL_FSR3_MAX_BINDINGS][OSTREL_FSR3_BINDING_NAME];
  char ro_buffers[OSTREL_FSR3_MAX_BINDINGS][OSTREL_FSR3_BINDING_NAME];
  char rw_buffers[OSTREL_FSR3_MAX_BINDINGS][OSTREL_FSR3_BINDING_NAME];
  char constants[OSTREL_FSR3_MAX_BINDINGS][OSTREL_FSR3_BINDING_NAME];
};

// The pipelines of one backend: its profile, its direct-history choice, one
// slot per pass and the text of the last pipeline that could not be made.
struct OstrelFsr3PipelineSet {
  const OstrelFsr3Profile* profile;
  uint8_t direct_history;
  OstrelFsr3Pipeline* slots[OSTREL_FSR3_PASS_SLOTS];
  char last_failed[128];
};

// Makes the pipeline of a pass for the permutation bits through the scene's
// GPU table and fills `out`. Returns OSTREL_FSR3_OK or an error code, with a
// text in the set's last failed pipeline for every failure after the
// argument checks.
uint32_t OstrelFsr3Pipelines_Create(OstrelFsr3PipelineSet* set, uint32_t effect, uint32_t pass, uint32_t permutation,
                                    OstrelFsr3PipelineState* out);
// Destroys the state's pipeline, forgetting it in its pass slot.
uint32_t OstrelFsr3Pipelines_Destroy(OstrelFsr3PipelineSet* set, OstrelFsr3PipelineState* state);
// Destroys every pipeline still in a slot.
void OstrelFsr3Pipelines_DestroyAll(OstrelFsr3PipelineSet* set);
