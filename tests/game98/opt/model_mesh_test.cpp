/*
 * Loads small OPT models as the models of numbered object types and checks what the mesh queries
 * answer about them: counts, mesh types, boxes, points, sizes and the bridge. The fixture binds a
 * table of model handles and a table of type rows, and the queries look a type up in both.
 * Changing a table entry in mid-test therefore changes the answers, except where a cache still
 * holds an earlier result. SetUp and TearDown both clear the caches so that nothing passes from
 * one test to the next.
 */
#include "game98/opt/model_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "opt_fixture.h"
#include "support/opt_writer.h"

using namespace vantis_test;

namespace {

class MeshQueries : public OptRuntime {
 protected:
  void SetUp() override {
    OptRuntime::SetUp();
    // A zero handle means a type without a model, so only the types filled by Give answer with
    // anything but empty results.
    std::memset(models_, 0, sizeof models_);
    std::memset(rows_, 0, sizeof rows_);
    ModelMeshTypes types = {models_, rows_};
    ModelMesh_BindTypes(&types);
    ModelMesh_ClearCaches();
  }
  void TearDown() override {
    // Unbinding keeps later queries away from tables that disappear with this fixture.
    ModelMesh_BindTypes(nullptr);
    ModelMesh_ClearCaches();
    OptRuntime::TearDown();
  }
  // Loads a file as the model of a type.
  void Give(int type, const std::string& name, const std::vector<uint8_t>& file) {
    ASSERT_TRUE(Put(name, file));
    models_[type] = Load(name);
    ASSERT_NE(models_[type], 0);
    // The handle alone is not enough: a row whose flags are only 0x10 is treated as having no
    // model, even with a handle present.
    rows_[type].flags = 1;
  }
  uint16_t models_[MODEL_MESH_TYPES];
  KsModelTypeInfo rows_[MODEL_MESH_TYPES];
};

// Meshes each a group holding a descriptor and, when `vertices`, a vertex array.
std::vector<uint8_t> Meshes(int count, bool vertices = true) {
  OptWriter w;
  std::vector<int> roots;
  for (int i = 0; i < count; ++i) {
    // Values and mesh type are both derived from the index, so an answer shows which mesh it came
    // from: mesh 49 has type 149.
    float f = (float)i;
    std::vector<int> children = {w.Descriptor(100 + i, {f, 0, 0}, {f, 0, 0}, {-f, 0, 0}, {f, 0, 0})};
    if (vertices) children.push_back(w.Vertices({{f, f, f}, {-f, 0, 0}, {f, f, f}}));
    roots.push_back(w.Group("", children));
  }
  w.SetRoots(roots);
  return w.Build();
}

TEST_F(MeshQueries, TheMeshesOfACraftFollowItsTextureRoot) {
  Give(5, "CRAFT.OPT", OptTwoMeshCraft());
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshCount(5), 2) << "three roots, the first a texture";
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshType(5, 0), 1);
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshType(5, 1), 7);
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshType(5, 9), 7) << "past the last root: the last";
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshType(5, -1), 0);
  EXPECT_EQ(ModelMesh_GetDescriptor(5, -1), nullptr);
  struct Case {
    int32_t (*query)(int32_t, int32_t);
    int mesh;
    int32_t want;
  } cases[] = {
      {ModelMesh_GetCenterX, 0, 0},     {ModelMesh_GetCenterY, 1, 2},     {ModelMesh_GetBoundsMinX, 0, -2},
      {ModelMesh_GetBoundsMinZ, 0, -4}, {ModelMesh_GetBoundsMaxY, 1, 3},  {ModelMesh_GetBoundsMaxZ, 0, 4},
      {ModelMesh_GetBoundsMinY, 1, 2},  {ModelMesh_GetComponentMaxExtent, 0, 8},
      {ModelMesh_GetComponentMaxExtent, 1, 2}, {ModelMesh_GetCenterZ, -1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.query(5, c.mesh), c.want) << c.mesh;
  // The box counts as two points behind the eight vertices. The last of them, number 9, is its
  // maximum.
  EXPECT_EQ(ModelMesh_CountHardpoints(5, 0), 10) << "eight corners and the box";
  EXPECT_EQ(ModelMesh_GetVertexX(5, 0, 0), -2);
  EXPECT_EQ(ModelMesh_GetVertexZ(5, 0, 99), 4) << "past the last entry: the box's maximum";
  EXPECT_EQ(ModelMesh_GetVertexY(5, 1, 4), 3) << "the bridge's apex";
  EXPECT_EQ(ModelMesh_GetVertexX(5, 0, -1), 0);
  EXPECT_EQ(ModelMesh_FindBridgeIndex(Model(models_[5])), 1);
}

TEST_F(MeshQueries, FloatsAreTruncatedTowardZero) {
  OptWriter w;
  // The triples are extents, centre, minimum and maximum. The largest extent, 10.9, becomes 10,
  // and -5.7 becomes -5 where rounding down would give -6. Values beyond the 32-bit range, such as
  // 3e12, stop at its limit.
  w.SetRoots({w.Descriptor(3, {10.9f, -3.0f, 7.2f}, {-5.7f, 5.7f, 3e12f}, {-1e12f, 0, 0}, {0, 0, 0})});
  Give(70, "ODD.OPT", w.Build());
  EXPECT_EQ(ModelMesh_GetComponentMaxExtent(70, 0), 10);
  EXPECT_EQ(ModelMesh_GetCenterX(70, 0), -5);
  EXPECT_EQ(ModelMesh_GetCenterY(70, 0), 5);
  EXPECT_EQ(ModelMesh_GetCenterZ(70, 0), INT32_MAX) << "saturated";
  EXPECT_EQ(ModelMesh_GetBoundsMinX(70, 0), INT32_MIN);
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshType(70, 0), 3) << "a root that is a descriptor";
}

TEST_F(MeshQueries, FiftyMeshesAtMostAreCounted) {
  Give(3, "MANY.OPT", Meshes(60));
  Give(100, "MANY2.OPT", Meshes(60));
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshCount(100), 50);
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshType(100, 55), 155) << "the cap is on the count only";
  // Type 3 is among the cached types and type 100 is not. For type 3 the cache holds fifty meshes,
  // so mesh 55 falls back to number 49, type 149. For type 100 the cached call goes to the model
  // itself and finds mesh 55, type 155.
  ModelMesh_BuildObjectTypeMeshCache();
  EXPECT_EQ(ModelMesh_GetCachedObjectTypeMeshCount(3), 50);
  EXPECT_EQ(ModelMesh_GetCachedObjectTypeMeshType(3, 55), 149) << "cached: the last of the fifty";
  EXPECT_EQ(ModelMesh_GetCachedObjectTypeMeshType(100, 55), 155);
  EXPECT_EQ(ModelMesh_GetCachedObjectTypeMeshCount(100), 50);
}

// The mesh types and descriptors of types 0..68 come from the cache once it
// is built: they answer from the one load of the model even after the type's
// handle is gone, until the caches are cleared.
TEST_F(MeshQueries, TheCacheAnswersForTheFirstTypesFromOneLoad) {
  Give(4, "CRAFT.OPT", OptTwoMeshCraft());
  Give(6, "BOX.OPT", OptBoxModel());
  ModelMesh_BuildObjectTypeMeshCache();
  const ModelMeshDescriptor* bridge = ModelMesh_GetDescriptor(4, 1);
  uint16_t handle = models_[4];
  // Only the table entry is cleared. The model stays in memory, so the descriptor pointers held by
  // the cache remain valid.
  models_[4] = 0;
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshCount(4), 0);
  EXPECT_EQ(ModelMesh_GetCachedObjectTypeMeshCount(4), 2);
  EXPECT_EQ(ModelMesh_GetCachedObjectTypeMeshType(4, 9), 7) << "mesh 9 of two is mesh 1";
  EXPECT_EQ(ModelMesh_GetCachedDescriptor(4, 1), bridge);
  EXPECT_EQ(ModelMesh_GetCachedDescriptor(4, -1), nullptr);
  EXPECT_EQ(ModelMesh_GetCachedObjectTypeMeshType(6, 0), 1);
  EXPECT_EQ(ModelMesh_GetCachedObjectTypeMeshCount(7), 0) << "a type without a model";
  EXPECT_EQ(ModelMesh_GetCachedDescriptor(7, 0), nullptr);
  models_[4] = handle;
  // The model is back in the table, so the 0 below shows that the cached count is not measured
  // afresh when the cache is empty.
  ModelMesh_ClearCaches();
  EXPECT_EQ(ModelMesh_GetCachedObjectTypeMeshCount(4), 0);
}

TEST_F(MeshQueries, ModelSizesComeFromTheMeshesBoxes) {
  Give(8, "CRAFT.OPT", OptTwoMeshCraft());
  EXPECT_EQ(ModelMesh_GetModelSizeX(8), 4);
  EXPECT_EQ(ModelMesh_GetModelSizeY(8), 4) << "the hull's -1 to the bridge's 3";
  EXPECT_EQ(ModelMesh_GetModelSizeZ(8), 8);
  EXPECT_EQ(ModelMesh_GetModelMaxExtent(8), 8);
  EXPECT_EQ(ModelMesh_GetModelSizeX(9), 0) << "a type without a model";
  // With no vertices the running minimum stays at 2^30 and the maximum at -2^30. Their difference,
  // -2^31, is exactly INT32_MIN and does not overflow.
  Give(10, "BARE.OPT", Meshes(2, false));
  EXPECT_EQ(ModelMesh_GetModelSizeX(10), INT32_MIN) << "no vertex array: 2^30 below -2^30";
}

TEST_F(MeshQueries, BoundsAreKeptPerTypeButType0IsMeasuredEachTime) {
  Give(0, "CRAFT.OPT", OptTwoMeshCraft());
  Give(12, "CRAFT2.OPT", OptTwoMeshCraft());
  // These first readings matter: the one for type 12 stores the craft's bounds, which then outlast
  // the change of model below.
  EXPECT_EQ(ModelMesh_GetModelSizeZ(0), 8);
  EXPECT_EQ(ModelMesh_GetModelSizeZ(12), 8);
  ASSERT_TRUE(Put("BOX.OPT", OptBoxModel()));
  uint16_t box = Load("BOX.OPT");
  ASSERT_NE(box, 0);
  models_[0] = models_[12] = box;
  EXPECT_EQ(ModelMesh_GetModelSizeZ(0), 2);
  EXPECT_EQ(ModelMesh_GetModelSizeZ(12), 8) << "kept";
  // Anyone who gives a type another model must clear the caches, or its sizes remain those of the
  // old one.
  ModelMesh_ClearCaches();
  EXPECT_EQ(ModelMesh_GetModelSizeZ(12), 2);
}

TEST_F(MeshQueries, AMeshWithoutAVertexArrayHasNoPoints) {
  // The meshes still have descriptors, so mesh 1 reports type 101. Their boxes do not count as
  // points without a vertex array, so the count is 0 and not 2.
  Give(20, "BARE.OPT", Meshes(3, false));
  EXPECT_EQ(ModelMesh_CountHardpoints(20, 1), 0);
  EXPECT_EQ(ModelMesh_GetVertexX(20, 1, 0), 0);
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshType(20, 1), 101);
  EXPECT_EQ(ModelMesh_CountHardpoints(20, -1), 0);
}

TEST_F(MeshQueries, QueriesNeverTouchATypeWithoutAModel) {
  Give(30, "CRAFT.OPT", OptTwoMeshCraft());
  rows_[30].flags = 0x10;  // required, but no model
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshCount(30), 0);
  EXPECT_EQ(ModelMesh_GetDescriptor(30, 0), nullptr);
  EXPECT_EQ(ModelMesh_CountHardpoints(30, 0), 0);
  for (int type : {-1, 211, 1000}) EXPECT_EQ(ModelMesh_GetObjectTypeMeshCount(type), 0) << type;
  ModelMesh_BindTypes(nullptr);
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshCount(30), 0);
}

TEST_F(MeshQueries, AModelThatMovedIsRebasedBeforeItIsRead) {
  Give(40, "CRAFT.OPT", OptTwoMeshCraft());
  size_t size = BlockSize(models_[40]);
  uint16_t copy = Memory_AllocHandle(size);
  handles_.push_back(copy);
  // A plain byte copy still holds the old addresses, its self field included, just like a model
  // whose memory has moved.
  std::memcpy(Memory_LockHandle(copy), Memory_LockHandle(models_[40]), size);
  Memory_FreeHandle(models_[40]);
  // The handle freed above is the first one recorded, so it is dropped to keep TearDown from
  // freeing it again.
  handles_.erase(handles_.begin());
  models_[40] = copy;
  EXPECT_EQ(ModelMesh_GetObjectTypeMeshType(40, 1), 7);
  EXPECT_EQ(ModelMesh_GetVertexZ(40, 0, 9), 4);
  // The query did not just correct for the move while reading: it rewrote the image, which now
  // names its new address.
  EXPECT_EQ(Model(copy)->self, Model(copy));
}

TEST_F(MeshQueries, TheBridgeIsCountedAmongTheMeshes) {
  OptWriter w;
  OptTextureSpec t = OptTexture(2, 2, false, 1);
  t.palette = OptPaletteBlock(1);
  int texture = w.Texture("t", t);
  // The descriptor lies two groups down, and the mesh is still counted as one root.
  int first = w.Group("", {w.Group("", {w.Descriptor(2, {}, {}, {}, {})})});
  int plain = w.Group("", {});
  int bridge = w.Descriptor(7, {}, {}, {}, {});
  w.SetRoots({texture, first, plain, bridge});
  Give(50, "BRIDGE.OPT", w.Build());
  // The texture root is not counted, but the group without a descriptor is, so the bridge at root
  // 3 is mesh 2.
  EXPECT_EQ(ModelMesh_FindBridgeIndex(Model(models_[50])), 2);
  EXPECT_EQ(ModelMesh_FindBridgeIndex(nullptr), -1);
  Give(51, "BOX.OPT", OptBoxModel());
  // The box's only mesh has type 1, not the bridge's 7, and -1 reports that none was found, as it
  // does for a null model.
  EXPECT_EQ(ModelMesh_FindBridgeIndex(Model(models_[51])), -1);
}

}  // namespace
