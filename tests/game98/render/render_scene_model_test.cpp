/*
 * Builds small model files in memory, draws them through the scene's software path and checks the
 * mesh records left in the scene's queue. A test typically installs a file as the model of a type
 * number, draws an object of that type and reads back what was queued since the last mark.
 * Matrices, view depth, forced level and queue counters are global, so setup and teardown give
 * them known values, and a new mark must follow when the queue index is lowered. Poses and hidden
 * parts travel through one craft state that the fixture's objects point to.
 */
#include "game98/render/render_scene_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "game98/maths/math3d.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_fixture.h"
#include "game98/render/flight_hyperspace_streak.h"
#include "game98/render/model_texture.h"
#include "game98/render/render_scene_faces.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "scene_fixture.h"
#include "support/opt_writer.h"

using namespace vantis_test;

namespace {

// Runtime models of built files, drawn with the software path: the meshes
// the walk queues are read back from the scene's mesh queue. The camera
// and the object rotation are the identity; objects sit 60 units ahead.
class ModelDrawing : public OptRuntime {
 protected:
  // Mark comes after RenderScene_Initialize so that the first capture starts at the fresh queue
  // index. The type table is bound while still empty: it refers to loaded_ and rows_, so what
  // Install writes later is seen without binding again.
  void SetUp() override {
    OptRuntime::SetUp();
    AllocateScene(256, 256);
    RenderScene_Initialize(1);
    Mark();
    SetIdentity(1);
    for (uint16_t& h : loaded_) h = 0;
    for (KsModelTypeInfo& row : rows_) row = {};
    types_ = {loaded_, rows_};
    ModelMesh_BindTypes(&types_);
    g_objectViewZ = 60;
    craft_ = {};
  }
  // The bound table lives in this fixture, so it is unbound before the fixture goes away. Globals
  // that single tests change are put back here, which also holds when an assertion ends a test
  // early.
  void TearDown() override {
    ResetScene();
    ModelMesh_BindTypes(nullptr);
    SetIdentity(0);
    g_dorvanBridgeMeshIndex = -1;
    g_forcedLodLevel = 0;
    g_nodeSwitchIndex = 0;
    g_objectViewZ = 0;
    OptRuntime::TearDown();
  }
  // 32767, the largest signed 16-bit value, serves as 1.0. Passing 0 clears both matrices
  // completely, diagonal included.
  static void SetIdentity(int on) {
    int32_t one = on ? 32767 : 0;
    g_camMatR0_X = g_camMatR1_Y = g_camMatR2_Z = one;
    g_camMatR0_Y = g_camMatR0_Z = g_camMatR1_X = g_camMatR1_Z = g_camMatR2_X = g_camMatR2_Y = 0;
    g_objViewMat_R0_X = g_objViewMat_R1_Y = g_objViewMat_R2_Z = one;
    g_objViewMat_R0_Y = g_objViewMat_R0_Z = g_objViewMat_R1_X = g_objViewMat_R1_Z = g_objViewMat_R2_X =
        g_objViewMat_R2_Y = 0;
  }
  // Loads a model file as the model of `type`; `flagged` marks the type's
  // records as flight objects with parts.
  void Install(int type, const std::vector<uint8_t>& file, bool flagged) {
    std::string name = "model" + std::to_string(type) + ".opt";
    ASSERT_TRUE(Put(name, file));
    loaded_[type] = Load(name);
    ASSERT_NE(loaded_[type], 0);
    rows_[type].marks = flagged ? 0x40 : 0;
  }
  // The objects made here share craft_, so a pose or hidden flag written to craft_ between two
  // draws changes the next draw of an existing object.
  KsFlightObject Object(uint8_t type, uint8_t genus = 0) {
    KsFlightObject o = {};
    o.type = type;
    o.genus = genus;
    o.x = 10, o.y = 5, o.z = 60;  // off the axis: the sides of boxes face the camera too
    o.state = &craft_;
    return o;
  }
  static std::string TextureName(const SceneMesh& m) { return m.textureName ? m.textureName : "(default)"; }
  // The camera's model-space position is carried into eye space at the
  // origin, however the frame was moved and turned.
  static void ExpectConsistent(const SceneMesh& m) {
    float eye[3] = {m.cameraPosition[0], m.cameraPosition[1], m.cameraPosition[2]};
    Math3D_RotateVec3(eye, m.rotation);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(eye[i] + m.translation[i], 0.0f, 1e-3f) << i;
  }
  // Where a model point lands in eye space, relative to the object's
  // position (10, 5, 60).
  static void EyePoint(const SceneMesh& m, const float model[3], float out[3]) {
    // Must match the position set by Object. With no pose, the model point (1, 0, 0) lands at (11,
    // 5, 60) and comes back as (1, 0, 0).
    const float object[3] = {10, 5, 60};
    for (int i = 0; i < 3; ++i) out[i] = model[i];
    Math3D_RotateVec3(out, m.rotation);
    for (int i = 0; i < 3; ++i) out[i] += m.translation[i] - object[i];
  }

  // The meshes queued since the last mark.
  void Mark() { mark_ = g_meshQueueIndex; }
  // Copies the records from the mark up to the current index, so the mark must not lie above the
  // index. Callers get a temporary vector, which is why tests that need a record for longer copy
  // it instead of keeping a reference to it.
  std::vector<SceneMesh> Captured() const { return {g_meshQueue + mark_, g_meshQueue + g_meshQueueIndex}; }

  int32_t mark_ = 0;
  uint16_t loaded_[MODEL_MESH_TYPES] = {};
  KsModelTypeInfo rows_[MODEL_MESH_TYPES] = {};
  ModelMeshTypes types_ = {};
  KsCraftState craft_ = {};
};


// The hull has two textures and gives two records; the bridge gives the third. The second pass
// draws the same loaded model again, to show that the bridge's resolved reference still leads to
// the same texture.
TEST_F(ModelDrawing, TheWalkQueuesEachFaceListWithItsTextureAndResolvesReferencesOnce) {
  Install(4, OptTwoMeshCraft(), true);
  KsFlightObject craft = Object(4);
  for (int pass = 0; pass < 2; ++pass) {
    Mark();
    RenderScene_DrawObjectModel(&craft);
    ASSERT_EQ(Captured().size(), 3u) << pass;
    EXPECT_EQ(Captured()[0].faceCount, 4);  // the hull's sides, then its ends
    EXPECT_EQ(TextureName(Captured()[0]), "skin_a");
    EXPECT_EQ(Captured()[1].faceCount, 2);
    EXPECT_EQ(TextureName(Captured()[1]), "skin_b");
    EXPECT_EQ(Captured()[2].faceCount, 4);  // the bridge, its texture by reference
    EXPECT_EQ(TextureName(Captured()[2]), "skin_b");
    EXPECT_EQ(Captured()[2].texture, Captured()[1].texture);
    EXPECT_EQ(Captured()[2].vertexCount, 7);  // five and the box
    for (const SceneMesh& m : Captured()) {
      EXPECT_EQ(m.object, &craft);
      EXPECT_FLOAT_EQ(m.translation[2], 60.0f);
      ExpectConsistent(m);
    }
  }
  EXPECT_EQ(g_meshQueueIndex, 6);
}

TEST_F(ModelDrawing, MeshZeroFollowsARootTextureAndOneMeshCanBeDrawnAlone) {
  Install(4, OptTwoMeshCraft(), true);
  KsFlightObject craft = Object(4);
  RenderScene_DrawObjectRootMeshWithSwitch(&craft, 0, 0);
  ASSERT_EQ(Captured().size(), 2u);
  EXPECT_EQ(TextureName(Captured()[0]), "skin_a");
  Mark();
  RenderScene_DrawObjectRootMeshWithSwitch(&craft, 1, 0);
  ASSERT_EQ(Captured().size(), 1u);
  EXPECT_EQ(Captured()[0].vertexCount, 7);  // the bridge

  Mark();
  RenderScene_DrawNoAssetSourceModel(&craft, 1);
  ASSERT_EQ(Captured().size(), 1u);
  EXPECT_EQ(Captured()[0].vertexCount, 7);
  Mark();
  // No model is installed for type 89. Through ownerType 4 the object is drawn with the model of
  // type 4, whose mesh 0 gives the hull's two records.
  KsFlightObject owned = Object(89);
  owned.ownerType = 4;
  RenderScene_DrawNoAssetSourceModel(&owned, 0);
  EXPECT_EQ(Captured().size(), 2u);
}

// The bridge of type 4 turns every mesh of the model by its pose byte about
// (0, -1, 0); a zero byte turns nothing.
TEST_F(ModelDrawing, TheBridgePoseOfTypeFourTurnsEveryMesh) {
  Install(4, OptTwoMeshCraft(), true);
  KsFlightObject craft = Object(4);
  // A pose byte splits the full turn into 256 steps, so 64 is a quarter turn. It takes (1, 0, 0)
  // about the y axis to z = 1 or -1; the absolute value below leaves the direction of turning
  // open.
  for (uint8_t pose : {0, 64}) {
    Mark();
    craft_.componentAngle[1] = pose;  // the bridge is mesh 1
    RenderScene_DrawObjectModel(&craft);
    ASSERT_EQ(Captured().size(), 3u);
    EXPECT_EQ(g_dorvanBridgeMeshIndex, 1);
    for (const SceneMesh& m : Captured()) {
      const float x[3] = {1, 0, 0};
      float eye[3];
      EyePoint(m, x, eye);
      EXPECT_NEAR(eye[0], pose ? 0.0f : 1.0f, 1e-5f);
      EXPECT_NEAR(std::fabs(eye[2]), pose ? 1.0f : 0.0f, 1e-5f);
      ExpectConsistent(m);
    }
    // The hull is turned too but reports no angle of its own. The bridge's record carries it: 64 *
    // 2 pi / 256 = pi / 2.
    EXPECT_FLOAT_EQ(Captured()[0].poseAngle, 0.0f);
    EXPECT_FLOAT_EQ(Captured()[2].poseAngle, pose * (float)(2 * std::numbers::pi / 256));
  }
}

// Four box meshes of sizes 1 to 4; part 2 is hidden and part 3 posed.
TEST_F(ModelDrawing, HiddenPartsAreSkippedAndEachPartTakesItsPose) {
  OptModelSpec spec;
  OptMeshSpec box = OptBoxSpec().meshes[0];
  for (int size = 1; size <= 4; ++size) {
    OptMeshSpec mesh = box;
    for (OptVec3& v : mesh.vertices) v = {v.x * size, v.y * size, v.z * size};
    spec.meshes.push_back(mesh);
  }
  Install(20, OptWriteOptimized(spec), true);
  KsFlightObject craft = Object(20);
  // Parts are numbered from 0, so this hides the box of size 3 and the next line turns the box of
  // size 4. Sizes 1, 2 and 4 remain, the last one turned by 32 / 256 of a circle, which is pi / 4.
  craft_.componentState[2] = 1;
  craft_.componentAngle[3] = 32;
  RenderScene_DrawObjectModel(&craft);
  ASSERT_EQ(Captured().size(), 3u);
  const float sizes[3] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::fabs(Captured()[i].vertices[0]), sizes[i]) << i;
  EXPECT_FLOAT_EQ(Captured()[2].poseAngle, (float)(std::numbers::pi / 4));

  // Without the flag the records are mission objects: no part is hidden.
  Mark();
  // componentState[2] is still 1, yet four records are expected: the mission object drawn next
  // does not refer to craft_.
  rows_[20].marks = 0;
  KsMissionObject star = {};
  star.missionType = 20;
  // One mission unit is 256 eye units, hence the translation of 256 below.
  star.missionZ = 1;
  RenderScene_DrawObjectModel(&star);
  ASSERT_EQ(Captured().size(), 4u);
  EXPECT_FLOAT_EQ(Captured()[0].translation[2], 256.0f);
  EXPECT_FLOAT_EQ(Captured()[0].translation[0], 0.0f);
}

// A rotating part: a quad whose RotationScale node turns it about the z axis
// through the pivot (1, 0, 0) by the part's pose.
TEST_F(ModelDrawing, ARotatingPartTurnsAboutItsPivotByThePose) {
  OptWriter w;
  int vertices = w.Vertices({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}});
  int coords = w.TexCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  int normals = w.VertexNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
  // The pivot is in the first three floats and the axis in the next three, with 32768 as 1.0.
  std::vector<float> turn = {1, 0, 0, 0, 0, 32768, 0, 0, 0, 0, 0, 0};  // axis (0, 0, 1)
  std::vector<uint8_t> bytes(turn.size() * 4);
  std::memcpy(bytes.data(), turn.data(), bytes.size());
  int part = w.Add(23, "", 0, bytes);
  OptFace face = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 0, -1}, {1, 0, 0, 0, 1, 0}};
  int list = w.Faces(4, {face});
  w.SetRoots({w.Group("wing", {vertices, coords, normals, part, list})});
  Install(30, w.Build(), true);
  KsFlightObject craft = Object(30);
  for (uint8_t pose : {0, 64}) {
    Mark();
    craft_.componentAngle[0] = pose;
    RenderScene_DrawObjectModel(&craft);
    ASSERT_EQ(Captured().size(), 1u);
    const SceneMesh m = Captured()[0];
    const float pivot[3] = {1, 0, 0}, tip[3] = {2, 0, 0};
    float eye[3];
    EyePoint(m, pivot, eye);
    EXPECT_NEAR(eye[0], 1.0f, 1e-5f) << "the pivot stays";
    EXPECT_NEAR(eye[1], 0.0f, 1e-5f);
    // The tip lies 1 unit from the pivot. A quarter turn takes that offset from (1, 0, 0) to (0,
    // 1, 0) or (0, -1, 0), so x becomes 1 and y becomes 1 or -1.
    EyePoint(m, tip, eye);
    EXPECT_NEAR(eye[0], pose ? 1.0f : 2.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(eye[1]), pose ? 1.0f : 0.0f, 1e-5f);
    ExpectConsistent(m);
  }
}

// A built model's switch takes the record's markings; a built grouping
// follows the forced level.
TEST_F(ModelDrawing, BuiltSwitchesAndGroupingsChooseTheirChildren) {
  OptWriter w;
  int vertices = w.Vertices({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}});
  int coords = w.TexCoords({{0, 0}, {1, 0}, {0, 1}});
  int normals = w.VertexNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
  OptFace face = {{0, 1, 2, -1}, {0, 1, 2, -1}, {0, 1, 2, -1}, {0, 1, 2, -1}, {0, 0, -1}, {1, 0, 0, 0, 1, 0}};
  std::vector<int> lists;
  // List k holds the same triangle k times, so the captured face count tells which child was
  // chosen.
  for (int k = 1; k <= 3; ++k) lists.push_back(w.Faces(3, std::vector<OptFace>(k, face)));
  int choice = w.Add(24, "", 0, {}, lists);
  w.SetRoots({w.Group("lights", {vertices, coords, normals, choice})});
  Install(60, w.Build(), true);
  KsFlightObject lights = Object(60);
  for (uint8_t markings : {0, 1, 2, 7}) {
    Mark();
    lights.markings = markings;
    RenderScene_DrawObjectModel(&lights);
    ASSERT_EQ(Captured().size(), 1u) << (int)markings;
    // Markings count children from 0 and stop at the last: 0 gives one face, 2 gives three, and 7
    // gives three as well.
    EXPECT_EQ(Captured()[0].faceCount, std::min(markings + 1, 3)) << (int)markings;
  }

  Install(4, OptTwoMeshCraft(), true);
  KsFlightObject craft = Object(4);
  craft.z = -60;  // the far level's faces look along +z
  Mark();
  g_forcedLodLevel = 2;  // the hull's far level; the bridge has no second level
  RenderScene_DrawObjectModel(&craft);
  ASSERT_EQ(Captured().size(), 1u);
  EXPECT_EQ(Captured()[0].faceCount, 2);
  EXPECT_EQ(Captured()[0].faces[3], -1) << "the far level is triangles";
}

TEST_F(ModelDrawing, AModelWithoutTexturesDrawsWithTheWhiteTexture) {
  Install(40, OptBoxModel(), true);
  KsFlightObject box = Object(40);
  RenderScene_DrawObjectModel(&box);
  ASSERT_EQ(Captured().size(), 1u);
  const SceneMesh m = Captured()[0];
  ASSERT_NE(g_defaultWhiteTextureDescPtr, nullptr);
  EXPECT_EQ(m.texture, g_defaultWhiteTextureDescPtr);
  EXPECT_EQ(m.textureName, nullptr);
  EXPECT_EQ(m.texture->width, 8);
  EXPECT_EQ(m.colourTable[8 * 256], 0xFFDF);
  EXPECT_EQ(m.texels[0], 0);
}

TEST_F(ModelDrawing, AMeshThatTheQueueOrTheFacesCannotTakeIsSkipped) {
  Install(40, OptBoxModel(), true);
  KsFlightObject box = Object(40);
  // Five places are left for six faces: the mesh is dropped whole, not drawn in part.
  g_visFaceCount = g_sceneFaceMax - 5;  // six faces do not fit
  RenderScene_DrawObjectModel(&box);
  EXPECT_TRUE(Captured().empty());
  g_visFaceCount = 0;
  // The mark has to move up with the index, or Captured would return the older part of the queue.
  g_meshQueueIndex = g_meshQueueMax;
  Mark();
  RenderScene_DrawObjectModel(&box);
  EXPECT_TRUE(Captured().empty());
  // The index drops below the old mark, which would turn Captured's range around, hence the new
  // mark. The draw then succeeds, so the two refusals leave nothing behind that blocks a later
  // mesh.
  g_meshQueueIndex = 0;
  Mark();
  RenderScene_DrawObjectModel(&box);
  EXPECT_EQ(Captured().size(), 1u);
}

// Levels of detail and switches over node trees built in memory: child k is
// a face list of k + 1 faces, so the captured face count names the child.
struct Choices {
  // Lays out a face list payload: a 4-byte edge count, 64 bytes of indices per face, then 12 bytes
  // of normal per face, and 24 more bytes per face left at zero. For two faces the normals begin
  // at 4 + 128 = 132 and the payload is 4 + 200 = 204 bytes long.
  Choices() {
    for (int k = 0; k < 3; ++k) {
      std::vector<uint8_t>& p = payloads[k];
      int32_t faces = k + 1;
      p.assign(4 + (size_t)faces * 100, 0);
      int32_t edges = 3;
      std::memcpy(p.data(), &edges, 4);
      for (int32_t f = 0; f < faces; ++f) {
        int32_t record[16] = {0, 1, 2, -1, 0, 1, 2, -1, 0, 1, 2, -1, 0, 1, 2, -1};
        std::memcpy(p.data() + 4 + f * 64, record, 64);
        float normal[3] = {0, 0, -1};
        std::memcpy(p.data() + 4 + faces * 64 + f * 12, normal, 12);
      }
      // The nodes point into this object's own arrays and the model handle points to itself, so a
      // Choices must stay where it was built and outlive its nodes; a copy would still refer to
      // the original.
      lists[k] = {nullptr, OPT_NODE_FACE_DATA, 0, nullptr, faces, 0, p.data()};
      children[k] = &lists[k];
    }
  }
  OptModelNode Node(int32_t kind, int32_t childCount, int32_t dataCount, void* payload) {
    return {nullptr, kind, childCount, childCount ? children : nullptr, dataCount, 0, payload};
  }
  float vertices[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
  float normals[9] = {0, 0, -1, 0, 0, -1, 0, 0, -1};
  float coords[6] = {0, 0, 1, 0, 0, 1};
  std::vector<uint8_t> payloads[3];
  OptModelNode lists[3];
  OptModelNode* children[3];
  OptModelHandle model = {&model, 0, 0, nullptr};
};

TEST_F(ModelDrawing, LevelsOfDetailAndSwitchesChooseTheirChild) {
  Choices c;
  // The distance cases fit a comparison of 1 / depth with the thresholds in order: 1 / 500 = 0.002
  // reaches the first, 1 / 2000 = 0.0005 reaches just the second, and 1 / 20000 = 0.00005 reaches
  // neither, so nothing is drawn. Forced levels count from 1 and override the distance.
  float thresholds[2] = {0.001f, 0.0001f};
  float beyond[2] = {1.0f, 0.0f};  // the second, which would qualify, lies past the data count
  struct Case {
    const char* name;
    int32_t kind, children, dataCount;
    float* payload;
    int32_t depth, forced, switchIndex;
    std::vector<int32_t> faces;  // captured face counts
  } const cases[] = {
      {"depth 2000: the second level", OPT_NODE_FACE_GROUPING, 2, 2, thresholds, 2000, 0, 0, {2}},
      {"depth 500: the first", OPT_NODE_FACE_GROUPING, 2, 2, thresholds, 500, 0, 0, {1}},
      {"depth 20000: none", OPT_NODE_FACE_GROUPING, 2, 2, thresholds, 20000, 0, 0, {}},
      {"in front of the near plane: the first", OPT_NODE_FACE_GROUPING, 2, 2, thresholds, 0, 0, 0, {1}},
      {"forced level 1", OPT_NODE_FACE_GROUPING, 2, 2, thresholds, 20000, 1, 0, {1}},
      {"forced level past the children", OPT_NODE_FACE_GROUPING, 2, 2, thresholds, 500, 3, 0, {}},
      {"forced level -1", OPT_NODE_FACE_GROUPING, 2, 2, thresholds, 500, -1, 0, {}},
      {"thresholds past the data count", OPT_NODE_FACE_GROUPING, 2, 1, beyond, 2000, 0, 0, {}},
      {"switch 5 of three: the last", OPT_NODE_SWITCH, 3, 0, nullptr, 60, 0, 5, {3}},
      {"switch 0", OPT_NODE_SWITCH, 3, 0, nullptr, 60, 0, 0, {1}},
      {"switch -1: every child", OPT_NODE_SWITCH, 3, 0, nullptr, 60, 0, -1, {1, 2, 3}},
      {"switch without children", OPT_NODE_SWITCH, 0, 0, nullptr, 60, 0, 0, {}},
  };
  KsFlightObject object = Object(0);
  for (const Case& k : cases) {
    RenderScene_Initialize(1);
    Mark();
    OptModelNode node = c.Node(k.kind, k.children, k.dataCount, k.payload);
    g_objectViewZ = k.depth;
    g_forcedLodLevel = k.forced;
    g_nodeSwitchIndex = k.switchIndex;
    SceneMesh mesh;
    RenderScene_BeginObjectMesh(&mesh, &object, 0, 0, 60);
    // The trees hold no vertex, normal or coordinate nodes, so these arrays are set by hand before
    // the walk.
    mesh.vertices = c.vertices;
    mesh.vertexCount = 3;
    mesh.vertexNormals = c.normals;
    mesh.vertexNormalCount = 3;
    mesh.texCoords = c.coords;
    mesh.texCoordCount = 3;
    RenderScene_DrawModelNode(&c.model, &node, &mesh);
    std::vector<int32_t> faces;
    for (const SceneMesh& m : Captured()) faces.push_back(m.faceCount);
    EXPECT_EQ(faces, k.faces) << k.name;
  }
}

TEST_F(ModelDrawing, AHyperspaceStreakIsAWhiteQuadStretchedToItsLength) {
  // An odd length shows the rounding: half of 1001 is taken as 500. Elements 4 and 7 of the vertex
  // array are the y coordinates of vertices 1 and 2.
  g_hyperspaceStreakLength = 1001;
  g_missionObjects[3] = {};
  g_missionObjects[3].missionZ = 40;
  g_objectTable[0] = {};
  // The draw borrows slot 0 of the object table, so the queued record points there. Recognisable
  // values go in first, to tell whether the former contents come back.
  g_objectTable[0].type = 7;
  g_objectTable[0].x = 12345;
  g_bilinearEnabled = 1;
  FlightHyperspace_DrawTransitionEffectObject(3);
  ASSERT_EQ(Captured().size(), 1u);
  const SceneMesh m = Captured()[0];
  EXPECT_EQ(m.vertexCount, 4);
  EXPECT_EQ(m.vertices[4], 500.0f);
  EXPECT_EQ(m.vertices[7], 500.0f);
  EXPECT_EQ(m.texture, g_defaultWhiteTextureDescPtr);
  EXPECT_EQ(m.object, &g_objectTable[0]);
  // Comparing the length, 40 * 256 = 10240, keeps the test independent of the direction.
  EXPECT_FLOAT_EQ(std::hypot(m.translation[0], m.translation[1], m.translation[2]), 40.0f * 256.0f);
  EXPECT_EQ(g_objectTable[0].type, 7) << "slot 0 is put back";
  EXPECT_EQ(g_objectTable[0].x, 12345);
  EXPECT_EQ(g_bilinearEnabled, 1);
  g_objectTable[0] = {};
  g_missionObjects[3] = {};
  g_hyperspaceStreakLength = 0;
}

TEST_F(ModelDrawing, ARollAlignedProjectileGetsItsRollBack) {
  Install(50, OptBoxModel(), true);
  // The draw takes a slot number, so the object has to live in the table. The reference shows what
  // the draw leaves there, and the last line empties the slot through it.
  KsFlightObject& shot = g_objectTable[30];
  shot = Object(50, 5);
  shot.state = nullptr;
  shot.roll = 0x1234;
  shot.axis2Y = 32767;
  shot.axis3Z = 32767;
  RenderScene_DrawRollAlignedObjectModel(30);
  EXPECT_EQ(Captured().size(), 1u);
  EXPECT_EQ(shot.roll, 0x1234);
  EXPECT_EQ(shot.orientStale, 1);
  EXPECT_EQ(g_billboardObjectOrTypeIndex, 30);
  shot = {};
}

}  // namespace
