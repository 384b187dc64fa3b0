#include "game98/frontend/blueprnt.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "shell_fixture.h"
#include "game98/frontend/shell_preferences.h"
#include "port/config/preferences.h"
#include "game98/sound/soundext.h"
#include "varnel/host.h"
#include "varnel/xsound.h"
#include "support/installations.h"
#include "support/varnel_resources.h"
#include "support/varnel_images.h"
#include "support/text_resource.h"
#include "support/vrf_writer.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"
#include "varnel/xparagrp.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"
#include "varnel/xview.h"
#include "varnel/xcursor.h"

namespace {

class TechRoom : public vantis_test::ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    PutLibrary();
    PutSceneLibrary("bp640.vrf");  // tests that draw the room put their own
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    Reset();
  }
  void TearDown() override {
    varnel_task_clear_all();
    if (g_blueprintText > 0) xparagrp_Free_Paragraph(g_blueprintText);
    g_blueprintText = 0;
    if (library_) xres_Close_Resource(library_);
    shellext_Close_Varnel();
    shipext_Set_Mission_Outcome(0);
    Reset();
    ShellHost::TearDown();
  }
  static void Reset() {
    g_blueprintSelectedShip = g_blueprintDisplayedShip = 0;
    g_blueprintSelectedComponent = g_blueprintDisplayedComponent = 0;
    g_blueprintDisplayPhase = BLUEPRINT_PHASE_START;
    g_blueprintPhaseTick = 0;
    g_blueprintTextRevealTick = 0;
    g_blueprintLoadedShipIndex = -1;
    g_blueprintAnimating = 0;
  }
  // "bptxt640" with `ships` craft names; craft 0 has two pages (the second
  // with an empty third line: one character), craft 8 and on a summary each.
  static vantis_test::VrfWriter Library(int ships) {
    std::vector<std::string> names;
    for (int s = 0; s < ships; ++s) names.push_back("Craft " + std::to_string(s));
    std::vector<std::vector<std::string>> paragraphs = {
        names,
        {"-", "Summary 8a", "Summary 8b", "Summary 8c", "Summary 8d"},
        {"Hull", "h1", "h2", "h3", "h4", "Guns", "g1", "g2", " ", "g4"},
    };
    for (int s = 1; s < 8; ++s) paragraphs.push_back({"Only", "o1", " ", " ", " "});
    vantis_test::VrfWriter vrf;
    vrf.Add("TEXT", "bptxt640", vantis_test::BuildTextResource(paragraphs));
    std::vector<uint8_t> colours(1024);
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = (uint8_t)(i * 7);
    vrf.Add("TABL", "colors", colours);
    return vrf;
  }
  void LoadText(int ships) {
    host_.PutFile(0, "Kestra Data/RESOURCE/bp640.vrf", Library(ships).Build());
    library_ = xres_Open_Resource(":Kestra Data\\RESOURCE\\bp640.vrf");
    ASSERT_NE(library_, nullptr);
    g_blueprintText = xparagrp_Res_Paragraph(library_, "bptxt640");
  }
  std::string Page() {
    char text[96];
    Blueprint_PageLabel(text, sizeof text);
    return text;
  }
  void Frame() {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
  VarnelResFile* library_ = nullptr;
};

// Craft past the 18 with a hologram are not offered; the craft buttons wrap;
// a summary craft has one page titled "--" that the page buttons keep.
TEST_F(TechRoom, CraftAndPagesWrapWithinTheirLists) {
  LoadText(20);
  EXPECT_EQ(Blueprint_ShipCount(), BLUEPRINT_MAX_SHIPS);
  Blueprint_StepShip(-1);
  EXPECT_EQ(g_blueprintSelectedShip, 17);
  Blueprint_StepShip(1);
  EXPECT_EQ(g_blueprintSelectedShip, 0);
  EXPECT_EQ(Blueprint_PageCount(0), 2);
  EXPECT_EQ(Page(), "Hull");
  Blueprint_StepPage(-1);
  EXPECT_EQ(g_blueprintSelectedComponent, 1);
  EXPECT_EQ(Page(), "Guns");
  Blueprint_StepPage(1);
  EXPECT_EQ(g_blueprintSelectedComponent, 0);
  g_blueprintSelectedShip = 9;
  EXPECT_EQ(Blueprint_PageCount(9), 1);
  Blueprint_StepPage(1);
  EXPECT_EQ(g_blueprintSelectedComponent, 0);
  EXPECT_EQ(Page(), "--");
  char name[32];
  Blueprint_ShipLabel(name, sizeof name);
  EXPECT_STREQ(name, "Craft 9");
}

// The text box: a detailed page shows as many rows as it has lines with
// text, an empty line among them blank; a summary craft its four lines.
TEST_F(TechRoom, TheTextBoxShowsTheLinesWithText) {
  LoadText(10);
  char lines[BLUEPRINT_PAGE_LINES][96];
  int shown = 0;
  g_blueprintDisplayedShip = 0, g_blueprintDisplayedComponent = 1;
  EXPECT_EQ(Blueprint_TextLines(lines, &shown), 3);
  EXPECT_STREQ(lines[0], "g1");
  EXPECT_STREQ(lines[1], "g2");
  EXPECT_STREQ(lines[2], "");
  g_blueprintDisplayedShip = 8;
  EXPECT_EQ(Blueprint_TextLines(lines, &shown), 4);
  EXPECT_STREQ(lines[3], "Summary 8d");
}

// The text box grows three rows a reveal tick: a detailed page's up to its
// lines, a summary up to row 357.
TEST_F(TechRoom, TheTextBoxGrowsWithTheReveal) {
  const struct {
    int ship, reveal, shown, right, bottom;
  } cases[] = {{0, 0, 3, 436, 329}, {0, 5, 3, 436, 344}, {0, 9, 3, 436, 347}, {0, 50, 4, 436, 356},
               {8, 0, 4, 452, 329}, {8, 8, 4, 452, 353}, {8, 20, 4, 452, 357}};
  for (const auto& c : cases) {
    g_blueprintDisplayedShip = (int16_t)c.ship;
    VarnelRect box;
    Blueprint_TextBox(c.reveal, c.shown, &box);
    EXPECT_EQ(box.left, 217);
    EXPECT_EQ(box.top, 318);
    EXPECT_EQ(box.right, c.right) << c.ship << "/" << c.reveal;
    EXPECT_EQ(box.bottom, c.bottom) << c.ship << "/" << c.reveal;
  }
}

// The transition: start, accessing, beam, showing; choosing the displayed
// craft again replays the beam, another craft fetches its hologram.
TEST_F(TechRoom, TheHologramTransitionRunsThroughItsPhases) {
  LoadText(10);
  std::vector<int> phases;
  for (int i = 0; i < 26; ++i) {
    Blueprint_UpdatePhase();
    phases.push_back(g_blueprintDisplayPhase);
  }
  EXPECT_EQ(phases[4], BLUEPRINT_PHASE_START);
  EXPECT_EQ(phases[5], BLUEPRINT_PHASE_ACCESSING);
  EXPECT_EQ(phases[10], BLUEPRINT_PHASE_ACCESSING);
  EXPECT_EQ(phases[11], BLUEPRINT_PHASE_BEAM);
  EXPECT_EQ(phases[22], BLUEPRINT_PHASE_BEAM);
  EXPECT_EQ(phases[23], BLUEPRINT_PHASE_SHOWING);
  EXPECT_EQ(g_blueprintPhaseTick, 1);
  EXPECT_EQ(g_blueprintAnimating, 1);
  // The same craft: the beam again, the text revealed anew.
  g_blueprintSelectedShip = 1;
  Blueprint_StepShip(-1);
  EXPECT_EQ(g_blueprintDisplayPhase, BLUEPRINT_PHASE_BEAM);
  EXPECT_EQ(g_blueprintPhaseTick, 0);
  EXPECT_EQ(g_blueprintTextRevealTick, 0);
  for (int i = 0; i < 12; ++i) Blueprint_UpdatePhase();
  ASSERT_EQ(g_blueprintDisplayPhase, BLUEPRINT_PHASE_SHOWING);
  Blueprint_StepShip(1);
  EXPECT_EQ(g_blueprintDisplayPhase, BLUEPRINT_PHASE_ACCESSING);
  EXPECT_EQ(g_blueprintDisplayedShip, 0);
  for (int i = 0; i < 7; ++i) Blueprint_UpdatePhase();
  EXPECT_EQ(g_blueprintDisplayedShip, 1);
}

// The room reads its colour table and leaves for the film room.
// The arrow keys walk the pointer over the doors and the four arrow
// buttons, one cell a key.
TEST_F(TechRoom, ArrowKeysPutThePointerOnTheControls) {
  host_.PutFile(0, "Kestra Data/RESOURCE/bp640.vrf", Library(10).Build());
  shellext_Open_Varnel_Scene(95);
  const int depth = varnel_task_depth();
  blueprnt_Blueprint(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  Frame();
  ASSERT_EQ(g_blueprintFocusIndex, 2);
  ExpectArrowSteps({{SHELL_KEY_DOWN, 6, 447, 437, 491, 469, "the next page"},
                    {SHELL_KEY_LEFT, 5, 195, 437, 239, 469, "the previous page"},
                    {SHELL_KEY_LEFT, 4, 0, 45, 135, 435, "the way out"},
                    {SHELL_KEY_LEFT, 7, 525, 45, 640, 435, "the film room"},
                    {SHELL_KEY_LEFT, 6, 447, 437, 491, 469, "the next page"},
                    {SHELL_KEY_UP, 2, 447, 402, 490, 437, "the next craft"},
                    {SHELL_KEY_LEFT, 1, 195, 402, 239, 437, "the previous craft"}},
                   [this] { Frame(); }, &g_blueprintFocusIndex);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  xerror_Set_Varnel_Exit(30);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
  EXPECT_EQ(varnel_task_depth(), depth);
}

TEST_F(TechRoom, TheRoomLeavesForTheFilmRoom) {
  host_.PutFile(0, "Kestra Data/RESOURCE/bp640.vrf", Library(10).Build());
  shellext_Open_Varnel_Scene(95);
  const int depth = varnel_task_depth();
  blueprnt_Blueprint(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  EXPECT_EQ(g_blueprintColorTable[1], 7);
  EXPECT_EQ(g_blueprintColorTable[1023], (uint8_t)(1023 * 7));
  EXPECT_EQ(Blueprint_ShipCount(), 10);
  host_.mouse_dx = (int16_t)(600 - 214);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(xio_Mouse_X(), 600);
  host_.mouse_buttons = 1;
  Frame();
  host_.mouse_buttons = 0;
  for (int i = 0; i < 3 && xerror_Get_Varnel_Exit() == -1; ++i) Frame();
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 90);
  EXPECT_EQ(shipext_Get_Mission_Outcome(), 16);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
  EXPECT_EQ(varnel_task_depth(), depth);
}

// Keys act as buttons while the room runs: Enter over a door takes it, and
// the room's end gives the keys and the cursor back.
TEST_F(TechRoom, EnterTakesTheDoorAtThePointer) {
  host_.PutFile(0, "Kestra Data/RESOURCE/bp640.vrf", Library(10).Build());
  shellext_Open_Varnel_Scene(95);
  const int depth = varnel_task_depth();
  blueprnt_Blueprint(&shell_);
  EXPECT_EQ(EnterAt(40, 200, depth), 30);
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_FALSE(xio_Is_Key_Buttons());
  EXPECT_FALSE(xcursor_Is_Cursor_Visible());
}

// While the hologram is fetched a frame stands in the screen's middle; the
// hologram then shows only through the beam while it opens, then over the
// whole display.
TEST_F(TechRoom, TheHologramShowsThroughTheOpeningBeam) {
  host_.PutFile(0, "Kestra Data/RESOURCE/bp640.vrf", Library(10).Build());
  vantis_test::VrfWriter ships;
  ships.Add("ANIM", "bp_kestr",
            vantis_test::BuildAnim({vantis_test::DeltFromPicture(196, 85, std::vector<std::string>(277, std::string(274, 'Z')))}));
  host_.PutFile(0, "Kestra Data/RESOURCE/ships640.vrf", ships.Build());
  shellext_Open_Varnel_Scene(95);
  blueprnt_Blueprint(&shell_);
  WatchPresentedFrames();
  for (int i = 0; i < 30 && g_blueprintDisplayPhase != BLUEPRINT_PHASE_ACCESSING; ++i) Frame();
  Frame();
  EXPECT_EQ(Presented(210, 240), 2) << "the accessing frame, inset 210 and 225";
  EXPECT_EQ(Presented(300, 225), 2);
  for (int i = 0; i < 30 && g_blueprintDisplayPhase != BLUEPRINT_PHASE_BEAM; ++i) Frame();
  ASSERT_EQ(g_blueprintDisplayPhase, BLUEPRINT_PHASE_BEAM);
  Frame();  // the beam two rows high: nothing between them
  EXPECT_NE(Presented(300, 223), 41);
  while (g_blueprintDisplayPhase == BLUEPRINT_PHASE_BEAM && g_blueprintPhaseTick < 3) Frame();
  Frame();  // the beam opened to rows 214-231
  EXPECT_EQ(Presented(300, 223), 41) << "through the beam";
  EXPECT_EQ(Presented(300, 215), 41);
  EXPECT_NE(Presented(300, 214), 41) << "its edge stays clear";
  EXPECT_NE(Presented(300, 150), 41) << "not yet above it";
  EXPECT_NE(Presented(300, 300), 41) << "nor below it";
  for (int i = 0; i < 30 && g_blueprintDisplayPhase != BLUEPRINT_PHASE_SHOWING; ++i) Frame();
  Frame();
  EXPECT_EQ(Presented(300, 150), 41) << "the whole display";
  EXPECT_EQ(Presented(300, 360), 41);
  EXPECT_NE(Presented(300, 361), 41) << "its last row stays clear";
}

// The arrow buttons show their pressed picture while held; the release
// steps the selection.
TEST_F(TechRoom, TheArrowButtonsShowThePress) {
  vantis_test::VrfWriter vrf = Library(10);
  vantis_test::FilmBuilder film(40);
  AddTwoFrameButtons(vrf, film, {"bp_but00", "bp_but02", "bp_but01", "bp_but03"});
  vrf.Add("FILM", "bprint_5", film.Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/bp640.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(95);
  blueprnt_Blueprint(&shell_);
  int held = -1, after = -1;
  PressAt(460, 420, "bp_but02", &held, &after);
  EXPECT_EQ(held, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(xactor_Find_Actor(VARNEL_ACTOR_ANIM, "bp_but00")->state, 0) << "only the button held";
  EXPECT_EQ(g_blueprintSelectedShip, 1);
}

// A hovered door hides the arrow buttons; they come back when the pointer
// leaves the door.
TEST_F(TechRoom, AHoveredDoorHidesTheArrowButtons) {
  vantis_test::VrfWriter vrf = Library(10);
  vantis_test::FilmBuilder film(40);
  AddTwoFrameButtons(vrf, film, {"bp_but00", "bp_but02", "bp_but01", "bp_but03"});
  vrf.Add("FILM", "bprint_5", film.Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/bp640.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(95);
  blueprnt_Blueprint(&shell_);
  VarnelActor* button = xactor_Find_Actor(VARNEL_ACTOR_ANIM, "bp_but02");
  ASSERT_NE(button, nullptr);
  PointAt(40, 200);
  EXPECT_FALSE(xactor_Is_Actor_Visible(button)) << "hidden while the door is hovered";
  PointAt(300, 150);
  EXPECT_TRUE(xactor_Is_Actor_Visible(button)) << "back once the pointer has left";
}

// Leaving the tech room: when its own music plays once it fades and the
// walk's march is let go; otherwise the march gets its hook and plays on.
TEST_F(TechRoom, LeavingLetsTheMarchGoWhenTheRoomsMusicPlays) {
  host_.MutableTable().music_load = nullptr;
  ASSERT_EQ(varnel_set_host(host_.Table()), 1);
  host_.PutFile(0, "Kestra Data/RESOURCE/mmmusic.vrf",
                vantis_test::MusicLibraryVrf(varnel_host_music_type(), {"halmarch"}));
  host_.PutFile(0, "Kestra Data/RESOURCE/bpmusic.vrf",
                vantis_test::MusicLibraryVrf(varnel_host_music_type(), {"waiting"}));
  host_.PutFile(0, "Kestra Data/RESOURCE/bp640.vrf", Library(10).Build());
  std::vector<std::string> calls;
  vantis_test::RecordShellSoundCalls(&calls);
  const uint16_t music = g_savedShellPreferences.music_enabled;
  g_savedShellPreferences.music_enabled = 1;
  for (const bool room_plays : {false, true}) {
    VarnelResFile* library = xres_Open_Resource(":Kestra Data\\RESOURCE\\mmmusic.vrf");
    ASSERT_NE(library, nullptr);
    VarnelSound* march = xsound_Res_Music(library, "halmarch");
    xres_Close_Resource(library);
    ASSERT_NE(march, nullptr);
    soundext_Start_Resource_Voice(march);  // the march plays once: the room keeps it
    shellext_Open_Varnel_Scene(95);
    const int depth = varnel_task_depth();
    blueprnt_Blueprint(&shell_);
    VarnelSound* waiting = xsound_Find_Gmid("waiting");
    ASSERT_NE(waiting, nullptr);
    if (room_plays) soundext_Start_Resource_Voice(waiting);
    calls.clear();
    EXPECT_EQ(EnterAt(40, 200, depth), 30);
    EXPECT_EQ(vantis_test::ShellSoundCalled(calls, "fade waiting 0 300"), room_plays);
    EXPECT_EQ(vantis_test::ShellSoundCalled(calls, "hook halmarch 0 3 0"), !room_plays);
    EXPECT_EQ(xsound_Find_Gmid("halmarch") == nullptr, room_plays) << "the march let go";
    vantis_test::FreeShellMusic({"halmarch", "waiting"});
    shellext_Close_Varnel_Scene(95);
  }
  g_savedShellPreferences.music_enabled = music;
  vantis_test::RecordShellSoundCalls(nullptr);
}

}  // namespace
