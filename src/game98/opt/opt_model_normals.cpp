/*
 * Computes a normal and a tangent pair for each face of a mesh, then a mean normal for each
 * vertex. The two setters store the arrays in globals that the builders read, so they must be
 * called first and the arrays must stay alive. One output block takes it all: with `count` faces,
 * 3 floats per face of normals, then 6 per face of tangent pairs, and from float `count * 9` on, 3
 * per vertex.
 */
#include "game98/opt/opt_model_normals.h"

#include <cmath>
#include <cstring>

// Nonzero turns each computed face normal round; normals already stored in a face list are not
// touched.
int32_t g_optModelInvertFaceNormals = 0;
int32_t g_generatedVertexNormalCount = 0;

// Keeps the pointer, not a copy. A null array forces the count to 0, which makes both builders
// return early.
void OptModel_SetSourceVertices(const float* vertices, int32_t count) {
  g_optSourceVertices = vertices;
  g_optCurrentVertexCount = vertices ? count : 0;
}

void OptModel_SetSourceTexCoords(const float* coordinates, int32_t count) {
  g_optSourceTexCoords = coordinates;
  g_optSourceTexCoordCount = coordinates ? count : 0;
}

struct OptVector {
  float x, y, z;
};

static OptVector Sub(OptVector a, OptVector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
static OptVector Cross(OptVector a, OptVector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
static float Dot(OptVector a, OptVector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static OptVector Scale(OptVector a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// The face records' indices; a face list is read through memcpy, since the
// meshes built in code need not align it.
static void ReadFace(const void* face_list, int32_t face, int32_t index[16]) {
  // Four bytes precede the records. Entries 0 to 3 are vertex indices, with -1 in entry 3 for a
  // triangle, and 8 to 11 the matching texture coordinate indices.
  std::memcpy(index, (const uint8_t*)face_list + 4 + (size_t)face * OPT_FACE_RECORD_BYTES, 16 * sizeof(int32_t));
}

// Entry `index` of an array of `count`, with an index outside it reading
// entry 0.
static int32_t Clamp(int32_t index, int32_t count) { return index >= 0 && index < count ? index : 0; }

static OptVector Vertex(int32_t index) {
  const float* v = g_optSourceVertices + (size_t)Clamp(index, g_optCurrentVertexCount) * 3;
  return {v[0], v[1], v[2]};
}

static void TexCoord(int32_t index, float* u, float* v) {
  const float* t = g_optSourceTexCoords + (size_t)Clamp(index, g_optSourceTexCoordCount) * 2;
  *u = t[0];
  *v = t[1];
}

// Divides by the length, taken in double precision, when the square length
// is not exactly 0 (a NaN is not 0).
static int Normalise(OptVector* n) {
  float square = Dot(*n, *n);
  // A tiny vector ends here too: a length near 1e-23 has a square that underflows to 0 in float.
  if (square == 0.0f) return 0;
  double reciprocal = 1.0 / std::sqrt((double)square);
  n->x = (float)(n->x * reciprocal);
  n->y = (float)(n->y * reciprocal);
  n->z = (float)(n->z * reciprocal);
  return 1;
}

static OptVector FaceNormal(const int32_t index[16]) {
  OptVector a = Vertex(index[0]), b = Vertex(index[1]), c = Vertex(index[2]);
  // Corners (0,0,0), (1,0,0), (0,1,0) give (1,0,0) x (1,-1,0) = (0,0,-1), so the winding decides
  // the side.
  OptVector n = Cross(Sub(b, a), Sub(b, c));
  if (!Normalise(&n) && index[3] != -1) {
    OptVector d = Vertex(index[3]);
    n = Cross(Sub(d, a), Sub(d, c));
    Normalise(&n);
  }
  if (g_optModelInvertFaceNormals) n = {-n.x, -n.y, -n.z};
  return n;
}

// Solves for the directions in which u and v grow, using the first corner triple that is
// degenerate neither in space nor in texture. Corners (0,0,0), (1,0,0), (0,1,0) with coordinates
// (0,0), (1,0), (0,1) have det -1 and give tangent (1,0,0) and bitangent (0,1,0).
static void TangentPair(const int32_t index[16], float out[6]) {
  static const int kTriples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  int tries = index[3] == -1 ? 1 : 4;
  OptVector e1 = {}, e2 = {};
  for (int t = 0; t < tries; ++t) {
    const int* corner = kTriples[t];
    OptVector p = Vertex(index[corner[0]]), q = Vertex(index[corner[1]]), r = Vertex(index[corner[2]]);
    float up, vp, uq, vq, ur, vr;
    TexCoord(index[8 + corner[0]], &up, &vp);
    TexCoord(index[8 + corner[1]], &uq, &vq);
    TexCoord(index[8 + corner[2]], &ur, &vr);
    e1 = Sub(p, q);
    e2 = Sub(p, r);
    float du1 = up - uq, dv1 = vp - vq, du2 = up - ur, dv2 = vp - vr;
    OptVector tangent = Sub(Scale(e2, dv1), Scale(e1, dv2));
    float det = dv1 * du2 - du1 * dv2;
    if (Dot(tangent, tangent) == 0.0f || det == 0.0f) continue;
    float inverse = 1.0f / det;
    OptVector bitangent = Scale(Sub(Scale(e2, du1), Scale(e1, du2)), -inverse);
    tangent = Scale(tangent, inverse);
    if (du1 == 0.0f && du2 == 0.0f) bitangent.y = 1.0f;
    const float pair[6] = {tangent.x, tangent.y, tangent.z, bitangent.x, bitangent.y, bitangent.z};
    std::memcpy(out, pair, sizeof pair);
    return;
  }
  // No triple worked, so the last one's raw edges are stored, unscaled.
  const float pair[6] = {e2.x, e2.y, e2.z, e1.x, e1.y, e1.z};
  std::memcpy(out, pair, sizeof pair);
}

void OptModel_BuildVertexNormalsFromFaces(float* output, const void* face_list, int32_t count) {
  int32_t vertices = g_optCurrentVertexCount > 0 ? g_optCurrentVertexCount : 0;
  // Set ahead of the checks, so it holds the vertex count even when nothing is written.
  g_generatedVertexNormalCount = vertices;
  // The normals averaged are those stored behind the face records, which must be filled in
  // beforehand.
  if (!output || !face_list || count <= 0 || vertices == 0) return;
  // Sums in face order, then each vertex's mean; a vertex no face uses keeps its entry.
  const uint8_t* normals = (const uint8_t*)face_list + 4 + (size_t)count * OPT_FACE_RECORD_BYTES;
  for (int32_t k = 0; k < vertices; ++k) {
    OptVector sum = {0, 0, 0};
    int32_t users = 0;
    for (int32_t f = 0; f < count; ++f) {
      int32_t index[16];
      ReadFace(face_list, f, index);
      int corners = index[3] == -1 ? 3 : 4, uses = 0;
      // Or-ing counts a face once even if two of its corners name this vertex; an index out of
      // range counts for vertex 0.
      for (int c = 0; c < corners; ++c) uses |= Clamp(index[c], vertices) == k;
      if (!uses) continue;
      OptVector n;
      std::memcpy(&n, normals + (size_t)f * 12, sizeof n);
      sum = users ? OptVector{sum.x + n.x, sum.y + n.y, sum.z + n.z} : n;
      ++users;
    }
    if (!users) continue;
    // The mean is not normalised again: (1,0,0) and (0,1,0) give (0.5,0.5,0).
    if (users > 1) sum = Scale(sum, (float)(1.0 / users));
    std::memcpy(output + (size_t)k * 3, &sum, sizeof sum);
  }
}

void OptModel_BuildFaceNormalTangentData(float* output, const void* face_list, int32_t count,
                                         const OptModelWalkScope* scope) {
  // Returning here leaves the generated count from the previous call in place.
  if (!g_optSourceVertices || g_optCurrentVertexCount <= 0 || !output || !face_list || count < 0) return;
  for (int32_t f = 0; f < count; ++f) {
    int32_t index[16];
    ReadFace(face_list, f, index);
    OptVector n = FaceNormal(index);
    std::memcpy(output + (size_t)f * 3, &n, sizeof n);
  }
  // Without texture coordinates the tangent floats stay unwritten, but their space is still
  // reserved.
  if (g_optSourceTexCoords && g_optSourceTexCoordCount > 0) {
    for (int32_t f = 0; f < count; ++f) {
      int32_t index[16];
      ReadFace(face_list, f, index);
      TangentPair(index, output + (size_t)count * 3 + (size_t)f * 6);
    }
  }
  // The scope already has vertex normals, so none are generated and the output needs only `count *
  // 9` floats.
  if (scope && scope->vertexNormals) {
    g_generatedVertexNormalCount = 0;
    return;
  }
  OptModel_BuildVertexNormalsFromFaces(output + (size_t)count * 9, face_list, count);
}
