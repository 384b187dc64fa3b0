#include "dos94/frontend/dos94_blueprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../films/dos_film_fixture.h"
#include "dos94/frontend/dos94_screen.h"
#include "game98/frontend/blueprnt.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "support/text_resource.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xinpattr.h"
#include "varnel/xio.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

// Nine craft: 0..6 detailed (craft 0 with two components, the second with
// an empty third line), 7 and 8 shown whole.
std::vector<std::vector<std::string>> CraftText(int detailed, const std::string& tag) {
  std::vector<std::vector<std::string>> text(2);
  for (int c = 0; c < detailed + 2; ++c) text[0].push_back(tag + " craft " + std::to_string(c));
  text[1] = {"Whole 0", "w0 a", "w0 b", "w0 c", "w0 d", "Whole 1", "w1 a", "w1 b", "w1 c", "w1 d"};
  text.push_back({"Hull", "h1", "h2", "h3", "h4", "Guns", "g1", "g2", " ", "g4"});
  for (int c = 1; c < detailed; ++c) text.push_back({"Part", "p1", "p2", "p3", "p4"});
  return text;
}

std::vector<uint8_t> Frames(int count) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < count; ++i) frames.push_back(DeltFromPicture(60, 60, {"55", "55"}));
  return BuildAnim(frames);
}

// The room's library: text, colour table, palettes, the hologram and the
// two pictures, and a film with both doors (four frames each) and a
// picture that is painted once.
VrfWriter RoomLibrary() {
  VrfWriter vrf;
  vrf.Add("TEXT", "blueprnt", BuildTextResource(CraftText(7, "Base")));
  std::vector<uint8_t> colours(1024);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = (uint8_t)(i % 256 + 1);
  vrf.Add("TABL", "colors", colours);
  for (const char* name : {"bluepal1", "bluepal2", "bluepal3", "bluepal4", "picts", "prints"})
    vrf.Add("PLTT", name, PlttBuilder(0, 255).FillRest(10, 20, 30).Build());
  vrf.Add("ANIM", "blueship", Frames(90));
  vrf.Add("DELT", "marblue", DeltFromPicture(0, 0, {"66"}));
  vrf.Add("DELT", "queblue", DeltFromPicture(0, 0, {"77"}));
  FilmBuilder film(2);
  for (int door = 0; door < 2; ++door) {
    const std::string name = door ? "doorr" : "doorl";
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < 4; ++f) frames.push_back(DeltFromPicture(0, 0, {"33"}));
    vrf.Add("ANIM", name, BuildAnim(frames));
    FilmScript script;
    script.Stamp(0).Record(4, {(int16_t)(door ? 280 : 20), 100, 0, 0}).Record(13, {1}).Record(9, {(int16_t)(10 + door)});
    film.Object("ANIM", name, 3, script.End());
  }
  vrf.Add("DELT", "backpic", DeltFromPicture(0, 0, {"99", "99"}));
  FilmScript picture;
  picture.Stamp(0).Record(4, {150, 20, 0, 0}).Record(13, {1}).Record(9, {20}).End();
  film.Object("DELT", "backpic", 3, picture);
  vrf.Add("FILM", "blueprnt", film.Build());
  return vrf;
}

class DosTechRoom : public DosFilmHost {
 protected:
  void SetUp() override {
    DosFilmHost::SetUp();
    PutMusicLibrary("bpmusic.vrf", {"waiting"});
  }
  void TearDown() override {
    FreeShellMusic({"waiting", "halmarch"});
    DosFilmHost::TearDown();
  }
  void OpenRoom(bool library = true) {
    if (library) PutSceneLibrary("blueprnt.vrf", RoomLibrary());
    OpenDos(95, Dos94_Blueprint);
    ASSERT_EQ(g_dosEntryResult, 1);
  }
  // View frames until the display reaches `phase` (at most `limit`): the
  // frames it took, or -1.
  int FramesUntil(int phase, int limit) {
    for (int n = 0; n <= limit; ++n) {
      if (g_blueprintDisplayPhase == phase) return n;
      if (RunFrames(1) != 1) return -1;
    }
    return -1;
  }
  // Presses and releases the left button at (x, y) through the platform.
  void ClickAt(int16_t x, int16_t y) {
    PointAt(x, y);
    host_.mouse_buttons = 1;
    RunFrames(2);
    host_.mouse_buttons = 0;
    RunFrames(2);
  }
  // A click at (x, y): the exit code the room sets, once its tasks have
  // ended (-1: none).
  int LeaveAt(int16_t x, int16_t y) {
    ClickAt(x, y);
    RunToEnd(60);
    return varnel_task_depth() > depth_ ? -1 : xerror_Get_Varnel_Exit();
  }
  static VarnelActor* Door(int id) { return id ? g_blueprintRightDoorActor : g_blueprintLeftDoorActor; }
};

// The first display: the start-up, "Accessing Schematics" while the
// schematics load, the band opening, then the full display; the picture is
// painted into the background once and leaves the film.
TEST_F(DosTechRoom, FirstDisplayRunsThroughItsPhases) {
  OpenRoom();
  EXPECT_EQ(g_blueprintDetailedShipCount, 7);
  EXPECT_EQ(xactor_Find_Actor(VARNEL_ACTOR_DELT, "backpic"), nullptr) << "painted once and dropped";
  EXPECT_EQ(CanvasPixel(150, 20), PictureValue('9'));
  const int start = FramesUntil(2, 40);
  // The update and the draw both count the start-up: 36 ticks in 18 frames.
  EXPECT_GE(start, 17);
  EXPECT_LE(start, 20);
  EXPECT_EQ(FramesUntil(5, 20), 16);
  EXPECT_EQ(FramesUntil(6, 20), 12);
  RunFrames(4);
  EXPECT_GT(g_blueprintTextRevealTick, 2);
  EXPECT_EQ(Dos94Blueprint_SimplePaletteSet(), 0);
  EXPECT_EQ(xio_Mouse_X(), 214);
  EXPECT_EQ(xio_Mouse_Y(), 170);
}

// The hologram's frames: the components before the animated one one past
// the base, the animated one stepping with the phase tick, later ones
// three further on; the palette shimmers 0..3..0.
TEST(DosTechRoomFrames, ComponentFramesAndPalettes) {
  EXPECT_EQ(Dos94Blueprint_ComponentFrame(0, -1, 0), 0);
  EXPECT_EQ(Dos94Blueprint_ComponentFrame(0, 2, 3), 3);
  EXPECT_EQ(Dos94Blueprint_ComponentFrame(0, 7, 2), 10);
  EXPECT_EQ(Dos94Blueprint_ComponentFrame(0, 8, 2), 12);
  EXPECT_EQ(Dos94Blueprint_ComponentFrame(1, 9, 7), 29);
  EXPECT_EQ(Dos94Blueprint_ComponentFrame(3, 4, 1), 54);
  EXPECT_EQ(Dos94Blueprint_ComponentFrame(12, 0, 0), -1);
  std::vector<int> palettes;
  for (int t = 0; t < 18; t += 2) palettes.push_back(Dos94Blueprint_HologramPalette(t));
  EXPECT_EQ(palettes, (std::vector<int>{0, 1, 2, 3, 3, 2, 1, 0, 0}));
}

// The panel's buttons, clicked with the mouse: the next craft of the same
// kind restarts with the band; a craft shown whole restarts with
// "Accessing Schematics", and back with "Accessing Holograms"; components
// step only on a detailed craft; the craft list wraps.
TEST_F(DosTechRoom, PanelButtonsStepCraftAndComponents) {
  OpenRoom();
  ASSERT_GE(FramesUntil(6, 80), 0);
  ClickAt(214, 188);  // next component
  EXPECT_EQ(g_blueprintSelectedComponent, 1);
  ClickAt(214, 188);
  EXPECT_EQ(g_blueprintSelectedComponent, 0) << "two components: it wraps";
  ClickAt(214, 170);  // next craft
  EXPECT_EQ(g_blueprintSelectedShip, 1);
  EXPECT_EQ(g_blueprintDisplayPhase, 5);
  ASSERT_GE(FramesUntil(6, 40), 0);
  ClickAt(102, 170);  // previous craft
  ClickAt(102, 170);
  EXPECT_EQ(g_blueprintSelectedShip, 8) << "the list wraps";
  EXPECT_EQ(g_blueprintDisplayPhase, 2) << "a craft shown whole: Accessing Schematics";
  ClickAt(214, 188);
  EXPECT_EQ(g_blueprintSelectedComponent, 0) << "no components";
  ASSERT_GE(FramesUntil(6, 60), 0);
  EXPECT_EQ(g_blueprintDisplayedShip, 8);
  RunFrames(3);
  EXPECT_EQ(Dos94Blueprint_SimplePaletteSet(), 1);
  ClickAt(214, 170);
  EXPECT_EQ(g_blueprintSelectedShip, 0);
  EXPECT_EQ(g_blueprintDisplayPhase, 3) << "a detailed craft: Accessing Holograms";
}

// The arrow keys walk the grid of focus points and put the pointer there.
TEST_F(DosTechRoom, ArrowKeysMoveOverTheFocusGrid) {
  OpenRoom();
  RunFrames(2);
  ExpectArrowSteps({{SHELL_KEY_RIGHT, 3, 256, 40, 320, 200, "right door"},
                    {SHELL_KEY_RIGHT, 0, 0, 54, 62, 164, "left door"},
                    {SHELL_KEY_RIGHT, 1, 94, 163, 110, 179, "previous craft"},
                    {SHELL_KEY_DOWN, 5, 94, 181, 110, 197, "previous component"}},
                   [this] { RunFrames(1); }, &g_blueprintFocusIndex);
}

// A hovered door opens and swaps the panel for its hint; leaving it closes
// the door and gives the panel back; a release goes through it.
TEST_F(DosTechRoom, DoorsOpenShowTheirHintAndLeave) {
  OpenRoom();
  RunFrames(10);
  ASSERT_NE(Door(0), nullptr);
  ASSERT_NE(Door(1), nullptr);
  PointAt(30, 100);
  RunFrames(4);
  EXPECT_EQ(Door(0)->state, 3);
  EXPECT_TRUE(xinpattr_Is_Input_Visible(g_blueprintDoorHintInput));
  EXPECT_FALSE(xinpattr_Is_Input_Visible(g_blueprintControlsInput));
  EXPECT_EQ(g_blueprintDoorHintInput->word1, 0);
  PointAt(160, 100);
  RunFrames(4);
  EXPECT_EQ(Door(0)->state, 0);
  EXPECT_FALSE(xinpattr_Is_Input_Visible(g_blueprintDoorHintInput));
  EXPECT_TRUE(xinpattr_Is_Input_Visible(g_blueprintControlsInput));
  PointAt(300, 100);
  EXPECT_EQ(g_blueprintDoorHintInput->word1, 1) << "Enter Film Room";
  calls_.clear();
  EXPECT_EQ(LeaveAt(300, 100), 90);
  EXPECT_EQ(shipext_Get_Mission_Outcome(), 16);
  EXPECT_TRUE(CallsStarting("fade waiting").empty()) << "the music goes on into the film room";
  EXPECT_NE(xsound_Find_Gmid("waiting"), nullptr);
}

TEST_F(DosTechRoom, LeavingForTheConcourseFadesTheMusic) {
  OpenRoom();
  RunFrames(10);
  calls_.clear();
  EXPECT_EQ(LeaveAt(30, 100), 30);
  EXPECT_FALSE(CallsStarting("fade waiting").empty());
}

// With the expansion the text comes from its library and its craft is the
// fourth detailed one, drawn from its own actor.
TEST_F(DosTechRoom, TheExpansionAddsADetailedCraft) {
  g_availableTours[4] = 1;
  g_contentAvailabilityInitialized = 1;
  VrfWriter expansion;
  expansion.Add("TEXT", "blueprnt", BuildTextResource(CraftText(8, "Exp")));
  expansion.Add("ANIM", "blued", Frames(3));
  PutSceneLibrary("dorvan.vrf", expansion);
  OpenRoom();
  EXPECT_EQ(g_blueprintDetailedShipCount, 8);
  ASSERT_GE(FramesUntil(6, 80), 0);
  for (int i = 0; i < 3; ++i) ClickAt(214, 170);
  EXPECT_EQ(g_blueprintSelectedShip, 3);
  ASSERT_GE(FramesUntil(6, 40), 0);
  RunFrames(2);
  EXPECT_EQ(CanvasPixel(61, 61), PictureValue('5')) << "the expansion craft's frame is drawn";
}

// Without its library the room still opens and its doors lead on.
// Without its library the room has neither picture nor doors: it does not
// open, and the library's failure waits for the scene dispatcher's box
// (which names it: the program's test of the damaged rooms).
TEST_F(DosTechRoom, AMissingLibraryDoesNotOpenTheRoom) {
  Dos94Screen_ClearLibraryFailure();
  OpenDos(95, Dos94_Blueprint);
  EXPECT_EQ(g_dosEntryResult, 0);
  const char* path = nullptr;
  const char* problem = nullptr;
  EXPECT_TRUE(Dos94Screen_LibraryFailure(&path, &problem)) << "kept for the dispatcher's box";
}

}  // namespace
