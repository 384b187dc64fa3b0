/*
 * Exercises the shell around the front end's screens: opening and closing its library, fonts and
 * video, the bookkeeping of scenes, and the small decisions screens share, such as exits,
 * redirects, focus moves and door hovering. A test that needs the library first writes one with
 * PutLibrary and then opens it, and scenes are opened only after that. Much of the outcome is read
 * from shared state: the shell_ record, the log, the fatal request, the settings request and the
 * Varnel exit code. Table-driven tests therefore reset that state between rows, or a row could
 * pass on what the one before it left.
 */
#include "game98/frontend/shellext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game98/frontend/pilotlog.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/uniform.h"
#include "game98/sound/hilevel.h"
#include "ostrel/platform/core.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/session/port.h"
#include "port/session/varnel.h"
#include "shell_fixture.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xfont.h"
#include "varnel/xio.h"
#include "varnel/xres.h"
#include "varnel/xsurface.h"
#include "varnel/xvesa.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class ShellExt : public ShellHost {
 protected:
  // Closes the shell before the host beneath it is taken down.
  void TearDown() override {
    if (opened_) shellext_Close_Varnel();
    ShellHost::TearDown();
  }
  int Open() {
    // Set before the attempt, so an open that fails halfway is closed as well.
    opened_ = true;
    return shellext_Open_Varnel(0);
  }
  bool opened_ = false;
};

// Compares addresses along the list, so an empty list simply gives false.
bool OnActorList(const VarnelActor* actor) {
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next)
    if (a == actor) return true;
  return false;
}

}  // namespace

TEST_F(ShellExt, OpeningLoadsTheLibraryAndClosingReleasesIt) {
  PutLibrary();
  ASSERT_EQ(Open(), 1);
  EXPECT_TRUE(KsVarnel_IsVideoOpen()) << "the port's video";
  EXPECT_TRUE(xsurface_Is_Surface_Module());
  ASSERT_NE(shell_.library, nullptr);
  EXPECT_NE(shell_.palette, nullptr);
  ASSERT_NE(shell_.icon_actor, nullptr);
  ASSERT_NE(shell_.cursor_actor, nullptr);
  EXPECT_FALSE(OnActorList(shell_.icon_actor)) << "no view teardown may free the shell's actors";
  EXPECT_FALSE(OnActorList(shell_.cursor_actor));
  EXPECT_EQ(xcursor_Get_Default_Cursor_Actor(), shell_.cursor_actor);
  // Font IDs follow the load order.
  EXPECT_NE(shell_.font6, nullptr);
  EXPECT_NE(shell_.font18, nullptr);
  const int heights[4] = {8, 6, 12, 18};
  for (int id = 0; id < 4; ++id) EXPECT_EQ(xfont_Get_FontID_Height((int16_t)id), heights[id]) << id;
  // The system speed is 2: only the full-speed paths run.
  EXPECT_EQ(xio_Is_System_Slower_Than(2), 0);
  EXPECT_EQ(xio_Is_System_Slower_Than(3), 1);

  // The test closes the shell itself here; with the flag still set, TearDown would close it a
  // second time.
  opened_ = false;
  shellext_Close_Varnel();
  EXPECT_FALSE(KsVarnel_IsVideoOpen());
  EXPECT_FALSE(xsurface_Is_Surface_Module());
  EXPECT_FALSE(xvesa_Is_Vesa_Module());
  EXPECT_EQ(shell_.library, nullptr);
  EXPECT_EQ(shell_.icon_actor, nullptr);
  EXPECT_EQ(shell_.font8, nullptr);
  EXPECT_EQ(xres_First_Resource_File(), nullptr);
  EXPECT_EQ(xcursor_Get_Default_Cursor_Actor(), nullptr);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}

TEST_F(ShellExt, TheDosFrontEndLoadsOnlyTheTwoSmallFonts) {
  UseDosFrontend();
  // The names are the resources left out of the library. Opening still succeeds, so the DOS front
  // end does not require these two.
  PutLibrary({"font12", "font18"});
  ASSERT_EQ(Open(), 1);
  EXPECT_NE(shell_.font8, nullptr);
  EXPECT_NE(shell_.font6, nullptr);
  EXPECT_EQ(shell_.font12, nullptr);
  EXPECT_EQ(shell_.font18, nullptr);
  EXPECT_EQ(xfont_Get_FontID_Height(1), 6);
  EXPECT_EQ(xfont_Get_FontID_Height(3), 6) << "no third or fourth font";
}

// Every screen uses the shell's resources without testing them: a missing
// one ends the run through the fatal request, which names it.
TEST_F(ShellExt, AMissingShellResourceEndsTheRunNamingIt) {
  // In the first row omit is null and the library stays an empty file; each later row leaves out
  // one resource from an otherwise complete library.
  const struct {
    const char* omit;
    const char* named;
  } cases[] = {{nullptr, "the library itself"}, {"standard", "palette standard"}, {"icons", "icons"},
               {"cursors", "cursors"},          {"font8", "font8"},             {"font6", "font6"},
               {"font12", "font12"},            {"font18", "font18"}};
  for (const auto& c : cases) {
    host_.PutFile(0, "Kestra Data/RESOURCE/kestra.vrf", {});
    if (c.omit) PutLibrary({c.omit});
    // Without this, a message from an earlier row could satisfy the search below.
    log_.Clear();
    EXPECT_EQ(shellext_Open_Varnel(0), 0) << c.named;
    EXPECT_TRUE(log_.Contains(std::string("Cannot load ") + c.named + " from the shell library " +
                              folders_.Ks98("Kestra Data/RESOURCE/kestra.vrf")))
        << c.named;
    EXPECT_TRUE(Ostrel_FatalErrorRequested()) << c.named;
    EXPECT_EQ(g_quitRequested, 1) << c.named;
    // A failed open still needs its close. These opens bypass Open(), so opened_ stays false and
    // TearDown will not do it.
    shellext_Close_Varnel();  // what did load is released
    EXPECT_EQ(xres_First_Resource_File(), nullptr) << c.named;
    // The fatal and quit requests outlast the close; left set, they would make the next row's
    // checks pass by themselves.
    ResetOstrelState();
    g_quitRequested = 0;
  }
}

TEST_F(ShellExt, WithoutVideoTheRunEndsWithItsMessage) {
  // The library is complete, so the failure can come only from the video. That nothing was loaded
  // shows the video is opened first.
  PutLibrary();
  KsVarnel_Shutdown();  // the port's video cannot open without its host
  EXPECT_EQ(shellext_Open_Varnel(0), 0);
  EXPECT_TRUE(log_.Contains("Cannot create Varnel video surfaces"));
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
  EXPECT_EQ(shell_.library, nullptr) << "nothing is loaded without the video";
}

// A scene opens with no exit code and Esc on the options; its close saves
// the screen, faded first (the fade above the copy) when it was cut short.
TEST_F(ShellExt, ScenesKeepTheirBookkeepingAndFadeWhenCutShort) {
  PutLibrary();
  ASSERT_EQ(Open(), 1);
  EXPECT_EQ(shellext_Check_Last_Scene(1), 1) << "1 before any scene closed";
  // A stale code planted on purpose: reading -1 after the open proves that opening a scene resets
  // it.
  xerror_Set_Varnel_Exit(44);
  shellext_Open_Varnel_Scene(30);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  EXPECT_EQ(xerror_Get_Varnel_Escape_Function(nullptr), shellext_TryOpenOptions);
  EXPECT_EQ(shellext_Get_Cur_Scene(), 30);
  EXPECT_EQ(shellext_Is_Sudden_Scene_End(), 0);
  // Text still waiting when the scene closes has to be dropped, hence the count of 0 below.
  xfade_AddTimedText("line", 0, 10, 0, 0, 0, 1);
  // The baseline for both scenes: the first close must leave the depth unchanged, so the second
  // can be measured from the same number.
  int depth = varnel_task_depth();
  shellext_Close_Varnel_Scene(30);
  EXPECT_EQ(shellext_Get_Last_Scene(), 30);
  EXPECT_EQ(xfade_Get_Timed_Text_Count(), 0);
  EXPECT_EQ(varnel_task_depth(), depth) << "a scene that ended normally is saved at once";

  shellext_Open_Varnel_Scene(40);
  shellext_Sudden_Scene_End();
  shellext_Close_Varnel_Scene(40);
  EXPECT_EQ(varnel_task_depth(), depth + 2) << "the fade and, below it, the copy of the faded screen";
  EXPECT_TRUE(xfade_Fade_Active());
}

TEST_F(ShellExt, TheFilmsExitTestByKeyAndByFrontEnd) {
  enum Input { NONE, ENTER, SPACE, RIGHT, LEFT };
  // 11 is the scene that follows a film, 26 the one a skip leads to. Without the DOS front end
  // each tested key or click gives 26, even if the film has finished. Under DOS, Space and the
  // left button give 11 and Enter gives 26. Input marks the end as sudden; a film that runs out
  // does not.
  const struct {
    Input input;
    int finished;
    bool dos;
    int result;
    int out;
    int sudden;
  } cases[] = {
      {NONE, 0, false, 0, -1, 0},  {NONE, 1, false, 1, 11, 0},  {ENTER, 0, false, 1, 26, 1},
      {RIGHT, 1, false, 1, 26, 1}, {SPACE, 0, false, 1, 26, 1}, {LEFT, 0, false, 1, 26, 1},
      {SPACE, 0, true, 1, 11, 1},  {LEFT, 1, true, 1, 11, 1},   {ENTER, 0, true, 1, 26, 1},
  };
  PutLibrary();
  ASSERT_EQ(Open(), 1);
  for (const auto& c : cases) {
    // The switch is not undone inside the loop, so the DOS rows must stay last in the table.
    if (c.dos && !KsProfile_DosFrontend()) UseDosFrontend();
    shellext_Open_Varnel_Scene(10);
    switch (c.input) {
      case ENTER: Press(13); break;
      case SPACE: Press(32); break;
      case RIGHT: Click(2); break;
      case LEFT: Click(1); break;
      default: xio_Poll_Input(); break;
    }
    // -1 is no scene used here, so the first row shows that out is left alone while the film goes
    // on.
    ShellScene out = -1;
    EXPECT_EQ(shellext_Check_Scene_Exit(&out, 11, 26, c.finished), c.result) << c.input << " " << c.dos;
    EXPECT_EQ(out, c.out) << c.input << " " << c.dos;
    EXPECT_EQ(shellext_Is_Sudden_Scene_End(), c.sudden) << c.input << " " << c.dos;
  }
}

TEST_F(ShellExt, TransitRedirectsWhenTransitionsAreOff) {
  // Each row is a scene and its replacement. The second argument of the call decides only whether
  // a redirect also sets sudden_end: scene 40 becomes 45 with either 0 or 1, but the flag rises
  // only with 1.
  const int rows[42][2] = {
      {40, 45},   {43, 30},   {50, 60},   {53, 30},   {80, 112},  {250, 117}, {251, 117}, {252, 117}, {253, 117},
      {260, 2},   {261, 2},   {262, 2},   {266, 2},   {270, 3},   {271, 3},   {272, 3},   {276, 3},   {283, 4},
      {284, 4},   {285, 4},   {281, 4},   {290, 115}, {291, 115}, {292, 115}, {296, 115}, {300, 116}, {301, 116},
      {302, 116}, {306, 116}, {83, 30},   {286, 4},   {287, 4},   {288, 4},   {282, 4},   {273, 3},   {274, 3},
      {275, 3},   {277, 3},   {263, 2},   {264, 2},   {265, 2},   {267, 2}};
  for (const auto& row : rows) {
    shell_.sudden_end = 0;
    EXPECT_EQ(shellext_Convert_Transition(row[0], 0), row[1]) << row[0];
    EXPECT_EQ(shell_.sudden_end, 0) << row[0];
    EXPECT_EQ(shellext_Convert_Transition(row[0], 1), row[1]) << row[0];
    EXPECT_EQ(shell_.sudden_end, 1) << "a redirect cuts the scene short: " << row[0];
  }
  // Scenes without a redirect, including a negative and a very large number, come back unchanged
  // and leave the flag at 0 even when the second argument is 1.
  for (int scene : {310, 311, 312, 313, 30, 0, -1, 9999}) {
    shell_.sudden_end = 0;
    EXPECT_EQ(shellext_Convert_Transition(scene, 1), scene);
    EXPECT_EQ(shell_.sudden_end, 0) << scene;
  }
  // Under the DOS front end the DOS table answers.
  UseDosFrontend();
  // Static because a lambda that captures nothing, as a plain function pointer requires, can still
  // reach it. Scene 40 with mark 1 is recorded as 401, so one number checks both arguments.
  static int s_asked = 0;
  const KsShellLinks links = {[] {}, [](int scene, int mark) {
                                s_asked = scene * 10 + mark;
                                return 7;
                              }};
  shellext_Bind(&links);
  EXPECT_EQ(shellext_Convert_Transition(40, 1), 7);
  EXPECT_EQ(s_asked, 401);
}

TEST_F(ShellExt, InstalledContentIsLookedUpOncePerInstallation) {
  // The number in the file name is one more than the array index: SHIP1 sets entry 0 and TOUR2
  // entry 1. ship4 in lower case still sets entry 3, while TOUR5 lies in the other installation
  // and leaves entry 4 at 0.
  ASSERT_TRUE(folders_.PutKs98("Kestra Data/SHIP1.KID", "x"));
  ASSERT_TRUE(folders_.PutKs98("Kestra Data/ship4.kid", "x"));
  ASSERT_TRUE(folders_.PutKs98("Kestra Data/TOUR2.KID", "x"));
  ASSERT_TRUE(folders_.PutKs94("Kestra Data/TOUR5.KID", "x"));
  shellext_DetectInstalledContent();
  EXPECT_EQ(std::vector<uint16_t>(g_availableShips, g_availableShips + 6), (std::vector<uint16_t>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(std::vector<uint16_t>(g_availableTours, g_availableTours + 8),
            (std::vector<uint16_t>{0, 1, 0, 0, 0, 0, 0, 0}));
  // The same installation is not looked at again.
  ASSERT_TRUE(folders_.PutKs98("Kestra Data/TOUR1.KID", "x"));
  // TOUR1 now exists, but the second call keeps the earlier answer, so entry 0 stays 0.
  shellext_DetectInstalledContent();
  EXPECT_EQ(shipext_IsTourAvailable(0), 0);
  // Another installation's missions: its markers count.
  config_.WriteUser("version: 1\nflight:\n  version: \"ks94\"\n");
  char message[1024] = "";
  ASSERT_EQ(KsConfig_Load(config_.vfs(), message, sizeof message), 1) << message;
  shellext_DetectInstalledContent();
  EXPECT_EQ(shipext_IsShipAvailable(0), 0);
  EXPECT_EQ(shipext_IsTourAvailable(4), 1);
  EXPECT_EQ(shipext_IsTourAvailable(1), 0);
}

TEST_F(ShellExt, TheSoundPreferencesReachTheMusicSystemAndTheCdVolume) {
  // Only EXPECT checks follow, and they do not leave the test on failure, so the restore at the
  // end is always reached.
  const ShellPreferences saved = g_shellPreferences;
  // The levels equal volume * 127 / 16 rounded down: 8 gives 63, 1 gives 7 and 16 gives 127. With
  // music disabled the level is 0 even at volume 16.
  const struct {
    uint16_t enabled, volume;
    int level;
  } cases[] = {{1, 8, 63}, {1, 16, 127}, {0, 16, 0}, {1, 0, 0}, {1, 1, 7}};
  for (const auto& c : cases) {
    g_shellPreferences.music_enabled = c.enabled;
    g_shellPreferences.music_volume = c.volume;
    shellext_Set_Prefs_Sound();
    EXPECT_EQ(hilevel_SnGetMusicVol(), c.level) << c.enabled << " " << c.volume;
  }
  // Each of the five calls applies the CD volume, also the one with music disabled.
  EXPECT_EQ(music_volume_applies_, 5);
  g_shellPreferences = saved;
}

// Esc asks for the options and never ends the scene; it does nothing while a
// dialog is up, a fade runs, the view has not run or an in-flight menu is open.
TEST_F(ShellExt, EscOpensTheOptionsOnlyWhenTheSceneCanGiveWay) {
  PutLibrary();
  ASSERT_EQ(Open(), 1);
  VarnelView* view = xview_Get_Current_View();
  ASSERT_NE(view, nullptr);
  // Each blocked row differs from the first in one condition. A view time of 0 stands for a view
  // that has not run; scenes 360 and 363 refuse the request, while 364 allows it again.
  const struct {
    const char* what;
    int scene;
    int32_t view_time;
    bool dialog;
    bool fade;
    int requested;
  } cases[] = {{"running scene", 30, 5, false, false, 1}, {"first frame", 30, 0, false, false, 0},
               {"dialog", 30, 5, true, false, 0},        {"fade", 30, 5, false, true, 0},
               {"in-flight map", 360, 5, false, false, 0}, {"in-flight options", 363, 5, false, false, 0},
               {"after the menus", 364, 5, false, false, 1}};
  // The view needs only a non-null dialog pointer here, and the loop clears it again after the key
  // press.
  int dummy_dialog = 0;
  for (const auto& c : cases) {
    shellext_Open_Varnel_Scene(c.scene);
    view->view_time = c.view_time;
    view->dialogs = c.dialog ? &dummy_dialog : nullptr;
    if (c.fade) xfade_Start_Full_Fade(2, 2, 0, 0, 1);
    // Reading a request also clears it, so one left by an earlier row is not counted in this one.
    KsPort_ConsumeSettingsRequest();
    xerror_Set_Varnel_Exit(-1);
    Press(27);
    EXPECT_EQ(KsPort_ConsumeSettingsRequest(), c.requested) << c.what;
    EXPECT_EQ(xerror_Get_Varnel_Exit(), -1) << c.what;
    view->dialogs = nullptr;
    // Ends the fade of the fade row; if it still ran, the last row could not get its request.
    xfade_Create_Fade_Module();
  }
  // Called directly, the function raises the request and hands back the current exit code, 90,
  // without changing it to one of its own.
  xerror_Set_Varnel_Exit(90);
  EXPECT_EQ(shellext_OpenOptionsAndSave(), 90);
  EXPECT_EQ(KsPort_ConsumeSettingsRequest(), 1);
}

TEST_F(ShellExt, ArrowKeysMoveTheFocusOverAGrid) {
  // A list of four, and a 2 x 4 grid whose cells 4 and 5 share a position.
  const int16_t list_x[4] = {10, 10, 10, 10}, list_y[4] = {0, 20, 40, 60};
  const int16_t grid_x[8] = {0, 10, 20, 30, 0, 0, 20, 30}, grid_y[8] = {0, 0, 0, 0, 50, 50, 50, 50};
  const struct {
    bool grid;
    int16_t from;
    uint16_t key;
    int result;
    int16_t to;
  } cases[] = {
      {false, 0, SHELL_KEY_UP, 1, 3},   {false, 3, SHELL_KEY_DOWN, 1, 0}, {false, 1, SHELL_KEY_DOWN, 1, 2},
      {false, 2, SHELL_KEY_LEFT, 1, 2}, {false, 2, SHELL_KEY_RIGHT, 1, 2}, {false, 2, 'a', 0, 2},
      {true, 4, SHELL_KEY_RIGHT, 1, 6}, {true, 6, SHELL_KEY_LEFT, 1, 5},  {true, 5, SHELL_KEY_DOWN, 1, 1},
      {true, 1, SHELL_KEY_UP, 1, 5},    {true, 0, SHELL_KEY_LEFT, 1, 3},  {true, 7, SHELL_KEY_RIGHT, 1, 4},
      {true, 3, 0x1C0D, 0, 3},
  };
  for (const auto& c : cases) {
    int16_t focus = c.from;
    int result = c.grid ? shellext_MoveGridFocus(&focus, grid_x, grid_y, 2, 4, c.key)
                        : shellext_MoveGridFocus(&focus, list_x, list_y, 4, 1, c.key);
    EXPECT_EQ(result, c.result) << c.grid << " " << c.from << " " << c.key;
    EXPECT_EQ(focus, c.to) << c.grid << " " << c.from << " " << c.key;
  }
  // Cells that all share one position: the move comes back to the start.
  const int16_t same[3] = {5, 5, 5};
  // Skipping shared positions must still end when no cell differs: the arrow counts as handled and
  // the focus stays at 1.
  int16_t focus = 1;
  EXPECT_EQ(shellext_MoveGridFocus(&focus, same, same, 3, 1, SHELL_KEY_DOWN), 1);
  EXPECT_EQ(focus, 1);
}

TEST_F(ShellExt, ARoomsDoorIsHoveredInsideItsRectangleOnly) {
  // Rectangles are top, left, bottom, right; the bottom and right edges lie
  // outside.
  const VarnelRect doors[2] = {{134, 0, 420, 89}, {134, 529, 420, 640}};
  // The first door covers x 0 to 88 and y 134 to 419, so (88, 419) is its last point inside and
  // (89, 200) is already out.
  const struct {
    int16_t x, y;
    int door;
  } cases[] = {{0, 134, 0}, {88, 419, 0}, {89, 200, -1}, {40, 420, -1}, {40, 133, -1},
               {529, 200, 1}, {639, 419, 1}, {640, 200, -1}, {300, 300, -1}};
  for (const auto& c : cases) {
    // Starts at zero, so a 1 was written by this call. A miss returns -1 and leaves both flags at
    // 0.
    int16_t hovered[2] = {0, 0};
    EXPECT_EQ(shellext_HoveredDoor(doors, c.x, c.y, hovered), c.door) << c.x << "," << c.y;
    EXPECT_EQ(hovered[0], c.door == 0 ? 1 : 0) << c.x << "," << c.y;
    EXPECT_EQ(hovered[1], c.door == 1 ? 1 : 0) << c.x << "," << c.y;
  }
}

namespace {

// A screen whose library fails sends the player where its own Exit leads
// (the medal case, the award box, the pilot log: the briefing room they
// were opened from, or the registration); the in-flight screen back to its
// flight; the registration has none.
TEST(ShellSafeScreens, TheScreensWithAnExitGoBackWhereTheirExitLeads) {
  for (int scene : {125, 126, 130, 135, 136, 137})
    EXPECT_EQ(shellext_SafeScene(scene, nullptr), Uniform_ExitScene(scene, 1)) << scene;
  for (int scene : {127, 128, 131}) {
    // The name is an optional output, which the other loops decline by passing a null pointer.
    // Here it must give the wording for the destination, and that depends on the scene.
    const char* name = nullptr;
    EXPECT_EQ(shellext_SafeScene(scene, &name), PilotLog_ExitScene(scene)) << scene;
    EXPECT_STREQ(name, scene == 131 ? "the pilot registration" : "the briefing room") << scene;
  }
  for (int scene : {360, 361, 362, 363}) EXPECT_EQ(shellext_SafeScene(scene, nullptr), 351) << scene;
  // 0 is the answer for a screen that has no exit to go back to.
  for (int scene : {26, 28}) EXPECT_EQ(shellext_SafeScene(scene, nullptr), 0) << scene;
}

}  // namespace
