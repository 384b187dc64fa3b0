/*
 * Checks Ostrel_OptModelBuildMemory, which turns the bytes of an OPT file into an
 * OstrelFlightModel. The tests write small OPT files in memory, run them through the Build helper
 * and compare the result with values worked out from the numbers put into the file. One test
 * follows geometry, descriptors, glows and atlases through to the model, and others cover emissive
 * scaling, argument limits, an oversized unused texture and the errors of later steps. A failed
 * build must return 0, and wherever the tests inspect the model afterwards it must be all zero
 * bytes.
 */
#include "ostrel/model/opt_model_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/draw2d/ktx2.h"
#include "support/allocation_watch.h"
#include "support/opt_writer.h"
#include "support/ostrel_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vantis_test::OptFace;
using vantis_test::OptVec3;
using vantis_test::OptWriter;

// Scale from OPT units to model units, equal to 1 / 40.96. Fixture coordinates are therefore
// multiples of 40.96: 40.96 becomes 1 and 81.92 becomes 2.
constexpr float k = 0.0244140625f;
constexpr float a = 1.0f / 32768.0f;

// Lets unique_ptr close the image on every way out of a test. unique_ptr doesn't call its deleter
// for a null pointer, so a failed open needs no special case.
struct Ktx2Closer {
  void operator()(OstrelKtx2* image) const { ktx2_close(image); }
};
using Ktx2Ptr = std::unique_ptr<OstrelKtx2, Ktx2Closer>;

// Compares raw bytes, not fields, so pointers, counts and any padding must all be cleared. A
// failed build that left one field set would be caught here.
bool AllZero(const OstrelFlightModel& m) {
  static const OstrelFlightModel zero{};
  return std::memcmp(&m, &zero, sizeof m) == 0;
}

// Reads three floats from actual, so expected must hold at least three values. The tolerance is
// absolute, not relative to the size of the value.
void ExpectVec(const float* actual, std::vector<float> expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[(size_t)i], tolerance) << "component " << i;
}

// Builds a face from three or four corner indices, filling an unused fourth with -1: {0, 1, 4} is
// stored as {0, 1, 4, -1}. Edge and corner-normal indices are all -1, which leaves the face normal
// as the only normal the face carries.
OptFace Face(std::vector<int32_t> corners, OptVec3 normal = {0, 0, 1}) {
  OptFace f{};
  for (int i = 0; i < 4; ++i) {
    f.vertex[i] = i < (int)corners.size() ? corners[(size_t)i] : -1;
    f.edge[i] = -1;
    f.normal[i] = -1;
  }
  f.faceNormal = normal;
  return f;
}

// Index 200 is self-lit (shades 8 and 15 agree); the others darken.
Bytes LitPalette() {
  // For an ordinary index the top five bits follow the level: level 8 gives 16 << 11 = 0x8000 and
  // level 15 gives 30 << 11 = 0xF000. Index 200 returns 0xF800 at every level.
  return vantis_test::OptColourPalette([](int level, int index) {
    if (index == 200) return 0xF800;
    return ((level * 2) << 11) | (index & 31);
  });
}

// Three meshes:
//  0 "hull" (type 1): five vertices, a quad textured "Lights" (self-lit
//    texels) and a triangle textured "Hull"; full descriptor, rotation,
//    a hardpoint and two engine glows (the second disabled);
//  1 "bridge" (type 7) and 2 "tower" (type 7): one triangle each.
Bytes Craft() {
  OptWriter w(2);
  const int lights = w.Texture("Lights", vantis_test::OptPalettedTexture(2, 2, {200, 1, 200, 2}, LitPalette()));
  const int hull_texture = w.Texture("Hull", vantis_test::OptPalettedTexture(4, 4, Bytes(16, 5), LitPalette()));
  vantis_test::OptDescriptorSpec desc;
  desc.meshType = 1;
  desc.explosionFlags = 6;
  desc.span = {100, 200, 300};
  // The descriptor's centre and bounds deliberately disagree with the hull's real vertices, whose
  // minimum is 0 on each axis. A build that filled one set of bounds from the other would fail the
  // checks.
  desc.centre = {10, 20, 30};
  desc.minimum = {-40, -90, -140};
  desc.maximum = {60, 110, 160};
  desc.targetId = 3;
  desc.target = {5, 6, 7};
  vantis_test::OptGlowSpec glow;
  glow.core = 0x80402010u;  // alpha 0x80, red 0x40, green 0x20, blue 0x10
  glow.outer = 0xFF0000FFu;
  // Three different sizes, so that swapping the right, up and look axes shows up in the test.
  glow.size = {41, 82, 123};
  glow.position = {7, 8, 9};
  glow.look = {0, 0, -1};
  vantis_test::OptGlowSpec off = glow;
  off.disabled = 1;
  off.position = {1, 2, 3};
  // Each Reference comes directly before the Faces node it textures, so the quad uses "Lights" and
  // the triangle "Hull". The textures themselves are separate roots, found by name.
  const int lod0 = w.Group("lod0", {w.Reference("Lights"), w.Faces(0, {Face({0, 1, 2, 3}, {0, 0, -1})}),
                                    w.Reference("Hull"), w.Faces(0, {Face({0, 1, 4}, {0, 1, 0})})});
  const int hull = w.Group(
      "hull", {w.Vertices({{0, 0, 0}, {40.96f, 0, 0}, {40.96f, 40.96f, 0}, {0, 40.96f, 0}, {0, 0, 81.92f}}),
               w.FullDescriptor(desc), w.RotationScale({1, 2, 3}, {0, 0, 32767}, {0, 32767, 0}, {32767, 0, 0}),
               w.Hardpoint(2, {30, 40, 50}), w.EngineGlow(glow), w.EngineGlow(off), w.Lod({1.0f}, {lod0})});
  // One right triangle with legs of 40.96 starting at x. With x = -409.6 it covers -10 to -9 in
  // model units, and with x = 409.6 it covers 10 to 11.
  auto small = [&](const char* name, float x) {
    const int lod = w.Group("lod0", {w.Reference("Hull"), w.Faces(0, {Face({0, 1, 2})})});
    return w.Group(name, {w.Vertices({{x, 0, 0}, {x + 40.96f, 0, 0}, {x, 40.96f, 0}}),
                          w.Descriptor(7, {40.96f, 40.96f, 0}, {}, {}, {}), w.Lod({1.0f}, {lod})});
  };
  const int bridge = small("bridge", -409.6f);
  const int tower = small("tower", 409.6f);
  // The order of the mesh roots sets the component order the tests rely on: hull 0, bridge 1,
  // tower 2. The two texture roots in front don't take up a component number.
  w.SetRoots({lights, hull_texture, hull, bridge, tower});
  return w.Build();
}

// Defaults that pass the argument checks: an angle of 45, no overrides, and the emissive switch
// off unless a test asks for it.
OstrelOptBuildOptions Options(uint8_t emissive = 0, float multiplier = 1.0f) {
  return OstrelOptBuildOptions{45.0f, multiplier, emissive, nullptr, 0};
}

// Runs one build and owns its model until the end of the scope. The destructor frees after
// failures too, so the build has to replace the 0x5A fill on every path, or the free would be
// handed garbage pointers.
struct Build {
  OstrelFlightModel model{};
  OstrelDecodeError error{};
  int ok = 0;
  Build(const Bytes& file, const OstrelOptBuildOptions& options) {
    std::memset(&model, 0x5A, sizeof model);  // the build zeroes it first
    ok = Ostrel_OptModelBuildMemory(file.data(), file.size(), "ivfiles\\CRAFT.OPT", &options, &model, &error);
  }
  ~Build() { Ostrel_FlightModelFree(&model); }
};

TEST(OptModelBuild, SemanticsComeStraightFromTheOptTree) {
  Build b(Craft(), Options());
  ASSERT_EQ(b.ok, 1) << b.error.message;
  EXPECT_EQ(b.error.code, 0u);
  const OstrelFlightModel& m = b.model;
  ASSERT_EQ(m.componentCount, 3u);
  EXPECT_EQ(m.bridgeComponent, 1);  // the first of the two type-7 meshes

  const OstrelFlightComponent& c = m.components[0];
  EXPECT_EQ(c.meshType, 1u);
  EXPECT_EQ(c.explosionFlags, 6u);
  EXPECT_EQ(c.targetId, 3);
  EXPECT_EQ(c.hasDescriptor, 1);
  ExpectVec(c.target, {5 * k, 6 * k, 7 * k});
  ExpectVec(c.span, {100 * k, 200 * k, 300 * k});
  ExpectVec(c.center, {10 * k, 20 * k, 30 * k});
  ExpectVec(c.boundsMin, {-40 * k, -90 * k, -140 * k});
  ExpectVec(c.boundsMax, {60 * k, 110 * k, 160 * k});
  ASSERT_EQ(c.hasRotation, 1);
  ExpectVec(c.pivot, {1 * k, 2 * k, 3 * k});
  // 32767 / 32768 falls about 0.00003 short of 1, more than the tolerance of 0.00001. The check
  // thus demands the plain scaled value and would reject an axis normalised to length 1.
  ExpectVec(c.rotationAxis, {0, 0, 32767 * a});
  ExpectVec(c.directionAxis, {0, 32767 * a, 0});
  ExpectVec(c.upAxis, {32767 * a, 0, 0});
  ASSERT_EQ(c.hardpointCount, 1u);
  EXPECT_EQ(c.hardpoints[0].type, 2u);
  ExpectVec(c.hardpoints[0].position, {30 * k, 40 * k, 50 * k});

  // Collision: the OPT vertices unrotated, the quad as (0,1,2) and (0,2,3)
  // with its stored normal, the triangle once.
  ASSERT_EQ(c.vertexCount, 5u);
  // Vertices are packed as three floats each, so vertex n starts at offset 3 * n. Vertex 2 was
  // written as (40.96, 40.96, 0).
  ExpectVec(c.vertices + 3 * 2, {1, 1, 0});
  ExpectVec(c.vertices + 3 * 4, {0, 0, 2});
  ASSERT_EQ(c.triangleCount, 3u);
  const uint32_t expected[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 4}};
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.triangles[t].vertex[i], expected[t][i]) << t;
  ExpectVec(c.triangles[0].normal, {0, 0, -1});
  ExpectVec(c.triangles[1].normal, {0, 0, -1});
  ExpectVec(c.triangles[2].normal, {0, 1, 0});
  ExpectVec(c.meshMin, {0, 0, 0});
  ExpectVec(c.meshMax, {1, 1, 2});
  ExpectVec(c.meshSize, {1, 1, 2});
  ExpectVec(c.meshCenter, {0.5f, 0.5f, 1});

  // Engine glows, grouped by component.
  ASSERT_EQ(m.engineGlowCount, 2u);
  EXPECT_EQ(c.firstEngineGlow, 0u);
  EXPECT_EQ(c.engineGlowCount, 2u);
  // A component without glows still gets a start index, the running total so far: 0 + 2 = 2, with
  // a count of 0.
  EXPECT_EQ(m.components[1].firstEngineGlow, 2u);
  EXPECT_EQ(m.components[1].engineGlowCount, 0u);
  const OstrelFlightEngineGlow& g = m.engineGlows[0];
  ExpectVec(g.position, {7 * k, 8 * k, 9 * k});
  ExpectVec(g.look, {0, 0, -1});
  ExpectVec(g.up, {0, 1, 0});
  ExpectVec(g.right, {1, 0, 0});
  EXPECT_NEAR(g.sizeRight, 41 * k, 1e-6);
  EXPECT_NEAR(g.sizeUp, 82 * k, 1e-6);
  EXPECT_NEAR(g.sizeLook, 123 * k, 1e-6);
  // The file packs colours as alpha, red, green, blue from the high byte down, while the model
  // holds red, green, blue, alpha as fractions of 255. The outer colour 0xFF0000FF therefore
  // becomes {0, 0, 1, 1}.
  const float core[4] = {0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x80 / 255.0f};
  const float outer[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(g.coreColor[i], core[i]) << i;
    EXPECT_FLOAT_EQ(g.outerColor[i], outer[i]) << i;
  }
  EXPECT_EQ(g.component, 0u);
  EXPECT_EQ(g.enabled, 1);
  // A disabled glow stays in the list and keeps its place; only its flag differs.
  EXPECT_EQ(m.engineGlows[1].enabled, 0);

  // Bounds over all three components: x from -10 to 11, y 0 to 1, z 0 to 2.
  ExpectVec(m.boundsMin, {-10, 0, 0});
  ExpectVec(m.boundsMax, {11, 1, 2});
  EXPECT_FLOAT_EQ(m.largestExtent, 21.0f);

  // The mesh half: every corner of LOD 0 (the quad's two triangles and the
  // three single ones), textured from four RGBA8 atlases.
  EXPECT_EQ(m.indexCount, 15u);
  EXPECT_EQ(m.opaqueCount + m.maskCount + m.blendCount, m.indexCount);
  EXPECT_GT(m.vertexCount, 0u);
  EXPECT_GE(m.materialCount, 2u);
  const uint32_t formats[4] = {2, 1, 1, 2};  // engine formats of R8G8B8A8_SRGB and _UNORM
  for (int i = 0; i < 4; ++i) {
    Ktx2Ptr atlas(ktx2_open_mem(m.atlases[i].data, m.atlases[i].size, "atlas"));
    // Must stop the test on a null image, because the next lines pass the pointer to the ktx2
    // functions.
    ASSERT_TRUE(atlas) << i;
    EXPECT_EQ((uint32_t)ktx2_format(atlas.get()), formats[i]) << i;
    EXPECT_FALSE(ktx2_is_block_compressed(atlas.get())) << i;
  }
}

// With the emissive switch, only the materials that sample the emissive
// atlas have their emissive strength scaled.
TEST(OptModelBuild, EmissiveMultiplierScalesSelfLitMaterialsOnly) {
  // The plain build has the switch off but a multiplier of 2, which shows that the multiplier
  // alone changes nothing: strengths stay at 1.
  Build plain(Craft(), Options(0, 2.0f));
  Build once(Craft(), Options(1, 1.0f));
  Build twice(Craft(), Options(1, 2.0f));
  ASSERT_EQ(plain.ok, 1) << plain.error.message;
  ASSERT_EQ(once.ok, 1) << once.error.message;
  ASSERT_EQ(twice.ok, 1) << twice.error.message;
  // The loop pairs materials by index, so both builds must yield the same number of them.
  ASSERT_EQ(once.model.materialCount, twice.model.materialCount);
  int lit = 0;
  for (uint32_t i = 0; i < once.model.materialCount; ++i) {
    const OstrelFlightMaterial& one = once.model.materials[i];
    const OstrelFlightMaterial& two = twice.model.materials[i];
    // A material samples the emissive atlas when both scale parts of its transform, elements 2 and
    // 3, are above zero.
    const bool samples = one.emissiveTransform[2] > 0 && one.emissiveTransform[3] > 0;
    lit += samples;
    EXPECT_FLOAT_EQ(two.emissiveStrength, samples ? 2 * one.emissiveStrength : one.emissiveStrength) << i;
  }
  // Keeps the loop from passing emptily: if no material sampled the atlas, equal strengths
  // everywhere would satisfy it.
  EXPECT_EQ(lit, 1);  // "Lights"
  for (uint32_t i = 0; i < plain.model.materialCount; ++i) {
    EXPECT_EQ(plain.model.materials[i].emissiveTransform[2], 0.0f) << i;
    EXPECT_FLOAT_EQ(plain.model.materials[i].emissiveStrength, 1.0f) << i;
  }
}

TEST(OptModelBuild, ArgumentsAreChecked) {
  const Bytes file = Craft();
  const OstrelOptAlphaOverride good[] = {{"Hull", 0, 0.5f}};  // opaque: "Hull" has no alpha values
  const OstrelOptAlphaOverride mode3[] = {{"Hull", 3, 0.5f}};
  const OstrelOptAlphaOverride unnamed[] = {{"", 1, 0.5f}};
  const OstrelOptAlphaOverride high[] = {{"Hull", 1, 1.5f}};
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    OstrelOptBuildOptions options;
    bool ok;
  };
  // Both ends of the angle range, 0 and 180, are accepted, as is a multiplier of 0; the failing
  // cases sit just outside. Floats near 180 are about 0.000015 apart, so 180.0001f really is a
  // different value from 180. NaN has its own cases because every ordered comparison with it is
  // false, so a plain "below low or above high" test would let it through.
  const Case cases[] = {
      {"angle 180, multiplier 0", {180.0f, 0.0f, 1, nullptr, 0}, true},
      {"an override", {0.0f, 1.0f, 0, good, 1}, true},
      {"angle 180.0001", {180.0001f, 1.0f, 0, nullptr, 0}, false},
      {"angle -0.0001", {-0.0001f, 1.0f, 0, nullptr, 0}, false},
      {"angle NaN", {nan, 1.0f, 0, nullptr, 0}, false},
      {"angle infinite", {inf, 1.0f, 0, nullptr, 0}, false},
      {"multiplier -0.0001", {30.0f, -0.0001f, 0, nullptr, 0}, false},
      {"multiplier NaN", {30.0f, nan, 0, nullptr, 0}, false},
      {"multiplier infinite", {30.0f, inf, 0, nullptr, 0}, false},
      {"override mode 3", {30.0f, 1.0f, 0, mode3, 1}, false},
      {"override unnamed", {30.0f, 1.0f, 0, unnamed, 1}, false},
      {"override value 1.5", {30.0f, 1.0f, 0, high, 1}, false},
      {"overrides missing", {30.0f, 1.0f, 0, nullptr, 1}, false},
  };
  for (const Case& c : cases) {
    Build b(file, c.options);
    EXPECT_EQ(b.ok, c.ok ? 1 : 0) << c.name << ": " << b.error.message;
    if (c.ok) continue;
    EXPECT_EQ(b.error.code, 1u) << c.name;
    EXPECT_STREQ(b.error.message, "invalid OPT build arguments") << c.name;
    EXPECT_TRUE(AllZero(b.model)) << c.name;
  }
  const OstrelOptBuildOptions options = Options();
  OstrelFlightModel model{};
  OstrelDecodeError error{};
  // Each call spoils a single argument and keeps the others valid: null data, zero size, empty
  // name, null name, null options, null model.
  EXPECT_EQ(Ostrel_OptModelBuildMemory(nullptr, file.size(), "x", &options, &model, &error), 0);
  EXPECT_EQ(Ostrel_OptModelBuildMemory(file.data(), 0, "x", &options, &model, &error), 0);
  EXPECT_EQ(Ostrel_OptModelBuildMemory(file.data(), file.size(), "", &options, &model, &error), 0);
  EXPECT_EQ(Ostrel_OptModelBuildMemory(file.data(), file.size(), nullptr, &options, &model, &error), 0);
  EXPECT_EQ(Ostrel_OptModelBuildMemory(file.data(), file.size(), "x", nullptr, &model, &error), 0);
  EXPECT_EQ(Ostrel_OptModelBuildMemory(file.data(), file.size(), "x", &options, nullptr, &error), 0);
  EXPECT_EQ(error.code, 1u);
  // Without an error record the failure is silent and the model still zero.
  std::memset(&model, 0x5A, sizeof model);
  EXPECT_EQ(Ostrel_OptModelBuildMemory(file.data(), 0, "x", &options, &model, nullptr), 0);
  EXPECT_TRUE(AllZero(model));
}

// A texture no face uses whose chain claims 8,192 x 8,192 pixels from one
// stored byte: the build neither decodes nor cooks it, so a few kilobytes
// of file cost no more than the box they hold, and the log says once which
// texture was left out and why.
TEST(OptModelBuild, ATextureClaimingMorePixelsThanItStoresCostsNothing) {
  vantis_test::OptModelSpec spec = vantis_test::OptBoxSpec();
  spec.textures.push_back({"Claim", vantis_test::OptPalettedTexture(8192, 8192, {200}, LitPalette(), true)});
  const Bytes file = vantis_test::OptWriteOptimized(spec);
  // Confirms that the file itself is small, so a large allocation during the build could only come
  // from the claimed size.
  ASSERT_LT(file.size(), 16384u);
  vantis_test::LogCapture log;
  // Created after the file is written, so the writer's own allocations aren't measured, and before
  // the build, which is.
  vantis_test::AllocationWatch watch;
  Build b(file, Options());
  ASSERT_EQ(b.ok, 1) << b.error.message;
  if (watch.Measures()) {
    // The claim is 67,108,864 pixels, so even one byte per pixel would take 64 MiB, eight times
    // this limit.
    EXPECT_LT(watch.Largest(), 8u << 20);
  }
  EXPECT_EQ(b.model.componentCount, 1u);
  EXPECT_EQ(log.Count("8192x8192"), 1) << "one warning for the model";
  EXPECT_TRUE(log.Contains("ivfiles\\CRAFT.OPT: texture 'Claim'"));
  EXPECT_TRUE(log.Contains("it declares 8192x8192 pixels but stores 1 byte; it is left out"));
}

// A model of `meshes` built from a function that adds each mesh.
Bytes Model(const std::function<std::vector<int>(OptWriter&)>& meshes) {
  OptWriter w(2);
  w.SetRoots(meshes(w));
  return w.Build();
}

TEST(OptModelBuild, FailuresNameTheirStep) {
  auto triangle = [](OptWriter& w, const char* name, std::vector<OptFace> faces) {
    return w.Group(name, {w.Vertices({{0, 0, 0}, {40.96f, 0, 0}, {0, 40.96f, 0}}),
                          w.Lod({1.0f}, {w.Group("lod0", {w.Faces(0, faces)})})});
  };
  // More distinct corners than 16-bit indices reach: the converter leaves
  // the mesh out, so the glTF has one component fewer than the OPT.
  auto huge = [](OptWriter& w) {
    std::vector<OptVec3> points;
    std::vector<OptFace> faces;
    // 16,400 quads with 4 corners each make 65,600 vertices, 64 more than the 65,536 that 16-bit
    // indices can address. Quads of side 1 are placed 2 apart, 128 to a row, so no two share a
    // position and merging equal corners can't bring the count down.
    for (int32_t q = 0; q < 16400; ++q) {
      const float x = (float)(q % 128) * 2, y = (float)(q / 128) * 2;
      points.insert(points.end(), {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}});
      faces.push_back(Face({4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3}));
    }
    return w.Group("huge", {w.Vertices(points), w.Lod({1.0f}, {w.Group("lod0", {w.Faces(0, faces)})})});
  };
  struct Case {
    const char* name;
    Bytes file;
    uint32_t code;
    const char* message;  // null: any non-empty message
  };
  // Code 2 marks bytes that can't be read as an OPT, code 4 a file that was read but gives no
  // valid model. The bad meshes are paired with a good one to show that the whole build fails
  // instead of dropping the bad mesh. In "a face past the vertices", index 3 is one beyond the
  // three vertices 0 to 2.
  const Case cases[] = {
      {"not an OPT file", Bytes(64, 0xEE), 2, nullptr},
      {"no meshes", Model([](OptWriter& w) { return std::vector<int>{w.Texture("T", vantis_test::OptTexture(8, 8, false, 1))}; }),
       4, "could not build OPT native semantics"},
      {"a mesh whose LOD 0 has no faces",
       Model([&](OptWriter& w) {
         return std::vector<int>{triangle(w, "good", {Face({0, 1, 2})}), triangle(w, "empty", {})};
       }),
       4, "could not build OPT native semantics"},
      {"a face past the vertices",
       Model([&](OptWriter& w) {
         return std::vector<int>{triangle(w, "good", {Face({0, 1, 2})}), triangle(w, "bad", {Face({0, 1, 3})})};
       }),
       4, "could not build OPT native semantics"},
      {"a mesh the converter leaves out",
       Model([&](OptWriter& w) { return std::vector<int>{triangle(w, "good", {Face({0, 1, 2})}), huge(w)}; }), 4,
       "converted OPT has an invalid OSTREL_flight_model contract"},
  };
  for (const Case& c : cases) {
    // Keeps the expected error output out of the test log. googletest allows one stderr capture at
    // a time, so each must be ended before the next case starts.
    testing::internal::CaptureStderr();
    Build b(c.file, Options());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.ok, 0) << c.name;
    EXPECT_EQ(b.error.code, c.code) << c.name << ": " << b.error.message;
    if (c.message)
      EXPECT_STREQ(b.error.message, c.message) << c.name;
    else
      EXPECT_NE(b.error.message[0], 0) << c.name;
    EXPECT_TRUE(AllZero(b.model)) << c.name;
  }
}

}  // namespace
