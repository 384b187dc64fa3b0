/*
 * Describes the compute passes as data and makes pipelines from that description. On first use a
 * table of pass templates is crossed with the four profiles into one flat manifest in static
 * storage. OstrelFsr3Pipelines_Create checks the permutation against the set's profile, finds the
 * matching entry, makes the GPU pipeline and keeps a record of it in the set's slot for that pass.
 * The caller gets a state with the record and the binding names, by which the upscaler context
 * picks its resources. A slot holds one pipeline at a time, until one of the destroy functions
 * empties it.
 */
#include "ostrel/scene/upscaler_manifest.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/scene/scene_gpu.h"

namespace {

// The three flags are FP16, wave SPD and the Lanczos LUT, in that order. The name takes part in
// the manifest lookup, so it must stay unique.
const OstrelFsr3Profile kProfiles[OSTREL_FSR3_PROFILE_COUNT] = {
    {"fp16_wave_lut", 1, 1, 1, "structured_buffer"},
    {"fp32_wave_lut", 0, 1, 1, "structured_buffer"},
    {"fp16_scalar_lut", 1, 0, 1, "structured_buffer"},
    {"fp32_scalar_lut", 0, 0, 1, "structured_buffer"},
};

// Binding names by pass, in slot order (sampled textures first).
const char* const kCb[] = {"cbFSR3Upscaler"};
const char* const kCbSpd[] = {"cbFSR3Upscaler", "cbSPD"};
const char* const kCbRcas[] = {"cbRCAS"};
const char* const kCbReactive[] = {"cbGenerateReactive"};
const char* const kAtomic[] = {"rw_spd_global_atomic"};
// This resource sits in the buffer columns of the pass table, so it is bound as a storage buffer
// and not as a texture.
const char* const kReconstructedRw[] = {"rw_reconstructed_previous_nearest_depth"};
const char* const kReconstructedRo[] = {"r_reconstructed_previous_nearest_depth"};

const char* const kRo0[] = {"r_input_motion_vectors", "r_input_depth", "r_input_color_jittered"};
const char* const kRw0[] = {"rw_dilated_motion_vectors", "rw_dilated_depth", "rw_farthest_depth",
                            "rw_current_luma"};
const char* const kRo1[] = {"r_current_luma", "r_farthest_depth"};
const char* const kRw1[] = {"rw_frame_info", "rw_spd_mip5", "rw_farthest_depth_mip1"};
const char* const kRo2[] = {"r_current_luma", "r_previous_luma", "r_dilated_motion_vectors", "r_input_exposure"};
const char* const kRw2[] = {"rw_spd_mip0", "rw_spd_mip1", "rw_spd_mip2", "rw_spd_mip3", "rw_spd_mip4", "rw_spd_mip5"};
const char* const kRo3[] = {"r_spd_mips"};
const char* const kRw3[] = {"rw_shading_change"};
const char* const kRo4[] = {"r_reactive_mask",     "r_dilated_motion_vectors", "r_dilated_depth",
                            "r_transparency_and_composition_mask", "r_accumulation", "r_shading_change",
                            "r_current_luma",      "r_input_exposure"};
const char* const kRw4[] = {"rw_dilated_reactive_masks", "rw_new_locks", "rw_accumulation"};
const char* const kRo5[] = {"r_luma_history", "r_input_exposure", "r_dilated_reactive_masks", "r_dilated_motion_vectors",
                            "r_current_luma"};
const char* const kRw5[] = {"rw_luma_history", "rw_luma_instability"};
// The passes using this list have two sampled textures, so the first two names, the colour and the
// LUT, go with samplers and the other six are storage textures. Reordering the list would change
// which are which.
const char* const kRo6[] = {"r_input_color_jittered",   "r_lanczos_lut",           "r_input_exposure",
                            "r_dilated_reactive_masks", "r_dilated_motion_vectors", "r_internal_upscaled_color",
                            "r_farthest_depth_mip1",    "r_luma_instability"};
const char* const kRw6[] = {"rw_internal_upscaled_color", "rw_upscaled_output", "rw_new_locks"};
// Leaves out the upscaled output. Pass 7 uses this list because pass 8 writes the output
// afterwards; the direct history form of pass 6 uses it too.
const char* const kRw6Direct[] = {"rw_internal_upscaled_color", "rw_new_locks"};
const char* const kRo8[] = {"r_input_exposure", "r_rcas_input"};
const char* const kRwOutput[] = {"rw_upscaled_output"};
const char* const kRo9[] = {"r_internal_upscaled_color", "r_dilated_reactive_masks", "r_dilated_motion_vectors",
                            "r_dilated_depth"};
const char* const kRo10[] = {"r_input_opaque_only", "r_input_color_jittered"};
const char* const kRw10[] = {"rw_output_autoreactive"};

// How a pass picks its file: one file everywhere, by wave SPD or by FP16.
enum Variant { kOne, kWave, kFp16 };

// One row of the pass table. Each pointer and the count after it are filled by a single N or NONE,
// so the two must stay adjacent and in this order.
struct PassTemplate {
  uint32_t pass;
  uint8_t direct_history;
  Variant variant;
  const char* files[2];  // kOne: [0]; kWave: wave, scalar; kFp16: fp16, fp32
  // The last of these says how many of the leading ro_t names are sampled. It must not exceed
  // ro_t_n, because Create subtracts the two as unsigned numbers.
  uint32_t group_x, group_y, sampled;
  const char* const* ro_t;
  uint32_t ro_t_n;
  const char* const* ro_b;
  uint32_t ro_b_n;
  const char* const* rw_t;
  uint32_t rw_t_n;
  const char* const* rw_b;
  uint32_t rw_b_n;
  const char* const* cb;
  uint32_t cb_n;
};

// Expands to an array and its length, so a count cannot drift from its list. It needs a real
// array; a pointer would give a wrong length.
#define N(a) a, (uint32_t)(sizeof(a) / sizeof(a[0]))
#define NONE nullptr, 0u

// Twelve rows for passes 0 to 10, because pass 6 appears once for each value of direct_history.
const PassTemplate kPasses[OSTREL_FSR3_ENTRIES_PER_PROFILE] = {
    {0, 0, kOne, {"fsr3_prepare_inputs.comp", nullptr}, 8, 8, 0, N(kRo0), NONE, N(kRw0), N(kReconstructedRw), N(kCb)},
    {1, 0, kWave, {"fsr3_luma_pyramid_wave.comp", "fsr3_luma_pyramid_scalar.comp"}, 256, 1, 0, N(kRo1), NONE, N(kRw1),
     N(kAtomic), N(kCbSpd)},
    {2, 0, kWave, {"fsr3_shading_change_pyramid_wave.comp", "fsr3_shading_change_pyramid_scalar.comp"}, 256, 1, 0,
     N(kRo2), NONE, N(kRw2), N(kAtomic), N(kCbSpd)},
    {3, 0, kFp16, {"fsr3_shading_change_fp16.comp", "fsr3_shading_change_fp32.comp"}, 8, 8, 1, N(kRo3), NONE,
     N(kRw3), NONE, N(kCb)},
    {4, 0, kFp16, {"fsr3_prepare_reactivity_fp16.comp", "fsr3_prepare_reactivity_fp32.comp"}, 8, 8, 1, N(kRo4),
     N(kReconstructedRo), N(kRw4), NONE, N(kCb)},
    {5, 0, kOne, {"fsr3_luma_instability.comp", nullptr}, 8, 8, 1, N(kRo5), NONE, N(kRw5), N(kReconstructedRw),
     N(kCb)},
    {6, 0, kFp16, {"fsr3_accumulate_fp16_lut.comp", "fsr3_accumulate_fp32_lut.comp"}, 8, 8, 2, N(kRo6), NONE, N(kRw6),
     NONE, N(kCb)},
    {6, 1, kFp16, {"fsr3_accumulate_direct_history_fp16_lut.comp", "fsr3_accumulate_direct_history_fp32_lut.comp"}, 8,
     8, 2, N(kRo6), NONE, N(kRw6Direct), NONE, N(kCb)},
    {7, 0, kFp16, {"fsr3_accumulate_sharpen_fp16_lut.comp", "fsr3_accumulate_sharpen_fp32_lut.comp"}, 8, 8, 2, N(kRo6),
     NONE, N(kRw6Direct), NONE, N(kCb)},
    {8, 0, kOne, {"fsr3_rcas.comp", nullptr}, 64, 1, 0, N(kRo8), NONE, N(kRwOutput), NONE, N(kCbRcas)},
    {9, 0, kOne, {"fsr3_debug_view.comp", nullptr}, 8, 8, 1, N(kRo9), NONE, N(kRwOutput), NONE, N(kCb)},
    {10, 0, kFp16, {"fsr3_generate_reactive_fp16.comp", "fsr3_generate_reactive_fp32.comp"}, 8, 8, 0, N(kRo10), NONE,
     N(kRw10), NONE, N(kCbReactive)},
};

#undef N
#undef NONE

OstrelFsr3ManifestEntry g_manifest[OSTREL_FSR3_MANIFEST_ENTRIES];
bool g_manifestBuilt;

// The manifest is one pass table crossed with the four profiles: within a
// pass only the shader file differs between profiles.
void BuildManifest() {
  // Later calls stop here, so entries whose addresses were handed out before are not rewritten.
  if (g_manifestBuilt) return;
  for (int32_t p = 0; p < OSTREL_FSR3_PROFILE_COUNT; ++p) {
    const OstrelFsr3Profile& profile = kProfiles[p];
    for (int32_t i = 0; i < OSTREL_FSR3_ENTRIES_PER_PROFILE; ++i) {
      const PassTemplate& t = kPasses[i];
      OstrelFsr3ManifestEntry& e = g_manifest[p * OSTREL_FSR3_ENTRIES_PER_PROFILE + i];
      e = OstrelFsr3ManifestEntry{};
      e.pass = t.pass;
      e.direct_history = t.direct_history;
      e.profile = profile.name;
      e.wave_spd = profile.wave_spd;
      e.lanczos_lut = profile.lanczos_lut;
      e.atomic_layout = profile.atomic_layout;
      if (t.variant == kOne) {
        e.shader = t.files[0];
      } else if (t.variant == kWave) {
        e.shader = profile.wave_spd ? t.files[0] : t.files[1];
      } else {
        // Stays 0 for the other two kinds of pass, so their entries match whether or not FP16 was
        // asked for.
        e.requires_fp16 = profile.fp16;
        e.shader = profile.fp16 ? t.files[0] : t.files[1];
      }
      e.group_x = t.group_x, e.group_y = t.group_y;
      e.sampled_count = t.sampled;  // every sampler linear (kind 0)
      e.ro_textures = t.ro_t, e.ro_texture_count = t.ro_t_n;
      e.ro_buffers = t.ro_b, e.ro_buffer_count = t.ro_b_n;
      e.rw_textures = t.rw_t, e.rw_texture_count = t.rw_t_n;
      e.rw_buffers = t.rw_b, e.rw_buffer_count = t.rw_b_n;
      e.constants = t.cb, e.constant_count = t.cb_n;
    }
  }
  g_manifestBuilt = true;
}

// Keeps the reason in the set and returns the code, so a caller can fail in one statement. Text
// that is too long is cut to the buffer and still terminated.
uint32_t Fail(OstrelFsr3PipelineSet* set, uint32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
uint32_t Fail(OstrelFsr3PipelineSet* set, uint32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(set->last_failed, sizeof set->last_failed, format, args);
  va_end(args);
  return code;
}

// With a count of 0 the names may be null, since they are not read. A name too long for its slot
// is cut, and would then no longer match the context's exact comparison.
void CopyNames(char (*out)[OSTREL_FSR3_BINDING_NAME], const char* const* names, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) std::snprintf(out[i], OSTREL_FSR3_BINDING_NAME, "%s", names[i]);
}

// Checks the bits against the pass and the profile. The FP16 bit is left to the caller, which
// reports it with its own message.
bool PermutationValid(const OstrelFsr3Profile* profile, uint32_t pass, uint32_t bits) {
  const uint32_t required =
      OSTREL_FSR3_PERM_HDR_INPUT | OSTREL_FSR3_PERM_LOW_RES_MOTION | OSTREL_FSR3_PERM_INVERTED_DEPTH;
  if (bits > 255 || (bits & required) != required) return false;
  if (bits & (OSTREL_FSR3_PERM_JITTERED_MOTION | OSTREL_FSR3_PERM_FORCE_WAVE64)) return false;
  // Both sides are truth values, so the sharpen bit is demanded for pass 7 and forbidden
  // elsewhere: pass 6 with the bit fails, and so does pass 7 without it.
  if (((bits & OSTREL_FSR3_PERM_SHARPEN) != 0) != (pass == 7)) return false;
  if ((bits & OSTREL_FSR3_PERM_LANCZOS) && !profile->lanczos_lut) return false;
  return true;
}

}  // namespace

const OstrelFsr3Profile* OstrelFsr3_Profile(int32_t index) {
  return index >= 0 && index < OSTREL_FSR3_PROFILE_COUNT ? &kProfiles[index] : nullptr;
}

int32_t OstrelFsr3Manifest_Schema(void) { return 1; }

const char* OstrelFsr3Manifest_Hash(void) { return "eeacfb7d9544b8ac"; }

// The entry belongs to the static table and must not be freed. An index out of range gives null.
const OstrelFsr3ManifestEntry* OstrelFsr3Manifest_Entry(int32_t index) {
  if (index < 0 || index >= OSTREL_FSR3_MANIFEST_ENTRIES) return nullptr;
  BuildManifest();
  return &g_manifest[index];
}

// Nothing is allocated until the entry is found and its slot is known to be free, and out is
// written only on success. g_sceneGpu must be set before the call.
uint32_t OstrelFsr3Pipelines_Create(OstrelFsr3PipelineSet* set, uint32_t effect, uint32_t pass, uint32_t permutation,
                                    OstrelFsr3PipelineState* out) {
  // These failures leave last_failed alone, as there may be no set to write it into.
  if (!set || !set->profile || !out || effect != OSTREL_FSR3_EFFECT_UPSCALER || pass >= OSTREL_FSR3_PASS_SLOTS)
    return OSTREL_FSR3_INVALID_ARGUMENT;
  const OstrelFsr3Profile* profile = set->profile;
  if (!PermutationValid(profile, pass, permutation))
    return Fail(set, OSTREL_FSR3_INVALID_ARGUMENT, "invalid permutation for pass %u", pass);
  const bool fp16 = (permutation & OSTREL_FSR3_PERM_ALLOW_FP16) != 0;
  if (fp16 && !profile->fp16) return Fail(set, OSTREL_FSR3_INVALID_ARGUMENT, "pass %u requested FP16", pass);
  BuildManifest();
  const OstrelFsr3ManifestEntry* entry = nullptr;
  for (const OstrelFsr3ManifestEntry& e : g_manifest) {
    if (e.pass != pass || e.wave_spd != profile->wave_spd || e.lanczos_lut != profile->lanczos_lut) continue;
    if (std::strcmp(e.atomic_layout, profile->atomic_layout) != 0 || std::strcmp(e.profile, profile->name) != 0)
      continue;
    if (e.requires_fp16 && !fp16) continue;
    // Compared for pass 6 alone, the one pass with two forms. The other entries have
    // direct_history 0, so a set that asks for direct history would otherwise find none of them.
    if (pass == 6 && e.direct_history != set->direct_history) continue;
    entry = &e;
    break;
  }
  if (!entry) return Fail(set, OSTREL_FSR3_INVALID_ARGUMENT, "missing manifest for pass %u", pass);
  // Overwriting a filled slot would lose its record. Both forms of pass 6 share a slot, so one set
  // cannot hold them together.
  if (set->slots[pass]) return Fail(set, OSTREL_FSR3_INVALID_ARGUMENT, "%s (duplicate)", entry->shader);

  OstrelFsr3Pipeline* record = (OstrelFsr3Pipeline*)std::calloc(1, sizeof(OstrelFsr3Pipeline));
  if (!record) return Fail(set, OSTREL_FSR3_OUT_OF_MEMORY, "%s", entry->shader);
  OstrelComputePipelineDesc desc = {};
  desc.file_name = entry->shader;
  desc.entry_point = "CS";
  desc.sampler_count = entry->sampled_count;
  // Sampled textures are already counted through the samplers: pass 4 reads eight textures, one of
  // them sampled, which leaves seven here.
  desc.readonly_storage_texture_count = entry->ro_texture_count - entry->sampled_count;
  desc.readonly_storage_buffer_count = entry->ro_buffer_count;
  desc.readwrite_storage_texture_count = entry->rw_texture_count;
  desc.readwrite_storage_buffer_count = entry->rw_buffer_count;
  desc.uniform_buffer_count = entry->constant_count;
  desc.thread_count_x = entry->group_x, desc.thread_count_y = entry->group_y, desc.thread_count_z = 1;
  record->pipeline = g_sceneGpu->create_compute_pipeline(&desc);
  if (!record->pipeline) {
    std::free(record);
    return Fail(set, OSTREL_FSR3_BACKEND_API_ERROR, "%s", entry->shader);
  }
  record->entry = entry;
  set->slots[pass] = record;

  *out = OstrelFsr3PipelineState{};
  out->pass = pass;
  out->pipeline = record;
  out->rw_texture_count = entry->rw_texture_count;
  out->ro_texture_count = entry->ro_texture_count;
  out->ro_buffer_count = entry->ro_buffer_count;
  out->rw_buffer_count = entry->rw_buffer_count;
  out->constant_count = entry->constant_count;
  // Names keep their slot order, which the context relies on when it fills handles by index.
  CopyNames(out->rw_textures, entry->rw_textures, entry->rw_texture_count);
  CopyNames(out->ro_textures, entry->ro_textures, entry->ro_texture_count);
  CopyNames(out->ro_buffers, entry->ro_buffers, entry->ro_buffer_count);
  CopyNames(out->rw_buffers, entry->rw_buffers, entry->rw_buffer_count);
  CopyNames(out->constants, entry->constants, entry->constant_count);
  return OSTREL_FSR3_OK;
}

// The GPU pipeline goes first, while the record that holds it still exists. Null is accepted, so
// empty slots can be passed straight in.
static void DestroyRecord(OstrelFsr3Pipeline* record) {
  if (!record) return;
  g_sceneGpu->destroy_compute_pipeline(record->pipeline);
  std::free(record);
}

uint32_t OstrelFsr3Pipelines_Destroy(OstrelFsr3PipelineSet* set, OstrelFsr3PipelineState* state) {
  if (!state) return OSTREL_FSR3_INVALID_POINTER;
  OstrelFsr3Pipeline* record = state->pipeline;
  if (set && record) {
    // The slot is emptied before the record is freed, so DestroyAll does not free it again and the
    // pass can be made anew.
    for (OstrelFsr3Pipeline*& slot : set->slots)
      if (slot == record) slot = nullptr;
  }
  DestroyRecord(record);
  // A second call with the same state then finds no record and still returns OK.
  state->pipeline = nullptr;
  return OSTREL_FSR3_OK;
}

// Frees whatever the slots still hold. States given out earlier keep their pointers to those
// records, so they must not be passed to OstrelFsr3Pipelines_Destroy afterwards.
void OstrelFsr3Pipelines_DestroyAll(OstrelFsr3PipelineSet* set) {
  if (!set) return;
  for (OstrelFsr3Pipeline*& slot : set->slots) {
    DestroyRecord(slot);
    slot = nullptr;
  }
}
