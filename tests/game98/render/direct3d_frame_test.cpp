// A flight picture in display mode 511 through the whole program path: the
// flight display creates its surfaces and brings the Direct3D layer up on
// the emulated device, built models are walked, lit, clipped and batched
// into execute buffers, the GPU (Mesa's software Vulkan driver here) draws
// them, and the back buffer's render target is read back.
//
// The picture is compared with the picture display mode 273 draws of the
// same scene, computed here on the CPU: the same projection and the same
// face lighting, each pixel whose centre lies inside a projected face taking
// that face where it is nearest, in the shade-table colour of the face's
// light (level 15 x intensity, the dither averaging neighbouring levels).
// How close the two must be, and why:
// - Coverage: the same pixels covered (both paths cover pixel centres
//   inside the projected faces): differences only on the faces' edges, at
//   most 1 % of the covered area.
// - Faces: off the edges, every pixel shows the face that is nearest there
//   (the depth test), in the colour the Direct3D path gives it (texel times
//   the vertex grey 48 + 320 i), within 3 of 255.
// - Colour against mode 273: the two paths light differently by design
//   (the vertex grey modulating the texel against sixteen shade levels), so
//   colours cannot agree exactly. Below shade level 8 both scale the texel
//   colour, so each face has the same chromaticity (within 0.04: the shade
//   tables round each 5-bit component down, which for a small component of
//   a saturated colour loses up to a quarter of it), and its
//   brightness is the ratio of the two lighting formulas:
//   ((48 + 320 i) / 255) / ((8 + 15 i) / 16), 0.72 at i = 0.3 to 0.86 at
//   i = 0.53, the range the scene's lights stay in.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "direct3d_fake.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_fixture.h"
#include "game98/render/flight_light.h"
#include "game98/render/model_texture.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/std3d.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "port/legacy/d3d.h"
#include "port/legacy/ddraw_present.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "scene_fixture.h"
#include "support/gpu_frames.h"
#include "support/opt_writer.h"

using namespace vantis_test;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr uint8_t kType = 3;

struct Colour5 {
  int32_t r, g, b;  // 5-bit components
};

// A box side: outward normal and corners in model space.
struct Side {
  OptVec3 normal;
  OptVec3 corners[4];
};

std::array<Side, 6> Sides(float h) {
  return {{
      {{0, 0, -1}, {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}}},
      {{0, 0, 1}, {{-h, -h, h}, {-h, h, h}, {h, h, h}, {h, -h, h}}},
      {{-1, 0, 0}, {{-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-h, -h, h}}},
      {{1, 0, 0}, {{h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}}},
      {{0, -1, 0}, {{-h, -h, -h}, {-h, -h, h}, {h, -h, h}, {h, -h, -h}}},
      {{0, 1, 0}, {{-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}}},
  }};
}

// The texture's palette block: no software indices, then sixteen light
// levels of which index 1 is the side's colour (level 8 the colour itself)
// and every other index black, so that no key variant is made.
std::vector<uint8_t> ShadeBlock(Colour5 c) {
  std::vector<uint8_t> block(MODEL_TEXTURE_SHADE_BYTES + MODEL_TEXTURE_COLOUR_BYTES, 0);
  for (int32_t k = 0; k < 16; ++k) {
    const uint16_t colour = (uint16_t)(ModelTexture_ShadeComponent(c.r, k) << 11 |
                                       ModelTexture_ShadeComponent(c.g, k) << 6 | ModelTexture_ShadeComponent(c.b, k));
    std::memcpy(&block[MODEL_TEXTURE_SHADE_BYTES + (size_t)(k * 256 + 1) * 2], &colour, 2);
  }
  return block;
}

// A box of half side `h`, each side a face list of its own with a texture
// of one colour.
OptModelSpec ColouredBox(float h, const std::array<Colour5, 6>& colours) {
  OptModelSpec model;
  OptMeshSpec mesh;
  mesh.meshType = 1;
  mesh.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::array<Side, 6> sides = Sides(h);
  std::vector<OptListSpec> lists;
  for (int s = 0; s < 6; ++s) {
    OptNamedTexture texture;
    texture.name = "face" + std::to_string(s) + "x";
    texture.texture.width = texture.texture.height = 8;
    texture.texture.pixels.assign(64, 1);
    texture.texture.palette = ShadeBlock(colours[s]);
    model.textures.push_back(texture);
    mesh.normals.push_back(sides[s].normal);
    OptFace face = {};
    for (int k = 0; k < 4; ++k) {
      mesh.vertices.push_back(sides[s].corners[k]);
      face.vertex[k] = 4 * s + k;
      face.edge[k] = k;
      face.texCoord[k] = k;
      face.normal[k] = s;
    }
    face.faceNormal = sides[s].normal;
    const float axes[6] = {0.05f, 0, 0, 0, 0.05f, 0};
    std::copy(axes, axes + 6, face.tangents);
    OptListSpec list;
    list.texture = s;
    list.edges = 4;
    list.faces = {face};
    lists.push_back(list);
  }
  mesh.distances = {0.0f};
  mesh.lods = {lists};
  model.meshes = {mesh};
  return model;
}

struct Box {
  int32_t x, y, z;
  float half;
};

// A side of a box as the reference draws it: eye-space corners, normal,
// light and colours.
struct ReferenceFace {
  std::array<OptVec3, 4> corners;
  OptVec3 normal;
  float intensity;
  std::array<float, 3> direct3d;  // the Direct3D path's colour, 0 to 255
  std::array<float, 3> software;  // mode 273's mean colour, 0 to 255
};

float Expand(int32_t value, int32_t max) { return std::round((float)value * 255.0f / (float)max); }

class Direct3DFrame : public OptRuntime {
 protected:
  void SetUp() override {
    OptRuntime::SetUp();
    if (HasFatalFailure()) return;
    OstrelInitDesc desc = TestInitDesc();
    ASSERT_EQ(Ostrel_Init(&desc), 1) << SDL_GetError();
    running_ = true;
    g_quitRequested = 0;
    ASSERT_TRUE(OpenHardwareFlightDisplay(kWidth, kHeight)) << "the display and the device opened";
    ASSERT_NE(g_flightBackBuffer, nullptr);

    for (uint16_t& h : loaded_) h = 0;
    types_ = {loaded_, rows_};
    ModelMesh_BindTypes(&types_);
    AllocateScene(64, 64, kWidth, kHeight);
    SetIdentity(32767);
    g_projOffsetY = 0;
    g_projScaleInt = 512;
  }
  // The camera and the object rotation: the identity, or all zero.
  static void SetIdentity(int32_t one) {
    g_camMatR0_X = g_camMatR1_Y = g_camMatR2_Z = one;
    g_camMatR0_Y = g_camMatR0_Z = g_camMatR1_X = g_camMatR1_Z = g_camMatR2_X = g_camMatR2_Y = 0;
    g_objViewMat_R0_X = g_objViewMat_R1_Y = g_objViewMat_R2_Z = one;
    g_objViewMat_R0_Y = g_objViewMat_R0_Z = g_objViewMat_R1_X = g_objViewMat_R1_Z = g_objViewMat_R2_X =
        g_objViewMat_R2_Y = 0;
  }
  void TearDown() override {
    ResetScene();
    ModelMesh_BindTypes(nullptr);
    if (running_) {
      CloseHardwareFlightDisplay();
      Ostrel_Shutdown();
    }
    ResetDirect3DLayer();
    SetIdentity(0);
    g_objectLightDirectionX = g_objectLightDirectionY = g_objectLightDirectionZ = 0;
    g_objectViewZ = 0;
    g_flightFullscreen = 0;
    g_flightPageFlip = 0;
    g_quitRequested = 0;
    OptRuntime::TearDown();
  }

  // The picture of the boxes, drawn in the order given.
  TargetImage Draw(const std::vector<Box>& boxes) {
    RenderScene_ClearFrameBuffers();
    RenderScene_Initialize(1);
    std::vector<KsFlightObject> objects(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      KsFlightObject& o = objects[i];
      o = {};
      o.type = kType;
      o.state = &craft_;
      o.x = boxes[i].x, o.y = boxes[i].y, o.z = boxes[i].z;
      g_objectViewZ = o.z;
      RenderScene_DrawObjectModel(&o);
    }
    RenderScene_FlushGeometry();
    RenderScene_UnlockBuffers();
    return ReadTarget(g_flightBackBuffer->render_target);
  }

  bool running_ = false;
  uint16_t loaded_[MODEL_MESH_TYPES] = {};
  KsModelTypeInfo rows_[MODEL_MESH_TYPES] = {};
  ModelMeshTypes types_ = {};
  KsCraftState craft_ = {};
};

// The reference's faces of the boxes: their eye-space corners, their light
// as the vertex lighting computes it, and the colour each path gives them.
std::vector<ReferenceFace> ReferenceFaces(const std::vector<Box>& boxes, const std::array<Colour5, 6>& colours) {
  std::vector<ReferenceFace> faces;
  for (const Box& b : boxes) {
    const std::array<Side, 6> sides = Sides(b.half);
    for (int s = 0; s < 6; ++s) {
      ReferenceFace f = {};
      for (int k = 0; k < 4; ++k)
        f.corners[k] = {sides[s].corners[k].x + b.x, sides[s].corners[k].y + b.y, sides[s].corners[k].z + b.z};
      f.normal = sides[s].normal;
      const OptVec3& n = f.normal;
      if (n.x * f.corners[0].x + n.y * f.corners[0].y + n.z * f.corners[0].z >= 0) continue;  // facing away
      f.intensity = std::max(0.0f, 0.8f *
                                       ((float)g_objectLightDirectionX * n.x + (float)g_objectLightDirectionY * n.y +
                                        (float)g_objectLightDirectionZ * n.z) /
                                       32768.0f);
      const Colour5 c = colours[s];
      const float texel[3] = {Expand(c.r, 31), Expand(c.g << 1, 63), Expand(c.b, 31)};
      const float grey = (float)std::min(255, 48 + (int32_t)(320.0f * f.intensity));
      // Mode 273: the dither averages the shade levels around 15 i.
      const float level = std::min(15.0f * f.intensity, 14.0f + 255.0f / 256.0f);
      const int32_t low = (int32_t)level;
      const float part = level - (float)low;
      const int32_t components[3] = {c.r, c.g, c.b};
      for (int ch = 0; ch < 3; ++ch) {
        f.direct3d[ch] = texel[ch] * grey / 255.0f;
        const float a = (float)ModelTexture_ShadeComponent(components[ch], low);
        const float z = (float)ModelTexture_ShadeComponent(components[ch], std::min(low + 1, 15));
        const float shade = a + part * (z - a);
        f.software[ch] = ch == 1 ? Expand((int32_t)std::lround(2.0f * shade), 63) : shade * 255.0f / 31.0f;
      }
      faces.push_back(f);
    }
  }
  return faces;
}

// The face nearest at each pixel centre, -1 for none.
std::vector<int> ReferenceCoverage(const std::vector<ReferenceFace>& faces) {
  std::vector<int> owner((size_t)kWidth * kHeight, -1);
  std::vector<float> depth((size_t)kWidth * kHeight, 1e30f);
  for (size_t i = 0; i < faces.size(); ++i) {
    const ReferenceFace& f = faces[i];
    float px[4], py[4];
    for (int k = 0; k < 4; ++k) {
      px[k] = 320.0f + f.corners[k].x * 512.0f / f.corners[k].z;
      py[k] = 240.0f + f.corners[k].y * 512.0f / f.corners[k].z;
    }
    const float d = f.normal.x * f.corners[0].x + f.normal.y * f.corners[0].y + f.normal.z * f.corners[0].z;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        int positive = 0, negative = 0;
        for (int k = 0; k < 4; ++k) {
          const int j = (k + 1) % 4;
          const float e = (px[j] - px[k]) * ((float)y - py[k]) - (py[j] - py[k]) * ((float)x - px[k]);
          positive += e >= 0, negative += e <= 0;
        }
        if (positive != 4 && negative != 4) continue;
        const OptVec3 ray = {((float)x - 320.0f) / 512.0f, ((float)y - 240.0f) / 512.0f, 1.0f};
        const float z = d / (f.normal.x * ray.x + f.normal.y * ray.y + f.normal.z * ray.z);
        const size_t at = (size_t)y * kWidth + x;
        if (z < depth[at]) {
          depth[at] = z;
          owner[at] = (int)i;
        }
      }
  }
  return owner;
}

bool Covered(Rgba c) { return c.r > 8 || c.g > 8 || c.b > 8; }

}  // namespace

TEST_F(Direct3DFrame, BuiltModelsAreDrawnThroughTheDeviceCloseToTheSoftwareModesPicture) {
  const std::array<Colour5, 6> colours = {{{28, 6, 4}, {20, 20, 20}, {4, 24, 6}, {10, 10, 30}, {6, 8, 29}, {30, 26, 2}}};
  ASSERT_TRUE(Put("box.opt", OptWriteOptimized(ColouredBox(10.0f, colours))));
  loaded_[kType] = Load("box.opt");
  ASSERT_NE(loaded_[kType], 0);
  rows_[kType].marks = 0x40;  // the records are flight objects
  // A light from the upper right, in front: the visible sides (front,
  // right, top) are lit between 0.3 and 0.47, below shade level 8.
  g_objectLightDirectionX = 13000;
  g_objectLightDirectionY = -15000;
  g_objectLightDirectionZ = -19000;
  g_objectPointLightCount = 0;
  // The nearer box first: the farther one must stay hidden behind it.
  const std::vector<Box> boxes = {{-30, 20, 100, 10.0f}, {-26, 16, 160, 10.0f}};
  const TargetImage image = Draw(boxes);
  EXPECT_TRUE(boxes_.boxes().empty()) << LastBox();
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);

  const std::vector<ReferenceFace> faces = ReferenceFaces(boxes, colours);
  ASSERT_EQ(faces.size(), 6u) << "three sides of each box face the eye";
  const std::vector<int> owner = ReferenceCoverage(faces);
  auto edge = [&](int x, int y) {
    const int own = owner[(size_t)y * kWidth + x];
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = std::clamp(x + dx, 0, kWidth - 1), ny = std::clamp(y + dy, 0, kHeight - 1);
        if (owner[(size_t)ny * kWidth + nx] != own) return true;
      }
    return false;
  };

  int covered = 0, coverageDifferences = 0, offEdgeDifferences = 0, wrongColour = 0;
  std::vector<std::array<double, 4>> sums(faces.size(), {0, 0, 0, 0});
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int own = owner[(size_t)y * kWidth + x];
      const Rgba seen = image.At(x, y);
      covered += own >= 0;
      if ((own >= 0) != Covered(seen)) {
        ++coverageDifferences;
        offEdgeDifferences += !edge(x, y);
        continue;
      }
      if (own < 0 || edge(x, y)) continue;
      const ReferenceFace& f = faces[(size_t)own];
      const Rgba expected = {(uint8_t)std::lround(f.direct3d[0]), (uint8_t)std::lround(f.direct3d[1]),
                             (uint8_t)std::lround(f.direct3d[2]), 255};
      if (!Near(seen, expected, 3)) {
        if (wrongColour++ < 5)
          ADD_FAILURE() << "face " << own << " at " << x << ", " << y << ": " << (int)seen.r << " " << (int)seen.g
                        << " " << (int)seen.b << ", expected " << (int)expected.r << " " << (int)expected.g << " "
                        << (int)expected.b;
      }
      sums[(size_t)own] = {sums[(size_t)own][0] + seen.r, sums[(size_t)own][1] + seen.g,
                           sums[(size_t)own][2] + seen.b, sums[(size_t)own][3] + 1};
    }
  ASSERT_GT(covered, 5000);
  EXPECT_EQ(offEdgeDifferences, 0) << "coverage differs only on the faces' edges";
  EXPECT_LE(coverageDifferences, covered / 100);
  EXPECT_EQ(wrongColour, 0);

  // Against mode 273: the same chromaticity, and the brightness the two
  // lighting formulas give.
  std::printf("mode 511 against mode 273: %d of %d covered pixels differ in coverage (all on edges)\n",
              coverageDifferences, covered);
  for (size_t i = 0; i < faces.size(); ++i) {
    const ReferenceFace& f = faces[i];
    if (sums[i][3] < 50) continue;  // hidden behind the nearer box
    const double seen[3] = {sums[i][0] / sums[i][3], sums[i][1] / sums[i][3], sums[i][2] / sums[i][3]};
    const double seenSum = seen[0] + seen[1] + seen[2];
    const double softSum = f.software[0] + f.software[1] + f.software[2];
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(seen[ch] / seenSum, f.software[ch] / softSum, 0.04) << "face " << i << " channel " << ch;
    const double ratio = seenSum / softSum;
    EXPECT_GE(ratio, 0.70) << "face " << i << " at light " << f.intensity;
    EXPECT_LE(ratio, 0.88) << "face " << i << " at light " << f.intensity;
    std::printf("face %zu: light %.2f, %.0f pixels, brightness %.3f of mode 273's\n", i, f.intensity, sums[i][3],
                ratio);
  }
}
