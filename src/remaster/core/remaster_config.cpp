/*
 * Keeps a corrected copy of the render settings and the mesh sampler that belongs to it.
 * KsRemasterConfig_Sync returns early while the settings document's generation is unchanged;
 * otherwise it corrects a local copy and publishes it only after any sampler it needs exists. The
 * module's own generation follows the corrected copy, so a document change that ends in the same
 * bytes does not raise it.
 */
#include "remaster/core/remaster_config.h"

#include <cstring>

#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/platform/log.h"
#include "port/config/config.h"

static const char kCategory[] = "ks.remaster";

static KsRenderSettings effective;
static int initialized;
static uint64_t document_generation;
static uint64_t generation;
static OstrelSampler* mesh_sampler;

// Halves a sample count until the device takes it for both the scene colour
// (RGBA16F) and its depth (D32F); says so when the configured count had to go.
static int32_t SupportedSamples(int32_t samples, const char* key) {
  int32_t wanted = samples;
  // If only 2 works, 8 goes to 4 and then 2. A count of 1 ends the loop without asking the device.
  while (samples > 1 && !(Ostrel_TextureFormatSupportsSampleCount(OSTREL_TEXTURE_RGBA16F, samples) &&
                          Ostrel_TextureFormatSupportsSampleCount(OSTREL_TEXTURE_D32F, samples)))
    samples /= 2;
  if (samples != wanted)
    Ostrel_LogWarn(kCategory, "%s %d is not supported by the GPU; using %d", key, (int)wanted, (int)samples);
  return samples;
}

static OstrelSampler* CreateMeshSampler(float max_anisotropy) {
  OstrelSamplerDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.min_filter = desc.mag_filter = desc.mip_mode = 1;
  desc.max_lod = 1000.0f;
  desc.anisotropy_enabled = 1;
  desc.max_anisotropy = max_anisotropy;
  return Ostrel_CreateSampler(&desc);
}

int KsRemasterConfig_Sync(void) {
  const KsSettings* settings = KsConfig_Settings();
  if (!settings) return 0;
  uint64_t document = KsConfig_Generation();
  if (initialized && document == document_generation) return 1;

  KsRenderSettings local;
  // A byte copy carries padding along, which the memcmp below also compares.
  std::memcpy(&local, &settings->render, sizeof local);
  // The temporal upscaler resolves its own anti-aliasing: the 1998 scene
  // takes no MSAA beside it. The DOS scene keeps its own count.
  if (local.temporal_upscaling_mode != 0) local.msaa_samples = 1;
  else local.msaa_samples = SupportedSamples(local.msaa_samples, "render.msaa_samples");
  local.dos_msaa_samples = SupportedSamples(local.dos_msaa_samples, "render.dos.msaa_samples");

  bool sampler_changed = !initialized || local.texture_anisotropic != effective.texture_anisotropic ||
                         !(local.texture_max_anisotropy == effective.texture_max_anisotropy);
  if (sampler_changed) {
    OstrelSampler* sampler = nullptr;
    if (local.texture_anisotropic) {
      sampler = CreateMeshSampler(local.texture_max_anisotropy);
      // Leaves before any static changes, so the next call tries the same document again.
      if (!sampler) return 0;
    }
    // The old sampler goes only once its replacement exists; with anisotropic filtering off the
    // replacement is null.
    Ostrel_DestroySampler(mesh_sampler);
    mesh_sampler = sampler;
  }

  // Has to compare before the copy below overwrites the old values.
  if (!initialized || std::memcmp(&local, &effective, sizeof local) != 0) ++generation;
  std::memcpy(&effective, &local, sizeof effective);
  document_generation = document;
  initialized = 1;
  return 1;
}

const KsRenderSettings* KsRemasterConfig_Effective(void) { return initialized ? &effective : nullptr; }

uint64_t KsRemasterConfig_Generation(void) { return generation; }

OstrelSampler* KsRemasterConfig_MeshSampler(void) { return mesh_sampler; }

int KsRemasterConfig_Shutdown(void) {
  Ostrel_DestroySampler(mesh_sampler);
  mesh_sampler = nullptr;
  std::memset(&effective, 0, sizeof effective);
  initialized = 0;
  document_generation = 0;
  // The first sync after a shutdown counts from 1 again.
  generation = 0;
  return 0;
}
