// The 1998 flight scene's decisions before any GPU work: DOS snapshots go to
// the DOS scene (whose picture then stands for the scene's), a snapshot that
// is not the view record's is refused without a fatal report, and only the
// editions a scene exists for are drawn. The GPU path runs in the program
// tests over a real flight.
#include "remaster/flight_scene.h"

#include <gtest/gtest.h>

#include <memory>

#include "ostrel/platform/core.h"
#include "port/present/render_snapshot.h"
#include "remaster/presented_frame.h"
#include "remaster/remaster_flight.h"
#include "support/ostrel_fixture.h"

namespace {

int g_dosFrames, g_dosInvalidations;
KsRemasterOutput g_dosOutput;

class FlightScene : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    g_dosFrames = g_dosInvalidations = 0;
    g_dosOutput = {};
    g_dosOutput.direct = 1;
    g_dosOutput.output_mode = 2;
    snapshot = std::make_unique<KsRenderSnapshot>();
    frame = std::make_unique<KsRemasterFlightFrame>();
  }
  void TearDown() override {
    KsFlightScene_Shutdown();
    KsFlightScene_SetLinks(nullptr);
  }
  static void LinkDos() {
    KsFlightSceneLinks l = {};
    l.dos_frame = [](const KsRenderSnapshot*, const KsRemasterFlightFrame*) { return ++g_dosFrames, 1; };
    l.dos_output = [] { return (const KsRemasterOutput*)&g_dosOutput; };
    l.dos_invalidate = [] { ++g_dosInvalidations; };
    KsFlightScene_SetLinks(&l);
  }
  std::unique_ptr<KsRenderSnapshot> snapshot;
  std::unique_ptr<KsRemasterFlightFrame> frame;
};

TEST_F(FlightScene, DosSnapshotsGoToTheDosScene) {
  snapshot->edition_code = 94;
  EXPECT_EQ(KsFlightScene_Frame(snapshot.get(), frame.get(), false), 0);
  EXPECT_EQ(KsFlightScene_Output(), nullptr);
  LinkDos();
  EXPECT_EQ(KsFlightScene_Frame(snapshot.get(), frame.get(), false), 1);
  EXPECT_EQ(g_dosFrames, 1);
  EXPECT_EQ(KsFlightScene_Output(), &g_dosOutput) << "the DOS picture stands for the scene's";
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}

TEST_F(FlightScene, ASnapshotThatIsNotTheViewRecordsIsRefusedQuietly) {
  LinkDos();
  EXPECT_EQ(KsFlightScene_Frame(nullptr, frame.get(), false), 0);
  const int invalidated = g_dosInvalidations;
  EXPECT_GT(invalidated, 0);
  snapshot->edition_code = 98;
  snapshot->view_valid = snapshot->hud_valid = 1;
  snapshot->capture_owner = KS_CAPTURE_PRESENTED;
  snapshot->commit_serial = 5;
  frame->present = frame->valid = 1;
  frame->commit_serial = 4;  // built from another commit
  EXPECT_EQ(KsFlightScene_Frame(snapshot.get(), frame.get(), true), 0);
  frame->commit_serial = 5;
  frame->object_count = 1;  // another object count
  EXPECT_EQ(KsFlightScene_Frame(snapshot.get(), frame.get(), true), 0);
  frame->object_count = 0;
  snapshot->capture_owner = KS_CAPTURE_AWAITED;
  EXPECT_EQ(KsFlightScene_Frame(snapshot.get(), frame.get(), true), 0);
  EXPECT_GT(g_dosInvalidations, invalidated) << "the DOS scene is let go for a 1998 snapshot";
  EXPECT_EQ(g_dosFrames, 0);
  EXPECT_FALSE(Ostrel_FatalErrorRequested()) << "the driver names a refused snapshot, not the scene";
  EXPECT_EQ(KsFlightScene_Scene(), nullptr) << "no GPU work";
}

}  // namespace
