// The craft component animation: the angles of articulated parts move the
// short way between game ticks, only articulated craft of the view have
// them, and the DOS expansion craft jumps to and from 64.
#include "remaster/core/component_animation.h"

#include <gtest/gtest.h>

#include <memory>

#include "port/present/render_snapshot.h"
#include "remaster/assets/flight_set_fixture.h"

using namespace vantis_test;

namespace {

// One folding craft (type 1) of a flight set whose types 1, 4 and 118 have
// bound models.
class ComponentAnimation : public ::testing::Test {
 protected:
  void SetUp() override {
    KsComponentAnimation_Reset();
    flight.Bind(1, 501);
    flight.Bind(4, 504);
    flight.Bind(118, 618);
    s = std::make_unique<KsRenderSnapshot>();
    s->edition_code = 98;
    s->view_valid = 1;
    s->timing_unlocked = 1;
    s->reference_period = 100;
    s->mission_serial = 7;
    s->world_serial = 1;
    s->resource_set = flight.handle;
    s->object_count = 1;
    s->pose_count = 1;
    s->objects[0] = {};
    s->objects[0].id = MobileId(5);
    s->objects[0].type = s->objects[0].genus = 1;
    s->objects[0].pose_index = 0;
    s->poses[0].component_count = 2;
    s->poses[0].third[0] = s->poses[0].third[1] = 1;  // live state tags
  }
  void TearDown() override { KsComponentAnimation_Reset(); }
  // One new view at a tick position between two game ticks.
  const float* View(uint64_t view, uint64_t serial, uint8_t angle, uint64_t ticks, uint64_t animation_time) {
    s->view_serial = view;
    s->animation_serial = serial;
    s->completed_movement_ticks = ticks;
    s->animation_time = animation_time;
    s->poses[0].second[0] = angle;
    KsComponentAnimation_Prepare(s.get(), 0);
    return KsComponentAnimation_Angles(&s->objects[0], false);
  }
  FlightSet flight;
  std::unique_ptr<KsRenderSnapshot> s;
};

TEST_F(ComponentAnimation, AnglesMoveTheShortWayBetweenTicks) {
  const float* a = View(1, 1, 250, 1000, 1000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], 250.0f) << "a new entry snaps";
  // The next game tick aims at 6: forwards through 0 (+12), half way.
  a = View(2, 2, 6, 1050, 1000);
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a[0], 256.0f);
  EXPECT_FLOAT_EQ(KsComponentAnimation_Angles(&s->objects[0], true)[0], 250.0f);
  // Same tick, a later view: further along, clamped at the target.
  a = View(3, 2, 6, 1200, 1000);
  EXPECT_FLOAT_EQ(a[0], 262.0f);
  EXPECT_FLOAT_EQ(KsComponentAnimation_Angles(&s->objects[0], true)[0], 256.0f);
  // A tick skipped: no interpolation across the gap.
  a = View(4, 4, 40, 1250, 1200);
  EXPECT_EQ(a[0], 40.0f);
  // A blown-off part snaps.
  View(5, 5, 40, 1300, 1250);
  s->poses[0].states[0] = 1;
  a = View(6, 6, 80, 1310, 1300);
  EXPECT_EQ(a[0], 80.0f);
  // The same view again changes nothing.
  a = View(6, 6, 90, 1390, 1300);
  EXPECT_EQ(a[0], 80.0f);
}

TEST_F(ComponentAnimation, OnlyArticulatedCraftOfTheViewHaveAngles) {
  ASSERT_NE(View(1, 1, 10, 1000, 1000), nullptr);
  KsRenderObject later = s->objects[0];
  later.id = MobileId(5, 2);
  EXPECT_EQ(KsComponentAnimation_Angles(&later, false), nullptr) << "another generation";
  later = s->objects[0];
  later.type = 4;
  EXPECT_EQ(KsComponentAnimation_Angles(&later, false), nullptr) << "another type";
  s->objects[0].type = 2;
  EXPECT_EQ(View(2, 2, 10, 1010, 1000), nullptr) << "type 2 has no moving parts";
  s->objects[0].type = 1;
  ASSERT_NE(View(3, 3, 10, 1020, 1010), nullptr);
  s->timing_unlocked = 0;
  EXPECT_EQ(View(4, 4, 10, 1030, 1020), nullptr) << "locked timing clears everything";
  s->timing_unlocked = 1;
  ASSERT_NE(View(5, 5, 10, 1040, 1030), nullptr);
  KsComponentAnimation_Reset();
  EXPECT_EQ(KsComponentAnimation_Angles(&s->objects[0], false), nullptr);
}

TEST_F(ComponentAnimation, TheDosExpansionCraftJumpsToAndFrom64) {
  s->edition_code = 94;
  s->objects[0].type = 118;
  View(1, 1, 0, 1000, 1000);
  const float* a = View(2, 2, 64, 1050, 1000);
  EXPECT_EQ(a[0], 64.0f);
  a = View(3, 3, 70, 1100, 1050);
  EXPECT_EQ(a[0], 70.0f) << "away from 64";
  a = View(4, 4, 76, 1150, 1100);
  EXPECT_FLOAT_EQ(a[0], 73.0f) << "other changes turn";
}

}  // namespace
