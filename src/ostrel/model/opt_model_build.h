// The OPT model build, the model conversion's entry for the modern
// renderer: the bytes of one OPT model file become a complete
// OstrelFlightModel in memory, without touching the disk. The OPT file is
// parsed, its flight semantics read straight from the OPT tree (one
// component per mesh, with its descriptor, rotation frame, hardpoints,
// engine glows and LOD-0 collision triangles), the model converted into an
// in-memory glTF whose decoded pixels the cook packs into four RGBA8 KTX2
// atlases, and the glTF mesh builder fills the mesh half from the cooked
// glTF.
//
// Error codes: 1 invalid arguments, 2 OPT parse failure, 3 glTF conversion
// failure, 4 native semantics, texture cooking or contract failure. On
// failure the model is left all zero. Main thread; no module state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/decode/decode_error.h"
#include "ostrel/model/flight_model.h"
#include "ostrel/model/opt_gltf_textures.h"
#include "ostrel/model/opt_reader.h"

struct OstrelOptBuildOptions {
  float smoothingAngle;      // degrees, finite, 0 to 180
  float emissiveMultiplier;  // finite, 0 or more
  uint8_t emissive;  // the conversion's emissive switch; also scales the emissive strength of self-lit materials
  const OstrelOptAlphaOverride* alphaOverrides;  // null only when the count is 0
  uint64_t alphaOverrideCount;
};

enum : uint32_t {
  OSTREL_OPT_BUILD_INVALID = 1,
  OSTREL_OPT_BUILD_PARSE = 2,
  OSTREL_OPT_BUILD_CONVERSION = 3,
  OSTREL_OPT_BUILD_MODEL = 4,
};

// 1, or 0 with the code and message in `error` (optional). `name` names the
// model in messages (the caller passes the asset's path name).
int Ostrel_OptModelBuildMemory(const void* bytes, size_t size, const char* name, const OstrelOptBuildOptions* options,
                               OstrelFlightModel* model, OstrelDecodeError* error);

// The flight semantics of a parsed OPT model: components, engine glows,
// model bounds and bridge, lengths scaled by 1/40.96 and stored axes by
// 1/32,768, unrotated. 1, or 0 with the semantics half left for
// Ostrel_FlightModelFree.
int opt_model_native_semantics(const OstrelOptModel* opt, OstrelFlightModel* model);
