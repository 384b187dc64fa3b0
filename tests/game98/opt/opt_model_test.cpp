/*
 * Exercises the loader that turns an OPT model file into one self-contained runtime block. A
 * typical test builds a file in memory, stores it with Put, loads it to a 16-bit handle and
 * inspects the block behind that handle, with NodeAt picking a node by root number and child path.
 * The source stays loaded beside the runtime block until the next load or OptModel_ReleaseSource,
 * so the two can be compared. Refused loads are judged by the returned 0, the fatal request and
 * the handles left over.
 */
#include "game98/opt/opt_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model_probe.h"
#include "opt_fixture.h"
#include "game98/render/render_scene.h"
#include "ostrel/platform/core.h"
#include "port/present/render_assets.h"
#include "support/byte_builder.h"
#include "support/opt_writer.h"

using namespace vantis_test;

namespace {

float FloatAt(const void* payload, size_t index) {
  float v;
  std::memcpy(&v, (const uint8_t*)payload + index * 4, sizeof v);
  return v;
}

TEST_F(OptRuntime, AModelBecomesACompactBlockWithoutTheFile) {
  std::vector<uint8_t> file = OptBoxModel();
  ASSERT_TRUE(Put("BOX.OPT", file));
  uint16_t h = Load("BOX.OPT");
  ASSERT_NE(h, 0);
  OptModelHandle* model = Model(h);
  EXPECT_EQ(model->self, model);
  EXPECT_TRUE(PointersInside(model, BlockSize(h)));
  EXPECT_NE(OptModel_SourceHandle(), 0) << "the source stays until the next load";
  EXPECT_LT(BlockSize(h), BlockSize(OptModel_SourceHandle()));
  // The runtime answers as the loaded model does.
  EXPECT_EQ(DescribeModel(model), DescribeModel(Model(OptModel_SourceHandle())));
  const OptModelNode* vertices = NodeAt(model, 0, {0});
  ASSERT_NE(vertices, nullptr);
  EXPECT_EQ(vertices->dataCount, 10);
  // The indices count floats: vertex 8 starts at 24, and the z of vertex 9 is 29. These two
  // entries behind the eight corners hold the box's bounds, hence the count of 10.
  EXPECT_EQ(FloatAt(vertices->payload, 8 * 3), -1.0f) << "the box's minimum";
  EXPECT_EQ(FloatAt(vertices->payload, 9 * 3 + 2), 1.0f);
  // Node, name, child array and payload in that order, each 8-byte aligned.
  const OptModelNode* root = NodeAt(model, 0);
  // The node header takes 40 bytes and the name one 8-byte slot, so the child array starts at 48.
  // Five pointers of 8 bytes put the first child at 88.
  EXPECT_EQ((const uint8_t*)root->name, (const uint8_t*)root + 40);
  EXPECT_EQ((const uint8_t*)root->children, (const uint8_t*)root + 48);
  EXPECT_EQ((const uint8_t*)root->children[0], (const uint8_t*)root + 48 + 5 * 8);
}

TEST_F(OptRuntime, TheRendererLearnsTheLargestEdgeCountAndVertexArray) {
  ASSERT_TRUE(Put("CRAFT.OPT", OptTwoMeshCraft()));
  ASSERT_NE(Load("CRAFT.OPT"), 0);
  EXPECT_EQ(g_sceneEdgeFlagsCapacity, 12) << "the hull's side list";
  EXPECT_EQ(g_vertexRemapCapacity, 10) << "eight corners and the box";
}

TEST_F(OptRuntime, PathsLongerThan256CharactersAreRefusedQuietly) {
  // The folders take 242 characters, leaving 10 for the name and 4 for the ending. File systems
  // commonly refuse a single component of 256 characters, hence the split.
  std::string folder = std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
  std::string name256 = folder + std::string(256 - folder.size() - 4, 'm') + ".OPT";
  ASSERT_EQ(name256.size(), 256u);
  ASSERT_TRUE(Put(name256, OptBoxModel()));
  EXPECT_NE(Load(name256), 0);
  LogCapture log;
  EXPECT_EQ(Load(name256 + "X"), 0);
  EXPECT_EQ(OptModel_LoadHandle(nullptr), 0);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 0);
}

TEST_F(OptRuntime, AModelThatCannotBeLoadedStopsTheProgramAndLeavesNothing) {
  std::vector<uint8_t> broken = OptBoxModel();
  PutU32At(broken, 4, (uint32_t)broken.size());
  ASSERT_TRUE(Put("BROKEN.OPT", broken));
  for (const char* name : {"MISSING.OPT", "BROKEN.OPT"}) {
    SCOPED_TRACE(name);
    // Clears the fatal request and message of the first name, which would otherwise satisfy the
    // checks for the second.
    ResetOstrelState();
    uint16_t next = NextHandle();
    EXPECT_EQ(Load(name), 0);
    EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
    EXPECT_EQ(LastBox().rfind("Cannot load required OPT model", 0), 0u) << LastBox();
    EXPECT_EQ(NextHandle(), next);
  }
}

// The place in the group decides: the face list before the vertex normals gets room for one normal
// per vertex behind its faces, while the list after them gets none, as an array has already been
// met.
TEST_F(OptRuntime, AFaceListKeepsItsOwnNormalsOnlyWithoutAnArrayBeforeIt) {
  OptWriter w;
  OptFace face = {{0, 1, 2, -1}, {0, 1, 2, -1}, {0, 0, 0, 0}, {0, 1, 2, 0}, {0, 0, 1}, {}};
  int vertices = w.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), coords = w.TexCoords({{0, 0}});
  std::vector<OptVec3> own = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int before = w.Faces(3, {face}, own);
  int normals = w.VertexNormals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  int after = w.Faces(3, {face});
  w.SetRoots({w.Group("", {vertices, coords, before, normals, after, OptWriter::kEmpty})});
  ASSERT_TRUE(Put("LISTS.OPT", w.Build()));
  uint16_t h = Load("LISTS.OPT");
  ASSERT_NE(h, 0);
  OptModelHandle* model = Model(h);
  const uint8_t* first = (const uint8_t*)NodeAt(model, 0, {2})->payload;
  // One face takes 104 bytes; three normals of 12 bytes make 36, rounded up to 40 for the next
  // node's alignment.
  EXPECT_EQ((const uint8_t*)NodeAt(model, 0, {3}) - first, 104 + 40) << "faces, then three normals";
  // Float 26 lies at byte 104, right behind the face. The nine values are zero although the file
  // supplied normals containing 1s.
  for (size_t i = 26; i < 35; ++i) EXPECT_EQ(FloatAt(first, i), 0.0f) << "room the renderer fills";
  const uint8_t* second = (const uint8_t*)NodeAt(model, 0, {4})->payload;
  EXPECT_EQ((const uint8_t*)model + BlockSize(h) - second, 104);
  EXPECT_EQ(NodeAt(model, 0, {5}), nullptr) << "an empty slot stays empty";
}

TEST_F(OptRuntime, NamesAreFoundIgnoringCaseFirstInPreOrder) {
  OptWriter w;
  int deep = w.Group("Target", {});
  int first = w.Group("outer", {w.Group("inner", {deep})});
  int second = w.Group("TARGET", {});
  w.SetRoots({first, second});
  ASSERT_TRUE(Put("NAMES.OPT", w.Build()));
  uint16_t h = Load("NAMES.OPT");
  ASSERT_NE(h, 0);
  OptModelHandle* model = Model(h);
  // Pre-order goes down before it goes across, so the match two levels below the first root wins
  // over the second root.
  EXPECT_EQ(OptModel_ResolveNodeRef(model, "target"), NodeAt(model, 0, {0, 0}));
  EXPECT_EQ(OptModel_FindNodeByName(model->roots[1], "tArGeT"), model->roots[1]);
  EXPECT_EQ(OptModel_FindNodeByName(model->roots[0], "OUTER"), model->roots[0]);
  EXPECT_EQ(OptModel_ResolveNodeRef(model, "nowhere"), nullptr);
  EXPECT_EQ(OptModel_FindNodeByName(nullptr, "outer"), nullptr);
}

TEST_F(OptRuntime, ABlockCopiedElsewhereIsRebasedByItsNextUser) {
  ASSERT_TRUE(Put("CRAFT.OPT", OptTwoMeshCraft()));
  uint16_t h = Load("CRAFT.OPT");
  ASSERT_NE(h, 0);
  std::string before = DescribeModel(Model(h));
  size_t size = BlockSize(h);
  uint16_t copy = Memory_AllocHandle(size);
  ASSERT_NE(copy, 0);
  handles_.push_back(copy);
  // A byte copy leaves self and the inner pointers at the old addresses, and OptModel_Lock has to
  // shift them. The description was taken earlier because the old block is freed before the
  // comparison.
  std::memcpy(Memory_LockHandle(copy), Model(h), size);
  Memory_FreeHandle(h);
  handles_.erase(handles_.begin());
  OptModelHandle* moved = OptModel_Lock(copy);
  EXPECT_EQ(moved->self, moved);
  EXPECT_TRUE(PointersInside(moved, size));
  EXPECT_EQ(DescribeModel(moved), before);
}

// Kinds without a payload of their own carry none into the runtime model:
// whatever the source gave them points into the source, which the next
// load frees.
TEST_F(OptRuntime, KindsWithoutAPayloadGetNone) {
  uint8_t bytes[16] = {1, 2, 3};
  const int32_t kinds[] = {OPT_NODE_GROUP, OPT_NODE_DESCRIPTOR_ROLE, OPT_NODE_SWITCH, OPT_NODE_ENGINE_GLOW, 99, -1};
  for (int32_t kind : kinds) {
    OptModelNode node = {};
    node.kind = kind;
    node.dataCount = 1;
    node.payload = bytes;
    // A null output only measures. Both calls must give 40 bytes, the bare header, as this node
    // has no name or children.
    uint64_t size = OptModel_BuildRuntimeNode(&node, nullptr, nullptr);
    EXPECT_EQ(size, 40u) << kind;
    alignas(8) uint8_t out[64];
    EXPECT_EQ(OptModel_BuildRuntimeNode(&node, nullptr, out), 40u);
    EXPECT_EQ(((OptModelNode*)out)->payload, nullptr) << kind;
    EXPECT_EQ(((OptModelNode*)out)->dataCount, 1);
  }
}

// A file of a few dozen nodes, each the child of the one before twice over,
// expands into more nodes than any runtime block may hold: the load fails
// instead of running on.
TEST_F(OptRuntime, AModelThatExpandsPastTheLimitFailsToLoad) {
  OptWriter w;
  int node = w.Vertices({{1, 2, 3}});
  // Each round adds one node to the file but doubles the expansion: after 40 rounds there are 2^40
  // vertex nodes and about 2^41 nodes in all.
  for (int i = 0; i < 40; ++i) node = w.Group("", {node, node});
  w.SetRoots({node});
  ASSERT_TRUE(Put("WIDE.OPT", w.Build()));
  uint16_t next = NextHandle();
  EXPECT_EQ(Load("WIDE.OPT"), 0);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  EXPECT_EQ(LastBox().rfind("Cannot load required OPT model", 0), 0u) << LastBox();
  // A source block still held would occupy a handle and spoil the comparison below.
  OptModel_ReleaseSource();
  EXPECT_EQ(NextHandle(), next);
}

TEST_F(OptRuntime, TheRuntimeModelAnswersForItsFileInTheRenderAssets) {
  for (int version : {2, 1, 0}) {
    SCOPED_TRACE(version);
    std::string name = "CRAFT" + std::to_string(version) + ".OPT";
    ASSERT_TRUE(Put(name, version == 2 ? OptTwoMeshCraft() : OptLegacyCraft(version)));
    uint16_t h = Load(name);
    ASSERT_NE(h, 0);
    uint64_t asset = KsRenderAssets_HandleId(h);
    ASSERT_NE(asset, 0u);
    const KsRenderAssetSource* source = KsRenderAssets_Source(asset);
    EXPECT_EQ(source->kind, KS_ASSET_OPT_MODEL);
    EXPECT_NE(std::string(source->name).find("craft" + std::to_string(version) + ".opt"), std::string::npos);
    EXPECT_EQ(KsRenderAssets_HandleId(OptModel_SourceHandle()), 0u) << "the runtime model holds it now";
  }
}

}  // namespace
