#include "dos94/flight/dos94_depth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_lighting.h"
#include "dos94/flight/dos94_raster.h"
#include "game98/world/flightobj.h"

namespace {

class DosDepth : public ::testing::Test {
 protected:
  void SetUp() override {
    Dos94Assets_Select(0);
    ws_.reset(static_cast<Dos94DisplayWorkspace*>(std::calloc(1, sizeof(Dos94DisplayWorkspace))));
    Dos94_display = ws_.get();
    Dos94Raster_Init(ws_.get());
    Dos94_XTRANS2_initxtrans();
  }
  void TearDown() override {
    for (uint16_t i = 1; i <= 2; ++i) g_objectTable[i] = {};
    Dos94_display = nullptr;
    Dos94Lighting_SetTables(nullptr);  // they lived in the workspace
  }
  struct Free {
    void operator()(Dos94DisplayWorkspace* w) const { std::free(w); }
  };
  Dos94RasterRegions& R() { return ws_->raster; }
  uint16_t Object(std::initializer_list<int16_t> box, uint16_t tag) {
    const uint16_t id = R().control.nextObjectId++;
    Dos94RasterObject* o = &R().objects[id];
    std::memset(o, 0, sizeof *o);
    std::copy(box.begin(), box.end(), o->box);
    o->drawTag = tag;
    R().objectTable[id] = o;
    return id;
  }
  uint16_t Line(int16_t x, int16_t y, int16_t z, uint16_t tag, uint16_t owner) {
    const uint16_t n = R().control.nextLine++;
    R().lines[n] = {x, y, z, tag, owner, 5};
    return static_cast<uint16_t>(n + 128);
  }
  uint16_t Front(uint16_t a, uint16_t b) { return Dos94_xtrans2_getinfront(a, b, 0, 0); }
  std::unique_ptr<Dos94DisplayWorkspace, Free> ws_;
};

TEST_F(DosDepth, KindsAndTagsDecideFirst) {
  const uint16_t a = Object({-5, -5, 10, 5, 5, 20}, 0x5001);
  const uint16_t b = Object({-5, -5, 30, 5, 5, 40}, 0x5001);  // a second part of a's object
  EXPECT_EQ(Front(a, b), a);
  EXPECT_EQ(Front(b, a), a);
  const uint16_t l1 = Line(0, 0, 1000, 0x6000, 9), l2 = Line(0, 0, 1, 0x6000, 9);
  EXPECT_EQ(Front(l1, l2), l2) << "the later line wins";
  EXPECT_EQ(Front(l2, l1), l2);
  const uint16_t flat = Line(0, 0, -32767, 0x6000, 9);
  EXPECT_EQ(Front(flat, a), a) << "a flat screen polygon is behind every object";
  EXPECT_EQ(Front(a, flat), a);
  const uint16_t own = Line(0, 0, 15, 0x5001, b);
  EXPECT_EQ(Front(own, b), own) << "a line is in front of its owner";
  EXPECT_EQ(Front(own, a), a) << "a part of the same object below the owner is in front of the line";
  const uint16_t near = Line(0, 0, 5, 0x6000, 9), inside = Line(0, 0, 15, 0x6000, 9);
  EXPECT_EQ(Front(near, b), near);
  EXPECT_EQ(Front(inside, b), inside);
  R().objectTable[b] = nullptr;
  EXPECT_EQ(Front(a, b), a);
  EXPECT_EQ(Front(b, a), a);
}

TEST_F(DosDepth, BoxSeparationWithTheEyeOnOneSide) {
  const struct {
    std::initializer_list<int16_t> a, b;
    int front;  // 0: a, 1: b
  } cases[] = {
      {{10, -5, 50, 20, 5, 60}, {30, -5, 50, 40, 5, 60}, 0},    // both right of the eye: the nearer to x = 0
      {{-40, -5, 50, -30, 5, 60}, {-20, -5, 50, -10, 5, 60}, 1},  // both left
      {{-5, 10, 50, 5, 20, 60}, {-5, 30, 50, 5, 40, 60}, 0},    // in y
      {{-5, -5, 10, 5, 5, 20}, {-5, -5, 30, 5, 5, 40}, 0},      // in depth, both in front
      {{-5, -5, 30, 5, 5, 40}, {-5, -5, 10, 5, 5, 20}, 1},
      {{-5, -5, -40, 5, 5, -30}, {-5, -5, -20, 5, 5, -10}, 1},  // both behind the eye
  };
  for (const auto& c : cases) {
    Dos94_XTRANS2_initxtrans();
    const uint16_t a = Object(c.a, 0x5001), b = Object(c.b, 0x5002);
    EXPECT_EQ(Front(a, b), c.front ? b : a) << &c - cases;
    EXPECT_EQ(Front(b, a), c.front ? b : a) << &c - cases;
  }
}

TEST_F(DosDepth, AnswersAreCachedAndTheSixthOverwritesTheFifth) {
  const uint16_t a = Object({-5, -5, 10, 5, 5, 20}, 0x5001);
  const uint16_t b = Object({-5, -5, 30, 5, 5, 40}, 0x5002);
  EXPECT_EQ(Front(a, b), a);
  EXPECT_EQ(R().objectTable[a]->inFront[0], b);
  // Move b in front: the cached answer still holds for the frame.
  R().objectTable[b]->box[2] = 0, R().objectTable[b]->box[5] = 5;
  EXPECT_EQ(Front(b, a), a);
  uint16_t ids[6];
  for (int i = 0; i < 6; ++i) ids[i] = Object({-5, -5, static_cast<int16_t>(50 + 10 * i), 5, 5, static_cast<int16_t>(55 + 10 * i)},
                                              static_cast<uint16_t>(0x5003 + i));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Front(a, ids[i]), a);
  const uint8_t* cache = R().objectTable[a]->inFront;
  EXPECT_EQ(cache[0], b);
  EXPECT_EQ(cache[3], ids[2]);
  EXPECT_EQ(cache[4], ids[5]);
}

TEST_F(DosDepth, BackgroundClassesAreBehindWhicheverArgumentTheyAre) {
  for (uint16_t tag : {0x3000, 0x1004, 0x3805, 0x7806}) {
    EXPECT_EQ(Dos94_DRAW_polydepthsort(0, 1, tag, 0, 0, 2, 0x5001, 0), 2) << tag;
    EXPECT_EQ(Dos94_DRAW_polydepthsort(0, 2, 0x5001, 0, 0, 1, tag, 0), 2) << tag;
  }
  // A solid gate component is behind; so is the backdrop against a gate.
  EXPECT_EQ(Dos94_DRAW_polydepthsort(0, 1, 0x4001, 1, 0, 2, 0x5001, 0), 2);
  EXPECT_EQ(Dos94_DRAW_polydepthsort(0, 2, 0x5001, 0, 0, 1, 0x4001, 1), 2);
}

// The face-plane test's choice of the reference object (the larger, or
// class 70), and its answers when facts are missing.
TEST_F(DosDepth, FacePlaneDecidesBetweenOverlappingBoxes) {
  // The largest and the smallest model of the edition's slots; their meshes
  // are not loaded, so neither has a detail shape and the decision falls to
  // the reference.
  uint8_t big = 0, small = 0;
  for (uint8_t type = 1; type < DOS94_MODEL_SLOTS; ++type) {
    const uint32_t size = Dos94Assets_Model(type)->size;
    if (size > Dos94Assets_Model(big)->size) big = type;
    if (size && (!small || size < Dos94Assets_Model(small)->size)) small = type;
  }
  ASSERT_GT(Dos94Assets_Model(big)->size, Dos94Assets_Model(small)->size);
  g_flightCamera.eye[0] = g_flightCamera.eye[1] = g_flightCamera.eye[2] = 0;
  const uint8_t types[3] = {0, big, small};
  const int32_t depths[3] = {0, 1000, 500};
  for (uint16_t i = 1; i <= 2; ++i) {
    KsFlightObject& o = g_objectTable[i];
    o = {};
    o.type = types[i];
    o.z = depths[i];
    o.forwardX = 0x7FFF, o.axis2Y = 0x7FFF, o.axis3Z = 0x7FFF;
  }
  // Object slot 1 is the larger: it is the reference, and without a shape
  // the decision falls to it.
  EXPECT_EQ(Dos94_DRAW_polydepthsort(0, 1, 0x5001, 0, 0, 2, 0x5002, 0), 1);
  EXPECT_EQ(Dos94_DRAW_polydepthsort(0, 2, 0x5002, 0, 0, 1, 0x5001, 0), 1);
  // Class 70 is always the reference.
  EXPECT_EQ(Dos94_DRAW_polydepthsort(0, 2, 0x7002, 0, 0, 1, 0x5001, 0), 2);
  g_objectTable[2].type = 200;  // past the model slots
  EXPECT_EQ(Dos94_DRAW_polydepthsort(0, 2, 0x5002, 0, 0, 1, 0x5001, 0), 2) << "an object without a model: the first wins";
}

}  // namespace
