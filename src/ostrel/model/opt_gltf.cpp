/*
 * Turns a parsed OPT model into a glTF document held in an OptGltf handle, and can write that
 * document out as a .gltf, a .bin and PNG files. The path runs from OptGltf_BuildMemory to build,
 * which fills in the textures, collects one BuiltMesh for each usable OPT mesh, and only then lays
 * out accessors, primitives and nodes. Those later steps refer to each other by index, so the
 * order in which things are appended is part of the result. OptGltf_WriteFiles needs a finished
 * handle and changes only a copy of its document. Failures come back as 0 or false, and exhausted
 * memory is caught at the two public entry points.
 */
#include "ostrel/model/opt_gltf.h"

#include <SDL3/SDL.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ostrel/model/mesh_normals.h"
#include "ostrel/model/opt_palette.h"

// The handle given to callers. The document and the decoded pixels live and die together, so
// pointers handed out by OptGltf_Data and OptGltf_ImageView end with OptGltf_Free.
struct OptGltf {
  OstrelGltfDocument document;
  std::vector<OptGltfImagePixels> pixels;  // by image index
};

namespace {

constexpr float k = OSTREL_OPT_UNIT_SCALE;


std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  // A result longer than 511 characters is cut, not grown. Longer text has to be joined from
  // several calls, as component_text does.
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// A vertex's eight floats with -0 read as 0, so that equal floats share a
// key; a vertex holding a NaN never gets one.
struct VertexKey {
  uint32_t bits[8];
  bool operator==(const VertexKey& other) const { return std::memcmp(bits, other.bits, sizeof bits) == 0; }
};
// Mixes the eight words in order. Equal keys give equal hashes, as the map requires; different
// keys that happen to share a hash are still told apart by the operator== above.
struct VertexKeyHash {
  size_t operator()(const VertexKey& key) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t b : key.bits) h = (h ^ b) * 1099511628211ull;
    return (size_t)h;
  }
};

// A run of indices in its BuiltMesh that came from one face group. The group pointer leads into
// the OPT model, so it stays good when the BuiltMesh is moved, but the model must outlive it.
struct BuiltGroup {
  const OstrelOptFaceGroup* group;
  uint32_t start;
  uint32_t count;
};

struct BuiltMesh {
  // Position in the model's mesh list. It differs from the position in the list of built meshes as
  // soon as an earlier mesh is left out.
  int32_t optIndex = 0;
  std::vector<float> vertices;  // 8 per vertex: position, normal, u, v
  // From a vertex's key to its index in vertices, counted in vertices and not in floats.
  std::unordered_map<VertexKey, uint32_t, VertexKeyHash> lookup;
  std::vector<uint16_t> indices;
  std::vector<BuiltGroup> groups;
  uint32_t primitives = 0;
  uint32_t zeroRepairs = 0;
  uint32_t opposedRepairs = 0;
  // Set by built_mesh_emit_corner and read once all groups are done, when it makes the whole mesh
  // be refused.
  bool tooManyVertices = false;
};

// For example (4096, 8192, 0) becomes (-100, 0, -200). The map mirrors space (its determinant is
// negative), so a triangle's winding turns over with it. The two pointers must not overlap,
// because out[1] is written before p[1] is read.
void map_position(const float* p, float* out) {
  out[0] = -p[0] * k;
  out[1] = p[2] * k;
  out[2] = -p[1] * k;
}

// The same axis change without the unit scale, so lengths are kept and a unit vector stays one.
// Here too the input and output must be separate arrays.
void map_direction(const float* d, float* out) {
  out[0] = -d[0];
  out[1] = d[2];
  out[2] = -d[1];
}

void normalize(float* v) {
  const double length = std::sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
  // A vector of nearly no length is left as it is; dividing by it would fill the vertex with
  // infinities or NaN.
  if (length > 1e-9) {
    for (int i = 0; i < 3; ++i) v[i] = (float)(v[i] / length);
  }
}

// One corner: appends its vertex (or finds the equal one) and its index.
void built_mesh_emit_corner(BuiltMesh* built, const OstrelOptMesh& mesh, const OstrelOptFace& face, int slot,
                            const float* opt_normal) {
  float v[8];
  // Reads the position without a check of its own: the caller has already passed the face through
  // face_in_range.
  map_position(&mesh.vertices[3 * (size_t)face.vertex[slot]], v);
  map_direction(opt_normal, v + 3);
  normalize(v + 3);
  const int32_t uv = face.texCoord[slot];
  // A missing or out-of-range texture coordinate gives (0, 0) and does not cost the face.
  v[6] = uv >= 0 && uv < mesh.texCoordCount ? mesh.texCoords[2 * (size_t)uv] : 0.0f;
  v[7] = uv >= 0 && uv < mesh.texCoordCount ? mesh.texCoords[2 * (size_t)uv + 1] : 0.0f;
  bool keyed = true;
  VertexKey key;
  for (int i = 0; i < 8; ++i) {
    if (std::isnan(v[i])) keyed = false;
    // Only the key gets the cleaned zero. The vertex keeps its own floats, so corners that differ
    // only in the sign of a zero share the vertex of whichever came first.
    const float f = v[i] == 0.0f ? 0.0f : v[i];
    std::memcpy(&key.bits[i], &f, 4);
  }
  if (keyed) {
    auto found = built->lookup.find(key);
    if (found != built->lookup.end()) {
      built->indices.push_back((uint16_t)found->second);
      return;
    }
  }
  const uint32_t index = (uint32_t)(built->vertices.size() / 8);
  // A u16 index cannot name more vertices: the mesh is refused rather than
  // letting its indices wrap onto the wrong vertices.
  if (index >= OSTREL_OPT_MAX_MESH_VERTICES) {
    built->tooManyVertices = true;
    built->indices.push_back(0);
    return;
  }
  built->vertices.insert(built->vertices.end(), v, v + 8);
  if (keyed) built->lookup.emplace(key, index);
  built->indices.push_back((uint16_t)index);
}

// A negative fourth index marks a triangle, so only three corners are tested then. Vertex indices
// alone are covered; normal and texture coordinate indices are tested where they are used.
bool face_in_range(const OstrelOptMesh& mesh, const OstrelOptFace& face) {
  const int corners = face.vertex[3] < 0 ? 3 : 4;
  for (int c = 0; c < corners; ++c) {
    if (face.vertex[c] < 0 || face.vertex[c] >= mesh.vertexCount) return false;
  }
  return true;
}

// Whether the builder's winding (corners 0, 2, 1) gives a normal against
// the face's stated one. A face without a usable stated normal keeps the
// builder's winding.
bool WoundAgainstFaceNormal(const OstrelOptMesh& mesh, const OstrelOptFace& face) {
  const float* p[3] = {&mesh.vertices[3 * (size_t)face.vertex[0]], &mesh.vertices[3 * (size_t)face.vertex[1]],
                       &mesh.vertices[3 * (size_t)face.vertex[2]]};
  double e1[3], e2[3];
  // The edges go to corner 2 first and corner 1 second, so their cross product is the normal of
  // the order 0, 2, 1. The k here is a loop counter that hides the unit scale.
  for (int k = 0; k < 3; ++k) e1[k] = (double)p[2][k] - p[0][k], e2[k] = (double)p[1][k] - p[0][k];
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  // Strictly below zero: a face with no area or a zero stated normal gives 0 and counts as not
  // reversed.
  return n[0] * face.faceNormal[0] + n[1] * face.faceNormal[1] + n[2] * face.faceNormal[2] < 0.0;
}

// Builds LOD 0 of one OPT mesh; false when the mesh is left out.
bool built_mesh_from_opt(const OstrelOptModel* model, int32_t mesh_index, const OptGltfOptions& options,
                         const char* name, BuiltMesh* built) {
  const OstrelOptMesh& mesh = model->meshes[mesh_index];
  built->optIndex = mesh_index;
  if (mesh.lodCount < 1 || mesh.lods[0].faceGroupCount < 1) return false;
  const OstrelOptLod& lod = mesh.lods[0];
  // An angle of 0 still smooths through the builder; only a negative one keeps the normals stored
  // in the model.
  const bool smoothing = options.smoothingAngle >= 0.0f;

  std::vector<float> corner_normals;
  std::vector<uint8_t> reversed_faces;
  if (smoothing) {
    std::vector<uint32_t> triangles;
    for (int32_t g = 0; g < lod.faceGroupCount; ++g) {
      const OstrelOptFaceGroup& group = lod.faceGroups[g];
      for (int32_t f = 0; f < group.faceCount; ++f) {
        const OstrelOptFace& face = group.faces[f];
        // With smoothing, one bad face gives up the whole mesh, while the path without smoothing
        // below skips just that face.
        if (!face_in_range(mesh, face)) return false;
        const uint32_t a = (uint32_t)face.vertex[0], b = (uint32_t)face.vertex[1], c = (uint32_t)face.vertex[2];
        // The builder takes its normals from the winding; a face wound the
        // other way about its stated normal is handed over reversed, so that
        // the lit side stays the side the face normal names (the smoothed
        // normals of such faces once pointed inward and the sun lit the
        // craft from behind).
        const bool reversed = WoundAgainstFaceNormal(mesh, face);
        // One flag per face, in group and face order. The second pass reads them back by a running
        // count, so both loops must visit the same faces in the same order.
        reversed_faces.push_back(reversed ? 1 : 0);
        if (reversed) {
          triangles.insert(triangles.end(), {a, b, c});
          if (face.vertex[3] >= 0) triangles.insert(triangles.end(), {a, c, (uint32_t)face.vertex[3]});
        } else {
          // A quad 0, 1, 2, 3 is handed over as 0, 2, 1 and 0, 3, 2: the same two triangles that
          // the second pass makes, each with its last two corners exchanged.
          triangles.insert(triangles.end(), {a, c, b});
          if (face.vertex[3] >= 0) triangles.insert(triangles.end(), {a, (uint32_t)face.vertex[3], c});
        }
      }
    }
    if (triangles.empty() || mesh.vertexCount <= 0) return false;
    // The positions go in unmapped, with a stride of 12 bytes for three floats. The normals that
    // come back are therefore in OPT axes too, and are mapped in built_mesh_emit_corner like the
    // stored ones.
    OstrelMeshNormalsInput input{mesh.vertices, 12, (uint32_t)mesh.vertexCount, triangles.data(),
                                 (uint32_t)(triangles.size() / 3), options.smoothingAngle};
    // Three floats for each corner; triangles already holds one entry per corner.
    corner_normals.resize(triangles.size() * 3);
    OstrelMeshNormalsError error{};
    if (!Ostrel_MeshNormalsBuildCorners(&input, corner_normals.data(), &error)) {
      std::fprintf(stderr, "opt2gltf: normal build failed: %s\n", error.message);
      return false;
    }
  }

  // For each vertex, the last group in which its normal was settled. Starting at -1, which is no
  // group number, it needs no clearing between groups.
  std::vector<int32_t> canonical_stamp(mesh.vertexCount > 0 ? (size_t)mesh.vertexCount : 0, -1);
  std::vector<float> canonical((size_t)canonical_stamp.size() * 3);
  size_t triangle = 0, face_number = 0;
  for (int32_t g = 0; g < lod.faceGroupCount; ++g) {
    const OstrelOptFaceGroup& group = lod.faceGroups[g];
    const uint32_t start = (uint32_t)built->indices.size();
    for (int32_t f = 0; f < group.faceCount; ++f) {
      const OstrelOptFace& face = group.faces[f];
      if (!smoothing && !face_in_range(mesh, face)) continue;  // abandoned: no triangle for it
      // A quad is cut along the diagonal from corner 0 to corner 2. The order must match the first
      // pass, because the smoothed normals are found by triangle number.
      const int slots[2][3] = {{0, 1, 2}, {0, 2, 3}};
      const int triangles = face.vertex[3] < 0 ? 1 : 2;
      // A face wound the other way round its stated normal than the files
      // wind their faces has its triangles' last two indices swapped: the
      // scene culls a triangle by its winding, while the classic frame shows
      // a face from the side its normal names. Kept in file order, the faces
      // of such a craft were culled on the near side and drawn on the far
      // one: the craft showed the inside of its far half, lit by the sun
      // where the classic craft lies in its own shade.
      const bool reversed = smoothing ? reversed_faces[face_number++] != 0 : WoundAgainstFaceNormal(mesh, face);
      for (int t = 0; t < triangles; ++t, ++triangle) {
        for (int corner = 0; corner < 3; ++corner) {
          const int slot = slots[t][corner];
          float normal[3];
          if (smoothing) {
            // Finds where the builder saw this corner. For a face that is not reversed, the second
            // triangle went in as 0, 3, 2, so corner 1 here (slot 2) was the builder's corner 2.
            // Reversed faces went in unswapped and need no exchange.
            static const int kBuilderCorner[2][3] = {{0, 2, 1}, {0, 1, 2}};
            const size_t builder = (size_t)kBuilderCorner[reversed ? 1 : 0][corner];
            // Nine floats per triangle and three per corner: triangle 2 with builder corner 1
            // starts at float 21.
            std::memcpy(normal, &corner_normals[9 * triangle + 3 * builder], sizeof normal);
          } else {
            const int32_t n = face.normal[slot];
            // A corner whose normal index is out of range takes the face's stated normal.
            const float* chosen = n >= 0 && n < mesh.normalCount ? &mesh.normals[3 * (size_t)n] : face.faceNormal;
            std::memcpy(normal, chosen, sizeof normal);
            if (options.repairNormals) {
              const int32_t v = face.vertex[slot];
              float* fixed = &canonical[3 * (size_t)v];
              // The first corner to use a vertex within a group settles its normal, and later
              // corners of that group take the same one whatever their own index says. The next
              // group settles it afresh, so a hard edge between groups can stay.
              if (canonical_stamp[(size_t)v] != g) {
                canonical_stamp[(size_t)v] = g;
                const double length_sq =
                    (double)normal[0] * normal[0] + (double)normal[1] * normal[1] + (double)normal[2] * normal[2];
                const double facing = (double)normal[0] * face.faceNormal[0] + (double)normal[1] * face.faceNormal[1] +
                                      (double)normal[2] * face.faceNormal[2];
                // A normal with next to no length has no direction to compare, so it is replaced
                // before the facing test can matter. For example, (0, 0, 1) against a face normal
                // of (0, 0, -1) faces away and is turned over.
                if (length_sq < 1e-12) {
                  std::memcpy(normal, face.faceNormal, sizeof normal);
                  ++built->zeroRepairs;
                } else if (facing < 0) {
                  for (float& x : normal) x = -x;
                  ++built->opposedRepairs;
                }
                std::memcpy(fixed, normal, sizeof normal);
              }
              std::memcpy(normal, fixed, sizeof normal);
            }
          }
          built_mesh_emit_corner(built, mesh, face, slot, normal);
        }
        // Turns 0, 1, 2 into 0, 2, 1. Only indices move; each vertex keeps the normal and texture
        // coordinates it was emitted with.
        if (reversed) std::swap(built->indices[built->indices.size() - 1], built->indices[built->indices.size() - 2]);
      }
    }
    const uint32_t count = (uint32_t)built->indices.size() - start;
    // A group without triangles is recorded as well, with a count of 0, and build passes over it
    // when it makes primitives.
    built->groups.push_back({&group, start, count});
    if (count > 0) ++built->primitives;
  }
  if (built->tooManyVertices) {
    std::fprintf(stderr, "opt2gltf: %s: mesh %d has more than %u distinct corners; left out\n", name, mesh_index,
                 OSTREL_OPT_MAX_MESH_VERTICES);
    return false;
  }
  // False for a mesh without triangles, so each mesh that build keeps has at least one vertex and
  // one primitive.
  return !built->indices.empty();
}

// Pads the data buffer to a multiple of 4 and appends: the piece's offset.
size_t bin_append(std::vector<unsigned char>* data, const void* bytes, size_t size) {
  // With 6 bytes in the buffer, (6 + 3) & ~3 gives 8, so two zero bytes are added. Without this,
  // floats that follow an odd number of 16-bit indices would start off their 4-byte boundary.
  data->resize((data->size() + 3) & ~(size_t)3, 0);
  const size_t offset = data->size();
  data->insert(data->end(), (const unsigned char*)bytes, (const unsigned char*)bytes + size);
  return offset;
}

// Each accessor gets a buffer view of its own, which is why its own offset is 0. Buffer 0 must
// already exist. The result is an index, not a reference, because the next call may move the list.
int add_accessor(OstrelGltfDocument* d, const void* bytes, size_t size, size_t count, int type, int component,
                 int target) {
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = bin_append(&d->buffers[0].data, bytes, size);
  view.byteLength = size;
  view.target = target;
  d->bufferViews.push_back(view);
  tinygltf::Accessor accessor;
  accessor.bufferView = (int)d->bufferViews.size() - 1;
  accessor.byteOffset = 0;
  accessor.componentType = component;
  accessor.type = type;
  accessor.count = count;
  d->accessors.push_back(accessor);
  return (int)d->accessors.size() - 1;
}

// An index outside the model's textures maps to the place just after the last textured material:
// with 3 textures, both -1 and 7 give 3. The material list therefore needs one more entry than
// there are textures.
int material_of(const OstrelOptModel* model, int32_t texture) {
  return texture >= 0 && texture < model->textureCount ? texture : model->textureCount;
}

std::string component_text(const OstrelOptMesh& mesh) {
  const OstrelOptDescriptor& w = mesh.descriptor;
  const bool has = mesh.hasDescriptor != 0;
  std::string text = format("{\"role\":\"component\",\"meshType\":%d,\"explosionFlags\":%u,\"targetId\":%d",
                            has ? w.meshType : 0, has ? w.explosionFlags : 0u, has ? w.targetId : 0);
  if (has) {
    // A span is a size and has no sign: its axes change places as in map_position, but none is
    // negated. Nine significant digits are enough to read the same float back.
    text += format(",\"span\":[%.9g,%.9g,%.9g]", w.span[0] * k, w.span[2] * k, w.span[1] * k);
    text += format(",\"center\":[%.9g,%.9g,%.9g]", -w.center[0] * k, w.center[2] * k, -w.center[1] * k);
    // The two negated axes swap minimum and maximum.
    text += format(",\"boundsMin\":[%.9g,%.9g,%.9g]", -w.boundsMax[0] * k, w.boundsMin[2] * k, -w.boundsMax[1] * k);
    text += format(",\"boundsMax\":[%.9g,%.9g,%.9g]", -w.boundsMin[0] * k, w.boundsMax[2] * k, -w.boundsMin[1] * k);
    // A target id of 0 leaves the target point out of the text altogether.
    if (w.targetId != 0) {
      text += format(",\"target\":[%.9g,%.9g,%.9g]", -w.target[0] * k, w.target[2] * k, -w.target[1] * k);
    }
  }
  if (mesh.hasRotationScale) {
    const OstrelOptRotationScale& r = mesh.rotationScale;
    // Axes are stored as scaled integers or floats of large range and get this factor, while the
    // pivot is a position and gets the unit scale.
    const float a = OSTREL_OPT_AXIS_SCALE;
    text += format(",\"rotation\":{\"pivot\":[%g,%g,%g]", -r.pivot[0] * k, r.pivot[2] * k, -r.pivot[1] * k);
    text += format(",\"rotationAxis\":[%g,%g,%g]", -r.rotationAxis[0] * a, r.rotationAxis[2] * a, -r.rotationAxis[1] * a);
    text += format(",\"directionAxis\":[%g,%g,%g]", -r.directionAxis[0] * a, r.directionAxis[2] * a,
                   -r.directionAxis[1] * a);
    text += format(",\"upAxis\":[%g,%g,%g]}", -r.upAxis[0] * a, r.upAxis[2] * a, -r.upAxis[1] * a);
  }
  return text + "}";
}

// The word holds alpha in its top byte, then red, green and blue; the output order is red, green,
// blue, alpha. 0x80FF0000 gives (1, 0, 0, 0.502).
void color_of(uint32_t word, float* out) {
  out[0] = (float)((word >> 16) & 0xFF) / 255.0f;
  out[1] = (float)((word >> 8) & 0xFF) / 255.0f;
  out[2] = (float)(word & 0xFF) / 255.0f;
  out[3] = (float)((word >> 24) & 0xFF) / 255.0f;
}

std::string glow_text(const OstrelOptEngineGlow& glow) {
  float core[4], outer[4];
  color_of(glow.coreColor, core);
  color_of(glow.outerColor, outer);
  return format("{\"role\":\"engineGlow\",\"enabled\":%s,\"coreColor\":[%g,%g,%g,%g],\"outerColor\":[%g,%g,%g,%g]}",
                glow.disabled == 0 ? "true" : "false", core[0], core[1], core[2], core[3], outer[0], outer[1],
                outer[2], outer[3]);
}

// The quaternion (x, y, z, w) of the rotation whose columns are X, Y, Z.
void quaternion_from_columns(const float* X, const float* Y, const float* Z, double* q) {
  const double m00 = X[0], m10 = X[1], m20 = X[2];
  const double m01 = Y[0], m11 = Y[1], m21 = Y[2];
  const double m02 = Z[0], m12 = Z[1], m22 = Z[2];
  const double trace = m00 + m11 + m22;
  // Each branch divides by a root taken from the largest usable term, which keeps s away from 0.
  // The identity has trace 3, so s is 4 and q is (0, 0, 0, 1). A half turn about x has trace -1
  // and takes the next branch, giving (1, 0, 0, 0).
  if (trace > 0) {
    const double s = 2 * std::sqrt(trace + 1);
    q[3] = s / 4, q[0] = (m21 - m12) / s, q[1] = (m02 - m20) / s, q[2] = (m10 - m01) / s;
  } else if (m00 > m11 && m00 > m22) {
    const double s = 2 * std::sqrt(1 + m00 - m11 - m22);
    q[3] = (m21 - m12) / s, q[0] = s / 4, q[1] = (m01 + m10) / s, q[2] = (m02 + m20) / s;
  } else if (m11 > m22) {
    const double s = 2 * std::sqrt(1 + m11 - m00 - m22);
    q[3] = (m02 - m20) / s, q[0] = (m01 + m10) / s, q[1] = s / 4, q[2] = (m12 + m21) / s;
  } else {
    const double s = 2 * std::sqrt(1 + m22 - m00 - m11);
    q[3] = (m10 - m01) / s, q[0] = (m02 + m20) / s, q[1] = (m12 + m21) / s, q[2] = s / 4;
  }
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (length > 1e-9) {
    for (int i = 0; i < 4; ++i) q[i] /= length;
  }
}

bool set_flight_extension(tinygltf::Node* node, const std::string& text) {
  return OstrelGltf_SetExtension(&node->extensions, "OSTREL_flight_model", text.c_str()) != 0;
}

// Fills the handle in a fixed order: buffer, textures and materials, meshes, nodes, scene. On
// failure it returns 0 with the document half filled, and the caller deletes the handle.
int build(const OstrelOptModel* model, const char* name, const OptGltfOptions& options, OptGltf* handle,
          char* message) {
  OstrelGltfDocument* d = &handle->document;
  d->asset.generator = "opt2gltf";
  d->asset.version = "2.0";
  tinygltf::Buffer buffer;
  buffer.uri = format("%s.bin", name);
  // Has to come before any add_accessor call, which appends to buffer 0.
  d->buffers.push_back(buffer);
  if (!opt_gltf_build_textures(model, name, options.emissive, options.alphaOverrides, options.alphaOverrideCount, d,
                               &handle->pixels, message)) {
    return 0;
  }

  std::vector<BuiltMesh> built;
  for (int32_t i = 0; i < model->meshCount; ++i) {
    // A new BuiltMesh for each OPT mesh, so whatever a refused mesh had gathered is dropped with
    // it.
    BuiltMesh mesh;
    if (built_mesh_from_opt(model, i, options, name, &mesh)) built.push_back(std::move(mesh));
  }
  uint32_t zero = 0, opposed = 0;
  for (const BuiltMesh& b : built) zero += b.zeroRepairs, opposed += b.opposedRepairs;
  if (zero || opposed) {
    std::fprintf(stderr, "opt2gltf: %s: repaired %u zero + %u face-opposed canonical normals\n", name, zero, opposed);
  }

  int32_t variants = 1;
  for (const BuiltMesh& b : built)
    for (const BuiltGroup& g : b.groups) variants = g.group->alternativeCount > variants ? g.group->alternativeCount : variants;
  // At most four variants are offered, however many alternatives a group has. With one, no variant
  // extension is written at all.
  variants = variants > 4 ? 4 : variants;
  if (variants > 1) {
    tinygltf::Value::Array list;
    for (int32_t v = 0; v < variants; ++v) {
      tinygltf::Value::Object variant;
      variant["name"] = tinygltf::Value(format("Variant%d", v));
      list.push_back(tinygltf::Value(std::move(variant)));
    }
    tinygltf::Value::Object extension;
    extension["variants"] = tinygltf::Value(std::move(list));
    d->extensions["KHR_materials_variants"] = tinygltf::Value(std::move(extension));
  }

  for (const BuiltMesh& b : built) {
    const size_t count = b.vertices.size() / 8;
    std::vector<float> positions(count * 3), normals(count * 3), uvs(count * 2);
    std::vector<double> low(3), high(3);
    for (size_t v = 0; v < count; ++v) {
      for (int c = 0; c < 3; ++c) {
        const float p = b.vertices[8 * v + (size_t)c];
        positions[3 * v + (size_t)c] = p;
        normals[3 * v + (size_t)c] = b.vertices[8 * v + 3 + (size_t)c];
        // The first vertex seeds both limits, so they never start from an invented 0 that lies
        // outside the mesh.
        low[(size_t)c] = v == 0 || p < low[(size_t)c] ? p : low[(size_t)c];
        high[(size_t)c] = v == 0 || p > high[(size_t)c] ? p : high[(size_t)c];
      }
      uvs[2 * v] = b.vertices[8 * v + 6];
      uvs[2 * v + 1] = b.vertices[8 * v + 7];
    }
    const int position = add_accessor(d, positions.data(), positions.size() * 4, count, TINYGLTF_TYPE_VEC3,
                                      TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TARGET_ARRAY_BUFFER);
    // glTF requires minimum and maximum on a POSITION accessor. They are set through the index
    // because the accessor list grows again just below.
    d->accessors[(size_t)position].minValues = low;
    d->accessors[(size_t)position].maxValues = high;
    const int normal = add_accessor(d, normals.data(), normals.size() * 4, count, TINYGLTF_TYPE_VEC3,
                                    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TARGET_ARRAY_BUFFER);
    const int uv = add_accessor(d, uvs.data(), uvs.size() * 4, count, TINYGLTF_TYPE_VEC2,
                                TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TARGET_ARRAY_BUFFER);
    const OstrelOptMesh& opt = model->meshes[b.optIndex];
    tinygltf::Mesh mesh;
    mesh.name = format("Mesh%02d_%s", b.optIndex, opt_mesh_type_name(opt.hasDescriptor ? opt.descriptor.meshType : 0));
    for (const BuiltGroup& g : b.groups) {
      // An empty group may start at the very end of the index list, where there is no element to
      // take the address of below.
      if (g.count == 0) continue;
      tinygltf::Primitive primitive;
      // All primitives of a mesh share its three vertex accessors; only the indices are separate
      // for each group.
      primitive.attributes["POSITION"] = position;
      primitive.attributes["NORMAL"] = normal;
      primitive.attributes["TEXCOORD_0"] = uv;
      primitive.indices = add_accessor(d, &b.indices[g.start], (size_t)g.count * 2, g.count, TINYGLTF_TYPE_SCALAR,
                                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      primitive.mode = TINYGLTF_MODE_TRIANGLES;
      primitive.material = material_of(model, g.group->texture);
      const int32_t alternatives = g.group->alternativeCount;
      if (variants > 1 && alternatives > 1) {
        // A group with fewer alternatives than the model has variants repeats its last one: with 4
        // variants and 2 alternatives the choices are 0, 1, 1, 1.
        const int32_t last = (alternatives < 4 ? alternatives : 4) - 1;
        tinygltf::Value::Array mappings;
        for (int32_t v = 0; v < variants; ++v) {
          tinygltf::Value::Object mapping;
          mapping["material"] = tinygltf::Value(material_of(model, opt_face_group_texture(g.group, v < last ? v : last)));
          mapping["variants"] = tinygltf::Value(tinygltf::Value::Array{tinygltf::Value(v)});
          mappings.push_back(tinygltf::Value(std::move(mapping)));
        }
        tinygltf::Value::Object extension;
        extension["mappings"] = tinygltf::Value(std::move(mappings));
        primitive.extensions["KHR_materials_variants"] = tinygltf::Value(std::move(extension));
      }
      mesh.primitives.push_back(primitive);
    }
    d->meshes.push_back(mesh);
  }

  // Nodes: the root, one component per built mesh, then per component its
  // hardpoints and engine glows.
  d->nodes.resize(1 + built.size());
  tinygltf::Node& root = d->nodes[0];
  root.name = format("OPT_%s", name);
  bool extensions_ok = set_flight_extension(&root, "{\"role\":\"model\"}");
  for (size_t i = 0; i < built.size(); ++i) {
    const OstrelOptMesh& opt = model->meshes[built[i].optIndex];
    const int component = 1 + (int)i;
    // Nodes are reached by index from here on, because the push_back calls below may move the list
    // and leave the root reference dangling.
    d->nodes[0].children.push_back(component);
    d->nodes[(size_t)component].name = d->meshes[i].name;
    // Meshes were appended one per built mesh in this same order, so the two indices agree.
    d->nodes[(size_t)component].mesh = (int)i;
    // The call stands before the && so that it runs even after an earlier failure; the flag keeps
    // the failure until the test behind the loop.
    extensions_ok = set_flight_extension(&d->nodes[(size_t)component], component_text(opt)) && extensions_ok;
    for (int32_t h = 0; h < opt.hardpointCount; ++h) {
      tinygltf::Node node;
      node.name = format("hardpoint_%d", opt.hardpoints[h].type);
      float p[3];
      map_position(opt.hardpoints[h].position, p);
      node.translation = {p[0], p[1], p[2]};
      extensions_ok = set_flight_extension(&node, format("{\"role\":\"hardpoint\",\"type\":%d}", opt.hardpoints[h].type)) &&
                      extensions_ok;
      // The size before the push_back is the index the new node is about to get, so these two
      // lines must keep their order.
      d->nodes[(size_t)component].children.push_back((int)d->nodes.size());
      d->nodes.push_back(node);
    }
    for (int32_t e = 0; e < opt.engineGlowCount; ++e) {
      const OstrelOptEngineGlow& glow = opt.engineGlows[e];
      tinygltf::Node node;
      node.name = format("engine_glow_%d", e);
      float p[3], X[3], Y[3], Z[3];
      map_position(glow.position, p);
      node.translation = {p[0], p[1], p[2]};
      // The size is scaled to glTF units but its axes are not swapped, since a node's scale works
      // along its own right, up and look axes.
      node.scale = {glow.size[0] * k, glow.size[1] * k, glow.size[2] * k};
      map_direction(glow.right, X), normalize(X);
      map_direction(glow.up, Y), normalize(Y);
      map_direction(glow.look, Z), normalize(Z);
      double q[4];
      // Expects columns of unit length, hence the normalize calls just above.
      quaternion_from_columns(X, Y, Z, q);
      node.rotation = {q[0], q[1], q[2], q[3]};
      extensions_ok = set_flight_extension(&node, glow_text(glow)) && extensions_ok;
      d->nodes[(size_t)component].children.push_back((int)d->nodes.size());
      d->nodes.push_back(node);
    }
  }
  if (!extensions_ok) return OstrelGltf_Fail(message, "could not compose the flight extension of %s", name);

  tinygltf::Scene scene;
  scene.name = "Scene";
  scene.nodes = {0};
  d->scenes.push_back(scene);
  d->defaultScene = 0;
  d->extensionsUsed.push_back("OSTREL_flight_model");
  if (variants > 1) d->extensionsUsed.push_back("KHR_materials_variants");
  return 1;
}

// A plain file-name component: the name becomes file names inside the
// output folder and must not reach outside it.
bool plain_file_name(const char* name) {
  // The null test has to come first. Two dots are refused anywhere, so even "a..b" is turned down.
  if (!name || !name[0] || std::strstr(name, "..")) return false;
  return std::strpbrk(name, "/\\:") == nullptr;
}

bool make_folder(const std::string& path) {
  SDL_PathInfo info;
  // Something that exists already must be a folder; a file in its place counts as a failure.
  if (SDL_GetPathInfo(path.c_str(), &info)) return info.type == SDL_PATHTYPE_DIRECTORY;
  return SDL_CreateDirectory(path.c_str());
}

bool write_bytes(const std::string& path, const void* bytes, size_t size) {
  SDL_IOStream* io = SDL_IOFromFile(path.c_str(), "wb");
  if (!io) return false;
  const bool written = SDL_WriteIO(io, bytes, size) == size;
  // The close comes first in the condition so that the stream is closed after a short write too. A
  // failing close also counts, as buffered bytes may be lost in it.
  return SDL_CloseIO(io) && written;
}

void append_png(void* context, void* data, int size) {
  // The encoder may deliver the image in several pieces, so each one is added to the end of the
  // caller's vector.
  std::vector<unsigned char>* out = (std::vector<unsigned char>*)context;
  out->insert(out->end(), (unsigned char*)data, (unsigned char*)data + size);
}

bool write_png(const std::string& path, const uint8_t* rgba, int32_t width, int32_t height) {
  std::vector<unsigned char> png;
  if (!stbi_write_png_to_func(&append_png, &png, width, height, 4, rgba, width * 4)) return false;
  return write_bytes(path, png.data(), png.size());
}

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

int OptGltf_BuildMemory(const OstrelOptModel* model, const char* name, const OptGltfOptions* options,
                        OptGltf** out_handle, char* message) {
  // Both outputs are cleared before the arguments are tested, so a caller can read them after any
  // failure.
  if (out_handle) *out_handle = nullptr;
  if (message) message[0] = 0;
  if (!out_handle || !model || !name) return 0;
  const OptGltfOptions defaults{-1.0f, 1, 0, nullptr, 0};
  const OptGltfOptions& used = options ? *options : defaults;
  OptGltf* handle = new (std::nothrow) OptGltf();
  if (!handle) return OstrelGltf_Fail(message, "out of memory");
  // Exhausted memory anywhere in the build fails the build and releases
  // everything; it never ends the process.
  try {
    if (!build(model, name, used, handle, message)) {
      delete handle;
      return 0;
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "opt2gltf: oom\n");
    delete handle;
    // A message already written by the build is kept; this one only fills an empty place.
    if (message && !message[0]) OstrelGltf_Fail(message, "out of memory while converting %s", name);
    return 0;
  }
  *out_handle = handle;
  return 1;
}

const OstrelGltfDocument* OptGltf_Data(const OptGltf* handle) { return handle ? &handle->document : nullptr; }

// The view points into the handle's own pixels and copies nothing, so it must not be used after
// OptGltf_Free. On failure the view is left untouched.
int OptGltf_ImageView(const OptGltf* handle, int image, OstrelGltfImageView* out_view) {
  if (!handle || !out_view || image < 0 || (size_t)image >= handle->pixels.size()) return 0;
  const OptGltfImagePixels& p = handle->pixels[(size_t)image];
  if (p.rgba.empty() || p.width <= 0 || p.height <= 0) return 0;
  out_view->pixels = p.rgba.data();
  out_view->width = p.width;
  out_view->height = p.height;
  return 1;
}

// Null is allowed, since delete ignores it.
void OptGltf_Free(OptGltf* handle) { delete handle; }

int OptGltf_WriteFiles(const OptGltf* handle, const char* folder, const char* name) {
  if (!handle || !folder || !plain_file_name(name)) return 0;
  const std::string base = folder;
  // Folder and name together may have at most 1007 characters. This is tested before anything is
  // created on disk.
  if (base.size() + std::strlen(name) + 16 >= 1024) return 0;
  if (!make_folder(base) || !make_folder(join(base, "textures"))) return 0;
  try {
    const OstrelGltfDocument& source = handle->document;
    // An image without pixels has no URI in memory; a file must name one
    // (glTF readers refuse an image with neither URI nor buffer view), so
    // it is written as a single grey texel like the untextured material.
    OstrelGltfDocument document = source;
    static const uint8_t kGrey[4] = {153, 153, 153, 255};
    for (size_t i = 0; i < document.images.size(); ++i) {
      tinygltf::Image& image = document.images[i];
      OstrelGltfImageView view{};
      const bool has_pixels = OptGltf_ImageView(handle, (int)i, &view);
      // Only an image with neither URI nor buffer view is given the grey texel. One that has
      // either but no pixels keeps its entry, and no PNG is written for it.
      if (image.uri.empty() && image.bufferView < 0) {
        image.uri = format("textures/%s_Tex%02d.png", name, (int)i);
        image.mimeType = "image/png";
        view = {kGrey, 1, 1};
      } else if (!has_pixels) {
        continue;
      }
      // Only plain names inside "textures" are written.
      if (image.uri.compare(0, 9, "textures/") != 0 || !plain_file_name(image.uri.c_str() + 9)) return 0;
      if (!write_png(join(base, image.uri), view.pixels, view.width, view.height)) return 0;
    }
    const std::string gltf_path = join(base, format("%s.gltf", name));
    // The changed copy is written, so that the new image URIs reach the file while the handle's
    // document stays as it was.
    if (!OstrelGltf_WriteFile(&document, gltf_path.c_str(), 0, nullptr)) return 0;
    const std::vector<unsigned char>& data = source.buffers[0].data;
    // build took the buffer's URI from the name it was given, so this name should be the same one
    // for the document to find its data.
    if (!write_bytes(join(base, format("%s.bin", name)), data.data(), data.size())) return 0;
    size_t primitives = 0;
    for (const tinygltf::Mesh& mesh : source.meshes) primitives += mesh.primitives.size();
    size_t variants = 0;
    if (auto found = source.extensions.find("KHR_materials_variants"); found != source.extensions.end()) {
      variants = found->second.Get("variants").ArrayLen();
    }
    std::printf("%s -> %s\n  meshes=%zu primitives=%zu vertices=(per-mesh) variants=%zu\n"
                "  textures=%zu materials=%zu bin=%zu bytes\n",
                name, gltf_path.c_str(), source.meshes.size(), primitives, variants, source.textures.size(),
                source.materials.size(), data.size());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "opt2gltf: oom\n");
    return 0;
  }
}

int opt2gltf_convert(const OstrelOptModel* model, const char* folder, const char* name, float smoothing_angle,
                     uint8_t repair_normals, uint8_t emissive) {
  const OptGltfOptions options{smoothing_angle, repair_normals, emissive, nullptr, 0};
  OptGltf* handle = nullptr;
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  if (!OptGltf_BuildMemory(model, name, &options, &handle, message)) {
    // The message is empty when an argument was null, and then nothing is printed. Reading it is
    // fine in each case, because OptGltf_BuildMemory empties it first.
    if (message[0]) std::fprintf(stderr, "opt2gltf: %s\n", message);
    return 0;
  }
  const int ok = OptGltf_WriteFiles(handle, folder, name);
  // Freed whether or not the writing succeeded; the result was saved first.
  OptGltf_Free(handle);
  return ok;
}
