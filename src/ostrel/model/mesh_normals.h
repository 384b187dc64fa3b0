// The corner normal builder: one normal for every corner of every triangle
// of an indexed triangle mesh, smoothed across the edges whose two faces meet
// at no more than a smoothing angle, so that hard edges stay hard while
// curved hulls shade smoothly. Works on positions only; each face counts with
// its interior angle at the corner; every corner gets a usable normal
// (falling back to its face normal and finally to (0, 0, 1)).
//
// Any thread; no module state.
#pragma once
#include <cstdint>

struct OstrelMeshNormalsInput {
  const float* positions;  // x, y, z at the start of each element
  uint64_t stride;         // bytes between positions, at least 12
  uint32_t positionCount;
  const uint32_t* triangles;  // three position indices per triangle
  uint32_t triangleCount;
  float smoothingAngle;  // degrees, 0 to 180
};

// Codes: 1 invalid input, 2 index out of range, 3 allocation failure.
struct OstrelMeshNormalsError {
  int32_t code;
  char message[192];
};

// Writes triangleCount x 3 corners x 3 floats into `out_normals` (corner c of
// triangle t at element 3t + c): 1, or 0 with the error record (optional,
// cleared at the start of every call) filled.
int Ostrel_MeshNormalsBuildCorners(const OstrelMeshNormalsInput* input, float* out_normals,
                                   OstrelMeshNormalsError* error);
