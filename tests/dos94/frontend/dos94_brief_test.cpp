#include "dos94/frontend/dos94_brief.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos94/frontend/dos94_screen.h"
#include "dos_screen_fixture.h"
#include "game98/frontend/brief_file.h"
#include "game98/frontend/brief_room.h"
#include "game98/frontend/launch_roster.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "port/storage/storage.h"
#include "support/briefing_file.h"
#include "support/dos_frontend_libraries.h"
#include "support/pilot_files.h"
#include "support/text_resource.h"
#include "support/vrf_writer.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"

using namespace vantis_test;

namespace {

class Dos94BriefRoom : public DosScreenHost {
 protected:
  void SetUp() override {
    DosScreenHost::SetUp();
    PutScreenLibrary("brief.vrf", DosBriefingLibraryVrf());
    std::snprintf(saved_name_, sizeof saved_name_, "%s", g_shellMissionName);
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
    KsStorageEditionSource source = {};
    source.pin_requested_mission = [](KsEditionId* out, char*, size_t) { return *out = KS_EDITION_98, 1; };
    KsStorage_SetEditionSource(&source);
    // The second tour's table names m6 and m7.
    VrfWriter missions;
    missions.Add("TEXT", "tour2", BuildTextResource({{"m6", "m7"}}));
    host_.PutFile(0, "@mission/RESOURCE/missions.vrf", missions.Build());
  }
  void TearDown() override {
    KsStorage_SetEditionSource(nullptr);
    shipext_Set_Mission_Name(saved_name_);
    DosScreenHost::TearDown();
  }
  // A pilot on the second tour whose operation offers missions a and b.
  void PutTourPilot(uint8_t a, uint8_t b) {
    std::vector<uint8_t> pilot = PilotFileOf(0, 0, 0, 1);
    pilot[643] = 5;
    pilot[647] = a;
    pilot[648] = b;
    PutPilot("ACE", pilot);
  }
  void PutBriefing(const char* name, const BriefingFileSpec& spec) {
    const std::vector<uint8_t> brf = spec.Bytes();
    ASSERT_TRUE(folders_.PutKs98(std::string("Kestra Data/mission/") + name + ".brf", std::string(brf.begin(), brf.end())));
  }
  static BriefingFileSpec Pages(int count, int16_t length) {
    BriefingFileSpec spec;
    spec.pages.resize((size_t)count);
    for (BriefingPage& page : spec.pages) page.duration = length;
    return spec;
  }
  // The pilot file's byte as stored.
  int StoredByte(size_t at) {
    const std::string file = UserFile("ACE.PLT");
    return at < file.size() ? (uint8_t)file[at] : -1;
  }
  char saved_name_[SHELL_MISSION_NAME_SIZE] = "";
};

// Without a briefing file the room shows the default page: 200 frames, the
// empty map; it opens all the same and its doors lead on.
TEST_F(Dos94BriefRoom, AMissingBriefingLeavesTheDefaults) {
  PutTourPilot(0, 1);
  shipext_Set_Mission_Name("nothing");
  ASSERT_EQ(Open(111, Dos94_Brief), 1);
  BriefRuntime* r = Dos94Brief_Runtime();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pageCount, 1);
  EXPECT_EQ(r->pageDuration[0], 200);
  EXPECT_EQ(r->mapAreaShown, 1);
  EXPECT_EQ(Dos94Brief_Viewport().left, 73) << "the historic briefing's viewport";
  const int frame = r->pageTick[0];
  Frames(3);
  EXPECT_GT(r->pageTick[0], frame) << "the page plays";
  ClickAt(10, 80);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 60);
  Leave();
  EXPECT_EQ(Dos94Brief_Runtime(), nullptr);
}

// A damaged briefing is refused whole: the room shows the default page and
// the log names the file by its path in the installation folder.
TEST_F(Dos94BriefRoom, ADamagedBriefingIsNamedByItsInstallationPath) {
  PutTourPilot(0, 1);
  const std::vector<uint8_t> brf = Pages(2, 50).Bytes();
  ASSERT_TRUE(folders_.PutKs98("Kestra Data/mission/broken.brf", std::string(brf.begin(), brf.begin() + 3)));
  shipext_Set_Mission_Name("broken");
  ASSERT_EQ(Open(111, Dos94_Brief), 1);
  ASSERT_NE(Dos94Brief_Runtime(), nullptr);
  EXPECT_EQ(Dos94Brief_Runtime()->pageCount, 1);
  EXPECT_TRUE(log_.Contains(folders_.Ks98("Kestra Data/mission/broken.brf") + ": briefing file"))
      << (log_.lines().empty() ? "" : log_.lines().back().text);
  ClickAt(10, 80);
  Leave();
}

// The file's pages are played; the playback buttons step, stop and play.
TEST_F(Dos94BriefRoom, PagesAndPlayback) {
  PutTourPilot(0, 1);
  shipext_Set_Mission_Name("m7");
  BriefingFileSpec spec = Pages(3, 100);
  spec.pages[2].words = BriefingScript({{0, 12, 4}});
  spec.texts.resize(5);
  PutBriefing("m7", spec);
  ASSERT_EQ(Open(110, Dos94_Brief), 1);
  BriefRuntime* r = Dos94Brief_Runtime();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pageCount, 3);
  EXPECT_EQ(Dos94Brief_Viewport().left, 35);
  Dos94Brief_HandlePlayback(0);
  EXPECT_EQ(r->currentPage, 2) << "previous from the first page";
  Frames(2);
  EXPECT_EQ(g_briefingRequestedNarrationPage, 4) << "the page's text in box 1 asks for its narration";
  Dos94Brief_HandlePlayback(3);
  EXPECT_EQ(r->playing, 0);
  const int frame = r->pageTick[2];
  Frames(3);
  EXPECT_EQ(r->pageTick[2], frame);
  Dos94Brief_HandlePlayback(4);
  Frames(2);
  EXPECT_GT(r->pageTick[2], frame);
  Dos94Brief_HandlePlayback(1);
  EXPECT_EQ(r->currentPage, 0);
  ClickAt(310, 80);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 122);
  EXPECT_EQ(StoredByte(642), 0);
  Leave();
}

// A tour operation with two missions offers the choice: mission B reloads
// the briefing of the other mission and the right door stores it in the
// pilot file before the pilot selection opens.
TEST_F(Dos94BriefRoom, TheMissionChoiceReloadsAndIsWrittenOnTheWayOut) {
  PutTourPilot(0, 1);
  PutBriefing("m6", Pages(2, 80));
  PutBriefing("m7", Pages(4, 90));
  ASSERT_EQ(Open(112, Dos94_Brief), 1);
  EXPECT_EQ(g_briefingHasMissionChoice, 1);
  EXPECT_STREQ(g_shellMissionName, "m6");
  BriefRuntime* r = Dos94Brief_Runtime();
  EXPECT_EQ(r->pageCount, 2);
  Dos94Brief_HandlePlayback(5);  // the chosen one: nothing
  EXPECT_EQ(r->pageCount, 2);
  Dos94Brief_HandlePlayback(6);
  EXPECT_STREQ(g_shellMissionName, "m7");
  EXPECT_EQ(r->pageCount, 4);
  EXPECT_EQ(r->pageDuration[0], 90);
  ClickAt(310, 80);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 122);
  EXPECT_EQ(StoredByte(642), 1);
  Leave();
}

// The tour's room names its mission from the mission library: without it
// the room does not open (a launch from it would fly no mission), and the
// library's failure waits for the scene dispatcher's box.
TEST_F(Dos94BriefRoom, WithoutTheMissionLibraryTheToursRoomDoesNotOpen) {
  const int depth = varnel_task_depth();
  PutTourPilot(0, 1);
  host_.PutFile(0, "@mission/RESOURCE/missions.vrf", {});  // empty: no library
  Dos94Screen_ClearLibraryFailure();
  EXPECT_EQ(Open(112, Dos94_Brief), 0);
  const char* path = nullptr;
  const char* problem = nullptr;
  EXPECT_TRUE(Dos94Screen_LibraryFailure(&path, &problem));
  EXPECT_EQ(varnel_task_depth(), depth) << "nothing pushed";
}

// A missing mission B: no buttons, the two-row focus grid, and the arrow
// keys move the pointer over it.
TEST_F(Dos94BriefRoom, WithoutAChoiceTheFocusGridHasTwoRows) {
  PutTourPilot(0, 255);
  ASSERT_EQ(Open(112, Dos94_Brief), 1);
  EXPECT_EQ(g_briefingHasMissionChoice, 0);
  EXPECT_EQ(g_briefingFocusIndex, 9);
  ExpectArrowSteps({{SHELL_KEY_LEFT, 8, 200, 176, 221, 186, "next page"},
                    {SHELL_KEY_LEFT, 7, 108, 176, 216, 196, "page label"},
                    {SHELL_KEY_UP, 2, 108, 150, 198, 164, "stop"},
                    {SHELL_KEY_RIGHT, 3, 185, 150, 223, 164, "play"},
                    {SHELL_KEY_RIGHT, 4, 300, 24, 320, 146, "right door"}},
                   [this] { Frames(1); }, &g_briefingFocusIndex);
  ClickAt(10, 80);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 83);
  Leave();
}

TEST(Dos94BriefMusic, ThePiecesEndByExit) {
  enum : int { P = DOS94_BRIEF_PATROL_FADE, S = DOS94_BRIEF_PATROL_FADE_SHORT, F = DOS94_BRIEF_MISSION_FADE,
               R = DOS94_BRIEF_MISSION_RELEASE };
  struct Case {
    int exit, has_mission, mission_music, mission_once, patrol_once, plan;
  };
  const Case cases[] = {
      {60, 1, 1, 1, 0, 0},     {60, 1, 1, 1, 1, P | R}, {60, 1, 0, 1, 0, P | R}, {60, 0, 0, 0, 1, P},
      {83, 1, 0, 0, 0, P | R}, {120, 1, 1, 0, 0, F},    {120, 1, 0, 0, 0, 0},    {122, 1, 0, 0, 0, F | S},
      {122, 0, 0, 0, 0, S},    {125, 1, 0, 0, 0, R},    {125, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dos94Brief_MusicPlan(c.exit, c.has_mission, c.mission_music, c.mission_once, c.patrol_once), c.plan)
        << c.exit << " " << c.has_mission << c.mission_music << c.mission_once << c.patrol_once;
  EXPECT_EQ(Dos94Brief_DoorExit(111, 0), 60);
  EXPECT_EQ(Dos94Brief_DoorExit(111, 1), 120);
  EXPECT_EQ(Dos94Brief_DoorExit(110, 0), 83);
  EXPECT_EQ(Dos94Brief_DoorExit(112, 1), 122);
}

}  // namespace

namespace {

// A hovered door opens and its hint replaces the panel's buttons; the
// pointer over a craft on the stopped map picks it and its box shows.
TEST_F(Dos94BriefRoom, DoorsOpenAndTheStoppedMapPicksACraft) {
  PutTourPilot(0, 1);
  shipext_Set_Mission_Name("m7");
  BriefingFileSpec spec;
  BriefingIcon icon;
  icon.type = 13, icon.name = "Hunter";
  spec.icons = {icon};
  spec.layouts[0].areas[4] = {0, 0, 138, 212, 1};
  spec.pages[0].words = BriefingScript({{0, 16, 40, 40}});
  PutBriefing("m7", spec);
  ASSERT_EQ(Open(110, Dos94_Brief), 1);
  VarnelActor* door = xactor_Find_Actor(VARNEL_ACTOR_ANIM, "ldoor");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->state, 2) << "closed";
  MoveTo(10, 80);
  Frames(3);
  EXPECT_EQ(door->state, 0) << "open";
  MoveTo(160, 170);
  Frames(3);
  EXPECT_EQ(door->state, 2);
  VarnelActor* right = xactor_Find_Actor(VARNEL_ACTOR_ANIM, "rdoor");
  ASSERT_NE(right, nullptr) << "the left door's frames, mirrored";
  EXPECT_EQ(right->frame_count, 3);
  MoveTo(310, 80);
  Frames(3);
  EXPECT_EQ(right->state, 0);
  Dos94Brief_HandlePlayback(3);
  MoveTo(141 + 1, 73);
  Frames(2);
  EXPECT_EQ(g_briefingSelectedIconPlusOne, 1);
  EXPECT_GT(Count(52, 36, 5, 104, 43), 100) << "the selection box at the map's top left";
  MoveTo(60, 30);
  Frames(2);
  EXPECT_EQ(g_briefingSelectedIconPlusOne, 0);
  Dos94Brief_HandlePlayback(4);
  Leave();
}

}  // namespace

namespace {

// A pilot file that was not read is not written over: the way to the
// flight stays closed and the hint says why; the way back still opens.
TEST_F(Dos94BriefRoom, NoLaunchWithoutAWrittenPilotFile) {
  shipext_Set_Mission_Name("m7");
  ASSERT_EQ(Open(110, Dos94_Brief), 1);
  ClickAt(310, 80);
  Frames(2);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1) << "none";
  EXPECT_STREQ(Dos94Brief_HintText(1), "Pilot file not saved");
  EXPECT_STREQ(Dos94Brief_HintText(0), "Abort Mission");
  EXPECT_EQ(UserFile("ACE.PLT"), "<absent>");
  ClickAt(10, 80);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 83);
  Leave();
}

}  // namespace
