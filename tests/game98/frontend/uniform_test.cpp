#include "game98/frontend/uniform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "port/config/preferences.h"
#include "shell_fixture.h"
#include "support/installations.h"
#include "support/framework_sound.h"
#include "support/pilot_files.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xbtnpush.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfont.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

KsPilotRecord Zero() {
  KsPilotRecord r;
  std::memset(&r, 0, sizeof r);
  return r;
}

std::vector<int> Available(UniformScreen screen, const KsPilotRecord& r) {
  uint8_t a[UNIFORM_HOTSPOT_COUNT];
  Uniform_Availability(screen, &r, a);
  std::vector<int> on;
  for (int h = 0; h < (screen == UNIFORM_MEDAL_CASE ? UNIFORM_HOTSPOT_COUNT : AWARD_BOX_HOTSPOT_COUNT); ++h)
    if (a[h]) on.push_back(h);
  return on;
}

std::vector<std::string> Tooltip(UniformScreen screen, const KsPilotRecord& r, int hotspot) {
  char lines[UNIFORM_TOOLTIP_LINES][48];
  int n = Uniform_TooltipLines(screen, &r, hotspot, lines);
  return std::vector<std::string>(lines, lines + n);
}

}  // namespace

// A pilot file with no awards shows only the rank insignia; medals, ribbons
// and patches show as the record holds them.
TEST(MedalCase, DecorationsFollowThePilotFile) {
  KsPilotRecord r = Zero();
  EXPECT_EQ(Available(UNIFORM_MEDAL_CASE, r), (std::vector<int>{21, 22, 23, 24, 28}));
  for (int code = 1; code <= 15; ++code) {
    UniformDecoration d = Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, code);
    EXPECT_EQ(d.shown, code == 15 || (code >= 6 && code <= 8)) << code;
  }
  EXPECT_EQ(Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 15).frame, 1);
  int16_t frames[12];
  EXPECT_EQ(Uniform_PatchFrames(UNIFORM_MEDAL_CASE, &r, 6, frames), 0);

  r.score_medals = 3;
  UniformDecoration upgrades = Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 2);
  EXPECT_TRUE(Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 1).shown);
  EXPECT_TRUE(upgrades.shown);
  EXPECT_EQ(upgrades.frame, 2);
  EXPECT_EQ(Available(UNIFORM_MEDAL_CASE, r), (std::vector<int>{21, 22, 23, 24, 28, 29, 30, 31, 35}));

  const struct {
    uint8_t rank;
    int16_t frame;
  } ranks[] = {{0, 1}, {3, 4}, {4, 6}, {5, 7}};
  for (const auto& k : ranks) {
    r.rank = k.rank;
    EXPECT_EQ(Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 15).frame, k.frame) << +k.rank;
  }
  r.tour_operations_done[0] = 15;
  r.tour_operations_done[2] = 255;  // not a count a tour reaches
  EXPECT_EQ(Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 9).frame, 11) << "12 ribbons at most";
  EXPECT_FALSE(Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 11).shown);
  r.course_level[1] = 8;  // the Kestra course
  EXPECT_TRUE(Uniform_Decoration(UNIFORM_MEDAL_CASE, &r, 5).shown);
  r.combat_completed[2][0] = r.combat_completed[2][5] = 1;  // Teslin patches
  EXPECT_EQ(Uniform_PatchFrames(UNIFORM_MEDAL_CASE, &r, 6, frames), 2);
  EXPECT_EQ(frames[0], 5);
  EXPECT_EQ(frames[1], 0);
  std::vector<int> on = Available(UNIFORM_MEDAL_CASE, r);
  EXPECT_NE(std::find(on.begin(), on.end(), 2), on.end());
  EXPECT_NE(std::find(on.begin(), on.end(), 3), on.end());
  EXPECT_NE(std::find(on.begin(), on.end(), 8), on.end());
}

TEST(AwardBox, DecorationsFollowThePilotFile) {
  KsPilotRecord r = Zero();
  EXPECT_EQ(Available(UNIFORM_AWARD_BOX, r), (std::vector<int>{7, 8, 9, 10, 11}));
  r.tour_operations_done[3] = 15;
  UniformDecoration ribbons = Uniform_Decoration(UNIFORM_AWARD_BOX, &r, 3);
  EXPECT_TRUE(ribbons.shown);
  EXPECT_EQ(ribbons.frame, 12 * 3 - 29 + 9);
  int16_t frames[12];
  EXPECT_EQ(Uniform_PatchFrames(UNIFORM_AWARD_BOX, &r, 3, frames), 9) << "a count of 15 shows 9 ribbons";
  r.tour_operations_done[4] = 1;
  EXPECT_EQ(Uniform_PatchFrames(UNIFORM_AWARD_BOX, &r, 4, frames), 0);
  r.combat_completed[3][1] = 1;
  EXPECT_EQ(Uniform_PatchFrames(UNIFORM_AWARD_BOX, &r, 2, frames), 1);
  EXPECT_EQ(frames[0], 2);
  r.tour_completed[5] = 1;
  EXPECT_TRUE(Uniform_Decoration(UNIFORM_AWARD_BOX, &r, 8).shown);
  EXPECT_EQ(Available(UNIFORM_AWARD_BOX, r), (std::vector<int>{2, 7, 8, 9, 10, 11, 14}));
}

TEST(MedalCase, HoverAndTooltips) {
  KsPilotRecord r = Zero();
  r.score_medals = 6;
  r.tour_operations_done[0] = 15;
  r.tour_operations_done[2] = 4;
  r.rank = 2;
  uint8_t a[UNIFORM_HOTSPOT_COUNT];
  Uniform_Availability(UNIFORM_MEDAL_CASE, &r, a);
  const struct {
    int16_t x, y;
    int hotspot;
  } hovers[] = {{490, 125, 28}, {500, 140, 28}, {490, 170, -1}, {38, 168, 30} /* as near to 34: the lower index */, {330, 276, 21}, {600, 20, -1}};
  for (const auto& h : hovers) EXPECT_EQ(Uniform_NearestHotspot(UNIFORM_MEDAL_CASE, a, h.x, h.y), h.hotspot) << h.x;

  EXPECT_EQ(Tooltip(UNIFORM_MEDAL_CASE, r, 28), (std::vector<std::string>{"Rank of Lieutenant"}));
  EXPECT_EQ(Tooltip(UNIFORM_MEDAL_CASE, r, 10), (std::vector<std::string>{"Kestra Battle Patch", "Mission 2"}));
  EXPECT_EQ(Tooltip(UNIFORM_MEDAL_CASE, r, 22),
            (std::vector<std::string>{"12 Tour One Ribbon(s)", "4 Tour Three Ribbon(s)"}));
  EXPECT_EQ(Tooltip(UNIFORM_MEDAL_CASE, r, 35), (std::vector<std::string>{"Silver Claws"}));
  EXPECT_EQ(Tooltip(UNIFORM_MEDAL_CASE, Zero(), 21), std::vector<std::string>{}) << "no ribbons: nothing";
  r.tour_operations_done[4] = 15;
  EXPECT_EQ(Tooltip(UNIFORM_AWARD_BOX, r, 9), (std::vector<std::string>{"9 Tour Five Ribbon(s)"}));
  EXPECT_EQ(Tooltip(UNIFORM_AWARD_BOX, r, 3), (std::vector<std::string>{"Dorvan Battle Patch", "Mission 3"}));
}

// The box sits right of the pointer on the left half and left of it on the
// right half, and is moved back inside the screen.
TEST(MedalCase, TheTooltipBoxStaysOnTheScreen) {
  const struct {
    int16_t x, y, width;
    int count;
    int16_t left, top, right, bottom;
  } cases[] = {
      {100, 200, 80, 1, 148, 196, 228, 204}, {400, 200, 80, 2, 288, 192, 368, 200},
      {100, 200, 80, 3, 148, 188, 228, 196}, {300, 200, 600, 1, 32, 196, 632, 204},
      {330, 200, 400, 1, 4, 196, 404, 204},  {100, 2, 80, 1, 148, 4, 228, 12},
      {100, 470, 80, 1, 148, 452, 228, 460},
  };
  for (const auto& c : cases) {
    VarnelRect box = Uniform_TooltipBox(c.x, c.y, c.width, c.count);
    EXPECT_EQ(box.left, c.left) << c.x << "," << c.y;
    EXPECT_EQ(box.top, c.top) << c.x << "," << c.y;
    EXPECT_EQ(box.right, c.right) << c.x << "," << c.y;
    EXPECT_EQ(box.bottom, c.bottom) << c.x << "," << c.y;
  }
}

TEST(MedalCase, FocusStepsOverThePassedIndicesAndExitsLeadBack) {
  uint8_t box[AWARD_BOX_HOTSPOT_COUNT] = {};
  for (int h = 0; h < AWARD_BOX_HOTSPOT_COUNT; ++h) box[h] = 1;
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_AWARD_BOX, box, 6, 1), 8);
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_AWARD_BOX, box, 9, -1), 7);
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_AWARD_BOX, box, 14, 1), 0);
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_AWARD_BOX, box, 0, -1), 14);
  uint8_t one[AWARD_BOX_HOTSPOT_COUNT] = {};
  one[3] = 1;
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_AWARD_BOX, one, 3, 1), 3) << "nothing else: the focus stays";

  uint8_t medals[UNIFORM_HOTSPOT_COUNT] = {};
  medals[20] = medals[22] = medals[24] = medals[28] = 1;
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_MEDAL_CASE, medals, 20, 1), 22);
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_MEDAL_CASE, medals, 22, 1), 24);
  EXPECT_EQ(Uniform_MoveFocus(UNIFORM_MEDAL_CASE, medals, 28, 1), 20);

  const int exits[][3] = {{125, 1, 111}, {126, 1, 112}, {130, 1, 28}, {135, 1, 111}, {137, 1, 28},
                          {125, 2, 135}, {137, 2, 130}, {136, 2, 126}, {30, 1, -1},   {125, 0, -1}};
  for (const auto& e : exits) EXPECT_EQ(Uniform_ExitScene(e[0], e[1]), e[2]) << e[0] << " " << e[1];
}

namespace {

// The two screens over the shell, with a pilot "ACE" whose file the test writes.
class AwardScene : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    saved_pilot_ = g_RegisterShellPilot;
    saved_focus_[0] = g_uniformFocus;
    saved_focus_[1] = g_awardBoxFocus;
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
    PutLibrary();
    std::string medals = MedalCaseLibraryVrf(), box = AwardBoxLibraryVrf();
    host_.PutFile(0, "Kestra Data/RESOURCE/unfrm640.vrf", std::vector<uint8_t>(medals.begin(), medals.end()));
    host_.PutFile(0, "Kestra Data/RESOURCE/box640.vrf", std::vector<uint8_t>(box.begin(), box.end()));
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
  }
  void TearDown() override {
    varnel_task_clear_all();
    shellext_Close_Varnel();
    g_RegisterShellPilot = saved_pilot_;
    g_uniformFocus = saved_focus_[0];
    g_awardBoxFocus = saved_focus_[1];
    ShellHost::TearDown();
  }
  void PutPilot(const KsPilotRecord& r) {
    std::vector<uint8_t> bytes = PilotFileBytes(&r, kPilotRecordSize);
    ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(bytes.begin(), bytes.end())));
  }
  // Opens a screen's scene and runs its first frames.
  void Open(int scene) {
    shellext_Open_Varnel_Scene(scene);
    depth_ = varnel_task_depth();
    if (scene < 135) Uniform_Uniform(&shell_);
    else AwardBox_AwardBox(&shell_);
    ASSERT_EQ(varnel_task_depth(), depth_ + 2);
    Frame();
    Frame();
  }
  void Frame() {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
  void MoveTo(int16_t x, int16_t y) {
    host_.mouse_dx = (int16_t)(x - xio_Mouse_X());
    host_.mouse_dy = (int16_t)(y - xio_Mouse_Y());
    for (int i = 0; i < 3; ++i) Frame();
  }
  // A click at the pointer; the exit code it leads to.
  int ClickHere() {
    host_.mouse_buttons = 1;
    Frame();
    host_.mouse_buttons = 0;
    for (int i = 0; i < 4 && xerror_Get_Varnel_Exit() == -1; ++i) Frame();
    return xerror_Get_Varnel_Exit();
  }
  // Leaves the screen (to the registration when no button chose) and runs its continuation.
  void Close() {
    if (xerror_Get_Varnel_Exit() == -1) xerror_Set_Varnel_Exit(28);
    for (int i = 0; i < 10 && varnel_task_depth() > depth_; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
    EXPECT_EQ(varnel_task_depth(), depth_);
    shellext_Close_Varnel_Scene(shellext_Get_Cur_Scene());
  }
  VarnelActor* Decoration(int code) {
    return xactor_Find_Actor(VarnelResTypeOf("ANIM"), ("code" + std::to_string(code)).c_str());
  }
  uint8_t Pixel(int x, int y) { return xcanvas_Get_Draw_Buffer()[y * xcanvas_Get_Draw_Width() + x]; }
  std::vector<std::string> ButtonLabels() {
    std::vector<std::string> labels;
    for (VarnelInput* root = xinput_Get_System_Inputs(); root; root = root->next)
      for (VarnelInput* child = root->children; child; child = child->next)
        if (child->update_function == Uniform_iupdate_Button) labels.push_back(xbtnpush_Get_Button_Label(child));
    std::sort(labels.begin(), labels.end());
    return labels;
  }

  RegisterFastPilotRecord saved_pilot_;
  int16_t saved_focus_[2];
  int depth_ = 0;
};

KsPilotRecord Decorated() {
  KsPilotRecord r = Zero();
  r.score_medals = 3;
  r.rank = 4;
  r.tour_operations_done[0] = 15;
  r.course_level[3] = 8;                                     // the Teslin course: its badge
  r.combat_completed[2][0] = r.combat_completed[2][5] = 1;  // two Teslin patches
  r.tour_completed[1] = 1;
  return r;
}

}  // namespace

// The film's decorations show, hide and take their frames from the pilot
// file; a patch actor draws one frame per completed mission.
TEST_F(AwardScene, TheMedalCaseShowsThePilotsDecorations) {
  PutPilot(Decorated());
  Open(130);
  EXPECT_EQ(g_uniformPilot.score_medals, 3);
  const struct {
    int code;
    bool shown;
    int16_t frame;
  } cases[] = {{1, true, 0},  {2, true, 2},   {3, true, 0},   {4, false, 0}, {5, false, 0}, {9, true, 11},
               {10, false, 0}, {12, false, 0}, {13, true, 0}, {15, true, 6}};
  for (const auto& c : cases) {
    VarnelActor* actor = Decoration(c.code);
    ASSERT_NE(actor, nullptr) << c.code;
    EXPECT_EQ(xactor_Is_Actor_Visible(actor) != 0, c.shown) << c.code;
    if (c.shown) {
      EXPECT_EQ(actor->state, c.frame) << c.code;
    }
  }
  // Code 6 sits at (200, 300): frames 5 and 0 for missions 1 and 6, nothing between.
  EXPECT_EQ(Pixel(200, 300), 16);
  EXPECT_EQ(Pixel(215, 300), 21);
  EXPECT_EQ(Pixel(203, 300), 0);
  EXPECT_EQ(Pixel(230, 300), 0) << "no Kestra patches";
  const uint8_t* a = Uniform_SceneAvailability();
  std::vector<int> on;
  for (int h = 0; h < UNIFORM_HOTSPOT_COUNT; ++h)
    if (a[h]) on.push_back(h);
  EXPECT_EQ(on, (std::vector<int>{0, 3, 8, 21, 22, 23, 24, 26, 28, 29, 30, 31, 35}));
  Close();
}

// Hovering names the nearest decoration in a shaded box that stays on the
// screen; over a button there is no tooltip.
TEST_F(AwardScene, HoveringShowsTheTooltipAndButtonsHideIt) {
  PutPilot(Decorated());
  Open(130);
  MoveTo(600, 130);  // nearest the rank insignia at (490, 125)? too far: nothing
  EXPECT_EQ(Uniform_HoveredHotspot(), -1);
  MoveTo(500, 130);
  ASSERT_EQ(Uniform_HoveredHotspot(), 28);
  const int16_t width = xfont_Get_String_Width_0(0, "Rank of Commander");
  VarnelRect box = Uniform_TooltipBox(500, 130, width, 1);
  EXPECT_EQ(box.right, 500 - 32);
  EXPECT_EQ(Pixel(box.left - 4, box.top - 2), 16) << "the outline";
  EXPECT_EQ(Pixel(box.right + 3, box.bottom + 1), 16);
  MoveTo(590, 10);  // the Exit button
  EXPECT_EQ(Uniform_HoveredHotspot(), -1);
  EXPECT_EQ(ClickHere(), 28);
  Close();
}

// Arrow keys move the focus over the available hotspots, passing over the
// ribbon slots 21 and 23, and put the pointer on the focused one; the focus
// is kept for the next visit.
TEST_F(AwardScene, ArrowKeysMoveTheFocusAndThePointer) {
  PutPilot(Decorated());
  g_uniformFocus = 8;
  Open(125);
  const struct {
    int key, focus;
  } steps[] = {{SHELL_KEY_RIGHT, 22}, {SHELL_KEY_DOWN, 24}, {SHELL_KEY_RIGHT, 26}, {SHELL_KEY_LEFT, 24},
               {SHELL_KEY_UP, 22},    {SHELL_KEY_LEFT, 8}};
  for (const auto& s : steps) {
    Press(s.key);
    Frame();
    Frame();  // the pointer's new place shows in the next snapshot
    EXPECT_EQ(g_uniformFocus, s.focus) << s.key;
    EXPECT_EQ(xio_Mouse_X(), g_uniformHotspots[s.focus].x);
    EXPECT_EQ(xio_Mouse_Y(), g_uniformHotspots[s.focus].y);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(g_uniformFocus, s.focus) << "the key moves the focus once";
  }
  Frame();
  EXPECT_EQ(Uniform_HoveredHotspot(), 8);
  MoveTo(590, 10);
  EXPECT_EQ(ClickHere(), 111);
  Close();
  EXPECT_EQ(g_uniformFocus, 8);
}

// "Medals Case" is there only with tour 4 or 5 installed; the switch
// buttons lead between the two screens, and Exit back where each came from.
TEST_F(AwardScene, TheButtonsLeadBetweenTheScreensAndBack) {
  PutPilot(Decorated());
  Open(126);
  EXPECT_EQ(ButtonLabels(), (std::vector<std::string>{"Exit"}));
  Close();
  g_availableTours[4] = 1;
  Open(126);
  EXPECT_EQ(ButtonLabels(), (std::vector<std::string>{"Exit", "Medals Case"}));
  MoveTo(450, 16);
  EXPECT_EQ(ClickHere(), 136);
  Close();
  Open(136);
  EXPECT_EQ(ButtonLabels(), (std::vector<std::string>{"Exit", "View Uniform"}));
  MoveTo(400, 460);
  EXPECT_EQ(ClickHere(), 126);
  Close();
  Open(137);
  EXPECT_TRUE(xio_Is_Key_Buttons());
  MoveTo(560, 460);
  EXPECT_EQ(ClickHere(), 28);
  Close();
  EXPECT_FALSE(xio_Is_Key_Buttons()) << "the continuation turns them off";
}

// The award box: ribbons of tour 4 drawn one per ribbon, patches of the
// Dorvan entry one per mission; the missing pilot file leaves the record
// zero and a missing library an empty screen whose buttons still work.
TEST_F(AwardScene, TheAwardBoxAndItsFailures) {
  KsPilotRecord r = Zero();
  r.tour_operations_done[3] = 5;  // 3 ribbons
  r.combat_completed[3][2] = 1;
  PutPilot(r);
  Open(135);
  // Code 3 sits at (110, 300): frames 7, 8 and 9 at x offsets 21, 24 and 27.
  EXPECT_EQ(Pixel(110 + 21, 300), 16 + 7);
  EXPECT_EQ(Pixel(110 + 27, 300), 16 + 9);
  EXPECT_EQ(Pixel(110 + 30, 300), 0);
  // Code 2 at (80, 300): frame 3 for mission 3 only.
  EXPECT_EQ(Pixel(80 + 9, 300), 16 + 3);
  EXPECT_EQ(Pixel(80 + 3, 300), 0);
  EXPECT_FALSE(xactor_Is_Actor_Visible(Decoration(6)));
  MoveTo(235, 205);
  EXPECT_EQ(Uniform_HoveredHotspot(), -1) << "mission 2's patch is not there";
  MoveTo(305, 125);
  EXPECT_EQ(Uniform_HoveredHotspot(), 3);
  Close();
}

// A library that does not open leaves the screen before it shows: a box
// names the screen the player goes back to, which is where the screen's own
// Exit leads. (The file's path in the box comes from the program's host and
// is proved by the damaged-file program tests.)
TEST_F(AwardScene, ADamagedLibraryGoesWhereTheExitLeadsWithABox) {
  const struct {
    int scene;
    const char* library;
    int safe;
    const char* back;
  } cases[] = {{125, "unfrm640.vrf", 111, "Back to the briefing room."},
               {136, "box640.vrf", 112, "Back to the briefing room."},
               {137, "box640.vrf", 28, "Back to the pilot registration."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    const std::string kept = c.scene < 135 ? MedalCaseLibraryVrf() : AwardBoxLibraryVrf();
    host_.PutFile(0, std::string("Kestra Data/RESOURCE/") + c.library, std::vector<uint8_t>(10, 0));
    const size_t before = boxes_.boxes().size();
    shellext_Open_Varnel_Scene(c.scene);
    xerror_Clear_Varnel_Exit();
    const int depth = varnel_task_depth();
    if (c.scene < 135) Uniform_Uniform(&shell_);
    else AwardBox_AwardBox(&shell_);
    EXPECT_EQ(varnel_task_depth(), depth) << "the screen does not open";
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.safe);
    ASSERT_EQ(boxes_.boxes().size(), before + 1);
    const std::string& text = boxes_.boxes().back().text;
    EXPECT_NE(text.find(c.back), std::string::npos) << text;
    shellext_Close_Varnel_Scene(c.scene);
    host_.PutFile(0, std::string("Kestra Data/RESOURCE/") + c.library, std::vector<uint8_t>(kept.begin(), kept.end()));
  }
}

// From the award box to the medal case the music carries over: the box only
// fades it out, the case finds it and fades it back in, and frees it when it
// closes.
TEST_F(AwardScene, TheUniformMusicCarriesFromTheBoxToTheCase) {
  std::vector<std::string> calls;
  RecordShellSoundCalls(&calls);
  const ShellPreferences saved = g_savedShellPreferences;
  g_savedShellPreferences.music_enabled = 1;
  FrameworkSound music(VARNEL_SOUND_KIND_MUSIC, {0, 0, 0, 0});
  xsound_Set_Sound_Name(music.sound, varnel_host_music_type(), "uniform");
  AwardBox_OpenMusic(nullptr, nullptr);
  AwardBox_CloseMusic();
  EXPECT_TRUE(xsound_Is_Sound_Keep(music.sound)) << "kept for the next screen";
  Uniform_OpenMusic(nullptr, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"fade uniform 128 60", "fade uniform 0 300", "fade uniform 128 60"}));
  calls.clear();
  Uniform_CloseMusic();
  EXPECT_EQ(calls, (std::vector<std::string>{"fade uniform 0 300"}));
  EXPECT_EQ(xsound_Find_Gmid("uniform"), nullptr) << "the medal case frees it";
  music.sound = nullptr;  // freed with the case
  g_savedShellPreferences.music_enabled = 0;
  calls.clear();
  Uniform_OpenMusic(nullptr, nullptr);
  EXPECT_TRUE(calls.empty());
  g_savedShellPreferences = saved;
  RecordShellSoundCalls(nullptr);
}
