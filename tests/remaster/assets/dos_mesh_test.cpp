/*
 * Builds small DOS models and checks the mesh data that reaches the GPU. Most tests fill a
 * DosModelSpec and hand it to Built, which wraps it in a source, runs the build against a recorder
 * and decodes the recorded uploads into vectors. The tests then compare vertices, indices, marks
 * and ranges with values worked out by hand. Where a source must be altered or a GPU call must
 * fail, they call the build directly; array growth and the quad model are checked without any
 * source.
 */
#include "remaster/assets/dos_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "remaster/dos/dos_model_fixture.h"
#include "support/ostrel_fixture.h"
#include "support/scene_gpu_recorder.h"

namespace {

using vantis_test::DosComponentSpec;
using vantis_test::DosFaceSpec;
using vantis_test::DosModelSpec;
using vantis_test::DosSource;
using vantis_test::SceneGpuRecorder;

// One static object serves every build; the test of a missing command buffer passes nullptr
// instead.
OstrelCommandBuffer* Cb() {
  static OstrelCommandBuffer cb;
  return &cb;
}

// The bytes uploaded into the buffer with a debug name, as records.
template <typename T>
std::vector<T> Uploaded(const SceneGpuRecorder& gpu, const std::string& name) {
  std::vector<T> out;
  for (const vantis_test::GpuCall* call : gpu.Find("upload"))
    if (call->name == name) {
      // Each match replaces the one before, so the last upload under the name wins, and no match
      // gives an empty vector. The division drops a trailing partial record.
      out.resize(call->bytes.size() / sizeof(T));
      std::memcpy(out.data(), call->bytes.data(), out.size() * sizeof(T));
    }
  return out;
}

// One build on its own recorder; the mesh is released at once and what the
// tests read of it is kept.
struct Built {
  SceneGpuRecorder gpu;
  KsDosMesh mesh = {};
  char message[256] = {};
  int result = 0;
  size_t live = 0;  // GPU objects alive after the build
  std::vector<KsDosMeshRange> ranges;
  std::vector<KsDosMeshVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<KsDosMark> marks;
  std::vector<KsDosMarkPoint> points;
  // The source lives only as long as this constructor, so whatever the tests need later is copied
  // out here.
  explicit Built(const DosModelSpec& spec, uint8_t edition = 94) {
    DosSource source(spec, edition);
    result = KsDosMesh_Build(Cb(), &source.source, &mesh, message, sizeof message);
    vertices = Uploaded<KsDosMeshVertex>(gpu, "ks.dos.mesh.vertices");
    indices = Uploaded<uint32_t>(gpu, "ks.dos.mesh.indices");
    marks = Uploaded<KsDosMark>(gpu, "ks.dos.mesh.marks");
    points = Uploaded<KsDosMarkPoint>(gpu, "ks.dos.mesh.mark_points");
    // Counted before the destroy below, which would otherwise take the mesh's own objects out of
    // the number.
    live = gpu.Live();
    // The ranges belong to the mesh and must be copied before it is destroyed. They can be null,
    // after a bitmap model for example, and the vector then stays empty.
    if (mesh.ranges) ranges.assign(mesh.ranges, mesh.ranges + mesh.component_count);
    KsDosMesh_Destroy(&mesh);
  }
};

DosModelSpec One(const DosComponentSpec& c) {
  DosModelSpec spec;
  spec.components = {c};
  return spec;
}

TEST(DosMeshBuild, PolygonsProjectOnTheDominantAxesAndTriangulate) {
  DosComponentSpec square = vantis_test::DosSquareComponent(16);
  square.vertices = {{1, 2, 3}, {11, 2, 3}, {11, 12, 3}, {1, 12, 3}};
  Built flat(One(square));
  ASSERT_EQ(flat.result, 1) << flat.message;
  ASSERT_EQ(flat.vertices.size(), 4u);
  ASSERT_EQ(flat.indices.size(), 6u);
  EXPECT_EQ(flat.vertices[2].uv[0], 11.0f);
  EXPECT_EQ(flat.vertices[2].uv[1], 12.0f) << "normal +z: u, v = x, y";
  EXPECT_EQ(flat.vertices[0].colour, 3.0f);
  EXPECT_EQ(flat.vertices[0].flags, 0.0f) << "odd shape type, single-sided, flat";
  EXPECT_NEAR(flat.vertices[0].face_normal[2], 32767.0f / 32768.0f, 1e-6f);
  // The count is in indices, not polygons: four corners make two triangles, so 6.
  EXPECT_EQ(flat.ranges[0].polygon_count, 6u);
  EXPECT_EQ(flat.ranges[0].line_count, 0u);
  // The radius is measured from the model's origin to the farthest vertex, here (11, 12, 3),
  // giving the root of 274, not from the square's own centre.
  EXPECT_NEAR(flat.ranges[0].radius, std::sqrt(11.0f * 11 + 12 * 12 + 9), 1e-4f);

  // Equal magnitudes of x and y choose x: dropped x leaves (y, z).
  square.faces[0].normal = {32767, 32767, 0};
  square.faces[0].double_sided = 1;
  square.type = 0x80;
  square.vertices = {{3, 1, 2}, {3, 11, 2}, {3, 11, 12}, {3, 1, 12}};
  Built side(One(square));
  ASSERT_EQ(side.result, 1);
  EXPECT_EQ(side.vertices[2].uv[0], 11.0f);
  EXPECT_EQ(side.vertices[2].uv[1], 12.0f);
  EXPECT_EQ(side.vertices[0].flags, 3.0f) << "even type unshaded + double-sided";
  // Every triangle is one of the square's, covering it once.
  float area = 0.0f;
  // With x constant, uv holds the square's true shape, so areas can be taken there. Half the
  // absolute cross product gives 50 for each of two triangles, and the sum of 100 is exact in
  // float.
  for (size_t t = 0; t < side.indices.size(); t += 3) {
    const float* a = side.vertices[side.indices[t]].uv;
    const float* b = side.vertices[side.indices[t + 1]].uv;
    const float* c = side.vertices[side.indices[t + 2]].uv;
    area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2.0f;
  }
  EXPECT_EQ(area, 100.0f);
}

TEST(DosMeshBuild, CollinearPointsAreDroppedAndAFaceWithoutEarsIsLeftOut) {
  DosComponentSpec c;
  c.vertices = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  DosFaceSpec face;
  // The outline starts at the collinear point (5, 0, 0), so the triangulation meets it as the
  // first corner. Four real corners remain, which gives two triangles; all five vertices are still
  // uploaded.
  face.vertices = {1, 2, 3, 4, 0};
  c.faces = {face};
  Built collinear(One(c));
  ASSERT_EQ(collinear.result, 1);
  EXPECT_EQ(collinear.vertices.size(), 5u);
  EXPECT_EQ(collinear.indices.size(), 6u) << "the middle point of the bottom edge makes no triangle";

  // A bow tie: the crossing leaves a reflex corner at every try.
  c.vertices = {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}, {5, 20, 0}};
  // The shoelace terms are 0, -100, 100 and 0, so the two halves of the tie cancel.
  c.faces[0].vertices = {0, 1, 2, 3};
  Built tie(One(c));
  EXPECT_EQ(tie.result, 1) << "a symmetric bow tie has zero area: degenerate, no triangles";
  EXPECT_EQ(tie.ranges[0].polygon_count, 0u);
  // A crossing that leaves no ear, between two faces that build: that face
  // alone is left out, with a warning naming model, component and face, and
  // the model is kept. The same outline as a whole-shape polygon (type 0xFF)
  // leaves that component without triangles.
  {
    vantis_test::LogCapture log;
    DosFaceSpec crossing = c.faces[0], square = c.faces[0];
    // The terms here are 0, -100, 200, 50 and 0. The area is 75, not zero, so this outline is not
    // degenerate and has to fail in the search for ears instead.
    crossing.vertices = {0, 1, 2, 4, 3};
    square.vertices = {0, 2, 1, 3};
    c.faces = {square, crossing, square};
    DosComponentSpec whole = c;
    whole.type = 0xFF;
    // A whole-shape polygon takes its vertices in list order, so the last two are swapped here to
    // give the same outline as indices 0, 1, 2, 4, 3.
    whole.vertices = {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {5, 20, 0}, {0, 10, 0}};
    DosModelSpec spec;
    spec.components = {c, whole};
    Built kept(spec);
    ASSERT_EQ(kept.result, 1) << kept.message;
    ASSERT_EQ(kept.ranges.size(), 2u);
    EXPECT_EQ(kept.ranges[0].polygon_count, 12u) << "both squares, nothing of the crossing face";
    EXPECT_EQ(kept.ranges[1].polygon_count, 0u);
    EXPECT_EQ(kept.vertices.size(), 8u) << "the crossing face's vertices are taken back";
    // The second square has to start at vertex 4. Had the five vertices of the crossing face
    // stayed, its indices would start at 9.
    for (uint32_t index : kept.indices) EXPECT_LT(index, 8u);
    EXPECT_EQ(log.Count("DOS model dos/test/model, component 0: face 1 crosses itself and is left out"), 1);
    EXPECT_EQ(log.Count("DOS model dos/test/model, component 1: its outline crosses itself and is left out"), 1);
    // The next case rewrites only face 0 and has three vertices, so the other faces must go: they
    // use indices 3 and 4.
    c.faces = {c.faces[0]};
  }

  // Degenerate outline: no triangles, not an error.
  c.vertices = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}};
  c.faces[0].vertices = {0, 1, 2};
  Built line(One(c));
  EXPECT_EQ(line.result, 1);
  EXPECT_EQ(line.ranges[0].polygon_count, 0u);
}

TEST(DosMeshBuild, LinesAndExtraLineListsBecomeQuads) {
  DosComponentSpec c;
  c.type = 0x40;
  c.vertices = {{0, 0, 0}, {0, 100, 0}, {30, 0, 40}};
  c.normals = {{0, 0, 32767}, {0, 32767, 0}, {32767, 0, 0}};
  DosFaceSpec line;
  line.vertices = {0, 1};
  line.width = 7;
  line.colour = 9;
  line.smooth = 1;
  c.faces = {line};
  c.extra_lines = 3;
  c.line_list = 4;
  DosModelSpec spec = One(c);
  spec.raw = {0, 0, 0, 0, /*entries*/ 2, 0, 0, 2, 5, 1, 0, 1, 2, 6, 1, 0, 0, 2, 7};
  Built built(spec);
  ASSERT_EQ(built.result, 1) << built.message;
  // Each line takes four vertices and six indices, so four lines give 16 and 24.
  ASSERT_EQ(built.vertices.size(), 16u) << "the face's line, then three extra lines";
  ASSERT_EQ(built.indices.size(), 24u);
  const KsDosMeshRange& r = built.ranges[0];
  EXPECT_EQ(r.polygon_count, 0u);
  EXPECT_EQ(r.first_line, 0u);
  EXPECT_EQ(r.line_count, 24u);
  const uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
  // The second quad starts at vertex 4 and repeats the pattern: two triangles sharing the diagonal
  // between corners 1 and 2.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(built.indices[6 + k], 4 + quad[k]);
  const KsDosMeshVertex& v0 = built.vertices[0];
  const KsDosMeshVertex& v2 = built.vertices[2];
  EXPECT_EQ(v0.b[1], 100.0f);
  // Together with the 3 of the double-sided square above, this fixes the bits: 1 unshaded, 2
  // double-sided, 4 smooth, 8 line.
  EXPECT_EQ(v0.flags, 8.0f + 1.0f + 4.0f) << "even type, smooth with normals, line";
  EXPECT_EQ(v0.width, 7.0f);
  EXPECT_EQ(v2.corner, 2.0f);
  EXPECT_NEAR(v0.normal[2], 1.0f, 1e-4f) << "corners 0 and 1 carry a's normal first";
  EXPECT_NEAR(v2.normal[1], 1.0f, 1e-4f) << "corners 2 and 3 carry b's normal first";
  EXPECT_NEAR(v2.other_normal[2], 1.0f, 1e-4f);
  const KsDosMeshVertex& extra = built.vertices[12];
  EXPECT_EQ(extra.flags, 11.0f) << "extra lines: flags 3 plus line";
  EXPECT_EQ(extra.colour, 7.0f);
  EXPECT_EQ(extra.width, 1.0f);
  EXPECT_EQ(extra.face_normal[2], 0.0f) << "no face";
  // The face's line decides the radius: its far end is 100 away and 2 x 7 is added. The extra
  // lines have width 1 and reach 102 at most.
  EXPECT_NEAR(r.radius, 100.0f + 14.0f, 1e-4f) << "end point plus twice the width";

  // A list running past the raw bytes fails the model.
  spec.raw.resize(18);
  Built cut(spec);
  EXPECT_EQ(cut.result, 0);
}

// A square face (half side 16) whose raw record holds its vertex list at
// byte 10 and a markings directory at byte 30 pointing at the block.
DosModelSpec Marked(const std::vector<uint8_t>& block, uint16_t entries = 1) {
  DosComponentSpec c = vantis_test::DosSquareComponent(16);
  c.faces[0].record = 10;
  c.markings = 30;
  DosModelSpec spec = One(c);
  // The fixed part is exactly 40 bytes, so the appended block starts where the directory entry
  // points.
  spec.raw.assign(40, 0);
  const uint8_t list[12] = {4, 0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 0};
  std::memcpy(&spec.raw[10], list, sizeof list);
  spec.raw[30] = (uint8_t)entries, spec.raw[31] = (uint8_t)(entries >> 8);
  spec.raw[32] = 0, spec.raw[33] = 8, spec.raw[34] = 0;  // face 0 at 32 + 8
  spec.raw.insert(spec.raw.end(), block.begin(), block.end());
  // A directory of 127 entries gets 381 more bytes, so at 3 bytes an entry it still ends inside
  // the data.
  if (entries > 1) spec.raw.resize(spec.raw.size() + 3 * entries, 0xEE);
  return spec;
}

TEST(DosMeshBuild, MarkingsBecomeOutlinesInTheFacePlaneAndLines) {
  // Two marks: a triangle at the centre with a depth limit of 500 then 800,
  // and a two-point line of width 3.
  const std::vector<uint8_t> block = {2,  5, 6,                          // count, colours
                                      0xFF, 0xF4, 1, 0, 0,               // limit 500
                                      3, 2, 16, 16, 2, 0, 0, 2, 30, 30,  // outline of 3
                                      0xFF, 0x20, 3, 0, 0,               // limit 800
                                      19, 2, 0, 0, 2, 30, 30};           // line of width 3
  Built built(Marked(block));
  ASSERT_EQ(built.result, 1) << built.message;
  ASSERT_EQ(built.marks.size(), 2u);
  // Three points of the outline and two of the line share one array.
  ASSERT_EQ(built.points.size(), 5u);
  EXPECT_EQ(built.vertices[0].first_mark, 0.0f);
  EXPECT_EQ(built.vertices[0].mark_count, 2.0f);
  const KsDosMark& outline = built.marks[0];
  EXPECT_EQ(outline.point_count, 3u);
  EXPECT_EQ(outline.colour, 5u);
  EXPECT_EQ(outline.width, 0u);
  EXPECT_EQ(outline.depth_limit, 500.0f);
  EXPECT_EQ(outline.anchor[0], -16.0f) << "the face's first vertex";
  // P = V1 + s/32 (V0 - V1) + t/32 (V2 - V1) with V0..V2 the square's first corners.
  EXPECT_EQ(built.points[0].x, 0.0f);
  EXPECT_EQ(built.points[0].y, 0.0f);
  EXPECT_EQ(built.points[1].x, 16.0f);
  EXPECT_EQ(built.points[1].y, -16.0f);
  // The pair (30, 30) with V0 = (-16, -16), V1 = (16, -16) and V2 = (16, 16) gives x = 16 - 30 =
  // -14 and y = -16 + 30 = 14.
  EXPECT_EQ(built.points[2].x, -14.0f);
  EXPECT_EQ(built.points[2].y, 14.0f);
  const KsDosMark& line = built.marks[1];
  EXPECT_EQ(line.width, 3u);
  EXPECT_EQ(line.colour, 6u);
  EXPECT_EQ(line.depth_limit, 500.0f) << "the smaller limit carries over";
  EXPECT_EQ(built.points[4].w, 1.0f);
  EXPECT_EQ(built.points[4].z, 0.0f) << "model space";
}

TEST(DosMeshBuild, MalformedMarkingsFailTheModel) {
  const std::vector<uint8_t> good = {1, 5, 3, 2, 16, 16, 2, 0, 0, 2, 30, 30};
  auto with = [&](size_t at, uint8_t value) {
    // The change goes into a copy, so the good block stays the baseline that each altered case
    // differs from by one byte.
    std::vector<uint8_t> b = good;
    b[at] = value;
    return b;
  };
  // Parentheses make one element of value 17; braces would make two elements, 1 and 17.
  std::vector<uint8_t> seventeen(1, 17);
  seventeen.resize(1 + 17, 1);
  std::vector<uint8_t> eight = {8, 1, 1, 1, 1, 1, 1, 1, 1};
  struct Case {
    const char* what;
    DosModelSpec spec;
    uint8_t edition;
    int result;
  } cases[] = {
      {"good", Marked(good), 94, 1},
      {"directory of 0 entries", Marked(good, 0), 94, 1},
      {"directory of 127 entries", Marked(good, 127), 94, 0},
      {"17 marks", Marked(seventeen), 94, 0},
      {"8 marks in a 1993 source", Marked(eight), 93, 0},
      {"odd s", Marked(with(4, 15)), 94, 0},
      {"s above 30", Marked(with(4, 32)), 94, 0},
      {"e of 0", Marked(with(3, 0)), 94, 0},
      {"kind 0", Marked(with(2, 0)), 94, 0},
      {"points past the data", Marked(std::vector<uint8_t>(good.begin(), good.end() - 2)), 94, 0},
  };
  for (const Case& c : cases) {
    Built built(c.spec, c.edition);
    EXPECT_EQ(built.result, c.result) << c.what;
  }
}

TEST(DosMeshBuild, OnePolygonShapesBitmapModelsAndRefusedSources) {
  DosComponentSpec flat;
  flat.type = 0xFF;
  flat.fill = 0xB3;
  flat.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  DosFaceSpec ignored;
  ignored.vertices = {0, 1, 2};
  flat.faces = {ignored};
  Built built(One(flat));
  ASSERT_EQ(built.result, 1);
  EXPECT_EQ(built.vertices.size(), 4u) << "the vertex list is the polygon; its faces are not used";
  EXPECT_EQ(built.vertices[0].colour, (float)0xB3);
  EXPECT_EQ(built.vertices[0].flags, 3.0f);
  EXPECT_EQ(built.gpu.Find("create_buffer")[2]->a, 32u) << "an empty array gets a 32-byte buffer";

  DosModelSpec bitmaps = One(flat);
  // A bitmap model counts as a success although no mesh is made, so a result of 1 does not promise
  // ranges or buffers.
  bitmaps.bitmap_frames = 2;
  Built none(bitmaps);
  EXPECT_EQ(none.result, 1);
  EXPECT_TRUE(none.ranges.empty()) << "untouched";
  EXPECT_EQ(none.gpu.Count("create_buffer"), 0);

  SceneGpuRecorder gpu;
  DosSource source(One(flat));
  KsDosMesh mesh = {};
  char message[64] = "";
  source.source.size = 63;
  EXPECT_EQ(KsDosMesh_Build(Cb(), &source.source, &mesh, message, sizeof message), 0);
  EXPECT_STREQ(message, "") << "refused without a message";
  // The size goes back up to 64 so that the next refusal is not the one for 63 bytes.
  source.source.size = 64;
  source.source.kind = KS_ASSET_DOS_COMPONENTS;
  EXPECT_EQ(KsDosMesh_Build(Cb(), &source.source, &mesh, message, sizeof message), 0);
  EXPECT_EQ(KsDosMesh_Build(nullptr, &source.source, &mesh, message, sizeof message), 0);

  DosModelSpec empty;
  Built nothing(empty);
  EXPECT_EQ(nothing.result, 0);
  EXPECT_STREQ(nothing.message, "DOS mesh conversion/upload failed: dos/test/model");
}

TEST(DosMeshBuild, AFailedUploadLeavesNothing) {
  for (const char* op : {"create_buffer", "upload_buffer"})
    for (int n = 1; n <= 4; ++n) {
      // A fresh recorder each round starts the count of calls again, so n picks one of the four
      // buffers. The square has no marks, but its empty arrays are created and uploaded too.
      SceneGpuRecorder gpu;
      gpu.FailNth(op, n);
      DosSource source(One(vantis_test::DosSquareComponent(4)));
      KsDosMesh mesh = {};
      char message[128] = "";
      EXPECT_EQ(KsDosMesh_Build(Cb(), &source.source, &mesh, message, sizeof message), 0) << op << " " << n;
      EXPECT_EQ(gpu.Live(), 0u) << op << " " << n;
      // A failed build leaves null pointers behind, so the caller has nothing to destroy.
      EXPECT_EQ(mesh.vertices, nullptr);
      EXPECT_EQ(mesh.ranges, nullptr);
    }
}

TEST(DosMeshBuild, ArraysGrowByDoublingWithinTheirLimits) {
  void* array = nullptr;
  uint32_t capacity = 0;
  ASSERT_EQ(KsDosMesh_Grow(&array, &capacity, 1, 92), 1);
  EXPECT_EQ(capacity, 64u);
  ASSERT_EQ(KsDosMesh_Grow(&array, &capacity, 65, 92), 1);
  EXPECT_EQ(capacity, 128u);
  ASSERT_EQ(KsDosMesh_Grow(&array, &capacity, 1000, 92), 1);
  EXPECT_EQ(capacity, 1024u);
  EXPECT_EQ(KsDosMesh_Grow(&array, &capacity, 10, 92), 1) << "already covered";
  EXPECT_EQ(capacity, 1024u);
  // 729,444 vertices of 92 bytes are 67,108,848 bytes, just within 67,108,864; one more passes the
  // limit.
  EXPECT_EQ(KsDosMesh_Grow(&array, &capacity, 729445, 92), 0) << "past 64 MiB of vertices";
  EXPECT_EQ(capacity, 1024u) << "kept on failure";
  std::free(array);
  array = nullptr, capacity = 0;
  // Doubling stops above 32 MiB / element: 364,722 vertices, then the need.
  ASSERT_EQ(KsDosMesh_Grow(&array, &capacity, 700000, 92), 1);
  EXPECT_EQ(capacity, 700000u);
  std::free(array);
}

TEST(DosMeshBuild, TheSpecialWorldQuadModel) {
  SceneGpuRecorder gpu;
  KsDosMesh* quad = KsDosMesh_CreateQuad(Cb());
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->component_count, 17);
  const std::vector<KsDosMeshVertex> v = Uploaded<KsDosMeshVertex>(gpu, "ks.dos.mesh.vertices");
  // 17 components of four vertices each, so component c starts at vertex 4 * c.
  ASSERT_EQ(v.size(), 68u);
  EXPECT_EQ(v[4 * 5].colour, (float)0xB5);
  EXPECT_EQ(v[4 * 16].colour, (float)0xB1);
  EXPECT_EQ(v[4 * 16 + 2].a[0], 17.0f);
  EXPECT_EQ(v[4 * 16 + 3].a[0], -15.0f) << "the horizon's trapezoid";
  for (uint32_t c = 0; c < 17; ++c) EXPECT_EQ(quad->ranges[c].polygon_count, 6u) << c;
  // The quad comes back as a pointer and is released with Free, where the tests that own a
  // KsDosMesh themselves use Destroy.
  KsDosMesh_Free(quad);
  EXPECT_EQ(gpu.Live(), 0u);
}

}  // namespace
