// Face normals, tangent pairs and vertex normals of an optimized face list,
// for the meshes the flight builds in code. The face list is the payload of
// kinds 1, 15, 16 and 17 (edge count, then 64-byte face records); the
// vertices and texture coordinates are the source arrays set here.
#pragma once
#include <cstdint>

#include "game98/opt/opt_model.h"

extern int32_t g_optModelInvertFaceNormals;  // negate every computed face normal
extern int32_t g_generatedVertexNormalCount;  // vertex normals the last computation made

// The vertices (three floats each) and how many there are; the count
// becomes the current vertex count. Null: none.
void OptModel_SetSourceVertices(const float* vertices, int32_t count);
// The texture coordinates (two floats each), or null.
void OptModel_SetSourceTexCoords(const float* coordinates, int32_t count);

// Writes into `output`: `count` face normals, then (with texture
// coordinates) `count` tangent pairs, then (when `scope` has no vertex-normal
// array) one vertex normal per vertex, 9 x count floats in. Nothing without
// source vertices. A vertex or texture-coordinate index outside its array
// reads entry 0.
void OptModel_BuildFaceNormalTangentData(float* output, const void* face_list, int32_t count,
                                         const OptModelWalkScope* scope);
// The vertex-normal step alone, from the face normals stored in the list.
void OptModel_BuildVertexNormalsFromFaces(float* output, const void* face_list, int32_t count);
