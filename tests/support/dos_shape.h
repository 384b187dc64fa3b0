// DOS model components for the hit tests: level-of-detail records of 72
// bytes (an i32 switch distance, then the 64-byte shape view with its face
// count at byte 46 and its box at bytes 48-58), and the faces and vertices
// of each view, which the tests hand out through the accessors the DOS
// models would give. A face's vertex list holds the vertex numbers in its
// odd bytes, closed by the first two vertices again.
#pragma once
#include <cstdint>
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

}  // namespace vantis_test
