// Reading OPT model images in tests: a description of everything a walk
// over an image can reach (names, kinds, counts, payload bytes, texture
// palettes), so that two images compare by what they answer rather than by
// their addresses; and a check that every pointer of an image stays inside
// its block.
#pragma once
#include <cstddef>
#include <string>

#include "game98/opt/ks_opt.h"

namespace vantis_test {

// `face_bytes`: the bytes of one face in its face lists (84 in a model read
// from a version-0 file, 100 otherwise).
std::string DescribeModel(const OptModelHandle* model, size_t face_bytes = 100);
// Every non-null pointer reachable from the header points into [model, model + size).
bool PointersInside(const OptModelHandle* model, size_t size);
// The node at a path of child indices below root `root` (null when absent).
const OptModelNode* NodeAt(const OptModelHandle* model, int root, std::initializer_list<int> path = {});

}  // namespace vantis_test
