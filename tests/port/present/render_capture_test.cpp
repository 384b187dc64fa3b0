/*
 * Follows a drawn flight view from the engine's drawing surface into the published snapshot. A
 * view is opened on a surface and sealed, and it reaches the tick's writer slot once that surface
 * is reported as shown; committing the tick makes the slot the current one. The tests therefore
 * look at the writer while a tick is open and at the current slot after a commit. Around that path
 * they check the record kept for a surface, the owner and its presentation serial, the DOS palette
 * revision and the timing stamped on a view. The capture state is global, so the fixtures reset it
 * around each test.
 */
#include "port/present/render_capture.h"

#include <gtest/gtest.h>

#include <vector>

#include "port/flight/flight_fixture.h"
#include "port/legacy/ddraw_present.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "port/storage/game_version.h"
#include "port/world/flight_timing.h"
#include "support/flight_types_stand_in.h"
#include "support/ostrel_fixture.h"

namespace {

// The snapshot store (which starts the capture state) with one mission open.
class RenderCapture : public ::testing::Test {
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
  // One tick in which the engine draws a complete view on `surface` and the
  // display shows `shown`.
  static void FlightTick(int surface, int shown) {
    // Drawing, sealing and showing all take place between BeginTick and Commit, because a shown
    // view goes into the writer slot, and Commit is what turns that slot into the current one.
    KsRenderSnapshot_BeginTick();
    KsRenderCapture_BeginView(surface);
    // No engine fills the view here, so the flag is set by hand. This has to come before the seal:
    // afterwards KsRenderCapture_Pending returns null.
    if (KsRenderSnapshot* view = KsRenderCapture_Pending()) view->view_valid = 1;
    KsRenderCapture_SealView();
    KsRenderCapture_Presented(shown, 1, 1, 0);
    KsRenderSnapshot_Commit(1, 0);
  }
  static KsRenderSnapshot* Current() { return KsRenderSnapshot_Current(); }
  vantis_test::MessageBoxRecorder boxes_;
};

TEST_F(RenderCapture, ASealedViewReachesTheSnapshotWhenItsSurfaceIsShown) {
  KsRenderCapture_BeginMission(98, 0);
  EXPECT_EQ(KsRenderCapture_Owner(), KS_CAPTURE_AWAITED);
  FlightTick(2, 2);
  KsRenderSnapshot* slot = Current();
  // Published views count from 1. The tests below read 0 as a slot that holds no view.
  EXPECT_EQ(slot->view_serial, 1u);
  EXPECT_EQ(slot->capture_owner, KS_CAPTURE_PRESENTED);
  EXPECT_EQ(slot->edition_code, 98);
  EXPECT_EQ(slot->mission_serial, KsRenderCapture_MissionSerial());
  EXPECT_EQ(slot->completion_valid, 1);
  EXPECT_EQ(slot->completion_source, 1);
  EXPECT_EQ(slot->completion_serial, 1u);
  EXPECT_NE(slot->resource_set, 0u);
  // The flip handed surface 2's record to surface 1.
  EXPECT_EQ(KsRenderCapture_Surface(1)->presented_view_serial, 1u);
  // The order is mission serial, then world serial. Raising only the second by one is enough to
  // make the pair out of date.
  uint64_t pair[2] = {slot->mission_serial, slot->world_serial};
  EXPECT_TRUE(KsRenderCapture_IsCurrentWorld(pair));
  EXPECT_TRUE(KsRenderCapture_IsCurrentPresentation(slot));
  pair[1] += 1;
  EXPECT_FALSE(KsRenderCapture_IsCurrentWorld(pair));
}

TEST_F(RenderCapture, ASurfaceOfTheOtherEngineChangesNothing) {
  struct Case {
    uint8_t edition;
    int view_surface, shown_surface;
  };
  // The 1998 flight (98) draws on surface 2 and the DOS flights (94, 93) on surface 5. Each case
  // shows a surface from the other side, so nothing is published and the sealed view stays
  // pending.
  for (const Case& c : std::vector<Case>{{98, 2, 5}, {94, 5, 2}, {93, 5, 1}}) {
    KsRenderCapture_BeginMission(c.edition, 0);
    FlightTick(c.view_surface, c.shown_surface);
    EXPECT_EQ(Current()->view_serial, 0u) << (int)c.edition;
    EXPECT_EQ(KsRenderCapture_Owner(), KS_CAPTURE_AWAITED) << (int)c.edition;
    EXPECT_TRUE(KsRenderCapture_HasPendingView()) << (int)c.edition;  // still waiting for its own surface
    KsRenderCapture_EndMission();
  }
}

TEST_F(RenderCapture, ShowingAnotherSurfaceClearsTheWriter) {
  KsRenderCapture_BeginMission(98, 0);
  FlightTick(2, 2);
  KsRenderSnapshot_BeginTick();
  KsRenderCapture_BeginView(2);
  KsRenderCapture_SealView();
  KsRenderCapture_Presented(1, 1, 0, 0);  // surface 1 has no opened view and an older record
  KsRenderSnapshot* writer = KsRenderSnapshot_Writer();
  // Surface 1 took the first view's record with the flip, but the writer now
  // holds that view too: it still matches, so the owner stays 2.
  EXPECT_EQ(writer->view_serial, 1u);
  EXPECT_EQ(KsRenderCapture_Owner(), KS_CAPTURE_PRESENTED);
  KsRenderSnapshot_CancelTick();

  // Without the flip surface 1 has nothing that matches.
  KsRenderCapture_WorldChanged();
  KsRenderSnapshot_BeginTick();
  KsRenderCapture_BeginView(2);
  KsRenderCapture_SealView();
  KsRenderCapture_Presented(1, 1, 1, 0);
  // Fetched again after the new BeginTick, since the earlier pointer belongs to the tick that was
  // cancelled.
  writer = KsRenderSnapshot_Writer();
  EXPECT_EQ(KsRenderCapture_Owner(), KS_CAPTURE_AWAITED);
  EXPECT_EQ(writer->view_serial, 0u);
  EXPECT_EQ(writer->capture_owner, KS_CAPTURE_AWAITED);
  // Clearing takes away the view and the completion but still stamps the mission and world, so a
  // reader can tell which flight the empty slot belongs to.
  EXPECT_EQ(writer->mission_serial, KsRenderCapture_MissionSerial());
  EXPECT_EQ(writer->world_serial, KsRenderCapture_WorldSerial());
  EXPECT_EQ(writer->completion_valid, 0);
  KsRenderSnapshot_CancelTick();
}

TEST_F(RenderCapture, AnAbandonedViewLeavesItsSurfaceStaleUntilANewViewIsSealed) {
  KsRenderCapture_BeginMission(98, 0);
  KsRenderSnapshot_BeginTick();
  KsRenderCapture_BeginView(2);
  KsRenderCapture_BeginView(3);  // the first is cancelled
  EXPECT_EQ(KsRenderCapture_Surface(2)->stale, 1);
  EXPECT_EQ(KsRenderCapture_Surface(2)->opened_view, 0u);
  KsRenderCapture_SealView();
  // The sealed view is on surface 3, and surface 2 lost its own when that was cancelled, so
  // showing surface 2 finds nothing to publish.
  KsRenderCapture_Presented(2, 1, 1, 0);
  EXPECT_EQ(KsRenderSnapshot_Writer()->view_serial, 0u);
  EXPECT_EQ(KsRenderCapture_Owner(), KS_CAPTURE_AWAITED);
  KsRenderCapture_BeginView(2);
  KsRenderCapture_Presented(2, 1, 1, 0);  // open but not sealed
  EXPECT_EQ(KsRenderSnapshot_Writer()->view_serial, 0u);
  KsRenderCapture_SealView();
  KsRenderCapture_Presented(2, 1, 1, 0);
  // This is the third view opened and the second sealed, yet it is published as 1. Views that were
  // cancelled or never shown use up no serial.
  EXPECT_EQ(KsRenderSnapshot_Writer()->view_serial, 1u);
  KsRenderSnapshot_Commit(1, 0);
}

TEST(RenderCaptureTiming, TheReferencePeriodIsTheSmallestMultipleAbove28) {
  // The multiple must be strictly above 28: 7 x 4 is exactly 28, so 7 gives 35, and 4 gives 32.
  // Values already above 28 stay as they are, and 0 gives 0 instead of a division by zero or an
  // endless search.
  const int cases[][2] = {{4, 32}, {8, 32}, {7, 35}, {29, 29}, {40, 40}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(KsRenderCapture_ReferencePeriod((uint32_t)c[0]), c[1]) << c[0];
}

// Each captured view carries the flight's own timing: the unlocked switch,
// the movement and animation counts and the period of the edition's
// reference interval (8 ticks for the 1998 flight, 4 for the DOS ones).
class RenderCaptureFlightTiming : public vantis_test::FlightSessionTest {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    KsRenderSnapshot_Init();
  }
  void TearDown() override {
    KsRenderSnapshot_Shutdown();
    FlightSessionTest::TearDown();
    vantis_test::ResetOstrelState();
  }
  vantis_test::MessageBoxRecorder boxes_;
  vantis_test::FakeFlightWorld world_;
};

TEST_F(RenderCaptureFlightTiming, EachViewCarriesTheTimingOfTheFlightInForce) {
  struct Case {
    int32_t edition;
    int rate;
    uint16_t ticks;
  };
  // The unlocked cases advance by 5 and 7 ticks, which differ from the reference intervals of 8
  // and 4, so a mix-up of the two would show. The locked case uses the reference 8 itself.
  for (const Case& c : {Case{KS_EDITION_98, 1, 5}, Case{KS_EDITION_94, 1, 7}, Case{KS_EDITION_98, 0, 8}}) {
    Begin(c.edition, c.rate);
    world_.Frame(c.ticks);
    // One movement and one animation event fall inside a single advance, which is why the view
    // below has animation serial 1 and both times equal to that advance's ticks.
    KsFlightTiming_BeginAdvance(c.ticks);
    KsFlightTiming_MovementCompleted();
    KsFlightTiming_AnimationEvent();
    KsFlightTiming_EndAdvance();
    KsRenderCapture_BeginMission(c.edition == KS_EDITION_98 ? 98 : 94, 0);
    // Ticks simulated before the view is opened still count towards it: 5 + 6 = 11. The sum is 11
    // again in each round, so it does not carry over from one mission to the next.
    KsRenderCapture_Simulate(5);
    KsRenderCapture_Simulate(6);
    KsRenderCapture_BeginView(c.edition == KS_EDITION_98 ? 2 : 5);
    KsRenderCapture_CaptureWorld();
    KsRenderSnapshot* view = KsRenderCapture_Pending();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->reference_period, KsRenderCapture_ReferencePeriod(KsFlightTiming_ReferenceTicks()));
    // Both editions arrive at 32, as 4 x 8 for the 1998 flight and 8 x 4 for the DOS one.
    EXPECT_EQ(view->reference_period, 32) << c.edition;
    EXPECT_EQ(view->simulation_ticks, 11u);
    EXPECT_EQ(view->completed_movement_ticks, c.ticks);
    EXPECT_EQ(view->animation_serial, 1u);
    EXPECT_EQ(view->animation_time, c.ticks);
    EXPECT_EQ(view->timing_unlocked, c.rate);
    // Sealing separates the two queries: Pending gives only a view that may still be written,
    // while HasPendingView also counts a sealed one waiting for its surface.
    KsRenderCapture_SealView();
    EXPECT_EQ(KsRenderCapture_Pending(), nullptr);  // sealed: hooks write nowhere
    EXPECT_TRUE(KsRenderCapture_HasPendingView());
    KsRenderCapture_CancelView();
    KsRenderCapture_EndMission();
    KsFlightTiming_EndSession();
    flight_.reset();
  }
}

TEST_F(RenderCapture, OwnerChangesRaiseThePresentationSerialAsTheTableSays) {
  uint64_t start = KsRenderCapture_PresentationSerial();
  // Two calls with 3 raise the serial by 2 in all, two calls with 1 raise it by 1 in all, and a
  // call with 2 leaves it alone.
  KsRenderCapture_SetOwner(3);
  KsRenderCapture_SetOwner(3);
  EXPECT_EQ(KsRenderCapture_PresentationSerial(), start + 2);
  KsRenderCapture_SetOwner(1);
  KsRenderCapture_SetOwner(1);
  EXPECT_EQ(KsRenderCapture_PresentationSerial(), start + 3);
  KsRenderCapture_SetOwner(2);
  EXPECT_EQ(KsRenderCapture_PresentationSerial(), start + 3);
  EXPECT_EQ(KsRenderCapture_Owner(), KS_CAPTURE_PRESENTED);

  // A continued flight keeps its presentation and awaits the rebuild.
  KsRenderCapture_BeginMission(98, 0);
  FlightTick(2, 2);
  uint64_t presentation = KsRenderCapture_PresentationSerial();
  KsRenderCapture_ContinueFlight();
  EXPECT_EQ(KsRenderCapture_PresentationSerial(), presentation);
  EXPECT_EQ(KsRenderCapture_Owner(), KS_CAPTURE_AWAITED_REBUILDING);
  // The slot was committed before the flight continued. It is still accepted because the
  // presentation serial did not move, so the last picture stays valid during the rebuild.
  EXPECT_TRUE(KsRenderCapture_IsCurrentPresentation(Current()));
}

TEST_F(RenderCapture, TheDosPaletteKeepsItsRevisionUntilItChanges) {
  KsRenderCapture_BeginMission(94, 1);
  std::vector<uint32_t> colours(256, 0xFF102030u);
  KsRenderSnapshot_BeginTick();
  KsRenderCapture_DosPalette(colours.data());
  EXPECT_EQ(KsRenderSnapshot_Writer()->dos_palette_revision, 1u);
  KsRenderCapture_DosPalette(colours.data());
  EXPECT_EQ(KsRenderSnapshot_Writer()->dos_palette_revision, 1u);
  // The array is edited in place and passed at the same address, so the rise to 2 shows that the
  // entries are compared and not the pointer.
  colours[7] = 0xFF000000u;
  KsRenderCapture_DosPalette(colours.data());
  EXPECT_EQ(KsRenderSnapshot_Writer()->dos_palette_revision, 2u);
  EXPECT_EQ(KsRenderSnapshot_Writer()->dos_palette[7], 0xFF000000u);
  KsRenderSnapshot_Commit(1, 0);
  // The export at the next tick carries it on.
  KsRenderSnapshot_BeginTick();
  EXPECT_EQ(KsRenderSnapshot_Writer()->dos_palette_revision, 2u);
  EXPECT_EQ(KsRenderSnapshot_Writer()->classic_content, 1);
  KsRenderSnapshot_CancelTick();
}

TEST_F(RenderCapture, TheFrontEndOwnerLetsNoViewPaletteOrCompletionThroughButKeepsTheResourceSet) {
  KsRenderCapture_BeginMission(94, 0);
  FlightTick(5, 5);
  // Makes sure that a view did get through first, so the zeros below come from the change of owner
  // and not from a capture that never worked.
  ASSERT_EQ(Current()->view_serial, 1u);
  KsRenderCapture_SetOwner(1);
  std::vector<uint32_t> colours(256, 0xFF405060u);
  KsRenderSnapshot_BeginTick();
  KsRenderCapture_DosPalette(colours.data());
  KsRenderCapture_BeginView(5);
  KsRenderCapture_SealView();
  KsRenderCapture_Presented(5, 0, 1, 0);
  KsRenderSnapshot_Commit(1, 0);
  KsRenderSnapshot* slot = Current();
  EXPECT_EQ(slot->view_serial, 0u);
  EXPECT_EQ(slot->dos_palette_revision, 0u);
  EXPECT_EQ(slot->completion_valid, 0);
  EXPECT_EQ(slot->capture_owner, KS_CAPTURE_FRONTEND);
  EXPECT_NE(slot->resource_set, 0u);
}

TEST_F(RenderCapture, OverCapacityViewsAreCancelledWithARendererError) {
  KsRenderCapture_BeginMission(98, 0);
  KsRenderCapture_BeginView(2);
  // Only the count is raised, one past the capacity; no object is written. The check happens at
  // the seal, which then drops the view and marks its surface stale, as a cancelled view does.
  KsRenderCapture_Pending()->object_count = KS_RENDER_OBJECT_CAPACITY + 1;
  KsRenderCapture_SealView();
  EXPECT_FALSE(KsRenderCapture_HasPendingView());
  EXPECT_EQ(KsRenderCapture_Surface(2)->stale, 1);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "Renderer Error");
  EXPECT_EQ(boxes_.boxes()[0].text, "Flight snapshot channel counts exceed their capacities.");
}

TEST_F(RenderCapture, SurfaceRecordsFollowWritesCopiesAndComposites) {
  KsRenderCapture_SurfaceWrite(3);
  uint64_t written = KsRenderCapture_Surface(3)->hud_write_serial;
  EXPECT_NE(written, 0u);
  // The destination comes first. Surface 2 remembers which write of surface 3 it was composed from
  // and also gets a newer write serial of its own.
  KsRenderCapture_ComposeHud(2, 3);
  EXPECT_EQ(KsRenderCapture_Surface(2)->composite_source_serial, written);
  EXPECT_GT(KsRenderCapture_Surface(2)->hud_write_serial, written);
  // A copy passes on the source's composite origin, so surface 4 names the write on surface 3 and
  // not the one on surface 2.
  KsRenderCapture_CopySurface(4, 2, 1);
  EXPECT_EQ(KsRenderCapture_Surface(4)->composite_source_serial, written);
  KsRenderCapture_CopySurface(4, 9, 1);  // no such source: cleared
  EXPECT_EQ(KsRenderCapture_Surface(4)->composite_source_serial, 0u);
  // Even the clearing copy counts as a write. Write serials can be compared between surfaces, and
  // the latest write has the highest.
  EXPECT_GT(KsRenderCapture_Surface(4)->hud_write_serial, KsRenderCapture_Surface(2)->hud_write_serial);
  // The surfaces used in these tests run from 1 to 5, and the numbers on either side give null, so
  // a caller with an unchecked number must test the result.
  EXPECT_EQ(KsRenderCapture_Surface(0), nullptr);
  EXPECT_EQ(KsRenderCapture_Surface(6), nullptr);

  // A failed composite abandons the view.
  KsRenderCapture_BeginMission(98, 0);
  KsRenderCapture_BeginView(2);
  KsRenderCapture_CompleteHudComposite(0);
  EXPECT_FALSE(KsRenderCapture_HasPendingView());
}

TEST_F(RenderCapture, AHiddenClassicFrameCompletesNothing) {
  KsRenderCapture_BeginMission(98, 0);
  KsRenderSnapshot_BeginTick();
  KsRenderCapture_BeginView(2);
  KsRenderCapture_ClassicSuppressed();
  KsRenderCapture_SealView();
  KsRenderCapture_Presented(2, 2, 1, 1);
  // View and completion are separate: the hidden frame still delivers its view to the snapshot,
  // but no completion is recorded with it.
  EXPECT_EQ(KsRenderSnapshot_Writer()->view_serial, 1u);
  EXPECT_EQ(KsRenderSnapshot_Writer()->completion_valid, 0);
  KsRenderSnapshot_Commit(1, 0);
}

TEST_F(RenderCapture, AViewOpenedWhileTheEmulationHidesThe1998PictureIsNotShownClassically) {
  struct Case {
    uint8_t edition;
    int surface, suppressed;
    uint8_t shown;
  } cases[] = {{98, 2, 0, 1}, {98, 2, 1, 0}, {94, 5, 1, 1}, {93, 5, 0, 1}};
  // The switch is set before the view is opened, since classic_shown is read right after
  // BeginView. Only the 1998 flight obeys it: edition 94 with the switch on still reports 1.
  for (const Case& c : cases) {
    KsRenderCapture_BeginMission(c.edition, 0);
    OstrelDx5_SetClassicFlightRenderingSuppressed(c.suppressed);
    KsRenderCapture_BeginView(c.surface);
    EXPECT_EQ(KsRenderCapture_Surface(c.surface)->classic_shown, c.shown) << (int)c.edition << " " << c.suppressed;
    KsRenderCapture_CancelView();
    KsRenderCapture_EndMission();
  }
  // The switch lives outside the fixture, so it is turned off here whatever the last case in the
  // table left behind.
  OstrelDx5_SetClassicFlightRenderingSuppressed(0);
}

}  // namespace
