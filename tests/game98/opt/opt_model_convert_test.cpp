#include "game98/opt/opt_model_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model_probe.h"
#include "opt_fixture.h"
#include "ostrel/platform/core.h"
#include "support/opt_writer.h"

using namespace vantis_test;

namespace {

const float* Floats(const OptModelNode* node) { return (const float*)node->payload; }

std::string Vec(const float* v, int n) {
  std::string s = "(";
  char buffer[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buffer, sizeof buffer, i ? " %g" : "%g", v[i]);
    s += buffer;
  }
  return s + ")";
}

struct MeshFaces {
  std::vector<std::string> faces;  // every face of every level, resolved, sorted
  std::vector<std::string> vertices, texCoords, normals;  // the shared arrays' entries, sorted
  std::string box;                                        // the vertex array's last two entries
};

// Reads a mesh of the optimized form: root group of vertices, texture
// coordinates, normals, descriptor and level-of-detail node, each level a
// group of textures (or references) and face lists. Each face is written
// out with the values its indices name, under its level and texture.
MeshFaces ReadMesh(const OptModelNode* root) {
  MeshFaces out;
  const OptModelNode* v = root->children[0];
  const OptModelNode* t = root->children[1];
  const OptModelNode* n = root->children[2];
  const OptModelNode* lod = root->children[4];
  EXPECT_EQ(v->kind, OPT_NODE_MESH_VERTICES);
  EXPECT_EQ(t->kind, OPT_NODE_TEXTURE_COORDINATES);
  EXPECT_EQ(n->kind, OPT_NODE_VERTEX_NORMALS);
  EXPECT_EQ(lod->kind, OPT_NODE_FACE_GROUPING);
  for (int i = 0; i + 2 < v->dataCount; ++i) out.vertices.push_back(Vec(Floats(v) + i * 3, 3));
  out.box = Vec(Floats(v) + (v->dataCount - 2) * 3, 6);
  for (int i = 0; i < t->dataCount; ++i) out.texCoords.push_back(Vec(Floats(t) + i * 2, 2));
  for (int i = 0; i < n->dataCount; ++i) out.normals.push_back(Vec(Floats(n) + i * 3, 3));
  for (int level = 0; level < lod->childCount; ++level) {
    const OptModelNode* group = lod->children[level];
    std::string texture = "none";
    for (int c = 0; c < group->childCount; ++c) {
      const OptModelNode* node = group->children[c];
      if (!node) continue;
      if (node->kind == OPT_NODE_TEXTURE) texture = node->name;
      if (node->kind == OPT_NODE_REFERENCE) texture = (const char*)node->payload;
      if (!OptModel_IsFaceList(node->kind)) continue;
      const uint8_t* p = (const uint8_t*)node->payload;
      int count = node->dataCount;
      for (int f = 0; f < count; ++f) {
        int32_t index[16];
        std::memcpy(index, p + 4 + f * 64, sizeof index);
        std::string face = "level " + std::to_string(level) + " " + texture;
        for (int k = 0; k < 4; ++k) {
          if (index[k] < 0) {
            face += " -";
            continue;
          }
          face += " " + Vec(Floats(v) + index[k] * 3, 3) + Vec(Floats(t) + index[8 + k] * 2, 2) +
                  Vec(Floats(n) + index[12 + k] * 3, 3);
        }
        face += " " + Vec((const float*)(p + 4 + count * 64) + f * 3, 3) + Vec((const float*)(p + 4 + count * 76) + f * 6, 6);
        out.faces.push_back(face);
      }
    }
  }
  for (auto* list : {&out.faces, &out.vertices, &out.texCoords, &out.normals}) std::sort(list->begin(), list->end());
  return out;
}

class OptConversion : public OptRuntime {
 protected:
  // Loads a file as the source model (converting it), without a runtime model.
  OptModelHandle* Source(const std::string& name, const std::vector<uint8_t>& file) {
    if (!Put(name, file)) return nullptr;
    uint16_t h = OptModel_LoadFileToHandle(name.c_str());
    return h ? Model(h) : nullptr;
  }
};

// The legacy files cut every list into lists of one face with arrays of
// their own; converted, each mesh has the same faces, arrays and box as the
// optimized file written from the same meshes.
TEST_F(OptConversion, ALegacyModelConvertsToTheModelOfTheOptimizedFile) {
  ASSERT_TRUE(Put("NEW.OPT", OptTwoMeshCraft()));
  uint16_t optimized = Load("NEW.OPT");
  ASSERT_NE(optimized, 0);
  for (int version : {1, 0}) {
    for (int facesPerList : {1, 2}) {
      SCOPED_TRACE(std::to_string(version) + " " + std::to_string(facesPerList));
      std::string name = "OLD" + std::to_string(version) + std::to_string(facesPerList) + ".OPT";
      ASSERT_TRUE(Put(name, OptWriteLegacy(OptTwoMeshCraftSpec(), version, facesPerList)));
      uint16_t legacy = Load(name);
      ASSERT_NE(legacy, 0);
      OptModelHandle* a = Model(optimized);
      OptModelHandle* b = Model(legacy);
      ASSERT_EQ(a->rootCount, b->rootCount);
      EXPECT_TRUE(PointersInside(b, BlockSize(legacy)));
      for (int root = 1; root < a->rootCount; ++root) {
        MeshFaces x = ReadMesh(a->roots[root]), y = ReadMesh(b->roots[root]);
        EXPECT_EQ(x.faces, y.faces);
        EXPECT_EQ(x.vertices, y.vertices);
        EXPECT_EQ(x.texCoords, y.texCoords);
        EXPECT_EQ(x.normals, y.normals);
        EXPECT_EQ(x.box, y.box);
        EXPECT_FALSE(x.faces.empty());
      }
    }
  }
}

// One face list each: the first and third share a texture, the second has
// another. The first takes the third's faces ahead of its own, the second
// stays as it is and the third is dropped.
TEST_F(OptConversion, ListsOfOneTextureMergeIntoTheFirst) {
  OptWriter w(1);
  OptTextureSpec a = OptTexture(2, 2, false, 1), b = OptTexture(2, 2, false, 2);
  a.palette = OptPaletteBlock(1);
  b.palette = OptPaletteBlock(2);
  auto Face = [](float tag) {
    return OptFace{{0, 1, 2, -1}, {0, 1, 2, -1}, {0, 0, 0, -1}, {0, 1, 2, -1}, {tag, 0, 0}, {tag, 0, 0, 0, 0, 0}};
  };
  auto Arrays = [&](std::vector<int>* group, float x) {
    group->push_back(w.Vertices({{x, 0, 0}, {x, 1, 0}, {x, 0, 1}}));
    group->push_back(w.TexCoords({{x, x}}));
    group->push_back(w.VertexNormals({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}));
  };
  std::vector<int> level;
  level.push_back(w.Texture("a", a));
  Arrays(&level, 1);
  level.push_back(w.Faces(3, {Face(1)}));
  level.push_back(w.Texture("b", b));
  Arrays(&level, 2);
  level.push_back(w.Faces(3, {Face(2)}));
  level.push_back(w.Reference("a"));
  Arrays(&level, 3);
  level.push_back(w.Faces(3, {Face(3)}));
  w.SetRoots({w.Group("mesh", {w.Lod({10.0f}, {w.Group("", level)})})});
  OptModelHandle* model = Source("THREE.OPT", w.Build());
  ASSERT_NE(model, nullptr);
  const OptModelNode* group = NodeAt(model, 0, {3, 0});
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->childCount, 15);
  auto Normals = [](const OptModelNode* list) {
    std::vector<float> tags;
    const uint8_t* p = (const uint8_t*)list->payload;
    for (int f = 0; f < list->dataCount; ++f) tags.push_back(((const float*)(p + 4 + list->dataCount * 64))[f * 3]);
    return tags;
  };
  const OptModelNode* first = group->children[4];
  const OptModelNode* second = group->children[9];
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Normals(first), (std::vector<float>{3, 1}));
  EXPECT_EQ(Normals(second), (std::vector<float>{2}));
  EXPECT_EQ(group->children[14], nullptr) << "merged and dropped";
  for (int dropped : {1, 2, 3, 6, 7, 8, 11, 12, 13}) EXPECT_EQ(group->children[dropped], nullptr) << dropped;
  // The merged list counts both lists' edges: the third's face, appended
  // second, numbers its edges after the first's.
  int32_t edges, third[16], own[16];
  std::memcpy(&edges, first->payload, 4);
  EXPECT_EQ(edges, 6);
  std::memcpy(third, (const uint8_t*)first->payload + 4, sizeof third);
  std::memcpy(own, (const uint8_t*)first->payload + 4 + 64, sizeof own);
  EXPECT_EQ(third[4], 3);
  EXPECT_EQ(third[6], 5);
  EXPECT_EQ(third[7], -1);
  EXPECT_EQ(own[4], 0);
  // Each face's vertices point into the mesh's shared array at its own values.
  const OptModelNode* shared = NodeAt(model, 0, {0});
  EXPECT_EQ(Floats(shared)[third[0] * 3], 3.0f);
  EXPECT_EQ(Floats(shared)[own[0] * 3], 1.0f);
}

TEST_F(OptConversion, ATextureSharingAnEarlierTexturesColoursPointsAtThem) {
  OptModelHandle* model = Source("OLD.OPT", OptLegacyCraft(1));
  ASSERT_NE(model, nullptr);
  const OptModelNode* owner = model->roots[0];
  const OptModelNode* borrower = OptModel_ResolveNodeRef(model, "skin_b");
  ASSERT_NE(borrower, nullptr);
  const OptModelTexture* o = (const OptModelTexture*)owner->payload;
  const OptModelTexture* b = (const OptModelTexture*)borrower->payload;
  EXPECT_EQ(o->palette, OptModelTexture_Pixels(o) + OptModelTexture_PixelBytes(o)) << "owns the block behind it";
  EXPECT_EQ(b->palette, o->palette);
  EXPECT_EQ(std::memcmp(o->palette, OptPaletteBlock(1).data(), 12288), 0);
}

TEST_F(OptConversion, AMeshOfOneVertexGetsItAndItsBox) {
  OptWriter w(1);
  OptFace face = {{0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 1}, {}};
  int list = w.Faces(1, {face});
  int level = w.Group("", {w.Vertices({{4, 5, 6}}), w.TexCoords({{0, 0}}), w.VertexNormals({{0, 0, 1}}), list});
  w.SetRoots({w.Group("mesh", {w.Lod({1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, {level, w.Group("", {}), w.Group("", {})}),
                               w.Lod({7.0f}, {w.Group("", {}), w.Group("", {})})})});
  OptModelHandle* model = Source("ONE.OPT", w.Build());
  ASSERT_NE(model, nullptr);
  const OptModelNode* vertices = NodeAt(model, 0, {0});
  ASSERT_EQ(vertices->dataCount, 3);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Floats(vertices)[i], (float)(4 + i % 3)) << i;
  // Distances: cut to the three levels, padded with 0.0 to two.
  const OptModelNode* five = NodeAt(model, 0, {3}), *one = NodeAt(model, 0, {4});
  ASSERT_EQ(five->dataCount, 3);
  EXPECT_EQ(Floats(five)[2], 3.0f);
  ASSERT_EQ(one->dataCount, 2);
  EXPECT_EQ(Floats(one)[0], 7.0f);
  EXPECT_EQ(Floats(one)[1], 0.0f);
}

// A list read after a reference to a smaller vertex array indexes past it:
// the index maps to entry 0 instead of reading past the array.
TEST_F(OptConversion, AnIndexPastItsArrayMapsToTheFirstEntry) {
  OptWriter w(1);
  OptFace face = {{4, 3, 2, -1}, {0, 1, 2, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 1}, {}};
  std::vector<OptVec3> five = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
  int level = w.Group("", {w.Vertices(five), w.TexCoords({{0, 0}}), w.VertexNormals(five), w.Reference("tiny"),
                           w.Faces(3, {face})});
  int tiny = w.Group("tiny", {w.Vertices({{9, 9, 9}})});
  w.SetRoots({w.Group("mesh", {w.Lod({1.0f}, {level})}), tiny});
  OptModelHandle* model = Source("PAST.OPT", w.Build());
  ASSERT_NE(model, nullptr);
  const OptModelNode* list = NodeAt(model, 0, {3, 0, 4});
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->dataCount, 1);
  int32_t record[16];
  std::memcpy(record, (const uint8_t*)list->payload + 4, sizeof record);
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[1], 0);
  EXPECT_EQ(record[2], 0);
  EXPECT_EQ(record[3], -1);
}

// A file of a few nodes each holding the next twice converts to a tree that
// outgrows the output: the load fails and leaves nothing behind.
TEST_F(OptConversion, AConversionThatOutgrowsItsOutputFails) {
  OptWriter w(1);
  int node = w.Vertices({{1, 2, 3}});
  for (int i = 0; i < 20; ++i) node = w.Group("", {node, node});
  w.SetRoots({node});
  uint16_t next = NextHandle();
  EXPECT_EQ(Source("WIDE.OPT", w.Build()), nullptr);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  EXPECT_EQ(LastBox().rfind("Cannot load required OPT model", 0), 0u) << LastBox();
  EXPECT_EQ(OptModel_SourceHandle(), 0);
  EXPECT_EQ(NextHandle(), next);
}

TEST_F(OptConversion, RemappingFindsTheEntryNearThePreviousHit) {
  // Shared vertices with a repeated value at the box (entries 3 and 4).
  alignas(8) float shared[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0, 2, 2, 2};
  OptModelNode node = {};
  node.kind = OPT_NODE_MESH_VERTICES;
  node.dataCount = 5;
  node.payload = shared;
  const float source[] = {2, 2, 2, 0, 0, 0, 7, 7, 7};
  OptModel_ReleaseConversionBuffers();  // the search starts at 0
  EXPECT_EQ(OptModel_RemapVectorIndex(&node, source, 3, 0), 2);
  EXPECT_EQ(OptModel_RemapVectorIndex(&node, source, 3, 1), 3) << "searched from 2 - 1 / 2 on: the box's copy";
  EXPECT_EQ(OptModel_RemapVectorIndex(&node, source, 3, 2), 0) << "no equal entry";
  EXPECT_EQ(OptModel_RemapVectorIndex(&node, source, 3, 3), 0) << "past the source";
  EXPECT_EQ(OptModel_RemapVectorIndex(&node, source, 3, -1), -1);
  const float coordinates[] = {0, 0};
  OptModelNode coords = {};
  coords.kind = OPT_NODE_TEXTURE_COORDINATES;
  coords.dataCount = 5;
  coords.payload = shared;
  EXPECT_EQ(OptModel_RemapTexCoordIndex(&coords, coordinates, 1, 0), 0);
}

}  // namespace
