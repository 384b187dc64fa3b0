/*
 * Builds small DOS model data in memory so that tests can run against known bytes. DosShape fills
 * its record, box and corner lists once, in its constructor, and its accessors then hand out
 * copies and pointers. The catalogue builders nest: a cube or octahedron spec goes through
 * DosMeshBytes, the meshes into DosLodTable, the tables into DosPolygonModel, and the model as a
 * payload into SpeciesArchive. Offsets are 16 bits wide and measured from a place inside the piece
 * that holds them, so a finished piece can be copied into a larger one unchanged.
 */
#include "support/dos_shape.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vantis_test {

// Bytes 4 to 7 of the record, and the view bytes not set here, stay zero. Each vertex needs at
// least three values, because the box loop and Vertex read three.
DosShape::DosShape(std::vector<std::vector<int16_t>> vertices, std::vector<DosShapeFace> faces, int32_t distance)
    : records_(72, 0), vertices_(std::move(vertices)), faces_(std::move(faces)) {
  std::memcpy(records_.data(), &distance, 4);
  uint8_t* view = records_.data() + 8;
  view[46] = static_cast<uint8_t>(faces_.size());
  // Each minimum starts at the largest int16 and each maximum at the smallest, so the first vertex
  // replaces both. Without vertices the box keeps these inverted limits.
  int16_t box[6] = {32767, 32767, 32767, -32768, -32768, -32768};
  for (const std::vector<int16_t>& v : vertices_)
    for (int a = 0; a < 3; ++a) {
      box[a] = std::min(box[a], v[a]);
      box[3 + a] = std::max(box[3 + a], v[a]);
    }
  std::memcpy(view + 48, box, sizeof box);
  for (const DosShapeFace& f : faces_) {
    std::vector<uint8_t> list;
    std::vector<uint8_t> corners = f.vertices;
    if (!corners.empty()) corners.push_back(corners[0]);
    if (corners.size() > 2) corners.push_back(corners[1]);
    for (uint8_t c : corners) list.insert(list.end(), {0, c});
    lists_.push_back(list);
  }
}

// Returns false for n past the last face and leaves the outputs untouched. The list pointer points
// into this shape's own storage, so the shape must outlive it. For a square, count is 4 and bytes
// is 12, since bytes covers the repeated corners too.
bool DosShape::Face(uint32_t n, int16_t normal[3], uint8_t* count, const uint8_t** list, size_t* bytes) const {
  if (n >= faces_.size()) return false;
  std::memcpy(normal, faces_[n].normal, 6);
  *count = static_cast<uint8_t>(faces_[n].vertices.size());
  *list = lists_[n].data();
  *bytes = lists_[n].size();
  return true;
}

bool DosShape::Vertex(uint32_t n, int16_t out[3]) const {
  if (n >= vertices_.size()) return false;
  std::memcpy(out, vertices_[n].data(), 6);
  return true;
}

DosShape DosSquare(int16_t half) {
  const int16_t h = half, l = static_cast<int16_t>(-half);
  return DosShape({{l, l, 0}, {h, l, 0}, {h, h, 0}, {l, h, 0}}, {{{0, 0, 32767}, {0, 1, 2, 3}}});
}

}  // namespace vantis_test

namespace vantis_test {

namespace {

void W16(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void W32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
// Overwrites two bytes that are already there, for offsets known only after their space was
// reserved; at + 1 must lie inside the vector.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

std::vector<uint8_t> FaceList(const DosMeshFace& f) {
  const size_t n = f.vertices.size();
  std::vector<uint8_t> list;
  // A line: its u16 line value, its two vertices and the index it is kept under.
  if (n == 2 && f.count < 0) return {static_cast<uint8_t>(2 | f.flags), 0x40, 0, f.vertices[0], f.vertices[1], 0, 0, 0};
  // A given count replaces the real number of corners in this byte, but the loop below still
  // writes every corner.
  list.push_back(static_cast<uint8_t>((f.count >= 0 ? f.count : (int)n) | f.flags));
  for (size_t k = 0; k < n; ++k) {
    list.push_back(f.vertices[k]);
    list.push_back(k < f.edges.size() ? f.edges[k] : static_cast<uint8_t>(k));
  }
  list.push_back(n ? f.vertices[0] : 0);
  // The length follows the written count. Four corners give 1 + 8 + 1 = 10 bytes, padded to 12;
  // with a count of 2 the same list is cut to 8, and with a count of 6 it is padded to 16.
  const size_t length = 2 * (f.count >= 0 ? (size_t)f.count : n) + 4;
  list.resize(std::max(length, list.size()), 0);
  list.resize(length);
  return list;
}

}  // namespace

// The encoding matters to polygon meshes alone; the point and segment forms return before it is
// looked at. Vertex, face and segment counts are stored in one byte each, so a spec should hold at
// most 255 of each.
std::vector<uint8_t> DosMeshBytes(const DosMeshSpec& spec, uint32_t encoding) {
  std::vector<uint8_t> out = {spec.type, spec.byte1, static_cast<uint8_t>(spec.vertices.size())};
  if (spec.type == 0xFF) {
    out.push_back(spec.byte3);
    // Point meshes store two words per vertex; the third coordinate is not written.
    for (const auto& v : spec.vertices) W16(out, v[0]), W16(out, v[1]);
    return out;
  }
  if (spec.type == 0x40 || spec.type == 0x41) {
    out.push_back(static_cast<uint8_t>(spec.segments.size()));
    for (const auto& v : spec.vertices)
      for (int16_t w : v) W16(out, static_cast<uint16_t>(w));
    for (const auto& s : spec.segments) W16(out, 64), out.insert(out.end(), s.begin(), s.end());
    return out;
  }
  size_t edges = spec.edge_count;
  if (!edges)
    for (const DosMeshFace& f : spec.faces) edges = std::max(edges, f.vertices.size());
  out.push_back(static_cast<uint8_t>(edges));
  out.push_back(static_cast<uint8_t>(spec.faces.size()));
  for (const DosMeshFace& f : spec.faces) out.push_back(f.colour);
  int16_t lo[3] = {32767, 32767, 32767}, hi[3] = {-32768, -32768, -32768};
  // Words from 0x7F00 to 0x7FFF are back-references, not coordinates, so they must not widen the
  // box.
  for (const auto& v : spec.vertices)
    for (int a = 0; a < 3; ++a)
      if ((static_cast<uint16_t>(v[a]) >> 8) != 0x7F) lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
  if (spec.vertices.empty()) lo[0] = lo[1] = lo[2] = hi[0] = hi[1] = hi[2] = 0;
  for (int16_t w : lo) W16(out, static_cast<uint16_t>(w));
  for (int16_t w : hi) W16(out, static_cast<uint16_t>(w));
  for (const auto& v : spec.vertices)
    for (int16_t w : v) W16(out, static_cast<uint16_t>(w));
  if (encoding == kDos1994)
    for (size_t i = 0; i < spec.vertices.size(); ++i)
      for (int a = 0; a < 3; ++a) W16(out, static_cast<uint16_t>(i < spec.normals.size() ? spec.normals[i][a] : 0));
  // The face table is reserved before the lists are appended, because each offset is known only
  // once the earlier lists are in place. An offset counts from the start of its 8-byte entry: with
  // two four-cornered faces the first holds 16 and the second 16 + 12 - 8 = 20.
  const size_t table = out.size();
  out.resize(out.size() + 8 * spec.faces.size(), 0);
  for (size_t f = 0; f < spec.faces.size(); ++f) {
    const size_t entry = table + 8 * f;
    for (int a = 0; a < 3; ++a) Put16(out, entry + 2 * a, static_cast<uint16_t>(spec.faces[f].normal[a]));
    Put16(out, entry + 6, static_cast<uint16_t>(out.size() - entry));
    const std::vector<uint8_t> list = FaceList(spec.faces[f]);
    out.insert(out.end(), list.begin(), list.end());
  }
  // These three bytes per face come after the last vertex list, and no offset written above points
  // to them.
  if (spec.type & 0x02) out.resize(out.size() + 3 * spec.faces.size(), 0xEE);
  return out;
}

DosMeshSpec DosCubeMesh(int16_t half, uint8_t colour) {
  const int16_t h = half, l = static_cast<int16_t>(-half);
  DosMeshSpec m;
  m.vertices = {{l, l, l}, {h, l, l}, {h, h, l}, {l, h, l}, {l, l, h}, {h, l, h}, {h, h, h}, {l, h, h}};
  // 18918 is 32767 divided by the square root of 3, so three such components give a normal of
  // length 32767 pointing out through the corner.
  for (const auto& v : m.vertices)
    m.normals.push_back({static_cast<int16_t>(v[0] > 0 ? 18918 : -18918), static_cast<int16_t>(v[1] > 0 ? 18918 : -18918),
                         static_cast<int16_t>(v[2] > 0 ? 18918 : -18918)});
  // Edges: bottom ring 0-3, top ring 4-7, uprights 8-11.
  struct Side {
    int16_t normal[3];
    std::vector<uint8_t> corners, edges;
  };
  // Edge k of a side joins its corners k and k + 1, the last one returning to corner 0. Side 0, 1,
  // 5, 4 therefore has edges 0, 9, 4, 8: 0-1 on the bottom ring, upright 1-5, 5-4 on the top ring,
  // upright 4-0.
  const Side sides[6] = {{{0, 0, -32767}, {0, 3, 2, 1}, {3, 2, 1, 0}},   {{0, 0, 32767}, {4, 5, 6, 7}, {4, 5, 6, 7}},
                         {{0, -32767, 0}, {0, 1, 5, 4}, {0, 9, 4, 8}},   {{32767, 0, 0}, {1, 2, 6, 5}, {1, 10, 5, 9}},
                         {{0, 32767, 0}, {2, 3, 7, 6}, {2, 11, 6, 10}},  {{-32767, 0, 0}, {3, 0, 4, 7}, {3, 8, 7, 11}}};
  for (const Side& s : sides) {
    DosMeshFace f;
    std::copy(s.normal, s.normal + 3, f.normal);
    f.colour = colour;
    f.vertices = s.corners;
    f.edges = s.edges;
    m.faces.push_back(f);
  }
  // Set explicitly because DosMeshBytes would otherwise write 4, the corner count of the largest
  // face, while the sides use edge numbers up to 11.
  m.edge_count = 12;
  return m;
}

DosMeshSpec DosOctahedronMesh(int16_t half, uint8_t colour) {
  const int16_t h = half, l = static_cast<int16_t>(-half);
  DosMeshSpec m;
  // Corners: 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z.
  m.vertices = {{h, 0, 0}, {l, 0, 0}, {0, h, 0}, {0, l, 0}, {0, 0, h}, {0, 0, l}};
  for (const auto& v : m.vertices)
    m.normals.push_back({static_cast<int16_t>(v[0] ? (v[0] > 0 ? 32767 : -32767) : 0),
                         static_cast<int16_t>(v[1] ? (v[1] > 0 ? 32767 : -32767) : 0),
                         static_cast<int16_t>(v[2] ? (v[2] > 0 ? 32767 : -32767) : 0)});
  // Edges: one per pair of corners on different axes, numbered in order.
  auto edge = [](uint8_t a, uint8_t b) {
    // Two neighbouring faces walk their shared edge in opposite directions, so the corners are
    // sorted first to give both the same number. Corners 5 and 1 become 1 and 5: 4 for x-z, plus 2
    // * 1, plus 1, makes edge 7. The corners must lie on different axes.
    if (a > b) std::swap(a, b);
    const uint8_t pair = static_cast<uint8_t>(a / 2 == 0 ? (b / 2 == 1 ? 0 : 4) : 8);  // x-y, x-z, y-z
    return static_cast<uint8_t>(pair + 2 * (a % 2) + b % 2);
  };
  // The bits of f pick the signs of x, y and z. Face 5 is -x, +y, -z with corners 1, 2, 5. Each
  // mirrored axis reverses the winding, so the corner order is swapped when the product of the
  // signs is negative.
  for (int f = 0; f < 8; ++f) {
    const int sx = f & 1 ? -1 : 1, sy = f & 2 ? -1 : 1, sz = f & 4 ? -1 : 1;
    const uint8_t x = sx > 0 ? 0 : 1, y = sy > 0 ? 2 : 3, z = sz > 0 ? 4 : 5;
    DosMeshFace face;
    face.normal[0] = static_cast<int16_t>(18918 * sx);
    face.normal[1] = static_cast<int16_t>(18918 * sy);
    face.normal[2] = static_cast<int16_t>(18918 * sz);
    face.colour = colour;
    // Counter-clockwise seen from outside, as the cube's faces are.
    face.vertices = sx * sy * sz > 0 ? std::vector<uint8_t>{x, y, z} : std::vector<uint8_t>{x, z, y};
    for (size_t k = 0; k < 3; ++k) face.edges.push_back(edge(face.vertices[k], face.vertices[(k + 1) % 3]));
    m.faces.push_back(face);
  }
  m.edge_count = 12;
  return m;
}

std::vector<uint8_t> DosLodTable(const std::vector<DosLod>& lods) {
  std::vector<uint8_t> out;
  // Offsets count from the start of their own 6-byte entry, and the meshes must follow in entry
  // order. With two entries and a first mesh of 100 bytes, they are 12 and 112 - 6 = 106.
  size_t mesh_at = 6 * lods.size();
  for (size_t i = 0; i < lods.size(); ++i) {
    W32(out, static_cast<uint32_t>(lods[i].distance));
    W16(out, static_cast<uint16_t>(mesh_at - 6 * i));
    mesh_at += lods[i].mesh.size();
  }
  for (const DosLod& lod : lods) out.insert(out.end(), lod.mesh.begin(), lod.mesh.end());
  return out;
}

// The nodes are ignored when crft is set. Otherwise both counts are single bytes, so neither may
// exceed 255.
std::vector<uint8_t> DosPolygonModel(bool crft, const std::vector<std::array<int16_t, 8>>& nodes,
                                     const std::vector<std::vector<uint8_t>>& lod_tables) {
  std::vector<uint8_t> out;
  if (crft) {
    W16(out, static_cast<uint16_t>(lod_tables.size()));
  } else {
    out.push_back(static_cast<uint8_t>(lod_tables.size()));
    out.push_back(static_cast<uint8_t>(nodes.size()));
    for (const auto& node : nodes)
      for (int16_t w : node) W16(out, static_cast<uint16_t>(w));
  }
  // Each word holds the distance from itself to its table. With two tables, the first 50 bytes
  // long, the words hold 4 and 52.
  const size_t words = out.size();
  out.resize(out.size() + 2 * lod_tables.size(), 0);
  for (size_t i = 0; i < lod_tables.size(); ++i) {
    Put16(out, words + 2 * i, static_cast<uint16_t>(out.size() - (words + 2 * i)));
    out.insert(out.end(), lod_tables[i].begin(), lod_tables[i].end());
  }
  return out;
}

std::vector<uint8_t> DosBitmapSet(const std::vector<std::vector<uint8_t>>& frames, const std::vector<int>& order) {
  std::vector<uint8_t> out;
  W16(out, static_cast<uint16_t>(frames.size()));
  out.resize(2 + 2 * frames.size(), 0);
  for (size_t k = 0; k < frames.size(); ++k) {
    // order[k] names the frame stored in k-th place, while the offset goes into that frame's own
    // slot, counted from the start of the set. For frames of 9 and 7 bytes, order {1, 0} puts
    // frame 1 at 6 and frame 0 at 13. The order must name every frame once, or a slot keeps offset
    // 0.
    const size_t f = order.empty() ? k : static_cast<size_t>(order[k]);
    Put16(out, 2 + 2 * f, static_cast<uint16_t>(out.size()));
    out.insert(out.end(), frames[f].begin(), frames[f].end());
  }
  return out;
}

std::vector<uint8_t> SpeciesPolygonPayload(const std::vector<uint8_t>& model) {
  std::vector<uint8_t> out = {0xAB, 0xCD};
  out.insert(out.end(), model.begin(), model.end());
  return out;
}

std::vector<uint8_t> SpeciesArchive(const std::vector<SpeciesEntry>& entries, uint32_t directory) {
  std::vector<uint8_t> out = {'R', 'M', 'A', 'P'};
  // The explicit length keeps the closing zero, which makes the name 8 bytes and the fixed header
  // 16.
  for (char c : std::string("SPECIES\0", 8)) out.push_back(static_cast<uint8_t>(c));
  W32(out, directory);
  out.resize(out.size() + directory, 0);
  for (const SpeciesEntry& e : entries) {
    // Shorter types and names are padded with zeros and longer ones cut, so an 8-character name
    // has no closing zero.
    for (size_t i = 0; i < 4; ++i) out.push_back(i < e.type.size() ? static_cast<uint8_t>(e.type[i]) : 0);
    for (size_t i = 0; i < 8; ++i) out.push_back(i < e.name.size() ? static_cast<uint8_t>(e.name[i]) : 0);
    W32(out, static_cast<uint32_t>(e.payload.size()));
    out.insert(out.end(), e.payload.begin(), e.payload.end());
  }
  return out;
}

std::vector<uint8_t> DorvanFile(const std::vector<uint8_t>& model) {
  std::vector<uint8_t> out;
  // The size leaves out its own two bytes.
  W16(out, static_cast<uint16_t>(model.size()));
  out.insert(out.end(), model.begin(), model.end());
  return out;
}

}  // namespace vantis_test

namespace vantis_test {

std::vector<uint8_t> DosSmallPolygonModel(bool crft, uint32_t sets, uint32_t leaves, bool lit) {
  const uint32_t encoding = crft ? kDos1993 : kDos1994;
  DosMeshSpec point;
  point.type = 0xFF;
  point.vertices = {{0, 0, 0}};
  // A polygon mesh ends with its marking list: an empty one (a count of 0).
  auto cube = [&](int16_t half, uint8_t colour) {
    DosMeshSpec mesh = lit ? DosOctahedronMesh(static_cast<int16_t>(half * 4), colour) : DosCubeMesh(half, colour);
    if (lit) mesh.type = 0x81;
    // The lit craft's other parts (an octahedron as large as the first)
    // stand beside the first rather than inside it: the DOS engine paints a
    // craft's parts in its component order, so a part inside another shows
    // wherever it is painted later, where a depth-tested picture hides it
    // (no model of the game nests one part inside another).
    if (lit && colour != 3)
      for (auto& v : mesh.vertices) v[0] = static_cast<int16_t>(v[0] + 400);
    // The box is worked out in here, so the shift along x has to come first.
    std::vector<uint8_t> bytes = DosMeshBytes(mesh, encoding);
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
  };
  std::vector<uint8_t> near = DosLodTable({{4096, cube(40, 3)}, {DOS_LOD_LAST, DosMeshBytes(point)}});
  std::vector<uint8_t> far = DosLodTable({{DOS_LOD_LAST, cube(lit ? 40 : 20, 5)}});
  // The first table is always there, so sets of 0 and 1 give the same model.
  std::vector<std::vector<uint8_t>> tables = {near};
  for (uint32_t k = 1; k < sets; ++k) tables.push_back(far);
  // A chain: split node 2k has leaf k right after it (link 16) and the rest
  // of the chain after that (link 32); the last leaf ends it.
  std::vector<std::array<int16_t, 8>> nodes;
  // Nodes are 16 bytes, so link 16 reaches the next node and link 32 the one after it. Three
  // leaves give split, leaf 0, split, leaf 1, leaf 2: 2 * leaves - 1 nodes, which must fit the
  // model's count byte.
  for (uint32_t k = 0; !crft && k < leaves; ++k) {
    if (k + 1 < leaves) nodes.push_back({0, 0, 32767, 0, 0, 0, 16, 32});
    nodes.push_back({0, 0, 0, 0, 0, 0, 0, static_cast<int16_t>(k)});
  }
  return DosPolygonModel(crft, nodes, tables);
}

std::vector<uint8_t> DosSmallBitmapSet() {
  return DosBitmapSet({{4, 4, 0, 0, 0, 0xFD, 3, 9, 0xFF}, {2, 2, 0, 0, 0, 0x20, 0xFF}});
}

// slots and polygon run in parallel, so polygon needs at least as many values as slots. edition93
// picks both the type letters and the model form, which keeps the two in agreement.
std::vector<uint8_t> SpeciesLibrary(const std::vector<int>& slots, const std::vector<bool>& polygon, bool edition93) {
  std::vector<SpeciesEntry> entries;
  for (size_t i = 0; i < slots.size(); ++i) {
    char name[9];
    std::snprintf(name, sizeof name, "M%03d", slots[i]);
    if (polygon[i])
      entries.push_back({edition93 ? "CRFT" : "CPLX", name, SpeciesPolygonPayload(DosSmallPolygonModel(edition93))});
    else
      entries.push_back({edition93 ? "BTMP" : "BMAP", name, DosSmallBitmapSet()});
  }
  return SpeciesArchive(entries);
}

}  // namespace vantis_test

namespace vantis_test {

std::vector<uint8_t> DosSpriteImage(int8_t left, int8_t top, int8_t right, int8_t bottom, uint8_t transparent,
                                    const std::vector<std::vector<uint8_t>>& rows, bool terminated) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(left), static_cast<uint8_t>(top), static_cast<uint8_t>(right),
                              static_cast<uint8_t>(bottom), transparent};
  for (const std::vector<uint8_t>& row : rows) {
    std::vector<uint8_t> pixels;
    // A run byte holds the colour in its high four bits and the length less one in its low four,
    // so a run ends at 16. Twenty pixels of colour 3 become 0x3F and 0x33.
    for (size_t i = 0; i < row.size();) {
      size_t n = 1;
      while (i + n < row.size() && row[i + n] == row[i] && n < 16) ++n;
      pixels.push_back(static_cast<uint8_t>(row[i] << 4 | (n - 1)));
      i += n;
    }
    // This counts packed bytes, not pixels, and leaves out the two offset bytes that follow.
    out.push_back(static_cast<uint8_t>(pixels.size()));
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), pixels.begin(), pixels.end());
  }
  if (terminated) out.push_back(0xFF);
  return out;
}

}  // namespace vantis_test
