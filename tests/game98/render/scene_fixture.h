// The scene renderer's tests: the work pools allocated for small models over
// a 640 x 480 viewport, the Direct3D layer brought up on the recording fake
// of the device's interfaces (direct3d_fake.h), and every module state of
// the scene put back when a test ends.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "direct3d_fake.h"
#include "game98/render/render_scene.h"

namespace vantis_test {

// Allocates the pools for models of at most `edges` edges a face list and
// `vertices` vertices an array, and sets the viewport; the flight's picture
// steps are registered.
void AllocateScene(int32_t edges = 64, int32_t vertices = 64, uint16_t width = 640, uint16_t height = 480);
// Frees the pools, empties the scene's tables and puts its state back; the
// picture steps above the renderer are the flight's own (BindFlightPicture).
void ResetScene();

class ScenePools : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Allocate(int32_t edges = 64, int32_t vertices = 64, uint16_t width = 640, uint16_t height = 480) {
    AllocateScene(edges, vertices, width, height);
  }
  // Opens the Direct3D layer as the flight does for display mode 511, on
  // the fake's 640 x 480 display; the start-up's calls and executes are
  // forgotten. The layer's device then answers as the fake's: a 65,536-byte
  // execute buffer, every texture format the flight asks for.
  void OpenDirect3D();
  // The fake's calls since of the kinds a picture makes: "BeginScene",
  // "EndScene" and "Execute".
  std::vector<std::string> SceneCalls() const;
  // What a device texture the scene drew with is: "opaque 64x64", "key
  // 32x32", or "none" for an untextured run.
  static std::string Texture(const Std3DTextureCacheEntry* entry);
  // The pixels a device texture was made from (the cache's key).
  static const uint8_t* TexturePixels(const Std3DTextureCacheEntry* entry);

  std::unique_ptr<Direct3DFake> fake_;
};

// One bitmap of the device's batch as the player's screen gets it: a fan of
// triangles from its first vertex, drawn with one texture.
struct BatchQuad {
  float x, y;                // the centre (the mean of its corners)
  float corner_x, corner_y;  // its first corner
  float left, top, right, bottom;
  const Std3DTextureCacheEntry* texture;
};
// The bitmaps of the batch so far, in drawing order.
std::vector<BatchQuad> BatchQuads();

// A mesh built in code: vertices with a normal each, faces (triangles or
// quads) with their own normal, texture axes (1, 0, 0) and (0, 1, 0) and
// texture coordinates, seen from the eye with the identity rotation and
// the model origin at `translation`. Records of 16 indices a face: the
// vertices, the edges (numbered in order of first use), the texture
// coordinates and the normals (a corner's normal is its vertex's).
struct TestMesh {
  int Vertex(float x, float y, float z, float u = 0, float v = 0, float nx = 0, float ny = 0, float nz = -1);
  // Corners in order; d = -1 for a triangle. Returns the face's number.
  int Face(int a, int b, int c, int d, float nx = 0, float ny = 0, float nz = -1);
  // The mesh record over the arrays (valid while this object lives).
  SceneMesh* Mesh(float tx = 0, float ty = 0, float tz = 0);

  std::vector<float> vertices, normals, texCoords, faceNormals, axes;
  std::vector<int32_t> faces;
  std::vector<std::pair<int, int>> edges;
  uint8_t object[88] = {};  // the object record: genus is byte 1
  SceneMesh mesh = {};
};

}  // namespace vantis_test
