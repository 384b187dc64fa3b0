#include "support/dos_shape.h"

#include <algorithm>
#include <cstring>

namespace vantis_test {

DosShape::DosShape(std::vector<std::vector<int16_t>> vertices, std::vector<DosShapeFace> faces, int32_t distance)
    : records_(72, 0), vertices_(std::move(vertices)), faces_(std::move(faces)) {
  std::memcpy(records_.data(), &distance, 4);
  uint8_t* view = records_.data() + 8;
  view[46] = static_cast<uint8_t>(faces_.size());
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
