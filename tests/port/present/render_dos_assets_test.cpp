/*
 * Registers models from a small made-up DOS engine and reads back the asset records built from
 * them. The fake hands out its data through a table of callbacks bound in SetUp; registering a
 * slot pulls header, LODs, vertices and faces through them into one model record, with side
 * sources that are found by kind and slot number. The callbacks read the fake's present state, so
 * a test changes its fields first and registers afterwards. The engine pointer and the asset store
 * are global, which is why the fixture binds and unbinds them around each test.
 */
#include "port/present/render_dos_assets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/present/render_assets.h"
#include "support/ostrel_fixture.h"

namespace {

// A small DOS engine: model slots over a few meshes of a few LODs each.
struct FakeShape {
  KsDosShapeView view = {};
  std::vector<int16_t> vertices;            // 3 per vertex
  std::vector<std::vector<uint8_t>> lists;  // one vertex list per face
};

// The LOD entries and component states hold pointers into this same object. A copy would still
// point into the one it was copied from, so tests change it in place.
struct FakeDos {
  FakeShape shapes[3];
  KsDosLodEntry lods[3];
  std::vector<uint8_t> raw = std::vector<uint8_t>(40, 0x5A);
  // Pairs of first LOD and LOD count: state 0 covers LODs 0 and 1, state 1 covers LOD 2. Together
  // they use exactly the three LODs.
  uint16_t pairs[4] = {0, 2, 2, 1};
  uint16_t extra[2] = {7, 8};
  uint16_t words_a[3] = {1, 2, 0xFFFF}, words_b[1] = {0xFFFE};
  // The first state has three words and the second has one, four in all, which sets the size of
  // the variable part of the components blob.
  KsDosComponentStateView states[2] = {{words_a, 3, 1, 0.5f, 2, 3}, {words_b, 1, 0, 0.0f, 0, 1}};
  uint8_t remap[16];
  uint8_t alternate[5] = {9, 8, 7, 6, 5};
  KsDosModelView model = {};
  bool header = true;
  bool with_states = true;
  bool with_extra = false;
  // Kept apart from the size of the array so that a test can announce more LODs than exist.
  uint32_t lod_count = 3;

  FakeDos() {
    for (int i = 0; i < 16; ++i) remap[i] = (uint8_t)(i * 3);
    for (int s = 0; s < 3; ++s) {
      FakeShape& shape = shapes[s];
      // Gives 40, 30 and 20 vertices for the three shapes, so the highest valid indices are 39, 29
      // and 19.
      uint8_t vertices = (uint8_t)(40 - 10 * s);
      shape.view.type = s == 2 ? 0xFF : 0x01;
      shape.view.vertex_count = vertices;
      shape.view.face_count = 2;
      shape.view.has_normals = s == 0;
      shape.view.mesh_byte_present = 1;
      shape.view.mesh_byte = 0x44;
      shape.view.end_offset = 300;
      for (int b = 0; b < 8; ++b) shape.view.bounds[b] = (int16_t)(b - 4);
      // The second coordinate is shifted by 100 for each shape, which shows whether vertices came
      // from the right LOD: vertex 3 of shape 1 has 103 there.
      for (int v = 0; v < vertices; ++v)
        shape.vertices.insert(shape.vertices.end(), {(int16_t)v, (int16_t)(v + s * 100), (int16_t)-v});
      // A triangle over the last vertices, and a line.
      shape.lists.push_back({3, (uint8_t)(vertices - 1), 0, (uint8_t)(vertices - 2), 0, 0, 0});
      // A line is laid out differently from a polygon. After the count come a 16-bit word, low
      // byte first (0x1234 here), and then one byte per vertex, while the triangle above spends
      // two bytes on each vertex.
      shape.lists.push_back({2, 0x34, 0x12, 4, 5});
      lods[s] = {1000 * (s + 1), &shapes[s]};
    }
  }
  void Fill(KsDosModelView* out) {
    *out = {};
    out->has_header = header;
    out->raw = raw.data();
    out->raw_size = raw.size();
    out->lod_count = lod_count;
    out->lods = lods;
    out->mode = 1;
    out->state_count = 2;
    out->state_pairs = pairs;
    out->extra_count = with_extra ? 2 : 0;
    out->extra_words = extra;
    out->component_count = 2;
    // The count and the pointer below drop to zero and null together, while component_count stays
    // 2, so a model can have components without states.
    out->component_states = with_states ? 2 : 0;
    out->explodable = 4;
    out->states = with_states ? states : nullptr;
    out->remap = remap;
    out->alternate = alternate;
    out->alternate_size = sizeof alternate;
  }
};

// The callbacks are plain functions without a context argument, so they reach the running test's
// fake through this pointer. Null makes the model callbacks report that there is no model.
FakeDos* g_dos = nullptr;

// Each slot below the limit gets the same model, so differences between slots in the tests come
// from the registration and not from the data.
int Model(uint32_t slot, KsDosModelView* out) {
  if (!g_dos || slot >= KS_DOS_MODEL_SLOTS) return 0;
  g_dos->Fill(out);
  return 1;
}
int Shape(const void* shape, KsDosShapeView* out) {
  *out = static_cast<const FakeShape*>(shape)->view;
  return 1;
}
int Vertex(const void* shape, uint32_t index, int16_t out[3]) {
  const FakeShape* s = static_cast<const FakeShape*>(shape);
  if (index >= s->view.vertex_count) return 0;
  // Six bytes are the three 16-bit coordinates. The index check above keeps the read inside the
  // array.
  std::memcpy(out, &s->vertices[3 * index], 6);
  return 1;
}
int Normal(const void* shape, uint32_t index, int16_t out[3]) {
  out[0] = (int16_t)index, out[1] = 0, out[2] = 32767;
  return shape != nullptr;
}
int Face(const void* shape, uint32_t index, KsDosFaceView* out) {
  const FakeShape* s = static_cast<const FakeShape*>(shape);
  if (index >= s->lists.size()) return 0;
  *out = {};
  out->words[0] = (uint16_t)(0x100 + index);
  out->colour = (uint8_t)(20 + index);
  out->flag7 = 1;
  out->list = s->lists[index].data();
  // Reports the real length of the list, so a test that shortens a list also shortens what the
  // reader may use.
  out->list_size = (uint32_t)s->lists[index].size();
  out->list_offset = (uint16_t)(50 + 10 * index);
  return 1;
}
int ComponentNode(uint32_t slot, uint32_t index, uint8_t out[16]) {
  // The bytes depend on slot and index, so a mix-up shows: slot 12, node 1, byte 0 gives 13.
  for (int i = 0; i < 16; ++i) out[i] = (uint8_t)(slot + index + i);
  return 1;
}
int Projectile(uint32_t slot, KsDosModelView* out) {
  if (!g_dos) return 0;
  g_dos->Fill(out);
  // Odd slots get two LODs and even ones get one. The state pairs from Fill still name LOD 2,
  // which neither has, so they cannot be applied to a projectile.
  out->lod_count = 1 + slot % 2;
  return 1;
}
int Hyperstar(KsDosModelView* out) {
  if (!g_dos) return 0;
  g_dos->Fill(out);
  out->lod_count = 1;
  // Starts at the last entry, whose shape has type 0xFF and whose distance is 3000.
  out->lods = &g_dos->lods[2];
  return 1;
}
int Edition(void) { return 0; }

class RenderDosAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    KsRenderAssets_Init();
    KsRenderAssets_BeginMission(94, 1);
    g_dos = &dos_;
    KsRenderDosSource source = {Model, Shape, Vertex, Normal, Face, ComponentNode, Projectile, Hyperstar, Edition};
    KsRenderDosAssets_Bind(&source);
  }
  void TearDown() override {
    // The callbacks are unbound before the fake they read is let go, and the asset store is shut
    // down after that.
    KsRenderDosAssets_Bind(nullptr);
    g_dos = nullptr;
    KsRenderAssets_Shutdown();
    vantis_test::ResetOstrelState();
  }
  static const KsDosModel* ModelOf(uint64_t handle) {
    const KsRenderAssetSource* source = KsRenderAssets_Source(handle);
    // The kind is checked before the cast, because the data pointer is untyped. An unknown handle
    // or another kind of asset gives null.
    return source && source->kind == KS_ASSET_DOS_MODEL ? static_cast<const KsDosModel*>(source->data) : nullptr;
  }
  static const KsRenderAssetSource* Named(KsRenderAssetKind kind, const char* name) {
    return KsRenderAssets_Source(KsRenderAssets_Find(kind, name));
  }
  std::string FatalText() const { return boxes_.boxes().empty() ? "" : boxes_.boxes()[0].text; }
  FakeDos dos_;
  vantis_test::MessageBoxRecorder boxes_;
};

TEST_F(RenderDosAssets, AModelIsNormalisedIntoOneRecord) {
  KsRenderDosAssets_Register(12, "species", 94);
  const KsDosModel* model = ModelOf(KsRenderDosAssets_Geometry(12));
  ASSERT_NE(model, nullptr);
  // A slot's model is filed either as geometry or as bitmaps, and the other query answers 0. The
  // extra words decide which, as the end of this test shows.
  EXPECT_EQ(KsRenderDosAssets_Bitmaps(12), 0u);
  EXPECT_EQ(model->lod_count, 3);
  EXPECT_EQ(model->state_count, 2);
  EXPECT_EQ(model->ranges[1].first_lod, 2);
  EXPECT_EQ(model->ranges[1].lod_count, 1);
  EXPECT_EQ(model->mode, 1);
  EXPECT_EQ(model->component_count, 2);
  EXPECT_EQ(model->components[1][0], 13);
  ASSERT_EQ(model->raw_size, 40u);
  EXPECT_EQ(model->raw[39], 0x5A);
  const KsDosLod& lod = model->lods[0];
  EXPECT_EQ(lod.distance, 1000);
  EXPECT_EQ(lod.bounds[5], 1);
  EXPECT_EQ(lod.vertex_count, 40);
  EXPECT_EQ(lod.mesh_byte, 0x44);
  EXPECT_EQ(lod.has_normals, 1);
  EXPECT_EQ(lod.vertices[39][0], 39);
  EXPECT_EQ(lod.normals[7][0], 7);
  EXPECT_EQ(model->lods[1].has_normals, 0);
  EXPECT_EQ(model->lods[1].vertices[3][1], 103);
  const KsDosFace& triangle = lod.faces[0];
  EXPECT_EQ(triangle.vertex_count, 3);
  EXPECT_EQ(triangle.indices[0], 39);
  EXPECT_EQ(triangle.indices[1], 38);
  EXPECT_EQ(triangle.colour, 20);
  EXPECT_EQ(triangle.list_offset, 50);
  EXPECT_EQ(triangle.line_word, 0);
  const KsDosFace& line = lod.faces[1];
  EXPECT_EQ(line.indices[0], 4);
  EXPECT_EQ(line.indices[1], 5);
  EXPECT_EQ(line.line_word, 0x1234);
  // The slot's binding and side sources.
  const KsRenderAssetSource* components = Named(KS_ASSET_DOS_COMPONENTS, "12");
  ASSERT_NE(components, nullptr);
  // The fixed part is 5128 bytes, which equals 8 + 256 x 20, and the state words follow it at two
  // bytes each, here four of them.
  EXPECT_EQ(components->size, 5128u + 2 * 4);
  const uint8_t* blob = static_cast<const uint8_t*>(components->data);
  EXPECT_EQ(blob[0], 2);
  EXPECT_EQ(blob[2], 4);
  EXPECT_EQ(blob[4], 4);
  EXPECT_EQ(blob[8 + 20 + 0], 3);  // the second state's words start after the first's three
  float value;
  // Offset 18 is not a multiple of four, so the float is copied out and not read through a cast
  // pointer.
  std::memcpy(&value, blob + 8 + 10, 4);
  EXPECT_EQ(value, 0.5f);
  // Byte 6 of the word area is the low byte of the fourth word, 0xFFFE, the only word of the
  // second state.
  EXPECT_EQ(blob[5128 + 6], 0xFE);
  EXPECT_EQ(components->source_edition, 94);

  // With extra words the model is a bitmap model.
  dos_.with_extra = true;
  KsRenderDosAssets_Register(13, "species", 94);
  EXPECT_EQ(KsRenderDosAssets_Geometry(13), 0u);
  ASSERT_NE(ModelOf(KsRenderDosAssets_Bitmaps(13)), nullptr);
  EXPECT_EQ(ModelOf(KsRenderDosAssets_Bitmaps(13))->extra_words[1], 8);
}

TEST_F(RenderDosAssets, GameIndicesOutsideTheLodAreRefused) {
  // Most cases sit just past a limit. Index 40 follows the last valid 39, and a triangle needs 1 +
  // 3 x 2 = 7 bytes but has 4. A range of two LODs from LOD 2 ends at 4 of 3, and one that starts
  // at 4 is refused even though it is empty.
  struct Damage {
    const char* what;
    void (*apply)(FakeDos&);
  } cases[] = {
      {"vertex 40 of a 40-vertex LOD", [](FakeDos& d) { d.shapes[0].lists[0][1] = 40; }},
      {"a line vertex past the LOD", [](FakeDos& d) { d.shapes[2].lists[1][4] = 20; }},
      {"a vertex count of 128", [](FakeDos& d) { d.shapes[1].lists[0][0] = 128; }},
      {"a list shorter than its count", [](FakeDos& d) { d.shapes[1].lists[0].resize(4); }},
      {"no raw data", [](FakeDos& d) { d.raw.clear(); }},
      {"more than 4,096 LODs", [](FakeDos& d) { d.lod_count = 4097; }},
      {"a state range that runs past the LODs", [](FakeDos& d) { d.pairs[3] = 2; }},
      {"a state range that starts past the LODs", [](FakeDos& d) { d.pairs[2] = 4, d.pairs[3] = 0; }},
  };
  for (const Damage& c : cases) {
    vantis_test::ResetOstrelState();
    KsRenderAssets_BeginMission(94, 1);
    FakeDos fresh;
    c.apply(dos_);
    // The count must not move, so a refused model leaves nothing behind, not even one of its side
    // sources.
    int before = KsRenderAssets_Count();
    KsRenderDosAssets_Register(40, "species", 94);
    EXPECT_EQ(KsRenderDosAssets_Geometry(40), 0u) << c.what;
    EXPECT_EQ(KsRenderAssets_Count(), before) << c.what;
    EXPECT_EQ(boxes_.boxes().back().text, "Cannot capture rendering resource species:\n\ncannot normalize DOS model")
        << c.what;
    // Restored member by member. Assigning the whole of fresh would leave the LOD and state
    // pointers aimed at an object that dies at the end of this round.
    dos_.shapes[0].lists = fresh.shapes[0].lists;
    dos_.shapes[1].lists = fresh.shapes[1].lists;
    dos_.shapes[2].lists = fresh.shapes[2].lists;
    dos_.raw = fresh.raw;
    dos_.lod_count = 3;
    std::memcpy(dos_.pairs, fresh.pairs, sizeof dos_.pairs);
  }
  // A model without a decoded header is not registered at all.
  dos_.header = false;
  KsRenderDosAssets_Register(41, "species", 94);
  EXPECT_EQ(KsRenderDosAssets_Geometry(41), 0u);
}

TEST_F(RenderDosAssets, AliasedSlotsShareTheModelButNotTheComponents) {
  KsRenderDosAssets_Register(12, "species", 94);
  KsRenderDosAssets_Alias(30, 12);
  ASSERT_NE(KsRenderDosAssets_Geometry(12), 0u);
  EXPECT_EQ(KsRenderDosAssets_Geometry(30), KsRenderDosAssets_Geometry(12));
  const KsRenderAssetSource* a = Named(KS_ASSET_DOS_COMPONENTS, "12");
  const KsRenderAssetSource* b = Named(KS_ASSET_DOS_COMPONENTS, "30");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The model handle is shared, but the components are filed under each slot's own number and have
  // their own handle.
  EXPECT_NE(a->handle, b->handle);
  KsRenderDosAssets_Alias(30, 120);  // no such slot: ignored
  EXPECT_EQ(KsRenderDosAssets_Geometry(30), KsRenderDosAssets_Geometry(12));
}

TEST_F(RenderDosAssets, ARepeatedRegistrationKeepsTheCopiedSources) {
  KsRenderDosAssets_Register(12, "species", 94);
  uint64_t model = KsRenderDosAssets_Geometry(12);
  uint64_t components = KsRenderAssets_Find(KS_ASSET_DOS_COMPONENTS, "12");
  uint64_t remap = KsRenderAssets_Find(KS_ASSET_FLIGHT_DATA, "12");
  uint64_t alternate = KsRenderAssets_Find(KS_ASSET_IMAGE, "12");
  ASSERT_NE(remap, 0u);
  ASSERT_NE(alternate, 0u);
  KsRenderDosAssets_Register(12, "species", 94);
  // Registering again gives the model a new handle, so one that was kept from before must be
  // fetched again. The three side sources keep theirs.
  EXPECT_NE(KsRenderDosAssets_Geometry(12), model);
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_DOS_COMPONENTS, "12"), components);
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_FLIGHT_DATA, "12"), remap);
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_IMAGE, "12"), alternate);
}

TEST_F(RenderDosAssets, AModelWithoutStatesStillGetsTheWholeComponentsBlob) {
  dos_.with_states = false;
  KsRenderDosAssets_Register(5, "species", 94);
  const KsRenderAssetSource* blob = Named(KS_ASSET_DOS_COMPONENTS, "5");
  ASSERT_NE(blob, nullptr);
  // Without state words only the fixed part is left, so a reader can use the same offsets whether
  // or not there are states.
  EXPECT_EQ(blob->size, 5128u);
}

TEST_F(RenderDosAssets, ResidentModelsCoverProjectilesAndTheHyperstar) {
  KsRenderDosAssets_Resident();
  ASSERT_NE(KsRenderDosAssets_Geometry(20), 0u);
  EXPECT_EQ(KsRenderDosAssets_Geometry(21), KsRenderDosAssets_Geometry(20));
  EXPECT_EQ(KsRenderDosAssets_Geometry(23), KsRenderDosAssets_Geometry(22));
  EXPECT_NE(KsRenderDosAssets_Geometry(24), KsRenderDosAssets_Geometry(22));
  const KsDosModel* projectile = ModelOf(KsRenderDosAssets_Geometry(19));
  ASSERT_NE(projectile, nullptr);
  EXPECT_EQ(projectile->lod_count, 2);
  EXPECT_EQ(projectile->state_count, 1);  // without a header: one range over every LOD
  EXPECT_EQ(projectile->ranges[0].lod_count, 2);
  const KsDosModel* star = ModelOf(KsRenderAssets_Find(KS_ASSET_DOS_MODEL, "hyperstar"));
  ASSERT_NE(star, nullptr);
  // The 3000 that the callback supplied is replaced by the largest 32-bit signed value, so no
  // distance can lie beyond this single LOD.
  EXPECT_EQ(star->lods[0].distance, 2147483647);
  EXPECT_EQ(star->lods[0].type, 0xFF);
  EXPECT_NE(KsRenderAssets_Find(KS_ASSET_DOS_COMPONENTS, "119"), 0u);

  const uint8_t table[KS_DOS_MATERIAL_BYTES] = {3};
  KsRenderDosAssets_Materials(table);
  EXPECT_NE(KsRenderAssets_Find(KS_ASSET_DOS_MATERIALS, "materials"), 0u);
  // The engine releasing its models forgets every handle.
  KsRenderAssets_ClearDosModels();
  EXPECT_EQ(KsRenderDosAssets_Geometry(20), 0u);
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_DOS_MODEL, "hyperstar"), 0u);
}

}  // namespace
