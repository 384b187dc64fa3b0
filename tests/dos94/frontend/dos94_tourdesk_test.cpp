#include "dos94/frontend/dos94_tourdesk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos_screen_fixture.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/tourdesk.h"
#include "game98/world/pilot.h"
#include "support/dos_frontend_libraries.h"
#include "support/text_resource.h"
#include "support/vrf_writer.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"

using namespace vantis_test;

namespace {

class Dos94TourDeskTest : public DosScreenHost {
 protected:
  void SetUp() override {
    DosScreenHost::SetUp();
    PutScreenLibrary("tourdesk.vrf", DosTourDeskLibraryVrf());
    VrfWriter missions;
    missions.Add("TEXT", "tours",
                 BuildTextResource({{"Tour A", "Tour B", "Tour C", "Tour D", "Tour E"},
                                    {"Film A", "Film B", "Film C"},
                                    {"a"}, {"b"}, {"c one", "c two"}, {"d"}, {"e"}, {"f"}, {"g"}, {"film c"}}));
    const std::vector<uint8_t> bytes = missions.Build();
    host_.PutFile(0, "@mission/RESOURCE/missions.vrf", bytes);
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
    // Tours 1-3 installed; 1 is finished after the operation that earns
    // film 2, 3 is finished, 2 is open.
    std::memset(g_availableTours, 0, sizeof g_availableTours);
    g_availableTours[1] = g_availableTours[2] = g_availableTours[3] = 1;
    std::memset(&record_, 0, sizeof record_);
    record_.tour_status[1] = record_.tour_status[3] = 3;
    record_.tour_operations_done[1] = 6;
  }
  void TearDown() override {
    DosScreenHost::TearDown();
    std::memset(&g_tourDeskPilotRecord, 0, sizeof g_tourDeskPilotRecord);
    g_tourDeskSelection = g_tourDeskTourCount = g_tourDeskReplayCount = 0;
    shipext_Set_Pending_Medal(0, 0);
    shipext_Set_Post_Award_Scene(0);
  }
  std::string RecordBytes() const { return std::string(reinterpret_cast<const char*>(&record_), sizeof record_); }
  void PutAce() {
    const std::string bytes = RecordBytes();
    PutPilot("ACE", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  void OpenDesk() {
    ASSERT_NE(Open(70, Dos94_tourdesk_TourDesk), 0);
    MoveTo(150, 60);
  }
  // The colours of the title label.
  static std::vector<uint8_t> TitleColours() { return Colours(52, 121, 198, 135); }
  static bool Has(const std::vector<uint8_t>& colours, uint8_t c) {
    for (uint8_t x : colours)
      if (x == c) return true;
    return false;
  }
  KsPilotRecord record_;
  static void ClearCanvas() {
    std::memset(xcanvas_Get_Draw_Buffer(), 0, (size_t)xcanvas_Get_Draw_Width() * 200);
  }
  static uint8_t At(int x, int y) { return xcanvas_Get_Draw_Buffer()[y * xcanvas_Get_Draw_Width() + x]; }
};

}  // namespace

// "ABC" typed character by character: the newest characters fade in
// (colours 59-61), the cursor block (6x6, colour 2) follows the typed part
// two pixels on, and past the length the whole text is settled in 62.
TEST_F(Dos94TourDeskTest, TheTypewriterLineFadesInItsNewestCharacters) {
  const int x = 40, y = 50;
  const int step = xfont_Get_String_Width_0(0, "AB") - xfont_Get_String_Width_0(0, "A");
  const int a = xfont_Get_String_Width_0(0, "A"), ab = xfont_Get_String_Width_0(0, "AB");
  const struct {
    int n;
    int colours[3];  // first column of A, B and C; 0 when not drawn
    int cursor;      // the cursor's left edge from x, -1 none
  } cases[] = {
      {-1, {0, 0, 0}, -1},
      {0, {0, 0, 0}, 2},
      {1, {59, 0, 0}, a + 2},
      {2, {61, 60, 0}, ab + 2},
      {3, {62, 62, 61}, -1},
      {4, {62, 62, 62}, -1},
      {9, {62, 62, 62}, -1},
  };
  for (const auto& c : cases) {
    ClearCanvas();
    Dos94_DrawTypewriterLine("ABC", 0, x, y, c.n);
    for (int i = 0; i < 3; ++i) {
      const uint8_t seen = At(x + i * step, y);
      if (c.colours[i])
        EXPECT_EQ(seen, c.colours[i]) << "n " << c.n << " letter " << i;
      else
        EXPECT_FALSE(seen >= 59 && seen <= 62) << "n " << c.n << " letter " << i << " is not typed yet";
    }
    const int cursor_pixels = Count(2, x - 2, y - 2, x + 40, y + 12);
    if (c.cursor < 0) {
      EXPECT_EQ(cursor_pixels, 0) << c.n;
      continue;
    }
    EXPECT_EQ(cursor_pixels, 36) << "a 6x6 block whatever the font's height, n " << c.n;
    EXPECT_EQ(At(x + c.cursor, y), 2) << c.n;
    EXPECT_EQ(At(x + c.cursor + 5, y + 5), 2) << c.n;
    EXPECT_EQ(At(x + c.cursor, y + 6), 0) << c.n;
  }
  ClearCanvas();
  Dos94_DrawTypewriterLine(nullptr, 0, x, y, 3);
  EXPECT_EQ(Count(0, 0, 0, 320, 200), 320 * 200) << "no text draws nothing";
}

// The walk over the entries: the desk opens on the first open tour, the
// arrows skip finished and missing tours, and the cutscene earned in tour 1
// follows the tours; the labels tell a tour (colour 51) from a cutscene (14).
TEST_F(Dos94TourDeskTest, TheArrowsWalkOverOpenToursAndEarnedCutscenes) {
  PutAce();
  OpenDesk();
  ASSERT_EQ(g_tourDeskTourCount, 5);
  ASSERT_EQ(g_tourDeskReplayCount, 1);
  EXPECT_EQ(g_tourDeskSelection, 2);
  EXPECT_TRUE(Has(TitleColours(), 51));
  EXPECT_GT(Count(50, 34, 140, 216, 177), 0) << "the tour's description lines";
  ClickAt(208, 128);
  EXPECT_EQ(g_tourDeskSelection, 5) << "tour 3 finished, tour 4 not installed: the cutscene";
  EXPECT_TRUE(Has(TitleColours(), 14));
  EXPECT_FALSE(Has(TitleColours(), 51)) << "the tour's title is painted over";
  ClickAt(208, 128);
  EXPECT_EQ(g_tourDeskSelection, 2) << "wraps past the tours that cannot be chosen";
  ClickAt(42, 128);
  EXPECT_EQ(g_tourDeskSelection, 5);
  ClickAt(42, 128);
  EXPECT_EQ(g_tourDeskSelection, 2);
  EXPECT_FALSE(xerror_Is_Varnel_Exit());
}

// Hovering an edge swaps the panel for the action hint and opens the
// sliding door by 20 pixels a frame up to 80; leaving closes it again.
TEST_F(Dos94TourDeskTest, HoveringAnEdgeShowsTheHintAndOpensTheDoor) {
  PutAce();
  OpenDesk();
  ASSERT_NE(Dos94_tourdesk_Door(), nullptr);
  EXPECT_TRUE(xinpattr_Is_Input_Visible(Dos94_tourdesk_Panel()));
  EXPECT_FALSE(xinpattr_Is_Input_Visible(Dos94_tourdesk_Hint()));
  MoveTo(10, 100);
  EXPECT_TRUE(xinpattr_Is_Input_Visible(Dos94_tourdesk_Hint()));
  EXPECT_FALSE(xinpattr_Is_Input_Visible(Dos94_tourdesk_Panel()));
  EXPECT_EQ(Dos94_tourdesk_Hint()->word1, 0);
  EXPECT_EQ(Dos94_tourdesk_Door()->x, 0) << "the left edge leaves the door shut";
  MoveTo(300, 100);
  Frames(6);
  EXPECT_EQ(Dos94_tourdesk_Hint()->word1, 1);
  EXPECT_EQ(Dos94_tourdesk_Door()->x, 80);
  EXPECT_GT(Count(50, 34, 120, 216, 177), 0) << "the hint in colour 50";
  EXPECT_GT(Count(16, 34, 120, 216, 177), 0) << "over its shadow";
  MoveTo(150, 60);
  Frames(6);
  EXPECT_EQ(Dos94_tourdesk_Door()->x, 0);
  EXPECT_TRUE(xinpattr_Is_Input_Visible(Dos94_tourdesk_Panel()));
  EXPECT_FALSE(xinpattr_Is_Input_Visible(Dos94_tourdesk_Hint()));
}

// The left edge leads back to the concourse and writes nothing.
TEST_F(Dos94TourDeskTest, TheLeftEdgeLeavesWithoutWriting) {
  PutAce();
  OpenDesk();
  ClickAt(10, 100);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 30);
  EXPECT_EQ(UserFile("ACE.PLT"), RecordBytes());
  Leave();
}

// Entering a tour commits it into the pilot file, which is replaced whole
// and reads back; a cutscene leads to its scene and back to the desk.
TEST_F(Dos94TourDeskTest, EnteringATourWritesThePilotFile) {
  record_.tour_operations_done[2] = 2;
  PutAce();
  OpenDesk();
  char title[64];
  TourDesk_TitleText(title, sizeof title);
  EXPECT_STREQ(title, "Tour C Operation 3");
  ClickAt(300, 100);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 8);
  const std::string file = UserFile("ACE.PLT");
  ASSERT_EQ(file.size(), sizeof(KsPilotRecord));
  KsPilotRecord written;
  std::memcpy(&written, file.data(), sizeof written);
  EXPECT_EQ(written.current_tour, 2);
  EXPECT_EQ(written.tour_status[2], 1);
  EXPECT_EQ(written.tour_operation, 2);
  EXPECT_EQ(written.operation_first, g_tourOperationTables[2][2].first);
  EXPECT_EQ(written.operation_second, 255);
  EXPECT_EQ(written.tour_status[1], 3) << "the rest of the record as it was";
  EXPECT_EQ(UserFile("ACE.PLT.tmp"), "<absent>");
  Leave();

  ASSERT_NE(Open(70, Dos94_tourdesk_TourDesk), 0);
  ClickAt(208, 128);
  ASSERT_EQ(g_tourDeskSelection, 5);
  ClickAt(300, 100);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 180) << "film 2's scene";
  EXPECT_EQ(shipext_Get_Post_Award_Scene(), 70);
  EXPECT_EQ(UserFile("ACE.PLT"), file);
  Leave();
}

// A pilot file that does not read is kept as it is: the tour is not
// entered over it.
TEST_F(Dos94TourDeskTest, ADamagedPilotFileIsNotOverwritten) {
  const std::vector<uint8_t> damaged(100, 7);
  PutPilot("ACE", damaged);
  OpenDesk();
  ClickAt(300, 100);
  EXPECT_FALSE(xerror_Is_Varnel_Exit());
  EXPECT_EQ(UserFile("ACE.PLT"), std::string(damaged.begin(), damaged.end()));
  ClickAt(10, 100);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 30);
  Leave();
}
