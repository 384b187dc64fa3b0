// DOS model components for the hit tests: level-of-detail records of 72
// bytes (an i32 switch distance, then the 64-byte shape view with its face
// count at byte 46 and its box at bytes 48-58), and the faces and vertices
// of each view, which the tests hand out through the accessors the DOS
// models would give. A face's vertex list holds the vertex numbers in its
// odd bytes, closed by the first two vertices again.
//
// Below them, the DOS shape catalogue's files as a DOS installation keeps
// them: meshes (polygon, line and point meshes), LOD tables, polygon models
// with their component nodes and LOD sets, bitmap sets, the species archive
// and the expansion craft's file. Every offset these formats hold is
// relative to the field that holds it, so each piece is built on its own and
// placed anywhere.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

struct DosShapeFace {
  int16_t normal[3];
  std::vector<uint8_t> vertices;  // the corners in order; 2 corners make a line
};

class DosShape {
 public:
  // One record: the view's box comes from the vertices.
  DosShape(std::vector<std::vector<int16_t>> vertices, std::vector<DosShapeFace> faces, int32_t distance = 2147483647);
  const uint8_t* Records() const { return records_.data(); }
  const uint8_t* View() const { return records_.data() + 8; }
  // The face record and vertex list of face n, as the accessors give them.
  bool Face(uint32_t n, int16_t normal[3], uint8_t* count, const uint8_t** list, size_t* bytes) const;
  bool Vertex(uint32_t n, int16_t out[3]) const;

 private:
  std::vector<uint8_t> records_;
  std::vector<std::vector<int16_t>> vertices_;
  std::vector<DosShapeFace> faces_;
  std::vector<std::vector<uint8_t>> lists_;
};

// A square face of half-side `half` in the plane z = 0, normal +z.
DosShape DosSquare(int16_t half);

// --- The catalogue's files ---------------------------------------------------

enum : uint32_t { kDos1994 = 0, kDos1993 = 1, kDosFlat = 2 };  // mesh encodings
constexpr int32_t DOS_LOD_LAST = 0x7FFFFFFF;

struct DosMeshFace {
  int16_t normal[3] = {0, 0, 32767};
  uint8_t colour = 1;
  uint8_t flags = 0;              // or-ed into the list's first byte (0x80, 0x40)
  std::vector<uint8_t> vertices;  // corners in order; a list of n corners is written
                                  // with edges 0..n-1 unless `edges` is given; two
                                  // corners make a line (value 64, kept under 0)
  std::vector<uint8_t> edges;
  int count = -1;                 // the count written in the list's first byte; -1: the corners'
};

struct DosMeshSpec {
  uint8_t type = 0x80;  // 0x80..0x83 polygon, 0x40/0x41 segments, 0xFF points
  uint8_t byte1 = 0;
  uint8_t edge_count = 0;  // polygon meshes; 0: one per face corner of the largest face
  uint8_t byte3 = 0;       // 0xFF meshes
  std::vector<std::array<int16_t, 3>> vertices;  // words as stored (0x7Fkk back-references allowed)
  std::vector<std::array<int16_t, 3>> normals;   // 1994 polygon meshes: one per vertex (zero when missing)
  std::vector<DosMeshFace> faces;
  std::vector<std::array<uint8_t, 3>> segments;  // 0x40/0x41: first, second vertex, colour
};
// The mesh alone, for encoding kDos1994 (with vertex normals) or kDos1993.
std::vector<uint8_t> DosMeshBytes(const DosMeshSpec& spec, uint32_t encoding = kDos1994);
// A cube of half-side `half` (8 vertices, 12 edges, 6 faces with outward normals).
DosMeshSpec DosCubeMesh(int16_t half, uint8_t colour = 1);
// An octahedron with its corners `half` out along each axis (6 vertices, 12
// edges, 8 faces with outward normals, each turned to another eighth of the
// sphere, so that any light falls on some of the faces a viewer sees).
DosMeshSpec DosOctahedronMesh(int16_t half, uint8_t colour = 1);

struct DosLod {
  int32_t distance;
  std::vector<uint8_t> mesh;
};
// A LOD table followed by its meshes; the last entry should have distance
// 0x7FFFFFFF.
std::vector<uint8_t> DosLodTable(const std::vector<DosLod>& lods);

// A polygon model: "CPLX" (1994: S and K bytes, K nodes of eight words) or
// "CRFT" (1993: a word S, no nodes), then the LOD-set words and the tables.
std::vector<uint8_t> DosPolygonModel(bool crft, const std::vector<std::array<int16_t, 8>>& nodes,
                                     const std::vector<std::vector<uint8_t>>& lod_tables);
// A bitmap set: N, N frame offsets and the frames in the order given; `order`
// (optional) gives the place of each frame's bytes, so frames can be stored
// out of order.
std::vector<uint8_t> DosBitmapSet(const std::vector<std::vector<uint8_t>>& frames,
                                  const std::vector<int>& order = {});

struct SpeciesEntry {
  std::string type;  // four letters
  std::string name;  // up to 8 characters
  std::vector<uint8_t> payload;  // polygon models: with their two leading bytes
};
// A polygon model's archive payload: two leading bytes, then the model.
std::vector<uint8_t> SpeciesPolygonPayload(const std::vector<uint8_t>& model);
// The species archive: "RMAP", a name, the directory size and a zeroed
// directory of that size, then each entry's 16-byte header and payload.
std::vector<uint8_t> SpeciesArchive(const std::vector<SpeciesEntry>& entries, uint32_t directory = 16 * 4);
// The expansion craft's file: a u16 size, then the model.
std::vector<uint8_t> DorvanFile(const std::vector<uint8_t>& model);

// A small valid model of each kind: a polygon model of `sets` LOD sets (the
// first a cube, a point beyond 4,096; the others a smaller cube;
// the 1994 form with a component tree of `leaves` leaves for parts 0 ..
// leaves - 1, a chain of split nodes) and a bitmap set of two frames.
// The cubes' meshes are of type 0x80 (world axes, unlit: each face shows
// its colour code as a palette index, 3 or 5). With `lit` the cubes are
// octahedra reaching 160 along each axis, the second set's 400 along x
// beside the first's (large enough for the craft ahead in a flight to show
// each lit face over many pixels), in
// meshes of type 0x81 (object axes, lit: each face shows the entry of its
// material's shade ramp that the light on its normal picks, and a viewer
// sees faces in the light and in shade from any side).
std::vector<uint8_t> DosSmallPolygonModel(bool crft, uint32_t sets = 2, uint32_t leaves = 2, bool lit = false);
std::vector<uint8_t> DosSmallBitmapSet();
// A whole species library: one entry per slot that owns one, in slot order,
// `polygon[i]` telling the i-th entry's kind; names "M%03d" with the slot
// number from `slots`.
std::vector<uint8_t> SpeciesLibrary(const std::vector<int>& slots, const std::vector<bool>& polygon, bool edition93);

}  // namespace vantis_test

namespace vantis_test {

// A bitmap frame: edges (left, top, right, bottom in pixels from the centre),
// the transparent value, then one row per entry of `rows` (colour values
// 0..15 from the left edge; runs of equal values are packed, the transparent
// value included), each with the given mirrored-image offset of 0, and the
// 0xFF mark unless `terminated` is false.
std::vector<uint8_t> DosSpriteImage(int8_t left, int8_t top, int8_t right, int8_t bottom, uint8_t transparent,
                                    const std::vector<std::vector<uint8_t>>& rows, bool terminated = true);

}  // namespace vantis_test
