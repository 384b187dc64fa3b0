/*
 * Turns a DOS vector model into GPU buffers for vertices, indices and markings, plus one range
 * record per component. KsDosMesh_Create allocates the mesh and calls KsDosMesh_Build, which sends
 * each component through Component; that appends polygons, then lines, to the arrays of one
 * KsDosMeshBuilder shared by the whole model. Polygons pass through KsDosMesh_Marks and
 * KsDosMesh_Triangulate, while lines become four-vertex quads. The arrays are uploaded only after
 * all components have succeeded. Buffers are created and destroyed through g_sceneGpu, which must
 * be set beforehand. Malformed data fails the whole model, whereas a self-crossing outline is
 * merely dropped.
 */
#include "remaster/assets/dos_mesh.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_gpu.h"
#include "port/present/render_assets.h"
#include "port/present/render_dos_assets.h"

namespace {

// 1/32768, which is exact in a float: a component of 16384 becomes 0.5 and -32768 becomes -1.
const float kQ15 = 0.000030517578125f;
// KsDosMesh_Build compares the source size with this, while KsDosMesh_CreateQuad passes
// sizeof(KsDosModel), so the two must stay equal.
const uint32_t kModelBytes = 64;
// A record is a 16-bit width, two vertex indices and a colour byte, in that order.
const uint32_t kExtraLineBytes = 5;
const uint32_t kMaxMarkEntries = 126;

// The normalised component as this builder names it: the fill colour of a
// one-polygon shape is header byte 1, the extra line list of a 0x40/0x41
// shape starts at the first segment with the segment count after the vertex
// count, and the markings directory sits at the mesh's end position.
uint8_t FillColour(const KsDosLod* c) { return c->byte_after_type; }
// For other types the byte must not be taken as a line count, hence the 0.
uint32_t ExtraLineCount(const KsDosLod* c) { return c->type == 0x40 || c->type == 0x41 ? c->byte_after_vertex_count : 0; }
uint32_t ExtraLineOffset(const KsDosLod* c) { return c->face_data_offset; }
uint32_t MarkingsOffset(const KsDosLod* c) { return c->end_offset; }

// Faces and two-vertex lines of an even component type are flagged unshaded.
bool Even(uint8_t type) { return type % 2 == 0; }

void Q15(const int16_t in[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = in[i] * kQ15;
}

void Position(const KsDosLod* c, uint32_t index, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = (float)c->vertices[index][i];
}

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Reads low byte first and one byte at a time, so the word may sit at an odd address.
uint16_t Read16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Reserves room only; the caller raises vertex_count as it writes. The array may move, so no
// reference to a vertex may be held across this call.
bool GrowVertices(KsDosMeshBuilder* b, uint32_t more) {
  if (more > UINT32_MAX - b->vertex_count) return false;
  return KsDosMesh_Grow((void**)&b->vertices, &b->vertex_capacity, b->vertex_count + more, sizeof(KsDosMeshVertex));
}

bool GrowIndices(KsDosMeshBuilder* b, uint32_t more) {
  if (more > UINT32_MAX - b->index_count) return false;
  return KsDosMesh_Grow((void**)&b->indices, &b->index_capacity, b->index_count + more, sizeof(uint32_t));
}

// One mark point from its three bytes (e, s, t) of a face's markings.
bool MarkPoint(const KsDosMeshBuilder* b, const KsDosLod* c, const KsDosFace& face, const uint8_t* bytes, float out[3]) {
  // e selects three vertex indices two bytes apart in the face's record, at e-1, e+1 and e+3. The
  // middle one is the corner the point is measured from. For a face of 4 vertices e may run from 1
  // to 8.
  const uint32_t e = bytes[0], s = bytes[1], t = bytes[2];
  if (e == 0 || e + 3 >= 2u * face.vertex_count + 4) return false;
  if (s % 2 || t % 2 || s > 30 || t > 30) return false;
  const uint64_t record = face.list_offset;
  const uint64_t size = b->model->raw_size;
  // The furthest byte read is record + e + 3, so that one must lie inside the block.
  if (record + e + 3 >= size) return false;
  const uint8_t* raw = b->model->raw + record;
  const uint32_t v0 = raw[e - 1], v1 = raw[e + 1], v2 = raw[e + 3];
  if (v0 >= c->vertex_count || v1 >= c->vertex_count || v2 >= c->vertex_count) return false;
  for (int i = 0; i < 3; ++i) {
    const float p0 = c->vertices[v0][i], p1 = c->vertices[v1][i], p2 = c->vertices[v2][i];
    // s and t are 32nds of the way from the corner p1 towards p0 and p2. With p1 = 0, p0 = 100, p2
    // = 40, s = 16 and t = 8 the result is 50 + 10 = 60.
    out[i] = p1 + (float)s / 32.0f * (p0 - p1) + (float)t / 32.0f * (p2 - p1);
  }
  return true;
}

// Releases both the builder and whatever the mesh already holds, so a caller can return its result
// at once. `out` must have been zeroed or validly filled before.
int Fail(KsDosMeshBuilder* b, KsDosMesh* out, const KsRenderAssetSource* source, char* message, size_t size) {
  KsDosMesh_FreeBuilder(b);
  KsDosMesh_Destroy(out);
  if (message && size) std::snprintf(message, size, "DOS mesh conversion/upload failed: %s", source->name);
  return 0;
}

OstrelBuffer* Upload(OstrelCommandBuffer* cb, const void* data, uint32_t bytes, uint32_t usage, const char* name) {
  static const uint8_t kZeros[32] = {};
  // An empty array still gets a small zeroed buffer. KsDosMesh_Build takes a null buffer as
  // failure, so a model without markings would otherwise be refused.
  if (bytes == 0) data = kZeros, bytes = sizeof kZeros;
  OstrelBufferDesc desc = {bytes, usage, 0};
  OstrelBuffer* buffer = g_sceneGpu->create_buffer(&desc, name);
  if (!buffer) return nullptr;
  if (!g_sceneGpu->upload_buffer(cb, buffer, 0, data, bytes)) {
    g_sceneGpu->destroy_buffer(buffer);
    return nullptr;
  }
  return buffer;
}

// Appends one component and records its part of the shared index array. Polygons are all written
// before lines, because the range describes each kind as a single run of indices.
bool Component(KsDosMeshBuilder* b, const KsDosLod* c, KsDosMeshRange* range) {
  const uint32_t first_vertex = b->vertex_count;
  range->first_polygon = b->index_count;
  const KsDosFace* faces = c->faces;
  if (c->face_count && !faces) return false;
  // This type is one polygon made of all the component's vertices, so its face list is not used
  // for polygons.
  if (c->type == 0xFF) {
    if (!KsDosMesh_Polygon(b, c, nullptr, 0)) return false;
  } else {
    for (uint32_t f = 0; f < c->face_count; ++f)
      if (faces[f].vertex_count != 2 && !KsDosMesh_Polygon(b, c, &faces[f], f)) return false;
  }
  range->polygon_count = b->index_count - range->first_polygon;
  range->first_line = b->index_count;
  for (uint32_t f = 0; f < c->face_count; ++f) {
    const KsDosFace& face = faces[f];
    // Two-vertex faces were skipped by the polygon loop and are drawn as lines here.
    if (face.vertex_count != 2) continue;
    uint32_t flags = Even(c->type) ? (uint32_t)KS_DOS_MESH_FLAG_UNSHADED : 0u;
    if (face.flag7) flags |= KS_DOS_MESH_FLAG_DOUBLE_SIDED;
    if (face.flag6 && c->has_normals) flags |= KS_DOS_MESH_FLAG_SMOOTH;
    if (!KsDosMesh_AddLine(b, c, &face, face.indices[0], face.indices[1], face.line_word, face.colour, flags))
      return false;
  }
  const uint32_t lines = ExtraLineCount(c);
  if (c->type == 0x40 || c->type == 0x41) {
    const uint64_t offset = ExtraLineOffset(c);
    // The whole list is checked once, in 64 bits so the sum cannot wrap, before a record is read.
    if (offset + (uint64_t)kExtraLineBytes * lines > b->model->raw_size) return false;
    for (uint32_t k = 0; k < lines; ++k) {
      const uint8_t* e = b->model->raw + offset + kExtraLineBytes * k;
      if (!KsDosMesh_AddLine(b, c, nullptr, e[2], e[3], Read16(e), e[4],
                             KS_DOS_MESH_FLAG_UNSHADED | KS_DOS_MESH_FLAG_DOUBLE_SIDED))
        return false;
    }
  }
  range->line_count = b->index_count - range->first_line;
  // The radius is measured from the model's origin, not the component's centre. Lines count both
  // ends and twice their width; polygon vertices have width 0 and add nothing.
  float radius = 0.0f;
  for (uint32_t v = first_vertex; v < b->vertex_count; ++v) {
    const KsDosMeshVertex& vertex = b->vertices[v];
    const float widen = 2.0f * vertex.width;
    radius = std::fmax(radius, Length(vertex.a) + widen);
    if ((uint32_t)vertex.flags & KS_DOS_MESH_FLAG_LINE)
      radius = std::fmax(radius, Length(vertex.b) + widen);
  }
  range->radius = radius;
  return true;
}

}  // namespace

// Makes room for `needed` elements, doubling from 64: a request for 200 gives 256. Close to the
// byte limit it stops doubling and takes exactly what is needed. On failure the array and capacity
// are unchanged, so the old block can still be freed.
int KsDosMesh_Grow(void** array, uint32_t* capacity, uint32_t needed, size_t element_size) {
  if (!array || !capacity || element_size == 0) return 0;
  if (*capacity >= needed) return 1;
  const uint64_t limit = KS_DOS_MESH_BYTE_LIMIT / element_size;
  const uint64_t doubling_limit = (KS_DOS_MESH_BYTE_LIMIT / 2) / element_size;
  if (needed > limit) return 0;
  uint64_t grown = *capacity ? *capacity : 64;
  while (grown < needed && grown <= doubling_limit) grown *= 2;
  if (grown < needed) grown = needed;
  void* moved = std::realloc(*array, (size_t)grown * element_size);
  if (!moved) return 0;
  *array = moved;
  *capacity = (uint32_t)grown;
  return 1;
}

// Clears pointers, counts and capacities after freeing, so a second call does no harm. The model
// and name are borrowed and are left alone.
void KsDosMesh_FreeBuilder(KsDosMeshBuilder* b) {
  if (!b) return;
  std::free(b->vertices);
  std::free(b->indices);
  std::free(b->marks);
  std::free(b->points);
  b->vertices = nullptr, b->indices = nullptr, b->marks = nullptr, b->points = nullptr;
  b->vertex_count = b->index_count = b->mark_count = b->point_count = 0;
  b->vertex_capacity = b->index_capacity = b->mark_capacity = b->point_capacity = 0;
}

// Cuts ears off the outline until two corners remain. Returns 1 on success, 0 on bad input or lack
// of memory, and KS_DOS_MESH_NO_EAR when no corner can be cut; triangles written before that stay
// in the builder for the caller to undo. The unit square 0, 1, 2, 3 gives 3 0 1, then 3 1 2.
int KsDosMesh_Triangulate(const float (*p)[2], uint32_t n, uint32_t base, KsDosMeshBuilder* b) {
  if (n < 3) return 1;
  if (n > 255 || !p || !b) return 0;
  // An outline of n corners yields at most n - 2 triangles, so the writes below need no further
  // check.
  if (!GrowIndices(b, 3 * (n - 2))) return 0;
  uint8_t list[255];
  for (uint32_t i = 0; i < n; ++i) list[i] = (uint8_t)i;
  // Sums to twice the signed area, 2 for a counterclockwise unit square. The sign gives the
  // winding, and an outline with practically no area succeeds without triangles.
  double area = 0.0;
  for (uint32_t k = 1; k <= n; ++k) {
    const float* a = p[k - 1];
    const float* c = p[k % n];
    area += (double)a[0] * c[1] - (double)a[1] * c[0];
  }
  if (std::fabs(area) < 1e-8) return 1;
  // Multiplying by s makes a convex corner turn positive for either winding. The triangles
  // themselves keep the outline's own winding.
  const double s = area >= 0.0 ? 1.0 : -1.0;
  const double eps = 1e-8;
  uint32_t m = n;
  while (m > 2) {
    bool clipped = false;
    for (uint32_t k = 1; k <= m; ++k) {
      const uint32_t ip = list[(k + m - 2) % m], ic = list[k - 1], in = list[k % m];
      const double px = p[ip][0], py = p[ip][1], cx = p[ic][0], cy = p[ic][1], nx = p[in][0], ny = p[in][1];
      const double turn = ((ny - py) * (cx - px) - (nx - px) * (cy - py)) * s;
      if (turn < -eps) {
        if (k == m) return KS_DOS_MESH_NO_EAR;
        continue;
      }
      // A corner on a straight line is dropped without a triangle, as it would have no area.
      const bool collinear = turn <= eps;
      if (!collinear) {
        bool inside = false;
        for (uint32_t j = 0; j < m && !inside; ++j) {
          const uint32_t iv = list[j];
          if (iv == ip || iv == ic || iv == in) continue;
          const double vx = p[iv][0], vy = p[iv][1];
          const double e0 = ((cx - px) * (vy - py) - (cy - py) * (vx - px)) * s;
          const double e1 = ((nx - cx) * (vy - cy) - (ny - cy) * (vx - cx)) * s;
          const double e2 = ((px - nx) * (vy - ny) - (py - ny) * (vx - nx)) * s;
          // A point on the edge counts as inside too, so an ear touching another corner of the
          // outline is not cut.
          inside = e0 >= -eps && e1 >= -eps && e2 >= -eps;
        }
        if (inside) {
          if (k == m) return KS_DOS_MESH_NO_EAR;
          continue;
        }
        b->indices[b->index_count++] = ip + base;
        b->indices[b->index_count++] = ic + base;
        b->indices[b->index_count++] = in + base;
      }
      // Closes the gap while keeping the corner order, then the search restarts at the first
      // corner left.
      std::memmove(&list[k - 1], &list[k], m - k);
      --m;
      clipped = true;
      break;
    }
    if (!clipped) return KS_DOS_MESH_NO_EAR;
  }
  return 1;
}

// Collects the markings of one face into the builder and reports where they lie. Returns 1 with an
// empty range when the face has none, and 0 when the data is malformed or memory runs out.
int KsDosMesh_Marks(KsDosMeshBuilder* b, const KsDosLod* c, uint32_t face_index, uint32_t u_axis, uint32_t v_axis,
                    KsDosMarkRange* out) {
  out->first = b->mark_count;
  out->count = 0;
  const uint64_t size = b->model->raw_size;
  const uint8_t* raw = b->model->raw;
  const uint64_t directory = MarkingsOffset(c);
  if (directory == 0 || directory + 2 > size) return 1;
  const uint32_t n = Read16(raw + directory);
  if (n == 0 || (n & 0x8000)) return 1;
  if (n > kMaxMarkEntries) return 0;
  if (directory + 2 + 3ull * n > size) return 0;
  int64_t target = -1;
  for (uint32_t k = 0; k < n; ++k) {
    const uint64_t at = directory + 2 + 3ull * k;
    // An entry is a face number and a 16-bit distance from the entry's own start. The sum wraps at
    // 65536, so a distance can point backwards: entry 100 with 65526 leads to 90. If a face is
    // listed twice, the last entry wins.
    if (raw[at] == face_index) target = (int64_t)((at + Read16(raw + at + 1)) % 65536);
  }
  if (target < 0) return 1;
  uint64_t at = (uint64_t)target;
  if (at >= size) return 0;
  const uint32_t count = raw[at++];
  if (count == 0) return 1;
  // The allowed number of markings per face depends on the edition.
  if (count > (b->is_1993 ? 7u : 16u)) return 0;
  if (at + count > size) return 0;
  const uint8_t* colours = raw + at;
  at += count;
  const KsDosFace& face = c->faces[face_index];
  // 2 to the power 31 is at least as large as any value read below, so it stands for no limit.
  float limit = 2147483648.0f;
  float anchor[3] = {};
  // All markings of the face share its first vertex as anchor.
  if (face.vertex_count > 0 && face.indices[0] < c->vertex_count) Position(c, face.indices[0], anchor);
  for (uint32_t m = 0; m < count; ++m) {
    if (at >= size) return 0;
    if (raw[at] == 0xFF) {
      if (at + 5 > size) return 0;
      // The limit carries on to the markings that follow and can only fall: after 5000, a later
      // 8000 leaves it at 5000. The copy is needed because the value may be unaligned.
      int32_t value;
      std::memcpy(&value, raw + at + 1, 4);
      limit = std::fmin(limit, (float)value);
      at += 5;
      if (at >= size) return 0;
    }
    const uint32_t kind = raw[at++];
    if (kind == 0) return 0;
    // Up to 16 the kind is the number of points of a flat marking. Above that there are two
    // points, and kind - 16 is kept in the mark: 20 gives 2 points and the value 4.
    const uint32_t points = kind <= 16 ? kind : 2;
    if (at + 3ull * points > size) return 0;
    if (!KsDosMesh_Grow((void**)&b->points, &b->point_capacity, b->point_count + points, sizeof(KsDosMarkPoint)) ||
        !KsDosMesh_Grow((void**)&b->marks, &b->mark_capacity, b->mark_count + 1, sizeof(KsDosMark)))
      return 0;
    const uint32_t first = b->point_count;
    for (uint32_t k = 0; k < points; ++k, at += 3) {
      float p[3];
      if (!MarkPoint(b, c, face, raw + at, p)) return 0;
      KsDosMarkPoint& point = b->points[b->point_count++];
      // The two-point kind keeps full model coordinates. Flat markings keep only the two axes that
      // the face's uv uses, so both can be compared directly.
      if (kind > 16) point = {p[0], p[1], p[2], 1.0f};
      else point = {p[u_axis], p[v_axis], 0.0f, 1.0f};
    }
    KsDosMark& mark = b->marks[b->mark_count++];
    mark = {first, points, colours[m], kind > 16 ? kind - 16 : 0, limit, {anchor[0], anchor[1], anchor[2]}};
    ++out->count;
  }
  return 1;
}

// Appends one face, or the component's whole outline when `face` is null. Fewer than three
// vertices is a success that adds nothing; a vertex index out of range returns 0, which fails the
// model.
int KsDosMesh_Polygon(KsDosMeshBuilder* b, const KsDosLod* c, const KsDosFace* face, uint32_t face_index) {
  const uint32_t n = face ? face->vertex_count : c->vertex_count;
  if (n < 3) return 1;
  if (!GrowVertices(b, n)) return 0;
  float normal[3] = {0.0f, 0.0f, 1.0f};
  uint32_t u_axis = 0, v_axis = 1, flags = 3, colour = FillColour(c);
  KsDosMarkRange marks = {0, 0};
  if (face) {
    const int16_t words[3] = {(int16_t)face->words[0], (int16_t)face->words[1], (int16_t)face->words[2]};
    Q15(words, normal);
    // The outline is flattened by dropping the axis where the normal is largest, which keeps the
    // projection from collapsing. A normal of (0, -1, 0) drops y and leaves u = z, v = x. On a tie
    // the earlier axis wins.
    uint32_t dominant = std::fabs(normal[1]) > std::fabs(normal[0]) ? 1 : 0;
    if (std::fabs(normal[2]) > std::fabs(normal[dominant])) dominant = 2;
    static const uint32_t kAxes[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    u_axis = kAxes[dominant][0], v_axis = kAxes[dominant][1];
    // The markings come first because each vertex written below carries their range.
    if (!KsDosMesh_Marks(b, c, face_index, u_axis, v_axis, &marks)) return 0;
    flags = Even(c->type) || c->type == 0xFF ? (uint32_t)KS_DOS_MESH_FLAG_UNSHADED : 0u;
    if (face->flag7) flags |= KS_DOS_MESH_FLAG_DOUBLE_SIDED;
    if (face->flag6 && c->has_normals) flags |= KS_DOS_MESH_FLAG_SMOOTH;
    colour = face->colour;
  }
  float outline[255][2];
  // Noted before anything is appended, so that a self-crossing outline can be undone by setting
  // the vertex and index counts back.
  const uint32_t base = b->vertex_count, first_index = b->index_count;
  const uint32_t first_mark = b->mark_count, first_point = b->point_count;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t index = face ? face->indices[k] : k;
    if (index >= c->vertex_count) return 0;
    KsDosMeshVertex& v = b->vertices[b->vertex_count++];
    // Grown memory is not cleared, and the radius pass in Component relies on width being 0 for
    // polygon vertices.
    std::memset(&v, 0, sizeof v);
    Position(c, index, v.a);
    std::memcpy(v.face_normal, normal, sizeof normal);
    if (c->has_normals) Q15(c->normals[index], v.normal);
    else std::memcpy(v.normal, normal, sizeof normal);
    // These are plain model units, not values scaled to 0..1.
    v.uv[0] = outline[k][0] = v.a[u_axis];
    v.uv[1] = outline[k][1] = v.a[v_axis];
    v.colour = (float)colour;
    v.flags = (float)flags;
    v.first_mark = (float)marks.first;
    v.mark_count = (float)marks.count;
  }
  const int result = KsDosMesh_Triangulate(outline, n, base, b);
  if (result != KS_DOS_MESH_NO_EAR) return result;
  // One self-crossing face would otherwise lose the whole model (and with it
  // the modern picture of the mission): the face goes, the model stays.
  b->vertex_count = base, b->index_count = first_index;
  b->mark_count = first_mark, b->point_count = first_point;
  if (face)
    Ostrel_LogWarn("ks.remaster", "DOS model %s, component %u: face %u crosses itself and is left out",
                   b->name ? b->name : "", b->component, face_index);
  else
    Ostrel_LogWarn("ks.remaster", "DOS model %s, component %u: its outline crosses itself and is left out",
                   b->name ? b->name : "", b->component);
  return 1;
}

// Appends a line as a quad of four vertices and two triangles. Each vertex holds both end points,
// and only `corner` and the order of the normals tell them apart, so the positions stored here
// have no width yet.
int KsDosMesh_AddLine(KsDosMeshBuilder* b, const KsDosLod* c, const KsDosFace* face, uint32_t a, uint32_t bv,
                      uint32_t width, uint32_t colour, uint32_t flags) {
  if (a >= c->vertex_count || bv >= c->vertex_count) return 0;
  if (!GrowVertices(b, 4) || !GrowIndices(b, 6)) return 0;
  const uint32_t base = b->vertex_count;
  static const uint32_t kQuad[6] = {0, 1, 2, 2, 1, 3};
  // With base 40 this writes 40 41 42 and 42 41 43, two triangles sharing the edge 41-42.
  for (uint32_t k = 0; k < 6; ++k) b->indices[b->index_count++] = base + kQuad[k];
  // Stays zero for a line without a face; if the component has no normals either, the end normals
  // are zero as well.
  float face_normal[3] = {};
  if (face) {
    const int16_t words[3] = {(int16_t)face->words[0], (int16_t)face->words[1], (int16_t)face->words[2]};
    Q15(words, face_normal);
  }
  float normal_a[3], normal_b[3];
  if (c->has_normals) {
    Q15(c->normals[a], normal_a);
    Q15(c->normals[bv], normal_b);
  } else {
    std::memcpy(normal_a, face_normal, sizeof normal_a);
    std::memcpy(normal_b, face_normal, sizeof normal_b);
  }
  for (uint32_t corner = 0; corner < 4; ++corner) {
    KsDosMeshVertex& v = b->vertices[b->vertex_count++];
    std::memset(&v, 0, sizeof v);
    Position(c, a, v.a);
    Position(c, bv, v.b);
    std::memcpy(v.face_normal, face_normal, sizeof face_normal);
    // Corners 0 and 1 belong to end a, 2 and 3 to end bv; each puts its own end's normal first.
    const bool a_first = corner < 2;
    std::memcpy(v.normal, a_first ? normal_a : normal_b, sizeof v.normal);
    std::memcpy(v.other_normal, a_first ? normal_b : normal_a, sizeof v.other_normal);
    v.colour = (float)colour;
    v.flags = (float)(flags | KS_DOS_MESH_FLAG_LINE);
    v.width = (float)width;
    v.corner = (float)corner;
  }
  return 1;
}

// Returns 0 for an unsuitable source before touching `out` or the message. A bitmap model returns
// 1, also with `out` untouched, so the caller must test `ranges` to see whether a mesh was built.
int KsDosMesh_Build(OstrelCommandBuffer* cb, const KsRenderAssetSource* source, KsDosMesh* out, char* message,
                    size_t message_size) {
  if (!cb || !source || !out || source->kind != KS_ASSET_DOS_MODEL || source->size != kModelBytes || !source->data)
    return 0;
  const KsDosModel* model = static_cast<const KsDosModel*>(source->data);
  if (model->extra_count != 0) return 1;  // a bitmap model: its frames are drawn as sprites
  KsDosMeshBuilder b = {};
  b.model = model;
  b.is_1993 = source->source_edition == 93;
  // Must come before the first Fail, which destroys whatever `out` points to. Earlier contents are
  // overwritten, not released.
  std::memset(out, 0, sizeof *out);
  out->component_count = model->lod_count;
  if (model->lod_count == 0 || !model->lods || !model->raw || model->raw_size == 0)
    return Fail(&b, out, source, message, message_size);
  out->ranges = static_cast<KsDosMeshRange*>(std::calloc(model->lod_count, sizeof(KsDosMeshRange)));
  if (!out->ranges) return Fail(&b, out, source, message, message_size);
  b.name = source->name;
  for (uint32_t i = 0; i < model->lod_count; ++i) {
    b.component = i;
    if (!Component(&b, &model->lods[i], &out->ranges[i])) return Fail(&b, out, source, message, message_size);
  }
  // KsDosMesh_Grow bounds each array by itself; this bounds the four together.
  const uint64_t bytes = (uint64_t)b.mark_count * sizeof(KsDosMark) + (uint64_t)b.point_count * sizeof(KsDosMarkPoint) +
                         (uint64_t)b.vertex_count * sizeof(KsDosMeshVertex) + (uint64_t)b.index_count * 4u;
  if (bytes > KS_DOS_MESH_BYTE_LIMIT) return Fail(&b, out, source, message, message_size);
  // Each upload runs only if the one before it succeeded, so a null mark_points at the end reveals
  // a failure at any step.
  out->vertices = Upload(cb, b.vertices, b.vertex_count * (uint32_t)sizeof(KsDosMeshVertex),
                         OSTREL_BUFFER_USAGE_VERTEX, "ks.dos.mesh.vertices");
  if (out->vertices)
    out->indices = Upload(cb, b.indices, b.index_count * 4u, OSTREL_BUFFER_USAGE_INDEX, "ks.dos.mesh.indices");
  if (out->indices)
    out->marks = Upload(cb, b.marks, b.mark_count * (uint32_t)sizeof(KsDosMark),
                        OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ, "ks.dos.mesh.marks");
  if (out->marks)
    out->mark_points = Upload(cb, b.points, b.point_count * (uint32_t)sizeof(KsDosMarkPoint),
                              OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ, "ks.dos.mesh.mark_points");
  if (!out->mark_points) return Fail(&b, out, source, message, message_size);
  KsDosMesh_FreeBuilder(&b);
  return 1;
}

// Releases the contents but not the record itself, which is zeroed so that it can be destroyed
// again or reused.
void KsDosMesh_Destroy(KsDosMesh* mesh) {
  if (!mesh) return;
  OstrelBuffer* buffers[4] = {mesh->vertices, mesh->indices, mesh->marks, mesh->mark_points};
  for (OstrelBuffer* buffer : buffers)
    if (buffer) g_sceneGpu->destroy_buffer(buffer);
  std::free(mesh->ranges);
  std::memset(mesh, 0, sizeof *mesh);
}

// Returns a mesh the caller releases with KsDosMesh_Free, or null with a message if a buffer was
// given.
KsDosMesh* KsDosMesh_Create(OstrelCommandBuffer* cb, const KsRenderAssetSource* source, char* message,
                            size_t message_size) {
  // Emptied first so that the failure path can tell whether KsDosMesh_Build wrote a message.
  if (message && message_size) message[0] = 0;
  // Zeroed memory leaves `ranges` null when a bitmap model is skipped, which the next test turns
  // into a failure.
  KsDosMesh* mesh = static_cast<KsDosMesh*>(std::calloc(1, sizeof(KsDosMesh)));
  if (!mesh || !KsDosMesh_Build(cb, source, mesh, message, message_size) || !mesh->ranges) {
    // A source refused before building (or a bitmap model) leaves no message
    // of its own: the cache still needs one to report.
    if (message && message_size && !message[0])
      std::snprintf(message, message_size, "DOS mesh conversion/upload failed: %s", source ? source->name : "");
    KsDosMesh_Free(mesh);
    return nullptr;
  }
  return mesh;
}

void KsDosMesh_Free(KsDosMesh* mesh) {
  if (!mesh) return;
  KsDosMesh_Destroy(mesh);
  std::free(mesh);
}

// Builds a small made-up model and sends it through the normal path. Components 0 to 15 are unit
// squares with colours 0xB0 to 0xBF; component 16 is a trapezium with colour 0xB1, 1 wide at y = 0
// and 32 wide at y = 1.
KsDosMesh* KsDosMesh_CreateQuad(OstrelCommandBuffer* cb) {
  static const int16_t kSquare[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  static const int16_t kHorizon[4][3] = {{0, 0, 0}, {1, 0, 0}, {17, 1, 0}, {-15, 1, 0}};
  const uint32_t kComponents = 17;
  KsDosLod* lods = static_cast<KsDosLod*>(std::calloc(kComponents, sizeof(KsDosLod)));
  if (!lods) return nullptr;
  for (uint32_t i = 0; i < kComponents; ++i) {
    KsDosLod& c = lods[i];
    // With this type and no faces, only the vertices and the colour byte are used, and the normal
    // is +z.
    c.type = 0xFF;
    c.vertex_count = 4;
    c.byte_after_type = (uint8_t)(i < 16 ? 0xB0 + i : 0xB1);
    std::memcpy(c.vertices, i < 16 ? kSquare : kHorizon, sizeof kSquare);
  }
  // KsDosMesh_Build refuses a model without raw bytes, so one is supplied although these
  // components read none.
  uint8_t raw[1] = {0};
  KsDosStateRange range = {0, (int32_t)kComponents};
  KsDosModel model = {};
  model.state_count = 1;
  model.lod_count = (uint16_t)kComponents;
  model.ranges = &range;
  model.lods = lods;
  model.raw = raw;
  model.raw_size = sizeof raw;
  KsRenderAssetSource source = {};
  source.kind = KS_ASSET_DOS_MODEL;
  std::snprintf(source.name, sizeof source.name, "%s", "dos/world/quads");
  source.data = &model;
  source.size = sizeof model;
  char message[128];
  KsDosMesh* mesh = KsDosMesh_Create(cb, &source, message, sizeof message);
  // The components can go now, since the mesh holds its own ranges and uploaded buffers.
  std::free(lods);
  return mesh;
}
