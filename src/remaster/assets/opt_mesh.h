// How a captured OPT model of the 1998 edition becomes a flight model for the
// modern renderer: the conversion options (smoothing angle, emissive
// strength) and the per-texture alpha overrides of "opt_alpha_overrides.yaml"
// in the resource folder, which say for single textures of single models
// whether they draw opaque, alpha-tested or blended.
//
// The asset cache loads the database once per cache lifetime and builds every
// OPT model source through it. Messages go to a caller's buffer (256 bytes
// at the cache). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/model/flight_model.h"

struct OstrelVfs;
struct KsRenderAssetSource;

enum : uint32_t {
  KS_OPT_OVERRIDE_CAPACITY = 256,
  KS_OPT_OVERRIDE_MODEL_CAPACITY = 1024,
  KS_OPT_OVERRIDE_TEXTURE_CAPACITY = 64,
};

// The model values of the renderer settings a build uses, in this order:
// smoothing angle (degrees), OPT emissive strength, OPT projectile emissive
// strength, engine emissive strength.
struct KsOptMeshPolicy {
  float values[4];
};

// Loads the database once; 1 when it is valid. Later calls answer from the
// first load until KsOptMesh_Shutdown.
int KsOptMesh_Init(OstrelVfs* vfs, char* message, size_t size);
// Converts an OPT model source with the policy and the overrides that name
// it; 1 with the model filled, else 0 with the model all zero.
int KsOptMesh_Build(const KsRenderAssetSource* source, const KsOptMeshPolicy* policy,
                            OstrelFlightModel* model, char* message, size_t size);
// Forgets the database, so that the next Init reads the file again.
void KsOptMesh_Shutdown(void);

// The entries of a valid database, for tests and diagnostics.
uint64_t KsOptMesh_OverrideCount(void);
