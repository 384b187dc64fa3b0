/*
 * Checks how glTF nodes carrying the OSTREL_flight_model extension become an OstrelFlightModel.
 * One test sends an OPT file through the glTF conversion and expects its numbers back; the others
 * start from the one-triangle document of Contract and look at what is accepted, derived or
 * refused. Built runs the build and frees the result at the end of its scope. Refusal is all or
 * nothing: a failed build returns 0 and leaves a zeroed model. The last test takes the same
 * document through GLB memory and through files on disk.
 */
#include "ostrel/model/flight_model_gltf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ostrel/model/opt_gltf.h"
#include "support/gltf_builder.h"
#include "support/opt_writer.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

namespace {

using vantis_test::GltfBuilder;

// Corners in glTF axes. The build turns glTF (x, y, z) into (-x, -z, y), so in the model this
// triangle has its corners at (0,0,0), (-1,0,0) and (0,0,1).
const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};
// 1 / 40.96, which is 25 / 1024 and therefore exact in a float: an OPT length of 100 becomes
// 2.44140625.
constexpr float k = 0.0244140625f;

// Compares raw bytes, so a leftover pointer or count anywhere in the structure shows up. The zero
// object is static, which gives it zeroed storage, padding included.
bool AllZero(const OstrelFlightModel& m) {
  static const OstrelFlightModel zero{};
  return std::memcmp(&m, &zero, sizeof m) == 0;
}

// Owns one built model. The destructor frees it after a failed build as well, and references into
// components or glows are good only while this object lives.
struct Built {
  OstrelFlightModel model{};
  int ok = 0;
  explicit Built(const OstrelGltfDocument& d) { ok = Ostrel_FlightModelBuildData(&d, "craft", &model); }
  ~Built() { Ostrel_FlightModelFree(&model); }
};

void ExpectVec(const float* actual, std::vector<float> expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[(size_t)i], tolerance) << "component " << i;
}

// The OPT road's glTF read back on the glTF road: every position lands
// where the OPT file put it, scaled by 1/40.96, with no turn in between.
TEST(FlightModelGltf, ReadsWhatTheOptConversionWrites) {
  vantis_test::OptWriter w(2);
  vantis_test::OptDescriptorSpec desc;
  desc.meshType = 7;
  desc.span = {100, 200, 300};
  desc.centre = {10, 20, 30};
  desc.minimum = {-40, -90, -140};
  desc.maximum = {60, 110, 160};
  desc.targetId = 3;
  desc.target = {5, 6, 7};
  vantis_test::OptGlowSpec glow;
  glow.size = {41, 82, 123};
  glow.position = {7, 8, 9};
  glow.look = {0, 0, -1};  // with right (1,0,0) and up (0,1,0): a rotation after the mapping
  glow.core = 0xFFFF0000u;
  const int hull = w.Group(
      "hull", {w.Vertices({{0, 0, 0}, {40.96f, 0, 0}, {0, 40.96f, 0}, {0, 0, 40.96f}}), w.FullDescriptor(desc),
               w.RotationScale({1, 2, 3}, {0, 0, 32767}, {0, 32767, 0}, {32767, 0, 0}), w.Hardpoint(2, {30, 40, 50}),
               w.EngineGlow(glow),
               w.Lod({1.0f}, {w.Group("lod0", {w.Faces(0, {[] {
                                                     vantis_test::OptFace f{};
                                                     const int32_t v[4] = {0, 1, 2, 3};
                                                     for (int i = 0; i < 4; ++i) f.vertex[i] = v[i], f.normal[i] = -1;
                                                     f.faceNormal = {0, 0, -1};
                                                     return f;
                                                   }()})})})});
  w.SetRoots({hull});
  const std::vector<uint8_t> file = w.Build();
  char message[256];
  OstrelOptModel* opt = opt_load_memory(file.data(), file.size(), message);
  ASSERT_TRUE(opt) << message;
  OptGltf* handle = nullptr;
  ASSERT_TRUE(OptGltf_BuildMemory(opt, "hull", nullptr, &handle, message)) << message;
  // The document is copied out before its handle is freed, and the OPT model goes too, so the
  // build below can rely on nothing but the copy.
  OstrelGltfDocument document = *OptGltf_Data(handle);
  OptGltf_Free(handle);
  opt_free(opt);
  GltfBuilder::AddAtlases(&document);

  Built b(document);
  ASSERT_TRUE(b.ok);
  const OstrelFlightModel& m = b.model;
  ASSERT_EQ(m.componentCount, 1u);
  // Mesh type 7 makes component 0 the bridge; the model with only a type 1 component gets -1 in a
  // later test.
  EXPECT_EQ(m.bridgeComponent, 0);
  const OstrelFlightComponent& c = m.components[0];
  EXPECT_EQ(c.meshType, 7u);
  EXPECT_EQ(c.targetId, 3);
  ExpectVec(c.target, {5 * k, 6 * k, 7 * k});
  ExpectVec(c.span, {100 * k, 200 * k, 300 * k});
  ExpectVec(c.center, {10 * k, 20 * k, 30 * k});
  ExpectVec(c.boundsMin, {-40 * k, -90 * k, -140 * k});
  ExpectVec(c.boundsMax, {60 * k, 110 * k, 160 * k});
  ASSERT_TRUE(c.hasRotation);
  ExpectVec(c.pivot, {1 * k, 2 * k, 3 * k});
  // The file's 16-bit value is divided by 32768 and not normalised afterwards. The gap to 1 is
  // about 0.00003, more than the tolerance of 0.00001, so a renormalised axis would fail here.
  ExpectVec(c.rotationAxis, {0, 0, 32767 / 32768.0f});
  ExpectVec(c.upAxis, {32767 / 32768.0f, 0, 0});
  ASSERT_EQ(c.vertexCount, 4u);  // a quad: two triangles over four corners
  EXPECT_EQ(c.triangleCount, 2u);
  ExpectVec(c.meshMax, {1, 1, 1});
  // The OPT files wind their faces the other way round: the triangle
  // (0,0,0), (1,0,0), (0,1,0) faces down, as the face states.
  ExpectVec(c.triangles[0].normal, {0, 0, -1});
  ASSERT_EQ(c.hardpointCount, 1u);
  EXPECT_EQ(c.hardpoints[0].type, 2u);
  ExpectVec(c.hardpoints[0].position, {30 * k, 40 * k, 50 * k});
  ASSERT_EQ(m.engineGlowCount, 1u);
  const OstrelFlightEngineGlow& g = m.engineGlows[0];
  ExpectVec(g.position, {7 * k, 8 * k, 9 * k});
  ExpectVec(g.right, {1, 0, 0});
  ExpectVec(g.up, {0, 1, 0});
  ExpectVec(g.look, {0, 0, -1});
  EXPECT_NEAR(g.sizeRight, 41 * k, 1e-5);
  EXPECT_NEAR(g.sizeLook, 123 * k, 1e-5);
  EXPECT_EQ(g.coreColor[0], 1.0f);
  EXPECT_EQ(g.enabled, 1);
  // The model's bounds come from the mesh, not from the descriptor: the descriptor's maximum would
  // give 60 * k, about 1.46, on x, while the vertices reach 40.96 * k = 1.
  ExpectVec(m.boundsMax, {1, 1, 1});
  EXPECT_FLOAT_EQ(m.largestExtent, 1.0f);
  EXPECT_EQ(m.indexCount, 6u);
  EXPECT_EQ(m.vertexCount, 4u);
}

// One component with a triangle under the given extension, plus whatever
// `extra` adds.
GltfBuilder Contract(const std::string& component, const std::function<void(GltfBuilder&)>& extra = {}) {
  GltfBuilder b;
  // The triangle is added first so that an extra can take the finished mesh apart. The extras
  // address this component and its mesh as index 0.
  b.Triangles(b.Component({}, component), kTriangle, {0, 1, 2}, -1);
  // An empty function tests false, which is how the table rows with {} leave the document alone.
  if (extra) extra(b);
  return b;
}

TEST(FlightModelGltf, ContractTable) {
  // The lambdas below capture these two strings by reference and run inside the loop, while both
  // are still in scope.
  const std::string hp = R"({"role":"hardpoint","type":1})";
  // The extension holds no size: a glow's sizes are read from its node's scale. A zero z scale
  // therefore leaves no look direction to recover, and the row with it is refused.
  const std::string glow = R"({"role":"engineGlow","coreColor":[1,0,0,1],"outerColor":[0,0,0,0]})";
  // The rows pin the edges of the contract. A mesh type must be a whole number, with 31 accepted
  // and 32 refused. Span and center without the bounds are refused, though leaving out the whole
  // box is fine. A targetId needs a target, while a target alone is accepted and ignored. A
  // hardpoint may not be scaled, even by 1.00001, but the quaternion (0, 0, 0, -1) passes, as it
  // describes the same orientation as (0, 0, 0, 1).
  struct Case {
    const char* name;
    std::string component;
    std::function<void(GltfBuilder&)> extra;
    bool ok;
  } cases[] = {
      {"meshType 31", R"({"role":"component","meshType":31})", {}, true},
      {"meshType 32", R"({"role":"component","meshType":32})", {}, false},
      {"meshType -1", R"({"role":"component","meshType":-1})", {}, false},
      {"meshType 2.5", R"({"role":"component","meshType":2.5})", {}, false},
      {"no meshType", R"({"role":"component"})", {}, false},
      {"span and center only", R"({"role":"component","meshType":1,"span":[1,1,1],"center":[0,0,0]})", {}, false},
      {"negative span",
       R"({"role":"component","meshType":1,"span":[-1,1,1],"center":[0,0,0],"boundsMin":[0,0,0],"boundsMax":[1,1,1]})",
       {}, false},
      {"targetId without target", R"({"role":"component","meshType":1,"targetId":5})", {}, false},
      {"target without targetId", R"({"role":"component","meshType":1,"target":[1,2,3]})", {}, true},
      {"hardpoint turned half way round", R"({"role":"component","meshType":1})",
       [&](GltfBuilder& b) { b.d.nodes[(size_t)b.Child(0, hp)].rotation = {0, 0, 0, -1}; }, true},
      {"hardpoint scaled", R"({"role":"component","meshType":1})",
       [&](GltfBuilder& b) { b.d.nodes[(size_t)b.Child(0, hp)].scale = {1.00001, 1, 1}; }, false},
      {"hardpoint type 40", R"({"role":"component","meshType":1})",
       [&](GltfBuilder& b) { b.Child(0, R"({"role":"hardpoint","type":40})"); }, false},
      {"glow scale z 0", R"({"role":"component","meshType":1})",
       [&](GltfBuilder& b) { b.d.nodes[(size_t)b.Child(0, glow)].scale = {1, 1, 0}; }, false},
      {"glow colour above 1", R"({"role":"component","meshType":1})",
       [&](GltfBuilder& b) { b.Child(0, R"({"role":"engineGlow","coreColor":[2,0,0,1],"outerColor":[0,0,0,0]})"); },
       false},
      {"second model node outside the scene", R"({"role":"component","meshType":1})",
       [](GltfBuilder& b) {
         // The node joins the node list but neither the scene nor a parent's children, so the
         // refusal shows that the build checks the whole list and not just the tree.
         tinygltf::Node stray;
         OstrelGltf_SetExtension(&stray.extensions, "OSTREL_flight_model", R"({"role":"model"})");
         b.d.nodes.push_back(stray);
       },
       false},
      {"node with an unknown role", R"({"role":"component","meshType":1})",
       [](GltfBuilder& b) {
         tinygltf::Node stray;
         OstrelGltf_SetExtension(&stray.extensions, "OSTREL_flight_model", R"({"role":"turret"})");
         b.d.nodes.push_back(stray);
       },
       false},
      {"node without the extension outside the tree", R"({"role":"component","meshType":1})",
       [](GltfBuilder& b) { b.d.nodes.emplace_back(); }, true},
      {"only triangle degenerate", R"({"role":"component","meshType":1})",
       [](GltfBuilder& b) {
         // The replacement corners (0,0,0), (1,0,0) and (2,0,0) lie on one line, so the triangle
         // has no area and the component is left without a usable one.
         b.d.meshes[0].primitives.clear();
         b.Triangles(0, {0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2}, -1);
       },
       false},
      {"animation", R"({"role":"component","meshType":1})", [](GltfBuilder& b) { b.d.animations.emplace_back(); },
       false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    GltfBuilder b = Contract(t.component, t.extra);
    // The capture must exist before Built, whose constructor runs the build and logs the refusal.
    vantis_test::LogCapture log;
    Built built(b.d);
    EXPECT_EQ(built.ok != 0, t.ok);
    if (!t.ok) {
      EXPECT_TRUE(AllZero(built.model));
      EXPECT_TRUE(log.Contains("[flight_model] 'craft' has an invalid OSTREL_flight_model contract"));
    }
  }
}

TEST(FlightModelGltf, BoxFromTheMeshAndIgnoredTarget) {
  GltfBuilder b = Contract(R"({"role":"component","meshType":1,"target":[1,2,3]})");
  Built built(b.d);
  ASSERT_TRUE(built.ok);
  const OstrelFlightComponent& c = built.model.components[0];
  EXPECT_TRUE(c.hasDescriptor);
  EXPECT_FALSE(c.hasRotation);
  ExpectVec(c.pivot, {0, 0, 0});
  // The extension gives a target of (1, 2, 3) but no targetId, so the target is dropped and reads
  // as zero.
  ExpectVec(c.target, {0, 0, 0});
  // glTF (1,0,0) and (0,1,0) lie at (-1,0,0) and (0,0,1).
  ExpectVec(c.boundsMin, {-1, 0, 0});
  ExpectVec(c.boundsMax, {0, 0, 1});
  // With no box in the extension it is derived from the mesh: the span is maximum minus minimum, 0
  // - (-1) = 1 on x, and the center is their midpoint, -0.5. The y extent is 0 because the
  // triangle is flat in glTF z.
  ExpectVec(c.span, {1, 0, 1});
  ExpectVec(c.center, {-0.5f, 0, 0.5f});
  EXPECT_EQ(built.model.bridgeComponent, -1);
}

TEST(FlightModelGltf, MirroredGlowAndDefaults) {
  GltfBuilder b = Contract(R"({"role":"component","meshType":1})", [](GltfBuilder& g) {
    tinygltf::Node& n = g.d.nodes[(size_t)g.Child(0, R"({"role":"engineGlow","coreColor":[1,1,1,1],"outerColor":[0,0,0,0]})")];
    // The negative z scale mirrors the node. The sign stays with sizeLook, and dividing the column
    // by that signed size gives back the unmirrored direction.
    n.scale = {2, 3, -4};
    n.translation = {1, 2, 3};
  });
  Built built(b.d);
  ASSERT_TRUE(built.ok);
  ASSERT_EQ(built.model.engineGlowCount, 1u);
  const OstrelFlightEngineGlow& g = built.model.engineGlows[0];
  // The extension does not mention enabled, and a glow without it counts as switched on.
  EXPECT_EQ(g.enabled, 1);
  EXPECT_FLOAT_EQ(g.sizeRight, 2);
  EXPECT_FLOAT_EQ(g.sizeUp, 3);
  EXPECT_FLOAT_EQ(g.sizeLook, -4);
  // The third column (0,0,-4) over -4: glTF z, at (0,-1,0) in the model.
  ExpectVec(g.look, {0, -1, 0});
  // glTF (1, 2, 3) through the axis change (-x, -z, y).
  ExpectVec(g.position, {-1, -3, 2});
  // A component refers to its glows as a range in the model's one shared array: a first index and
  // a count.
  EXPECT_EQ(built.model.components[0].firstEngineGlow, 0u);
  EXPECT_EQ(built.model.components[0].engineGlowCount, 1u);
}

TEST(FlightModelGltf, MemoryAndFileRoads) {
  GltfBuilder b = Contract(R"({"role":"component","meshType":7})");
  std::vector<uint8_t> glb;
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  ASSERT_TRUE(OstrelGltf_WriteGlb(&b.d, &glb, message)) << message;
  OstrelFlightModel model{};
  ASSERT_TRUE(Ostrel_FlightModelBuildMemory(glb.data(), glb.size(), "craft", &model));
  EXPECT_EQ(model.bridgeComponent, 0);
  // Releasing the render data drops the vertices but keeps the components, so the model still has
  // to be freed afterwards.
  Ostrel_FlightModelReleaseRenderData(&model);
  EXPECT_EQ(model.vertices, nullptr);
  EXPECT_EQ(model.componentCount, 1u);
  Ostrel_FlightModelFree(&model);
  EXPECT_FALSE(Ostrel_FlightModelBuildMemory(glb.data(), glb.size(), "", &model));
  // Half the bytes make a cut-off GLB, which has to fail and leave the model zeroed, as the check
  // after it confirms.
  EXPECT_FALSE(Ostrel_FlightModelBuildMemory(glb.data(), glb.size() / 2, "craft", &model));
  EXPECT_TRUE(AllZero(model));
  EXPECT_FALSE(Ostrel_FlightModelBuildData(nullptr, "craft", &model));
  EXPECT_FALSE(Ostrel_FlightModelBuild("/nonexistent/craft.gltf", &model));

  // The file road reads the buffer beside the file, never one outside its folder.
  vantis_test::TempDir dir;
  // Built from iterators because the buffer is binary: a zero byte must not end the string.
  const std::string bin(b.d.buffers[0].data.begin(), b.d.buffers[0].data.end());
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("models/craft.bin"), bin));
  // The same bytes also go outside the models folder, so the second address names a file that
  // exists and is refused for its place alone.
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("craft.bin"), bin));
  for (const char* uri : {"craft.bin", "../craft.bin"}) {
    SCOPED_TRACE(uri);
    b.d.buffers[0].uri = uri;
    ASSERT_TRUE(OstrelGltf_WriteFile(&b.d, dir.Path("models/craft.gltf").c_str(), 0, message)) << message;
    const int ok = Ostrel_FlightModelBuild(dir.Path("models/craft.gltf").c_str(), &model);
    EXPECT_EQ(ok, std::string(uri) == "craft.bin" ? 1 : 0);
    EXPECT_EQ(model.componentCount, ok ? 1u : 0u);
    // Runs after both outcomes: it frees the built model, and in the refused case gets one with no
    // components.
    Ostrel_FlightModelFree(&model);
  }
}

}  // namespace
