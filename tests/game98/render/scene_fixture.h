// The scene renderer's tests: the work pools allocated for small models over
// a 640 x 480 viewport, a recording Direct3D layer whose device the test
// chooses, and every module state of the scene put back when a test ends.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game98/render/render_scene.h"

namespace vantis_test {

class ScenePools : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Allocates the pools for models of at most `edges` edges a face list and
  // `vertices` vertices an array, and sets the viewport.
  void Allocate(int32_t edges = 64, int32_t vertices = 64, uint16_t width = 640, uint16_t height = 480);
  // Binds the recording Direct3D layer over `device`.
  void RecordDirect3D(const RenderSceneDevice& device);

  // The Direct3D layer's calls, in order ("start", "lock", "vertices 3",
  // "begin", "triangles 1", "execute", "end", "clear z", "flush textures",
  // "opaque 64x64", "key 64x64").
  static std::vector<std::string> calls_;
  static RenderSceneDevice device_;
  // What the batch held at each "vertices" and "triangles" call.
  static std::vector<D3DTLVERTEX> submittedVertices_;
  static std::vector<Std3DTriangle> submittedTriangles_;
};

// The emulated device of the program's display: 65,536-byte execute
// buffers and no vertex limit of its own.
RenderSceneDevice EmulatedDevice();

}  // namespace vantis_test
