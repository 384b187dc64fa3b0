// DOS mesh builder: one normalised DOS shape model (a kind-8 asset source of
// the capture's DOS assets) becomes a KsDosMesh, four GPU buffers (vertices,
// 32-bit indices, marking records, marking points) with a table of index
// ranges and a radius per component. Polygons are triangulated here by ear
// clipping; lines become quads that the vertex shader widens on screen;
// painted markings become outlines in the face's plane that the fragment
// shader tests against. Anything malformed fails the whole model. The growth
// rule of the builder's arrays (KsDosMesh_Grow) is shared by the other DOS
// modules of the renderer. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct OstrelBuffer;
struct OstrelCommandBuffer;
struct KsRenderAssetSource;
struct KsDosModel;
struct KsDosLod;
struct KsDosFace;

struct KsDosMeshRange {
  uint32_t first_polygon, polygon_count;
  uint32_t first_line, line_count;
  float radius;  // model units, line ends counting twice their width
};

struct KsDosMesh {
  OstrelBuffer* vertices;     // KsDosMeshVertex, stride 92
  OstrelBuffer* indices;      // u32
  OstrelBuffer* marks;        // KsDosMark
  OstrelBuffer* mark_points;  // KsDosMarkPoint
  uint16_t component_count;
  KsDosMeshRange* ranges;
};

// The GPU vertex, the same for polygon corners and line corners.
struct KsDosMeshVertex {
  float a[3];            // position, or end point A
  float b[3];            // end point B (lines)
  float face_normal[3];
  float normal[3];       // vertex normal, or the normal at this corner's end
  float other_normal[3]; // lines: the normal at the other end
  float uv[2];           // planar coordinates (polygons)
  float colour, flags, first_mark, mark_count;
  float width, corner;   // lines
};
static_assert(sizeof(KsDosMeshVertex) == 92, "DOS mesh vertex is 92 bytes");

struct KsDosMark {
  uint32_t first_point, point_count;
  uint32_t colour;
  uint32_t width;  // 0 for outlines
  float depth_limit;
  float anchor[3];
};
static_assert(sizeof(KsDosMark) == 32, "DOS mark is 32 bytes");

struct KsDosMarkPoint {
  float x, y, z, w;
};
static_assert(sizeof(KsDosMarkPoint) == 16, "DOS mark point is 16 bytes");

enum : uint32_t {
  KS_DOS_MESH_FLAG_UNSHADED = 1,
  KS_DOS_MESH_FLAG_DOUBLE_SIDED = 2,
  KS_DOS_MESH_FLAG_SMOOTH = 4,
  KS_DOS_MESH_FLAG_LINE = 8,
  KS_DOS_MESH_BYTE_LIMIT = 64u << 20,
};

// The builder's working state for one model.
struct KsDosMeshBuilder {
  const KsDosModel* model;
  KsDosMeshVertex* vertices;
  uint32_t* indices;
  KsDosMark* marks;
  KsDosMarkPoint* points;
  uint32_t vertex_count, index_count, mark_count, point_count;
  uint32_t vertex_capacity, index_capacity, mark_capacity, point_capacity;
  uint8_t is_1993;
  const char* name;    // the source's path name, for warnings
  uint32_t component;  // the component being built
};

struct KsDosMarkRange {
  uint32_t first, count;
};

// 1 and the mesh built (or, for a bitmap model, untouched); 0 on failure with
// "DOS mesh conversion/upload failed: %s" (the source path) in the message.
int KsDosMesh_Build(OstrelCommandBuffer* cb, const KsRenderAssetSource* source, KsDosMesh* out, char* message,
                    size_t message_size);
// Releases the buffers and the range table and zeroes the record (a zeroed
// record is accepted).
void KsDosMesh_Destroy(KsDosMesh* mesh);
// A built mesh on the heap for the asset cache (null with the message on
// failure, and for a bitmap model, which has no mesh), and its release.
KsDosMesh* KsDosMesh_Create(OstrelCommandBuffer* cb, const KsRenderAssetSource* source, char* message,
                            size_t message_size);
void KsDosMesh_Free(KsDosMesh* mesh);
// The special world's synthetic quad model: 17 one-polygon components of
// four vertices, the unit square in fill colours 0xB0-0xBF (0-15) and the
// horizon's trapezoid in 0xB1 (16). Null on failure.
KsDosMesh* KsDosMesh_CreateQuad(OstrelCommandBuffer* cb);
// Grows *array to hold at least `needed` elements: 1 when it does, 0 when it
// cannot (the array and capacity stay as they were).
int KsDosMesh_Grow(void** array, uint32_t* capacity, uint32_t needed, size_t element_size);

// The builder's steps, 1 or 0. The triangulation answers
// KS_DOS_MESH_NO_EAR for an outline that crosses itself so that no ear is
// left; the polygon step then drops that face (with a warning naming model,
// component and face) and the model is kept.
enum { KS_DOS_MESH_NO_EAR = -1 };
int KsDosMesh_Polygon(KsDosMeshBuilder* builder, const KsDosLod* component, const KsDosFace* face,
                      uint32_t face_index);
int KsDosMesh_AddLine(KsDosMeshBuilder* builder, const KsDosLod* component, const KsDosFace* face, uint32_t a,
                      uint32_t b, uint32_t width, uint32_t colour, uint32_t flags);
int KsDosMesh_Triangulate(const float (*points)[2], uint32_t count, uint32_t base, KsDosMeshBuilder* builder);
int KsDosMesh_Marks(KsDosMeshBuilder* builder, const KsDosLod* component, uint32_t face_index, uint32_t u_axis,
                    uint32_t v_axis, KsDosMarkRange* out);
// Frees the builder's arrays.
void KsDosMesh_FreeBuilder(KsDosMeshBuilder* builder);
