/*
 * Tests the DOS mesh draw list in two ways: against a recording backend that logs GPU calls, and
 * with real pixels read back from a rendered scene. A full frame runs KsDosDraw_Begin, which takes
 * the snapshot and view and empties the list, then KsDosDraw_AddMesh per item, KsDosDraw_Upload
 * for the item table, and KsDosDraw_Pass to record the draws. The upload has to precede the pass,
 * which binds that table. The list and pipelines are module state that outlives a test, so
 * KsDosDraw_Shutdown is called around the tests.
 */
#include "remaster/dos/dos_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_frame.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/dos_mesh.h"
#include "remaster/assets/flight_set_fixture.h"
#include "remaster/core/render_math.h"
#include "remaster/dos/dos_model_fixture.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"
#include "support/scene_gpu_recorder.h"

namespace {

using vantis_test::FlightSet;
using vantis_test::SceneGpuRecorder;

OstrelCommandBuffer* Cb() {
  static OstrelCommandBuffer cb;
  return &cb;
}

// Plain storage whose address serves as an opaque pass handle. No OstrelRenderPass is constructed
// in it, so it suits the recording backend and not a real GPU pass.
OstrelRenderPass* Pass() {
  static char pass[64];
  return reinterpret_cast<OstrelRenderPass*>(pass);
}

// The material table: byte i holds i % 251, the gate offsets 1, 2, 3, 4 and
// the material count 39.
std::vector<uint8_t> Materials(size_t size = 780) {
  std::vector<uint8_t> t(size);
  for (size_t i = 0; i < size; ++i) t[i] = (uint8_t)(i % 251);
  // Only the full-size table gets this tail; a 779-byte table keeps the plain pattern, because
  // index 779 would lie past its end.
  if (size == 780) t[775] = 1, t[776] = 2, t[777] = 3, t[778] = 4, t[779] = 39;
  return t;
}

// A DOS frame on the recording backend: a set with the material table, an
// identity view and a mesh record of three components (polygons only, lines
// only, both).
class DosDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops pipelines left by an earlier test; the pipeline and shader counts below assume that
    // the first Begin makes them afresh.
    KsDosDraw_Shutdown();
    snapshot->edition_code = 94;
    snapshot->resource_set = set.handle;
    // Red, green and blue differ for each index, so a swapped channel shows up. Entry 10 is
    // 0xFF0AF507, which must reach the texture as the bytes 10, 245, 7, 255.
    for (uint32_t i = 0; i < 256; ++i) snapshot->dos_palette[i] = 0xFF000000u | i << 16 | (255 - i) << 8 | 7;
    for (int i = 0; i < 4; ++i) view.view_proj[5 * i] = 1.0f;
    view.scene.viewport[2] = 320, view.scene.viewport[3] = 200;
    view.layout_scale[0] = 2.0f, view.layout_scale[1] = 2.4f;
    // The first four values are the first index and count of the polygons, then the first index
    // and count of the lines. Component 1 thus has no polygon indices and 12 line indices from 6,
    // and is drawn as "6+12" below.
    ranges[0] = {0, 6, 6, 0, 1.0f};
    ranges[1] = {6, 0, 6, 12, 1.0f};
    ranges[2] = {0, 6, 6, 6, 1.0f};
    mesh.component_count = 3;
    mesh.ranges = ranges;
    // The four buffers are just distinct non-null addresses, enough for calls that are recorded
    // and not executed.
    mesh.vertices = reinterpret_cast<OstrelBuffer*>(&fake_buffers[0]);
    mesh.indices = reinterpret_cast<OstrelBuffer*>(&fake_buffers[1]);
    mesh.marks = reinterpret_cast<OstrelBuffer*>(&fake_buffers[2]);
    mesh.mark_points = reinterpret_cast<OstrelBuffer*>(&fake_buffers[3]);
  }
  void TearDown() override { KsDosDraw_Shutdown(); }
  // A later call registers another table and points the set at it, which lets one test go from a
  // rejected table to an accepted one.
  void SetMaterials(const std::vector<uint8_t>& table) {
    set.set->dos_materials = KsRenderAssets_RegisterBytes(KS_ASSET_DOS_MATERIALS, 0, "dos/materials", 94,
                                                          table.data(), table.size());
    KsRenderAssets_Retain(set.set->dos_materials);
  }
  bool Begin(int32_t samples = 1) { return KsDosDraw_Begin(Cb(), snapshot.get(), &view, samples); }
  // Builds a row-major identity matrix with a translation of z in element 11. Under the identity
  // view the default 0.5 puts the item at depth 0.5 with w = 1, inside the view, so a test has to
  // move it to get it culled.
  KsDosDrawItem Item(uint16_t component, float z = 0.5f) {
    KsDosDrawItem item = {};
    item.component = component;
    item.matrix[0] = item.matrix[5] = item.matrix[10] = item.matrix[15] = 1.0f;
    item.matrix[11] = z;
    return item;
  }

  // Declared first, so it is destroyed last: the set goes away while the recorder still exists,
  // and TearDown has already shut the draw module down by then.
  SceneGpuRecorder gpu;
  FlightSet set{94};
  std::unique_ptr<KsRenderSnapshot> snapshot{new KsRenderSnapshot()};
  KsRenderView view = {};
  KsDosMeshRange ranges[3] = {};
  KsDosMesh mesh = {};
  uint64_t fake_buffers[4] = {};
};

TEST_F(DosDraw, TheFrameUploadsPaletteAndColourTables) {
  // One byte short: the material count sits in byte 779, so this table has no room for it.
  SetMaterials(Materials(779));
  EXPECT_FALSE(Begin()) << "a 779-byte material table";
  EXPECT_EQ(gpu.Count("upload_textures"), 0);
  EXPECT_EQ(gpu.Count("create_pipeline"), 0) << "stopped before anything was made";

  SetMaterials(Materials());
  ASSERT_TRUE(Begin());
  const std::vector<const vantis_test::GpuCall*> uploads = gpu.Find("upload_textures");
  ASSERT_EQ(uploads.size(), 2u);
  const std::vector<uint8_t>& colours = uploads[0]->bytes;
  // 46 rows of 16 bytes: 39 shade ramps (624 bytes) and the seven extra rows checked below.
  ASSERT_EQ(colours.size(), 736u);
  const std::vector<uint8_t> table = Materials();
  EXPECT_TRUE(std::equal(colours.begin(), colours.begin() + 624, table.begin())) << "the 39 shade ramps";
  // The extra rows do not follow the table's order. Row 43, for example, starts at byte 688 of the
  // texture and comes from table byte 624. Row 45 takes just 7 bytes, because byte 663 already
  // begins row 42; its other 9 bytes must be zero.
  const struct {
    uint32_t row, from, count;
  } rows[] = {{39, 727, 16}, {40, 743, 16}, {41, 759, 16}, {42, 663, 16}, {43, 624, 16}, {44, 640, 16}, {45, 656, 7}};
  for (const auto& r : rows)
    for (uint32_t k = 0; k < r.count; ++k) EXPECT_EQ(colours[16 * r.row + k], table[r.from + k]) << r.row << " " << k;
  for (uint32_t k = 7; k < 16; ++k) EXPECT_EQ(colours[16 * 45 + k], 0) << k;
  const std::vector<uint8_t>& palette = uploads[1]->bytes;
  ASSERT_EQ(palette.size(), 1024u);
  EXPECT_EQ(palette[4 * 10], 10);
  EXPECT_EQ(palette[4 * 10 + 1], 245);
  EXPECT_EQ(palette[4 * 10 + 2], 7);
  EXPECT_EQ(palette[4 * 10 + 3], 255);

  // The pipelines are made once per sample count: reversed depth test, the
  // opaque one writing depth, the bolt one not.
  const std::vector<const vantis_test::GpuCall*> pipelines = gpu.Find("create_pipeline");
  ASSERT_EQ(pipelines.size(), 2u);
  // The two values share the low part 5 and differ in 0x100, which goes with the pipeline that
  // writes depth.
  EXPECT_EQ(pipelines[0]->c, 0x105u);
  EXPECT_EQ(pipelines[1]->c, 5u);
  EXPECT_EQ(pipelines[0]->name, "18/0") << "one RGBA16F target";
  ASSERT_TRUE(Begin());
  EXPECT_EQ(gpu.Count("create_pipeline"), 2);
  // A new sample count needs its own pair of pipelines, but the two shaders are reused, so their
  // count stays at 2.
  ASSERT_TRUE(Begin(4));
  EXPECT_EQ(gpu.Count("create_pipeline"), 4);
  EXPECT_EQ(gpu.Count("create_shader"), 2);
  EXPECT_NE(KsDosDraw_Palette(), nullptr);

  // A failed rebuild keeps the pair in use.
  gpu.FailNth("create_pipeline", 2);
  // The first 8-sample pipeline is made and the second fails. Both attempts are recorded, which
  // takes the count from 4 to 6; the following Begin(4) adds none, which shows that the old pair
  // survived.
  EXPECT_FALSE(Begin(8));
  EXPECT_TRUE(Begin(4)) << "the 4-sample pair is still there";
  EXPECT_EQ(gpu.Count("create_pipeline"), 6);
}

TEST_F(DosDraw, ItemsAreCulledPackedAndDrawnInTwoSweeps) {
  SetMaterials(Materials());
  // The same value as the gate's tag below, which is what sets that item's target flag to 1 and
  // leaves the others at 0.
  snapshot->appearance.target_highlight = 0x4003;
  ASSERT_TRUE(Begin());
  KsDosDrawItem polygons = Item(0);
  KsDosDrawItem lines = Item(1);
  lines.bolt = 1;
  KsDosDrawItem both = Item(2);
  KsDosDrawItem never = Item(2);
  // Neither sweep draws bolt value 2, yet the item still takes a place in the list and in the
  // uploaded table.
  never.bolt = 2;
  KsDosDrawItem gate = Item(0);
  gate.tag = 0x4003;
  gate.gate_colour = 6;
  gate.markings = 1;
  gate.marking_set = 2;
  KsDosDrawItem away = Item(0);
  // With an identity view, x = -100 is far outside the range -1 to 1. AddMesh still returns true
  // for a culled item, so its result tells a bad item from a good one and not whether the item was
  // listed.
  away.matrix[3] = -100.0f;
  for (const KsDosDrawItem* item : {&polygons, &lines, &both, &never, &gate, &away})
    EXPECT_TRUE(KsDosDraw_AddMesh(item, &mesh));
  EXPECT_EQ(KsDosDraw_Count(), 5u) << "the item far to the left is culled";
  // The mesh has three components, so 2 is the highest valid index.
  KsDosDrawItem outside = Item(3);
  EXPECT_FALSE(KsDosDraw_AddMesh(&outside, &mesh)) << "a component outside the mesh";
  EXPECT_FALSE(KsDosDraw_AddMesh(&polygons, nullptr));
  EXPECT_FALSE(KsDosDraw_Add(&polygons)) << "no mesh built for its source";

  // Entries keep the order in which they were added, with culled items leaving no gap: index 3 is
  // the bolt-2 item and index 4 the gate.
  const KsDosDrawEntry* e = KsDosDraw_Entries();
  EXPECT_EQ(e[0].draw.streak_colour, -1.0f);
  EXPECT_EQ(e[3].draw.table, 3u);
  const KsDosDrawFragment& f = e[4].fragment;
  EXPECT_EQ(f.target, 1.0f);
  // The third gate offset is table byte 777, which Materials sets to 3.
  EXPECT_EQ(f.gate_offset, 3.0f) << "gate colour 6 uses gates[2]";
  EXPECT_EQ(f.marking_set, 2.0f);
  EXPECT_EQ(f.marking_offset, 1.0f);
  EXPECT_EQ(f.material_count, 39.0f);
  EXPECT_EQ(f.markings, 1.0f);
  EXPECT_EQ(f.viewport[0], 320.0f);
  EXPECT_EQ(f.layout_scale[1], 2.4f);
  // The fragment's third row is the w row of the product, (0, 0, 0, 1). Had the depth row been
  // stored here, this would read 0.5, the z that Item puts into the matrix.
  EXPECT_EQ(f.rows[2][3], 1.0f) << "row 3 of the product";
  EXPECT_EQ(f.rows[0][3], 0.0f);
  EXPECT_EQ(e[0].fragment.target, 0.0f);
  EXPECT_EQ(e[0].fragment.gate_offset, 0.0f) << "not a gate";

  ASSERT_TRUE(KsDosDraw_Upload(Cb()));
  const std::vector<const vantis_test::GpuCall*> made = gpu.Find("create_buffer");
  ASSERT_EQ(made.size(), 1u);
  // The buffer has room for 64 entries of 64 bytes, 4096 in all, while the upload below covers
  // just the 5 listed entries, 320 bytes.
  EXPECT_EQ(made[0]->a, 64u * 64u) << "the table array's capacity";
  const std::vector<const vantis_test::GpuCall*> up = gpu.Find("upload");
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0]->a, 5u * 64u) << "the bolt-2 item is uploaded too";

  // Forgets the calls made by Begin and Upload, so that the counts below belong to the pass alone.
  gpu.Clear();
  KsDosDraw_Pass(Cb(), Pass(), 320, 200, nullptr);
  std::vector<std::string> draws;
  // Each draw is written as first index + index count, so "6+12" is 12 indices starting at index
  // 6.
  for (const vantis_test::GpuCall& c : gpu.calls)
    if (c.op == "draw_indexed") draws.push_back(std::to_string(c.b) + "+" + std::to_string(c.a));
    else if (c.op == "bind_pipeline") draws.push_back("pipeline");
  // Opaque sweep: polygons only; both (polygons, lines); the gate. Then the
  // bolt sweep: lines only. The bolt-2 item in neither.
  EXPECT_EQ(draws, (std::vector<std::string>{"pipeline", "0+6", "0+6", "6+6", "0+6", "pipeline", "6+12"}));
  for (const vantis_test::GpuCall* bind : gpu.Find("bind_index")) EXPECT_EQ(bind->a, 1u) << "32-bit indices";
  // Four entries are drawn with five indexed draws, since the item with polygons and lines needs
  // two. Marks and points are bound once per entry, giving 2 + 8 = 10 and not 2 + 10.
  EXPECT_EQ(gpu.Count("bind_storage"), 2 + 4 * 2) << "the table once per sweep, marks and points per draw";
}

TEST_F(DosDraw, MarkingSetsByEdition) {
  SetMaterials(Materials());
  struct Case {
    uint8_t edition, set;
    // Edition 94 maps set 6 to the same result as set 2. Edition 93 gives set 2 no offset and
    // falls back to set 0 for set 3.
    float expected_set, offset;
  } cases[] = {{94, 0, 0, 0}, {94, 1, 1, -1}, {94, 2, 2, 1}, {94, 3, 3, 3}, {94, 6, 2, 1},
               {93, 2, 2, 0}, {93, 3, 0, 0}};
  for (const Case& c : cases) {
    snapshot->edition_code = c.edition;
    // Begin empties the list, so entry 0 below is this case's item, and it picks up the edition
    // just written to the snapshot.
    ASSERT_TRUE(Begin());
    KsDosDrawItem item = Item(0);
    item.marking_set = c.set;
    ASSERT_TRUE(KsDosDraw_AddMesh(&item, &mesh));
    const KsDosDrawFragment& f = KsDosDraw_Entries()[0].fragment;
    EXPECT_EQ(f.marking_set, c.expected_set) << (int)c.edition << " " << (int)c.set;
    EXPECT_EQ(f.marking_offset, c.offset) << (int)c.edition << " " << (int)c.set;
    EXPECT_EQ(f.is_1993, c.edition == 93 ? 1.0f : 0.0f);
  }
}

TEST_F(DosDraw, TheListHoldsAtMost46080Draws) {
  SetMaterials(Materials());
  ASSERT_TRUE(Begin());
  const KsDosDrawItem item = Item(0);
  for (uint32_t i = 0; i < KS_DOS_DRAW_CAPACITY; ++i) ASSERT_TRUE(KsDosDraw_AddMesh(&item, &mesh)) << i;
  // A full list refuses the item and leaves its contents alone; it neither grows nor overwrites an
  // older entry.
  EXPECT_FALSE(KsDosDraw_AddMesh(&item, &mesh));
  EXPECT_EQ(KsDosDraw_Count(), KS_DOS_DRAW_CAPACITY) << "the first 46,080 stay";
  ASSERT_TRUE(Begin());
  EXPECT_EQ(KsDosDraw_Count(), 0u) << "every frame starts empty";
}

// One built DOS mesh drawn on the GPU (lavapipe) through the scene's
// background hook: a square face of colour code 3 whose shade ramp is all
// palette index 200 (green), and a line of colour 201 (red) beside it.
class DosDrawFrame : public vantis_test::OstrelRunning {
 protected:
  static constexpr int kSize = 64;
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(kSize, kSize); }
};

TEST_F(DosDrawFrame, AShapeAndALineAppearWhereTheyArePlaced) {
  FlightSet set(94);
  std::vector<uint8_t> table(780, 200);
  // The fill has also overwritten the material count in the last byte, so it is put back to 39.
  table[779] = 39;
  set.set->dos_materials =
      KsRenderAssets_RegisterBytes(KS_ASSET_DOS_MATERIALS, 0, "dos/materials", 94, table.data(), table.size());
  KsRenderAssets_Retain(set.set->dos_materials);
  std::unique_ptr<KsRenderSnapshot> snapshot(new KsRenderSnapshot());
  snapshot->edition_code = 94;
  snapshot->resource_set = set.handle;
  snapshot->dos_palette[200] = 0xFF00FF00u;
  snapshot->dos_palette[201] = 0xFFFF0000u;

  vantis_test::DosModelSpec spec;
  // The square's normal turns away from the eye, as a face the DOS engine
  // draws has it (its face test draws a face where normal . eye-to-corner
  // is 0 or more); the same square with its normal toward the eye
  // (component 2) is left out.
  spec.components = {vantis_test::DosSquareComponent(8)};
  // Turns round the default normal of (0, 0, 32767). Component 2 keeps the default and is
  // therefore the square that faces the eye.
  spec.components[0].faces[0].normal = {0, 0, -32767};
  vantis_test::DosComponentSpec line;
  line.type = 0x41;
  line.vertices = {{0, -8, 0}, {0, 8, 0}};
  vantis_test::DosFaceSpec segment;
  segment.vertices = {0, 1};
  segment.colour = 201;
  segment.width = 4;  // 256 / 100 * 4 + 1 DOS pixels of 0.2 output pixels: 2.25
  line.faces = {segment};
  spec.components.push_back(line);
  spec.components.push_back(vantis_test::DosSquareComponent(8));
  vantis_test::DosSource source(spec);

  OstrelSceneDesc desc = {kSize, kSize, OSTREL_TEXTURE_RGBA16F, 0, 1, 0, 0, 0};
  OstrelScene* scene = OstrelScene_Create(&desc);
  ASSERT_NE(scene, nullptr);
  const float black[4] = {0, 0, 0, 1};
  OstrelScene_SetClearColor(scene, black);
  // The camera at the origin looking down -z, a quarter-turn field of view.
  KsRenderView view = {};
  // Half a turn about y, which negates x as well as z. That is why world +x ends up on the left of
  // the image.
  view.scene.rotation[2] = 1.0f;
  // The half angle is pi / 4 with a tangent of 1, so a point at depth d lands 32 * x / d pixels
  // from the centre column.
  view.scene.half_angle_x = view.scene.half_angle_y = 0.7853982f;
  view.scene.near_plane = 1.0f;
  view.scene.viewport[2] = view.scene.viewport[3] = kSize;
  view.layout_scale[0] = view.layout_scale[1] = 0.2f;
  // Derived from the rotation, angles, near plane and viewport, so it comes after all of them are
  // set.
  OstrelScene_ComputeViewProj(&view.scene, view.view_proj);

  KsDosMesh mesh = {};
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_NE(cb, nullptr);
  char message[256] = "";
  // The mesh is built on the same command buffer as the scene and ahead of it, so one submit
  // covers both.
  ASSERT_EQ(KsDosMesh_Build(cb, &source.source, &mesh, message, sizeof message), 1) << message;
  ASSERT_TRUE(OstrelScene_Begin(scene, &view.scene));
  // The pipelines have to match the sample count of the scene's pass, so the scene is asked for
  // it.
  ASSERT_TRUE(KsDosDraw_Begin(cb, snapshot.get(), &view, OstrelScene_SampleCount(scene)));
  // The square (half side 8, scaled 2) 100 ahead, left of centre; the line
  // 100 ahead, right of centre, scaled 2: 16 units long.
  KsDosDrawItem square = {};
  // Row-major: a scale of 2 on the diagonal and the translation (-20, 0, -100) in the fourth
  // column.
  const float at_left[16] = {2, 0, 0, -20, 0, 2, 0, 0, 0, 0, 2, -100, 0, 0, 0, 1};
  std::memcpy(square.matrix, at_left, sizeof at_left);
  square.light[2] = 1.0f;
  KsDosDrawItem stroke = square;
  stroke.component = 1;
  stroke.matrix[3] = 30.0f;
  // The square facing the eye, above and below the first (y = +-25).
  KsDosDrawItem facing = square, facing_below = square;
  facing.component = facing_below.component = 2;
  // 25 units at depth 100 are 8 pixels, so these squares would cover rows 24 and 40, the two rows
  // that are tested for black below. Placing one on each side makes the check independent of which
  // way y runs.
  facing.matrix[7] = 25.0f, facing_below.matrix[7] = -25.0f;
  ASSERT_TRUE(KsDosDraw_AddMesh(&square, &mesh));
  ASSERT_TRUE(KsDosDraw_AddMesh(&stroke, &mesh));
  ASSERT_TRUE(KsDosDraw_AddMesh(&facing, &mesh));
  ASSERT_TRUE(KsDosDraw_AddMesh(&facing_below, &mesh));
  // The squares that face the eye count too: AddMesh does not drop them, and they go missing only
  // when drawn.
  ASSERT_EQ(KsDosDraw_Count(), 4u);
  ASSERT_TRUE(KsDosDraw_Upload(cb));
  // The scene calls the pass from within OstrelScene_Render, so the list must be complete and
  // uploaded by then.
  OstrelScene_SetPassHook(scene, 3, KsDosDraw_Pass, nullptr);
  ASSERT_TRUE(OstrelScene_Render(scene, cb)) << cb->failure_reason;
  ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));
  const vantis_test::HalfImage image = vantis_test::ReadHalfTarget(OstrelScene_SceneRt(scene), kSize, kSize);
  ASSERT_EQ(image.width, kSize);
  auto at = [&](int x, int y, int channel) { return image.At(x, y, channel); };
  // Looking down -z, world +x lies to the left of the picture. x = -20 at
  // depth 100 under a 45-degree half angle: 32 + 0.2 * 32 = 38.4; the square
  // spans +-16 units: +-5 pixels around it.
  EXPECT_GT(at(38, 32, 1), 0.5f) << "the square's centre is green";
  EXPECT_LT(at(38, 32, 0), 0.05f);
  // This pixel and the next lie near two opposite corners of the square, which covers about 33 to
  // 43 across and 27 to 37 down.
  EXPECT_GT(at(35, 29, 1), 0.5f);
  EXPECT_GT(at(41, 35, 1), 0.5f);
  EXPECT_LT(at(38, 40, 1), 0.05f) << "beyond the square; the square facing the eye is left out";
  EXPECT_LT(at(38, 24, 1), 0.05f) << "the square facing the eye is left out";
  EXPECT_LT(at(47, 32, 1), 0.05f);
  // The line at x = 30: 32 - 0.3 * 32 = 22.4, 16 units long: +-5 pixels.
  EXPECT_GT(at(22, 32, 0), 0.5f) << "the line is red";
  EXPECT_LT(at(22, 32, 1), 0.05f);
  EXPECT_GT(at(22, 29, 0), 0.5f);
  EXPECT_LT(at(22, 40, 0), 0.05f) << "beyond the line's end";
  // The line is about 2.25 pixels wide around 22.4, so column 26 is well clear of it.
  EXPECT_LT(at(26, 32, 0), 0.05f) << "the line is thin";
  EXPECT_LT(at(5, 5, 1) + at(5, 5, 0), 0.05f) << "the clear colour";

  // Releases GPU objects while the device is still up, which it no longer is once the base fixture
  // has torn down.
  KsDosDraw_Shutdown();
  KsDosMesh_Destroy(&mesh);
  OstrelScene_Destroy(scene);
  OstrelSceneInternal_ReleaseSharedTextures();
}

}  // namespace
