// The battle station's built-in models: their faces and texture layout, the
// textures kept in the display's form and read once, and the type-143 model
// slot they borrow while drawn.
#include "game98/flight/station/grimhold_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/station/grimhold_draw.h"
#include "game98/opt/opt_fixture.h"
#include "game98/opt/opt_model.h"
#include "game98/opt/opt_model_texture.h"
#include "game98/render/flight_palette.h"
#include "game98/render/render_scene.h"
#include "game98/world/flight_display.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/world/fediskio.h"
#include "port/present/display.h"
#include "support/raster_scene.h"
#include "support/station_scene.h"

using namespace vantis_test;

namespace {

const OptModelNode* Child(int which, int32_t kind) {
  const OptModelHandle* model = Grimhold_BuiltInModel(which);
  const OptModelNode* root = model->roots[0];
  for (int32_t i = 0; i < root->childCount; ++i)
    if (root->children[i]->kind == kind) return root->children[i];
  return nullptr;
}

class StationModels : public OptRuntime {
 protected:
  void SetUp() override {
    OptRuntime::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Put(kStationSurfaceFile, StationSurfaceTextureFile()));
    ASSERT_TRUE(Put(kStationTrenchFile, StationTrenchTextureFile()));
  }
  void TearDown() override {
    Grimhold_ReleaseBuiltInModels();
    OptRuntime::TearDown();
  }
};

TEST_F(StationModels, TheFacesFaceTheirViewersAndTheTrenchUnfoldsItsTextureInThirds) {
  const float e = 1049088, l = -1.0f / 128, h = 32 + 1.0f / 128;
  struct Face {
    int model;
    float normal[3];
    float min[3], max[3];  // corners
    float u[2], v[2];      // texture coordinate ranges
  } faces[] = {
      {GRIMHOLD_SURFACE_TILE, {0, 0, 1}, {-e, -e, 0}, {e, e, 0}, {l, h}, {l, h}},
      {GRIMHOLD_TRENCH_SEGMENT, {1, 0, 0}, {-3072, -e, -6144}, {-3072, e, 0}, {0, 1.0f / 3}, {l, h}},
      {GRIMHOLD_TRENCH_SEGMENT, {-1, 0, 0}, {3072, -e, -6144}, {3072, e, 0}, {2.0f / 3, 1}, {l, h}},
      {GRIMHOLD_TRENCH_SEGMENT, {0, 0, 1}, {-3072, -e, -6144}, {3072, e, -6144}, {1.0f / 3, 2.0f / 3}, {l, h}},
  };
  int index[2] = {0, 0};
  for (const Face& f : faces) {
    const int n = index[f.model]++;
    SCOPED_TRACE(std::to_string(f.model) + " face " + std::to_string(n));
    const OptModelNode* list = Child(f.model, OPT_NODE_FACE_DATA);
    const OptModelNode* vertices = Child(f.model, OPT_NODE_MESH_VERTICES);
    const OptModelNode* coordinates = Child(f.model, OPT_NODE_TEXTURE_COORDINATES);
    ASSERT_TRUE(list && vertices && coordinates);
    ASSERT_LT(n, list->dataCount);
    const uint8_t* payload = (const uint8_t*)list->payload;
    const int32_t* record = (const int32_t*)(payload + 4) + n * 16;
    const float* normal = (const float*)(payload + 4 + 64 * list->dataCount) + n * 3;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(normal[i], f.normal[i]) << i;
    float min[3] = {1e9f, 1e9f, 1e9f}, max[3] = {-1e9f, -1e9f, -1e9f};
    float u[2] = {1e9f, -1e9f}, v[2] = {1e9f, -1e9f};
    for (int k = 0; k < 4; ++k) {
      ASSERT_LT(record[k], vertices->dataCount);
      const float* p = (const float*)vertices->payload + record[k] * 3;
      for (int i = 0; i < 3; ++i) min[i] = std::min(min[i], p[i]), max[i] = std::max(max[i], p[i]);
      const float* t = (const float*)coordinates->payload + record[8 + k] * 2;
      u[0] = std::min(u[0], t[0]), u[1] = std::max(u[1], t[0]);
      v[0] = std::min(v[0], t[1]), v[1] = std::max(v[1], t[1]);
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(min[i], f.min[i]) << i;
      EXPECT_EQ(max[i], f.max[i]) << i;
    }
    EXPECT_FLOAT_EQ(u[0], f.u[0]);
    EXPECT_FLOAT_EQ(u[1], f.u[1]);
    EXPECT_FLOAT_EQ(v[0], f.v[0]);
    EXPECT_FLOAT_EQ(v[1], f.v[1]);
  }
  EXPECT_EQ(index[0], Child(GRIMHOLD_SURFACE_TILE, OPT_NODE_FACE_DATA)->dataCount);
  EXPECT_EQ(index[1], Child(GRIMHOLD_TRENCH_SEGMENT, OPT_NODE_FACE_DATA)->dataCount);
  // The texture repeats once per cell: the tile and its overlap over 65,536
  // units a texture.
  EXPECT_FLOAT_EQ((h - l) / (2 * e), g_grimholdSurfaceUvPerWorldUnit);
}

// The display's 16-bit form of a stored 5-6-5 colour, as the flight's
// palette makes it (the test's display is 5-5-5, so that the form differs
// from the colour as read); the palette's index of a colour: its low byte.
uint16_t Displayed(uint16_t colour) {
  const uint8_t triplet[3] = {(uint8_t)((colour >> 11) * 2), (uint8_t)((colour >> 5) & 63), (uint8_t)((colour & 31) * 2)};
  uint16_t shown = 0;
  FlightPalette_Build16BppRange(triplet, &shown, 0, 1);
  return shown;
}
std::vector<uint8_t>* g_table = nullptr;

TEST_F(StationModels, TexturesAreReadOnceAndKeptInTheDisplaysForm) {
  std::vector<uint8_t> table(65536);
  for (size_t i = 0; i < table.size(); ++i) table[i] = (uint8_t)i;
  g_table = &table;
  struct RestoreLut {
    uint8_t* saved = g_rgb565ToPaletteIndexLut;
    ~RestoreLut() { g_rgb565ToPaletteIndexLut = saved; }
  } restore_lut;
  g_rgb565ToPaletteIndexLut = table.data();
  struct RestoreFormat {
    int32_t saved = g_pixelFormatCode;
    ~RestoreFormat() { g_pixelFormatCode = saved; }
  } restore_format;
  g_pixelFormatCode = 555;

  // The texture as read, for comparison.
  const size_t bytes = OptModel_GetExternalTextureSerializedSize("GrimholdTexture.rgb") + 8;
  std::vector<uint64_t> read((bytes + 7) / 8);
  ASSERT_GT(KsPort_LoadNativeOptTexture(read.data(), bytes, "GrimholdTexture.rgb"), 0u);
  const OptModelTexture* raw = (const OptModelTexture*)read.data();
  const uint8_t* raw_block = OptModelTexture_Pixels(raw) + 64 * 64;
  uint16_t raw_colours[4096];
  std::memcpy(raw_colours, raw_block + 4096, sizeof raw_colours);

  for (int depth : {1, 2, 4}) {
    SCOPED_TRACE(depth);
    g_flightBytesPerPixel = depth;
    Grimhold_InitSurfaceTexture();
    EXPECT_EQ(g_grimholdSurfaceTextureInitialized, 1);
    EXPECT_EQ(g_grimholdTrenchTextureInitialized, 0) << "each model on its own";
    EXPECT_EQ(g_loadingModel, 0);
    const OptModelTexture* t = (const OptModelTexture*)Child(GRIMHOLD_SURFACE_TILE, OPT_NODE_TEXTURE)->payload;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 64);
    EXPECT_EQ(t->height, 64);
    EXPECT_EQ(std::memcmp(OptModelTexture_Pixels(t), OptModelTexture_Pixels(raw), 64 * 64), 0);
    const uint8_t* block = OptModelTexture_Pixels(t) + 64 * 64;
    uint16_t colours[4096];
    std::memcpy(colours, block + 4096, sizeof colours);
    int as_read = 0, converted = 0, kept_by_display = 0, indexed = 0, maps_as_read = 0;
    for (int i = 0; i < 4096; ++i) {
      as_read += colours[i] == raw_colours[i];
      converted += colours[i] == Displayed(raw_colours[i]);
      kept_by_display += raw_colours[i] == Displayed(raw_colours[i]);
      indexed += block[i] == (uint8_t)raw_colours[i];
      maps_as_read += block[i] == raw_block[i];
    }
    ASSERT_LT(kept_by_display, 4000) << "the display's form tells the two apart";
    EXPECT_EQ(as_read, depth == 2 ? kept_by_display : 4096);
    EXPECT_EQ(converted, depth == 2 ? 4096 : kept_by_display);
    if (depth == 1) EXPECT_EQ(indexed, 4096);
    else EXPECT_EQ(maps_as_read, 4096);

    // Read once: another file under the name is not read, nor converted again.
    ASSERT_TRUE(Put(kStationSurfaceFile, StationTrenchTextureFile()));
    Grimhold_InitSurfaceTexture();
    EXPECT_EQ(Child(GRIMHOLD_SURFACE_TILE, OPT_NODE_TEXTURE)->payload, t);
    EXPECT_EQ(std::memcmp(OptModelTexture_Pixels(t), OptModelTexture_Pixels(raw), 64 * 64), 0);
    EXPECT_EQ(std::memcmp(block + 4096, colours, sizeof colours), 0);
    ASSERT_TRUE(Put(kStationSurfaceFile, StationSurfaceTextureFile()));
    Grimhold_ReleaseBuiltInModels();
  }
  g_table = nullptr;
}

// A cut tile is the part of the whole tile on its side of the cut: drawn
// through the type-143 slot (the slot's own model would show instead), with
// its texture coordinates running on where the whole tile's run (each pixel
// it draws is the whole tile's pixel there). The picture is read back from
// the frame the software face pass draws into. The dither's phase follows
// where a face's spans begin, so a pixel may show the neighbouring shade of
// the same texel: the two greys' texels lie more than a shade step apart.
int Green(uint16_t pixel) { return (pixel >> 5) & 63; }
constexpr int kShadeStep = 4;

TEST_F(StationModels, ACutTileIsDrawnThroughTheBorrowedSlotAndBothAreRestored) {
  FrameSurface frame(640, 480, 2);
  StationScene scene;
  ASSERT_TRUE(scene.ok());
  const ModelMeshTypes types = *ModelMesh_Types();
  const uint8_t* slot = (const uint8_t*)Memory_LockHandle(types.loadedModels[GRIMHOLD_SLOT_TYPE]);
  uint8_t before[24];
  std::memcpy(before, slot, sizeof before);
  const float e = 1049088;
  const int32_t centre[3] = {0, 0, 0};
  auto draw = [&](int which, int32_t min_x, int32_t max_x) {
    frame.Clear(0);
    RenderScene_Initialize(1);
    Grimhold_DrawBuiltInModel(which, centre, min_x, max_x);
    sw3d_DrawVisibleFacesToSurface();
    RenderScene_UnlockBuffers();
    std::vector<uint8_t> bytes = frame.Read();
    std::vector<uint16_t> pixels(bytes.size() / 2);
    std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
  };
  const std::vector<uint16_t> whole = draw(GRIMHOLD_SURFACE_TILE, 1, 0);
  int whole_drawn = 0;
  for (uint16_t p : whole) whole_drawn += p != 0;
  ASSERT_GT(whole_drawn, 640 * 100) << "the whole tile covers the ground below the horizon";

  // The camera looks along +y from x = 0: world x > 0 lies right of the
  // middle column, x < 0 left of it.
  struct Case {
    int32_t min_x, max_x;
    int first_column, end_column;  // where the cut tile may show
  } const cases[] = {
      {3072, 1049088, 321, 640},
      {-1049088, -3072, 0, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min_x) + ", " + std::to_string(c.max_x));
    const std::vector<uint16_t> cut = draw(GRIMHOLD_SURFACE_TILE, c.min_x, c.max_x);
    int drawn = 0, outside = 0, differ = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const uint16_t p = cut[(size_t)y * 640 + x];
        if (!p) continue;
        ++drawn;
        outside += x < c.first_column || x >= c.end_column;
        differ += std::abs(Green(p) - Green(whole[(size_t)y * 640 + x])) > kShadeStep;
      }
    EXPECT_GT(drawn, 640 * 20) << "the cut tile is drawn";
    EXPECT_LT(drawn, whole_drawn);
    EXPECT_EQ(outside, 0) << "nothing of the tile beyond the cut";
    // A texel edge may fall a pixel over where the cut face's planes round
    // differently; a texture that restarted at the cut would differ in half.
    EXPECT_LE(differ, drawn / 1000) << "the texture runs on as the whole tile's";
    EXPECT_EQ(std::memcmp(slot, before, sizeof before), 0) << "the slot's header is put back";
    const float* v = (const float*)Child(GRIMHOLD_SURFACE_TILE, OPT_NODE_MESH_VERTICES)->payload;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v[k * 3] < 0 ? -v[k * 3] : v[k * 3], e) << "the model is whole again";
  }
  EXPECT_TRUE(draw(GRIMHOLD_SURFACE_TILE, 1, 0) == whole) << "the whole tile again after the cuts";

  // Without a model of type 143 the built-in model is drawn all the same.
  const std::vector<uint16_t> trench = draw(GRIMHOLD_TRENCH_SEGMENT, 1, 0);
  ModelMeshTypes none = {nullptr, nullptr};
  ModelMesh_BindTypes(&none);
  EXPECT_TRUE(draw(GRIMHOLD_TRENCH_SEGMENT, 1, 0) == trench);
  ModelMesh_BindTypes(&types);
}

}  // namespace
