/*
 * Drives the three snapshot slots through begin, write, commit and cancel, and checks which slot
 * each step exposes. A tick opens a writer that starts as a copy of the current slot, or as zeros
 * if nothing was published. Commit makes the writer current and the old current slot previous;
 * cancel drops it. An asset handle held in a snapshot counts as a reference, so copying takes
 * references and clearing gives them back. The slots exist only between Init and Shutdown, and a
 * writer only inside a tick.
 */
#include "port/present/render_snapshot.h"

#include <gtest/gtest.h>

#include <vector>

#include "port/present/render_assets.h"
#include "port/present/render_capture.h"
#include "support/flight_types_stand_in.h"
#include "support/ostrel_fixture.h"

namespace {

class RenderSnapshot : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    vantis_test::ResetOstrelState();
    KsRenderSnapshot_Init();
  }
  void TearDown() override {
    KsRenderSnapshot_Shutdown();
    vantis_test::ResetOstrelState();
  }
  // Publishes one tick without writing to it, for tests that need only the serial or the slot
  // turn.
  static void Tick() {
    KsRenderSnapshot_BeginTick();
    KsRenderSnapshot_Commit(1, 0);
  }
  // An unknown handle also gives 0, so a result of 0 alone does not prove that the asset exists.
  static uint32_t References(uint64_t handle) {
    const KsRenderAssetSource* source = KsRenderAssets_Source(handle);
    return source ? source->references : 0;
  }
  vantis_test::MessageBoxRecorder boxes_;
};

TEST_F(RenderSnapshot, CommitsPublishSlotsInTurn) {
  EXPECT_EQ(KsRenderSnapshot_Current(), nullptr);
  EXPECT_EQ(KsRenderSnapshot_Previous(), nullptr);
  EXPECT_EQ(KsRenderSnapshot_Writer(), nullptr);
  struct Step {
    // An index of -1 stands for no slot, as after the first commit, when there is nothing previous
    // yet.
    int current, previous, next_writer;
  };
  const std::vector<Step> steps = {{0, -1, 1}, {1, 0, 2}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}};
  uint64_t serial = 0;
  for (const Step& step : steps) {
    KsRenderSnapshot_BeginTick();
    KsRenderSnapshot* writer = KsRenderSnapshot_Writer();
    ASSERT_NE(writer, nullptr);
    // The writer must be the third slot, because the renderer may still read the two published
    // ones. With 1 current and 0 previous it is 2, and its commit leaves 0 as the next writer.
    EXPECT_NE(writer, KsRenderSnapshot_Current());
    EXPECT_NE(writer, KsRenderSnapshot_Previous());
    KsRenderSnapshot_Commit(1, 0);
    EXPECT_EQ(KsRenderSnapshot_Index(KsRenderSnapshot_Current()), step.current);
    EXPECT_EQ(KsRenderSnapshot_Previous() ? KsRenderSnapshot_Index(KsRenderSnapshot_Previous()) : -1, step.previous);
    EXPECT_EQ(KsRenderSnapshot_Current()->commit_serial, ++serial);
    KsRenderSnapshot_BeginTick();
    EXPECT_EQ(KsRenderSnapshot_Index(KsRenderSnapshot_Writer()), step.next_writer);
    // This tick was opened only to see the next writer. Cancelling it uses up neither the slot nor
    // a serial, so the next step gets the same writer.
    KsRenderSnapshot_CancelTick();
  }
}

TEST_F(RenderSnapshot, CommitStoresTheFlagsAndNeedsAnOpenTick) {
  KsRenderSnapshot_Commit(1, 1);  // no tick open: nothing happens
  EXPECT_EQ(KsRenderSnapshot_Current(), nullptr);
  KsRenderSnapshot_BeginTick();
  // Flags that are not zero are stored as 1, whatever their value.
  KsRenderSnapshot_Commit(7, 9);
  KsRenderSnapshot* current = KsRenderSnapshot_Current();
  EXPECT_EQ(current->focused, 1);
  EXPECT_EQ(current->paused, 1);
  // The first commit closed the tick, so this one changes neither the slot nor the serial.
  KsRenderSnapshot_Commit(0, 0);
  EXPECT_EQ(KsRenderSnapshot_Current(), current);
  EXPECT_EQ(current->commit_serial, 1u);
}

TEST_F(RenderSnapshot, BeginTickCopiesTheCurrentSlotWithItsOwnReferences) {
  // A presented flight view, so that the next tick keeps what it copied.
  KsRenderCapture_BeginMission(98, 0);
  uint64_t stars = KsRenderAssets_RegisterBytes(KS_ASSET_STAR_FIELD, 0, "stars", 98, "*", 1);
  KsRenderSnapshot_BeginTick();
  KsRenderCapture_BeginView(2);
  KsRenderCapture_SealView();
  KsRenderCapture_Presented(2, 1, 1, 0);
  KsRenderSnapshot* first = KsRenderSnapshot_Writer();
  first->star_field = stars;
  // A handle written into a slot by hand needs its own reference, since the slot releases it when
  // it is cleared or overwritten.
  KsRenderAssets_Retain(stars);
  first->camera.eye_x = 12345;
  uint64_t set = first->resource_set;
  ASSERT_NE(set, 0u);
  KsRenderSnapshot_Commit(1, 0);
  uint32_t star_references = References(stars);  // the slot's and the resource set's
  uint32_t set_references = References(set);

  KsRenderSnapshot_BeginTick();
  KsRenderSnapshot* writer = KsRenderSnapshot_Writer();
  EXPECT_EQ(writer->camera.eye_x, 12345);
  EXPECT_EQ(writer->star_field, stars);
  EXPECT_EQ(References(stars), star_references + 1);
  EXPECT_EQ(References(set), set_references + 1);

  // Cancel frees the writer's references and leaves the published slots.
  KsRenderSnapshot_CancelTick();
  EXPECT_EQ(References(stars), star_references);
  EXPECT_EQ(References(set), set_references);
  EXPECT_EQ(KsRenderSnapshot_Current(), first);
  // There was only one commit, and the cancelled tick does not count as a previous frame.
  EXPECT_EQ(KsRenderSnapshot_Previous(), nullptr);
}

TEST_F(RenderSnapshot, ABeginWithoutACurrentSlotStartsFromZero) {
  KsRenderSnapshot_BeginTick();
  KsRenderSnapshot_Writer()->camera.eye_y = 5;
  KsRenderSnapshot_Writer()->object_count = 3;
  KsRenderSnapshot_CancelTick();
  // The cancelled values must not come back: with nothing published, begin clears the writer.
  KsRenderSnapshot_BeginTick();
  EXPECT_EQ(KsRenderSnapshot_Writer()->camera.eye_y, 0);
  EXPECT_EQ(KsRenderSnapshot_Writer()->object_count, 0u);
  // A second begin inside the tick does not restart it.
  KsRenderSnapshot_Writer()->camera.eye_y = 6;
  KsRenderSnapshot_BeginTick();
  EXPECT_EQ(KsRenderSnapshot_Writer()->camera.eye_y, 6);
}

TEST_F(RenderSnapshot, InitTwiceIsHarmlessAndARestartBeginsAtSerialZero) {
  Tick();
  Tick();
  KsRenderSnapshot_Init();
  // The second Init keeps the published slots and the serial of 2; only Shutdown discards them.
  EXPECT_EQ(KsRenderSnapshot_Current()->commit_serial, 2u);
  KsRenderSnapshot_Shutdown();
  EXPECT_EQ(KsRenderSnapshot_Current(), nullptr);
  KsRenderSnapshot_BeginTick();
  EXPECT_EQ(KsRenderSnapshot_Writer(), nullptr);  // not initialised
  KsRenderSnapshot_Init();
  Tick();
  EXPECT_EQ(KsRenderSnapshot_Current()->commit_serial, 1u);
}

TEST_F(RenderSnapshot, CopyKeepsSharedHandlesAliveAndCopiesOnlyCountedEntries) {
  KsRenderCapture_BeginMission(98, 0);
  uint64_t stars = KsRenderAssets_RegisterBytes(KS_ASSET_STAR_FIELD, 0, "stars", 98, "*", 1);
  // The braces zero the snapshot. Copy releases the handles its target held before, so the target
  // must not start with stray values.
  auto* a = new KsRenderSnapshot{};
  auto* b = new KsRenderSnapshot{};
  a->star_field = stars;
  KsRenderAssets_Retain(stars);
  KsRenderSnapshot_Copy(b, a);
  KsRenderSnapshot_Copy(b, a);  // both hold it: taking before releasing keeps it
  // One reference belongs to a and one to b. Registering the asset added none, and the second copy
  // left the count as it was.
  EXPECT_EQ(References(stars), 2u);
  a->object_count = 2;
  a->objects[1].id = 77;
  a->objects[2].id = 88;  // beyond the count
  a->completion_serial = 4;
  b->completion_serial = 9;
  b->completion_valid = 1;
  // This form leaves the target's completion fields alone: b keeps serial 9 although a has 4.
  // Object 2 lies past the count of 2 and is not copied.
  KsRenderSnapshot_CopyKeepingCompletion(b, a);
  EXPECT_EQ(b->objects[1].id, 77u);
  EXPECT_EQ(b->objects[2].id, 0u);
  EXPECT_EQ(b->completion_serial, 9u);
  EXPECT_EQ(b->completion_valid, 1);
  // Both snapshots belong to the test and not to the slots, so their references are given back
  // here, before the memory is freed.
  KsRenderSnapshot_Clear(a);
  KsRenderSnapshot_Clear(b);
  // Losing its last reference does not unregister the asset: the source is still found, with a
  // count of 0.
  EXPECT_EQ(KsRenderAssets_Source(stars)->references, 0u);
  delete a;
  delete b;
}

}  // namespace
