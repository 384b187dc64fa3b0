// OPT to glTF conversion: an OstrelOptModel becomes a glTF 2.0 document in
// memory: one data buffer with the vertex and index data of every mesh's
// first level of detail, the textures as RGBA8 images with materials and
// material variants, and a node tree whose nodes carry the
// "OSTREL_flight_model" extension with the flight semantics (component
// roles, descriptor bounds, rotation frames, hardpoints, engine glows).
//
// Coordinates: an OPT position (x, y, z) becomes (-x, z, -y) / 40.96; a
// direction maps the same way unscaled; axes stored with 32,767 as one are
// scaled by 1/32,768.
//
// The handle owns the document, the data buffer and the decoded images.
// The document is read-only to its users: a consumer that needs to change
// it (the texture cook) works on a copy of its own.
//
// Diagnostics go to the standard error stream as "opt2gltf: " lines, the
// file writer's summary to the standard output. Any thread; no module state.
#pragma once
#include <cstdint>

#include "ostrel/model/gltf.h"
#include "ostrel/model/opt_gltf_textures.h"
#include "ostrel/model/opt_reader.h"

inline constexpr float OSTREL_OPT_UNIT_SCALE = 0.0244140625f;     // 1 / 40.96
inline constexpr float OSTREL_OPT_AXIS_SCALE = 0.000030517578125f;  // 1 / 32,768
// Indices are 16-bit: a mesh with more distinct corners is left out.
inline constexpr uint32_t OSTREL_OPT_MAX_MESH_VERTICES = 65536;

struct OptGltfOptions {
  float smoothingAngle;  // degrees; 0 or more smooths corner normals, negative keeps the file's
  uint8_t repairNormals;
  uint8_t emissive;
  const OstrelOptAlphaOverride* alphaOverrides;
  uint64_t alphaOverrideCount;
};

struct OptGltf;

// Converts; without options: smoothing off, repair on, emissive off, no
// overrides. 1 with the handle, or 0 with no handle and the message
// (optional, 256 bytes). A null handle place, model or name gives 0
// without a message.
int OptGltf_BuildMemory(const OstrelOptModel* model, const char* name, const OptGltfOptions* options,
                        OptGltf** out_handle, char* message);
const OstrelGltfDocument* OptGltf_Data(const OptGltf* handle);
// The decoded pixels of one document image (by index): 1 and the view when
// the image has pixels of nonzero size; else 0.
int OptGltf_ImageView(const OptGltf* handle, int image, OstrelGltfImageView* out_view);
void OptGltf_Free(OptGltf* handle);

// Writes "<name>.gltf", "<name>.bin" and the PNG textures into the folder
// (created when missing, with its "textures" folder). The name must be a
// plain file name: no "/", "\", ":" or "..". 1, or 0 at the first failure.
int OptGltf_WriteFiles(const OptGltf* handle, const char* folder, const char* name);
// Builds with the given options and no overrides, writes the files, frees.
int opt2gltf_convert(const OstrelOptModel* model, const char* folder, const char* name, float smoothing_angle,
                     uint8_t repair_normals, uint8_t emissive);
