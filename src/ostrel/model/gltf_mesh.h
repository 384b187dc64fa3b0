// The glTF mesh builder: fills the mesh half of an OstrelFlightModel from a
// cooked glTF in the shape of the flight-model contract (one default scene
// whose one root node has the extension role "model" and whose children, the
// components, have meshes and the role "component"): the four KTX2 atlases
// stored as images "atlas_base_color", "atlas_normal",
// "atlas_metallic_roughness" and "atlas_emissive", the materials with their
// alpha classes and texture transforms, the material variants, and one
// merged vertex and 16-bit index buffer partitioned into opaque, mask and
// blend ranges. The semantics half is never touched.
//
// Failures go through SDL's plain log as "[flight_gltf] " lines; the
// summary of each model built goes to the trace level. Main thread only.
#pragma once

#include "ostrel/model/flight_model.h"
#include "ostrel/model/gltf.h"

inline constexpr uint32_t OSTREL_GLTF_MESH_MAX_VERTICES = 65535;

// 1, or 0 with the mesh half freed and zeroed. `name` names the model in the
// messages ("<memory glTF>" when null).
int Ostrel_GltfMeshBuildData(const OstrelGltfDocument* data, const char* name, OstrelFlightModel* model);
// Frees and zeroes the mesh half; null is ignored.
void Ostrel_GltfMeshFree(OstrelFlightModel* model);
