/*
 * Checks the renderer's arithmetic against values worked out by hand: fitting a source canvas into
 * a target, offsets from an origin, object identity, the main view and its projection, visibility,
 * and the matrices of objects and DOS meshes. The camera tests start from Camera and change some
 * of its fields; the object matrix tests do the same with Object. A view is built first and then
 * passed to the projection or the row read-out, so an error in building it shows there too.
 */
#include "remaster/core/render_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "port/present/render_snapshot.h"

namespace {

struct LayoutCase {
  float source_w, source_h, target_w, target_h;
  float scale_x, scale_y;
};

TEST(RenderMathLayout, FitsTheClassicCanvas) {
  // The smaller of the two ratios wins: 640x480 into 1280x720 allows 2 across but 1.5 down, so
  // both scales are 1.5. At 641x480 the one spare column is taken up instead, by a scale_x just
  // over 1. For 320x200 the fitted area is 960x720, and 960 / 320 = 3 while 720 / 200 = 3.6.
  const LayoutCase cases[] = {
      {640, 480, 1280, 720, 1.5f, 1.5f},
      // The spare pixel is within 961 / 256: the whole height is used.
      {640, 480, 1280, 961, 2.0f, 961.0f / 480.0f},
      {640, 480, 641, 480, 641.0f / 640.0f, 1.0f},
      // A 320x200 source is fitted by the 640x480 shape.
      {320, 200, 1280, 720, 3.0f, 3.6f},
      {640, 480, 640, 480, 1.0f, 1.0f},
  };
  for (const LayoutCase& c : cases) {
    KsRenderLayout layout;
    ASSERT_EQ(KsRenderMath_Layout(c.source_w, c.source_h, c.target_w, c.target_h, &layout), 1);
    EXPECT_FLOAT_EQ(layout.scale_x, c.scale_x) << c.target_w << "x" << c.target_h;
    EXPECT_FLOAT_EQ(layout.scale_y, c.scale_y) << c.target_w << "x" << c.target_h;
    EXPECT_EQ(layout.target_width, c.target_w);
    EXPECT_EQ(layout.source_height, c.source_h);
  }
}

TEST(RenderMathLayout, RefusesBadInput) {
  KsRenderLayout layout;
  const float nan = std::nanf("");
  const float inputs[][4] = {{0, 480, 640, 480}, {640, -1, 640, 480}, {640, 480, nan, 480},
                             {640, 480, 640, INFINITY}};
  for (const auto& in : inputs) EXPECT_EQ(KsRenderMath_Layout(in[0], in[1], in[2], in[3], &layout), 0);
  EXPECT_EQ(KsRenderMath_Layout(640, 480, 640, 480, nullptr), 0);
}

TEST(RenderMathLayout, RectPointAndInverse) {
  KsRenderLayout layout;
  ASSERT_TRUE(KsRenderMath_Layout(640, 480, 1280, 720, &layout));
  int32_t rect[4];
  KsRenderMath_LayoutRect(rect, &layout);
  EXPECT_EQ(rect[0], 160);
  EXPECT_EQ(rect[1], 0);
  EXPECT_EQ(rect[2], 960);
  EXPECT_EQ(rect[3], 720);

  float x, y;
  // The two fractions say how much of the spare space goes before the point: 640 * 1.5 + 0.5 * 320
  // = 1120. With fractions of 0, as in the next call, the source origin stays at the target's
  // corner.
  KsRenderMath_LayoutPoint(&layout, 0.5f, 0.5f, 640, 480, &x, &y);
  EXPECT_FLOAT_EQ(x, 1120.0f);
  EXPECT_FLOAT_EQ(y, 720.0f);
  KsRenderMath_LayoutPoint(&layout, 0.0f, 0.0f, 0, 0, &x, &y);
  EXPECT_FLOAT_EQ(x, 0.0f);
  KsRenderMath_LayoutInverse(&layout, 0.5f, 0.5f, 160, 0, &x, &y);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  KsRenderMath_LayoutInverse(&layout, 0.5f, 0.5f, 640, 360, &x, &y);
  EXPECT_FLOAT_EQ(x, 320.0f);
  EXPECT_FLOAT_EQ(y, 240.0f);

  // An odd spare width rounds the centring toward zero.
  ASSERT_TRUE(KsRenderMath_Layout(320, 200, 1001, 600, &layout));
  KsRenderMath_LayoutRect(rect, &layout);
  EXPECT_EQ(rect[2], 800);
  EXPECT_EQ(rect[0], 100);
}

TEST(RenderMathIds, LocalWrapsAndSameObject) {
  // The difference position - origin wraps in 32 bits before it becomes a float: INT32_MIN -
  // INT32_MAX comes out as 1. Taken in floats it would be about -4.3 billion.
  const int32_t origin[3] = {INT32_MAX, INT32_MIN, 10};
  const int32_t position[3] = {INT32_MIN, INT32_MAX, -20};
  float local[3];
  KsRenderMath_Local(origin, position, local);
  EXPECT_EQ(local[0], 1.0f);
  EXPECT_EQ(local[1], -1.0f);
  EXPECT_EQ(local[2], -30.0f);

  // The generation fills the low 32 bits, the slot starts at bit 32 and the kind at bit 48, so a
  // slot of more than 16 bits would run into the kind.
  auto id = [](uint64_t kind, uint64_t slot, uint64_t generation) { return kind << 48 | slot << 32 | generation; };
  struct {
    uint64_t a, b;
    bool same;
  } cases[] = {
      {id(0, 3, 7), id(0, 9, 1), true},  // kind 0: nothing else counts
      {id(1, 3, 7), id(1, 3, 7), true},
      {id(1, 3, 7), id(2, 3, 7), false},
      {id(1, 3, 7), id(1, 4, 7), false},
      {id(1, 3, 7), id(1, 3, 8), false},  // the slot was reused
      {id(1, 3, 7) | 0xFFull << 56, id(1, 3, 7), true},  // bits above the kind are not part of it
  };
  for (const auto& c : cases) EXPECT_EQ(KsRenderMath_SameObject(c.a, c.b), c.same) << std::hex << c.a << " " << c.b;
}

// Half the width over a projection scale of 320 is 1, so the right edge lies 45 degrees off the
// centre. The memset leaves the aspect at 0, which counts as 1. The eye is away from zero, so a
// forgotten origin shows up.
KsRenderCamera Camera(const float rows[9]) {
  KsRenderCamera camera;
  std::memset(&camera, 0, sizeof camera);
  camera.eye_x = 1000, camera.eye_y = -2000, camera.eye_z = 3000;
  std::memcpy(camera.rotation, rows, sizeof camera.rotation);
  camera.viewport_width = 640, camera.viewport_height = 480;
  camera.centre_x = 320, camera.centre_y = 240;
  camera.projection_scale = 320;
  camera.screen_width = 640, camera.screen_height = 480;
  return camera;
}

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(RenderMathView, MainViewAgainstHandValues) {
  KsRenderCamera camera = Camera(kIdentity);
  const int32_t origin[3] = {camera.eye_x, camera.eye_y, camera.eye_z};
  KsRenderView view;
  ASSERT_EQ(KsRenderMath_BuildMainView(&camera, origin, 640, 480, &view), 1);
  EXPECT_FLOAT_EQ(view.scene.rotation[0], 1.0f);
  EXPECT_FLOAT_EQ(view.scene.half_angle_x, (float)M_PI / 4.0f);
  EXPECT_FLOAT_EQ(view.scene.half_angle_y, std::atan(0.75f));
  EXPECT_FLOAT_EQ(view.scene.near_plane, 1.0f);
  EXPECT_FLOAT_EQ(view.scene.offset_x, 0.0f);
  EXPECT_FLOAT_EQ(view.scene.offset_y, 0.0f);
  EXPECT_EQ(view.scene.position[0], 0.0f);
  EXPECT_EQ(view.scene.viewport[2], 640);
  EXPECT_EQ(view.origin[1], -2000);

  // Straight ahead lands on the centre; 45 degrees right on the right edge;
  // view space has y pointing down.
  struct {
    int32_t dx, dy, dz;
    float x, y;
  } points[] = {{0, 0, 100, 320, 240}, {100, 0, 100, 640, 240}, {0, 75, 100, 320, 480}, {-50, -30, 200, 240, 192}};
  // For (-50, -30, 200) the pixel is 320 - 320 * 50 / 200 = 240 across and 240 - 320 * 30 / 200 =
  // 192 down; w is the depth dz.
  for (const auto& p : points) {
    const int32_t world[3] = {origin[0] + p.dx, origin[1] + p.dy, origin[2] + p.dz};
    float x = 0, y = 0, w = 0;
    ASSERT_EQ(KsRenderMath_ProjectWorld(&view, world, &x, &y, &w), 1);
    EXPECT_NEAR(x, p.x, 1e-3f);
    EXPECT_NEAR(y, p.y, 1e-3f);
    EXPECT_NEAR(w, (float)p.dz, 1e-3f);
  }

  // The camera position itself and points behind fail but report w.
  for (int32_t dz : {0, -100}) {
    const int32_t world[3] = {origin[0], origin[1], origin[2] + dz};
    float w = 99;
    EXPECT_EQ(KsRenderMath_ProjectWorld(&view, world, nullptr, nullptr, &w), 0);
    EXPECT_NEAR(w, (float)dz, 1e-4f);
  }
}

TEST(RenderMathView, CentreAspectAndLayoutMoveTheProjection) {
  KsRenderCamera camera = Camera(kIdentity);
  camera.centre_x = 400, camera.centre_y = 200;
  camera.aspect = 32768;  // half as tall
  const int32_t origin[3] = {0, 0, 0};
  KsRenderView view;
  ASSERT_EQ(KsRenderMath_BuildMainView(&camera, origin, 1280, 720, &view), 1);
  EXPECT_FLOAT_EQ(view.layout_scale[0], 1.5f);
  // The angles span the whole 1280x720 target, not just the fitted 960x720: the tangent is 1280 /
  // 960 across. Down it is 720 / 480, as the aspect 32768 / 65536 halves the vertical scale.
  EXPECT_FLOAT_EQ(view.scene.half_angle_x, std::atan(1280.0f / (2 * 320 * 1.5f)));
  EXPECT_FLOAT_EQ(view.scene.half_angle_y, std::atan(720.0f / (2 * 320 * 0.5f * 1.5f)));
  // The classic centre pixel, placed in the fitted 4:3 area.
  EXPECT_FLOAT_EQ(view.scene.offset_x, 2.0f * (400 * 1.5f + 160) / 1280 - 1);
  EXPECT_FLOAT_EQ(view.scene.offset_y, 1.0f - 2.0f * (200 * 1.5f) / 720);
  const int32_t ahead[3] = {camera.eye_x, camera.eye_y, camera.eye_z + 500};
  float x, y;
  ASSERT_TRUE(KsRenderMath_ProjectWorld(&view, ahead, &x, &y, nullptr));
  EXPECT_NEAR(x, 760.0f, 1e-3f);
  EXPECT_NEAR(y, 300.0f, 1e-3f);
  // The values 0 and 65535 both mean an aspect of 1.
  for (uint16_t aspect : {0, 65535}) {
    camera.aspect = aspect;
    ASSERT_TRUE(KsRenderMath_BuildMainView(&camera, origin, 1280, 720, &view));
    // The factor 0.5 is gone. An aspect of 65535 / 65536 would miss this by more than
    // EXPECT_FLOAT_EQ allows, so 65535 must count as exactly 1.
    EXPECT_FLOAT_EQ(view.scene.half_angle_y, std::atan(720.0f / (2 * 320 * 1.5f)));
  }
}

TEST(RenderMathView, QuaternionBranchesRoundTripThroughViewRows) {
  const float s = std::sqrt(0.5f);
  // A quaternion's real part is half the root of trace + 1. The half turns have trace -1, so it is
  // 0 there and cannot be divided by; each has a different largest diagonal element to start from
  // instead. In the last case the lengths 2, 3 and 0.5 become 1, and the 0.1 that the second row
  // has along the first is removed.
  struct {
    float captured[9], rows[9];
  } cases[] = {
      {{0, 0, 1, 0, 1, 0, -1, 0, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},  // a quarter turn: positive trace
      {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0, -1, 0, 0, 0, -1}},  // half turns about each axis
      {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
      {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
      {{s, s, 0, -s, s, 0, 0, 0, 1}, {s, s, 0, -s, s, 0, 0, 0, 1}},
      // Captured rows that are not quite orthonormal are straightened.
      {{2, 0, 0, 0.1f, 3, 0, 0, 0, 0.5f}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    KsRenderCamera camera = Camera(c.captured);
    const int32_t origin[3] = {0, 0, 0};
    KsRenderView view;
    ASSERT_EQ(KsRenderMath_BuildMainView(&camera, origin, 640, 480, &view), 1);
    float out[9];
    KsRenderMath_ViewRows(&view, out);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], c.rows[i], 1e-5f) << "element " << i;
  }
}

TEST(RenderMathView, BadCamerasFail) {
  // A zero row has no direction, a second row that is twice the first leaves nothing once its part
  // along the first is removed, and no rotation mirrors an axis, so none of the three gives a
  // quaternion.
  const float degenerate[9] = {0, 0, 0, 0, 1, 0, 0, 0, 1};
  const float parallel[9] = {1, 0, 0, 2, 0, 0, 0, 0, 1};
  const float mirrored[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
  const int32_t origin[3] = {0, 0, 0};
  for (const float* rows : {degenerate, parallel, mirrored}) {
    KsRenderCamera camera = Camera(rows);
    KsRenderView view;
    EXPECT_EQ(KsRenderMath_BuildMainView(&camera, origin, 640, 480, &view), 0);
  }
  // A zero projection scale fails before anything is written.
  KsRenderCamera camera = Camera(kIdentity);
  camera.projection_scale = 0;
  KsRenderView view;
  std::memset(&view, 0x5A, sizeof view);
  EXPECT_EQ(KsRenderMath_BuildMainView(&camera, origin, 640, 480, &view), 0);
  EXPECT_EQ(((const unsigned char*)&view)[0], 0x5A);
  camera = Camera(kIdentity);
  camera.viewport_height = 0;
  EXPECT_EQ(KsRenderMath_BuildMainView(&camera, origin, 640, 480, &view), 0);
  camera = Camera(kIdentity);
  EXPECT_EQ(KsRenderMath_BuildMainView(&camera, origin, 0, 480, &view), 0);
  EXPECT_EQ(KsRenderMath_BuildMainView(&camera, nullptr, 640, 480, &view), 0);
}

// With a stale flag of 1 the matrix comes from the angles, even for kind 1, which otherwise uses
// its captured vectors.
KsRenderObject Object(uint64_t kind, uint8_t stale) {
  KsRenderObject object;
  std::memset(&object, 0, sizeof object);
  object.id = kind << 48 | 5ull << 32 | 1;
  object.x = 110, object.y = 220, object.z = 330;
  object.matrix_stale = stale;
  return object;
}

// The frustum test: an object whose bounding sphere touches a plane is in
// view; one behind the near plane is not.
TEST(RenderMathView, VisibleAgainstThePlanesAndTheNearPlane) {
  // Identity view-projection: the left plane is x + 1 >= -radius.
  KsRenderView view = {};
  for (int i = 0; i < 4; ++i) view.view_proj[i * 5] = 1.0f;
  // An x of -3 gives -3 + 1 = -2 against the left plane, so a radius of 2 just touches it and 1.99
  // does not.
  float at[16] = {1, 0, 0, -3, 0, 1, 0, 0, 0, 0, 1, 0.5f, 0, 0, 0, 1};
  EXPECT_TRUE(KsRenderMath_Visible(&view, at, 2.0f)) << "touching counts as visible";
  EXPECT_FALSE(KsRenderMath_Visible(&view, at, 1.99f));
  // At z = -1 a sphere of radius 0.5 stops short of z = 0, while one of radius 1 just reaches it.
  at[3] = 0.0f, at[11] = -1.0f;
  EXPECT_FALSE(KsRenderMath_Visible(&view, at, 0.5f)) << "behind the near plane";
  EXPECT_TRUE(KsRenderMath_Visible(&view, at, 1.0f));
}

TEST(RenderMathObjects, CapturedVectorsAndScale) {
  KsRenderObject object = Object(1, 0);
  const int16_t vectors[9] = {16384, 0, 0, 0, 0, -8192, 0, 32767, 0};  // A, B, C
  std::memcpy(object.orientation, vectors, sizeof vectors);
  const int32_t origin[3] = {10, 20, 30};
  for (uint8_t edition : {94, 98}) {
    float m[16];
    KsRenderMath_ObjectMatrix(&object, edition, origin, m);
    float scale = edition == 98 ? 40.96f : 1.0f;
    // Column 0 is A, column 1 is -B and column 2 is C, each over 32768, so B's -8192 becomes
    // +0.25. Edition 98 scales these by 40.96 and 94 by 1, but neither scales the translation.
    const float expected[16] = {0.5f * scale, 0, 0, 100,  //
                                0, 0, 32767 / 32768.0f * scale, 200,
                                0, 0.25f * scale, 0, 300,  //
                                0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-5f) << "edition " << +edition << " element " << i;
  }
}

TEST(RenderMathObjects, AnglesForOtherObjects) {
  // A full turn is 65536. Angles of 0 do not give the identity: column 1 points along -z and
  // column 2 along -y. With pitch 0, heading and roll turn about the same axis in opposite
  // directions. A pitch of 0xC000 acts as minus a quarter turn.
  struct {
    uint64_t kind;
    uint8_t stale;
    uint16_t heading, pitch, roll;
    float rows[9];
  } cases[] = {
      {2, 1, 0, 0, 0, {1, 0, 0, 0, 0, -1, 0, -1, 0}},
      {1, 1, 0, 0, 16384, {0, 0, 1, 1, 0, 0, 0, -1, 0}},  // a stale mobile object uses its angles
      {2, 1, 16384, 0, 0, {0, 0, -1, -1, 0, 0, 0, -1, 0}},
      {2, 1, 0, 0xC000, 0, {1, 0, 0, 0, 1, 0, 0, 0, -1}},  // the pitch wraps through 16 bits
  };
  const int32_t origin[3] = {0, 0, 0};
  for (const auto& c : cases) {
    KsRenderObject object = Object(c.kind, c.stale);
    object.heading = c.heading, object.pitch = c.pitch, object.roll = c.roll;
    float m[16];
    KsRenderMath_ObjectMatrix(&object, 98, origin, m);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(m[i * 4 + j], 40.96f * c.rows[i * 3 + j], 1e-4f)
            << "heading " << c.heading << " pitch " << c.pitch << " roll " << c.roll << " at " << i << j;
    EXPECT_EQ(m[3], 110.0f);  // the translation is never scaled
    EXPECT_EQ(m[15], 1.0f);
  }
}

TEST(RenderMathObjects, DosMeshMatrix) {
  float in[16];
  for (int i = 0; i < 16; ++i) in[i] = (float)(i + 1);
  // In these cases type 255 and the even types replace the object's axes by the identity, while 3
  // and 65 keep them. For 255 the factor comes from the exponent: 8 gives 256 and 16 gives 65536,
  // but 3 gives 1. The others take 0.5, or 2 for types 2 and 3 when large is set.
  struct {
    uint8_t type;
    int32_t exponent;
    int large;
    bool identity;
    float factor;
  } cases[] = {
      {255, 8, 0, true, 256.0f}, {255, 16, 1, true, 65536.0f}, {255, 3, 1, true, 1.0f},
      {2, 0, 1, true, 2.0f},     {3, 0, 1, false, 2.0f},       {65, 0, 1, false, 0.5f},
      {64, 0, 1, true, 0.5f},    {3, 0, 0, false, 0.5f},
  };
  for (const auto& c : cases) {
    float out[16];
    std::memcpy(out, in, sizeof out);
    KsRenderMath_DosMeshMatrix(out, c.type, c.exponent, c.large, out);  // in place
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        float base = c.identity ? (i == j ? 1.0f : 0.0f) : in[i * 4 + j];
        EXPECT_FLOAT_EQ(out[i * 4 + j], base * c.factor) << "type " << +c.type;
      }
      EXPECT_EQ(out[i * 4 + 3], in[i * 4 + 3]);
    }
    for (int j = 12; j < 16; ++j) EXPECT_EQ(out[j], in[j]);
  }
}

}  // namespace
