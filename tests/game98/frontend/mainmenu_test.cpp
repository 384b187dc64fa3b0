/*
 * Checks the main menu's door music, the music hand-over on leaving, the hot spots and labels, the
 * date extras and the pilot copy, first by direct calls and then by running the whole menu frame
 * by frame. Sound links are replaced by lambdas that write music calls as strings into one shared
 * log, so a test compares that log, order included, with an expected list. The scene tests open
 * the engine, feed pointer motion, buttons and keys through the host, and read the result from the
 * exit code, the actors and the task depth. The menu keeps its state in globals, so set-up and
 * tear-down bracket each test with resets.
 */
#include "game98/frontend/mainmenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/config/preferences.h"
#include "port/legacy/crt_random.h"
#include "shell_fixture.h"
#include "support/installations.h"
#include "support/framework_sound.h"
#include "support/pilot_files.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "game98/sound/quiet_shell_sound.h"

using namespace vantis_test;

namespace {

// The links are plain function pointers, which a lambda can become only if it captures nothing, so
// the log has to be a global. Tests clear it between steps to compare one step at a time.
std::vector<std::string> g_calls;
// Only the address counts: it gives the instance link a non-null pointer to return.
int g_instanceMark;
int32_t g_playingInstances = 1;  // of every sound

// The name field need not end in a zero: "halmarch" fills eight characters exactly, so the length
// is capped at 8. A null sound becomes "-", which is how it shows up in the expected lists.
std::string Named(VarnelSound* s) { return s ? std::string(s->name, strnlen(s->name, 8)) : "-"; }

// Records the music calls the concourse makes, by name and values.
KsShellSoundLinks RecordingLinks() {
  // Starting from the quiet table means a link not assigned below still has that table's entry.
  // The links that return 0 without logging are ones whose calls these tests do not compare.
  KsShellSoundLinks l = vantis_test::QuietShellSound();
  l.instance = [] { return reinterpret_cast<SonaryInstance*>(&g_instanceMark); };
  // The comma expression logs first and then yields the link's return value, here 0; the same form
  // is used in the links below.
  l.start_sound = [](VarnelSound* s) { return g_calls.push_back("start " + Named(s)), 0; };
  l.start_sfx = [](VarnelSound*) { return 0; };
  l.start_voice = [](VarnelSound*) { return 0; };
  l.stop_sound = [](VarnelSound* s) { return g_calls.push_back("stop " + Named(s)), s; };
  l.count_instances = [](VarnelSound*) { return g_playingInstances; };
  l.get_music_param = [](VarnelSound*, int16_t) { return 0; };
  l.set_trigger_context = [](VarnelSound* s, int16_t id) { g_calls.push_back("context " + Named(s) + " " + std::to_string(id)); };
  l.clear_triggers = [] { return g_calls.push_back("clear"), 0; };
  l.jump_midi = [](VarnelSound*, int32_t, int32_t, int32_t) { return 0; };
  l.scan_midi = [](VarnelSound*, int32_t, int32_t, int32_t) { return 0; };
  // Part number and on flag follow the name, so "part halmarch 3 1" is part 3 switched on.
  l.set_part_enabled = [](VarnelSound* s, int32_t part, int32_t on) {
    return g_calls.push_back("part " + Named(s) + " " + std::to_string(part) + " " + std::to_string(on)), 0;
  };
  l.set_hook = [](VarnelSound* s, int32_t a, int32_t b, int32_t c) {
    return g_calls.push_back("hook " + Named(s) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                             std::to_string(c)),
           0;
  };
  l.fade_volume = [](VarnelSound* s, int32_t target, int32_t time) {
    return g_calls.push_back("fade " + Named(s) + " " + std::to_string(target) + " " + std::to_string(time)), 0;
  };
  l.share_parts = [](VarnelSound* s, VarnelSound*) { return s; };
  // The last argument is left out of the text. "queue 269 - 95 300" therefore reads as type 269, a
  // null sound, then the two values 95 and 300.
  l.queue_trigger_command = [](int32_t type, VarnelSound* s, int32_t a, int32_t b, int32_t) {
    return g_calls.push_back("queue " + std::to_string(type) + " " + Named(s) + " " + std::to_string(a) + " " +
                             std::to_string(b)),
           0;
  };
  l.action = [](int32_t, VarnelSound*, int32_t, int32_t) { return 0; };
  l.pause = [] {};
  l.resume = [] {};
  l.stop_all = [] {};
  return l;
}

// Read by the captureless clock lambdas, so a test changes the menu's date by assigning here
// before it calls the menu.
time_t g_now;

// Base fixture for tests that call menu functions directly. It points the menu's two music globals
// at its own zeroed sounds, binds the recording links, clears the pilot copy and switches music
// on. Preferences and the shell pilot are saved first, because tests overwrite them and other
// tests share them.
class Concourse : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    saved_prefs_ = g_savedShellPreferences;
    saved_pilot_ = g_RegisterShellPilot;
    std::memset(&g_MainMenuPilotData, 0, sizeof g_MainMenuPilotData);
    g_calls.clear();
    g_playingInstances = 1;
    const KsShellSoundLinks links = RecordingLinks();
    soundext_Bind(&links);
    std::memset(&march_, 0, sizeof march_);
    // Eight bytes are copied without the terminator, since the name is exactly as long as the part
    // of the field that Named reads.
    std::memcpy(march_.name, "halmarch", 8);
    std::memset(&security_, 0, sizeof security_);
    std::memcpy(security_.name, "security", 8);
    g_mainMenuMarch = &march_;
    g_mainMenuSecurity = &security_;
    // -1 stands for no door yet, so a test can tell a rule that did nothing from one that recorded
    // door 0.
    g_MainMenuLastMusicDoorId = -1;
    g_savedShellPreferences.music_enabled = 1;
    g_shellPreferences.sfx_enabled = 1;
  }
  void TearDown() override {
    // The globals point at members of this fixture, which is destroyed after the test, so they
    // have to be cleared here or they would dangle into the next one.
    g_mainMenuMarch = g_mainMenuSecurity = nullptr;
    g_MainMenuLastMusicDoorId = -1;
    soundext_Bind(nullptr);
    KsMainMenu_SetClock(nullptr);
    g_savedShellPreferences = saved_prefs_;
    g_RegisterShellPilot = saved_pilot_;
    ShellHost::TearDown();
  }
  VarnelSound march_, security_;
  ShellPreferences saved_prefs_;
  RegisterFastPilotRecord saved_pilot_;
};

}  // namespace

// Opening and closing edges of doors 0-2 change the march; doors 3-5 and
// the frames between the edges change nothing.
TEST_F(Concourse, TheDoorMusicRuleActsOnItsEdges) {
  // Each row gives the arguments, the calls expected in order and the door recorded afterwards.
  // Doors 0, 1 and 2 drive parts 3, 5 and 6. Opening on frame 0 switches the part on, sets the
  // hook with 0 and raises the volume, while closing sets the hook with 1 and fades to 95. Door 2
  // has a further pair of edges while still hovered: frame 4 with word 0 acts like a closing,
  // frame 5 with word 1 like an opening. Door 0 on frame 4 does nothing.
  const struct {
    int door, hovered, frame, word;
    std::vector<std::string> calls;
    int last;
  } cases[] = {
      {0, 1, 0, 0, {"part halmarch 3 1", "hook halmarch 2 0 3", "fade halmarch 110 120"}, 0},
      {0, 0, 1, 0, {"hook halmarch 2 1 3", "fade halmarch 95 180"}, 0},
      {1, 1, 0, 0, {"part halmarch 5 1", "hook halmarch 2 0 5", "fade halmarch 110 120"}, 1},
      {2, 1, 0, 0, {"part halmarch 6 1", "hook halmarch 2 0 6", "fade halmarch 105 120"}, 2},
      {2, 0, 1, 0, {"hook halmarch 2 1 6", "fade halmarch 95 180"}, 2},
      {2, 1, 4, 0, {"hook halmarch 2 1 6", "fade halmarch 95 180"}, 2},
      {2, 1, 5, 1, {"part halmarch 6 1", "hook halmarch 2 0 6", "fade halmarch 105 120"}, 2},
      {0, 1, 1, 0, {}, -1},
      {0, 0, 0, 0, {}, -1},
      {0, 1, 4, 0, {}, -1},
      {3, 1, 0, 0, {}, -1},
      {5, 0, 1, 0, {}, -1},
  };
  for (const auto& c : cases) {
    // Both the log and the last door start afresh for each row. Otherwise a row that expects no
    // change would still see the door recorded by the row before it.
    g_calls.clear();
    g_MainMenuLastMusicDoorId = -1;
    mainmenu_UpdateDoorMusic(c.door, c.hovered, c.frame, c.word);
    EXPECT_EQ(g_calls, c.calls) << c.door << " " << c.hovered << " " << c.frame;
    EXPECT_EQ(g_MainMenuLastMusicDoorId, c.last) << c.door;
  }
}

TEST_F(Concourse, TheHandOverFollowsTheExit) {
  // Leaving for scene 28 hands over to no other music: the security music is stopped outright and
  // the march is faded down to 0, with no trigger queued.
  mainmenu_CloseMusic_For(28);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"fade halmarch 127 180", "stop security", "fade halmarch 0 120"}));
  g_calls.clear();
  mainmenu_CloseMusic_For(40);  // the target's library is missing here: no target music
  EXPECT_EQ(g_calls, (std::vector<std::string>{"fade halmarch 127 180", "clear", "fade halmarch 127 120",
                                               "hook halmarch 0 1 0", "context halmarch 1", "queue 8 - 0 0",
                                               "queue -1 - 0 0"}));
  g_calls.clear();
  // The sequence is the one for 40 with one more queued command, type 269 carrying the scene
  // number 95 and 300, placed before the closing "queue -1".
  mainmenu_CloseMusic_For(95);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"fade halmarch 127 180", "clear", "fade halmarch 127 120",
                                               "hook halmarch 0 2 0", "context halmarch 1", "queue 8 - 0 0",
                                               "queue 269 - 95 300", "queue -1 - 0 0"}));
  g_calls.clear();
  // For 130 just the opening fade is made; the triggers are not cleared and nothing is queued.
  mainmenu_CloseMusic_For(130);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"fade halmarch 127 180"}));
  g_calls.clear();
  // The music preference is honoured before the first call, so even the opening fade to 127 is
  // absent.
  g_savedShellPreferences.music_enabled = 0;
  mainmenu_CloseMusic_For(28);
  EXPECT_TRUE(g_calls.empty());
}

// The tour desk's hand-over readies the march as every hand-over does: a
// march that stopped starts again (the security music fading out) before its
// triggers hand over to the desk's music.
TEST_F(Concourse, TheTourDeskHandOverReadiesTheMarchFirst) {
  // The nine calls that follow the readying, the same whether or not the march had to be
  // restarted. They fall into two groups, each closed by "queue -1": the first is made under
  // context 2, the second under context 1.
  const std::vector<std::string> desk = {"context halmarch 2",  "queue 263 halmarch 3 0", "queue -1 - 0 0",
                                         "hook halmarch 0 1 0", "context halmarch 1",     "queue 8 - 0 0",
                                         "queue 281 halmarch 0 0", "queue 269 - 95 300",  "queue -1 - 0 0"};
  // One instance means the march still plays, none that it has stopped. The first pass expects 2 +
  // 1 + 9 = 12 calls; the second expects 14, because the security fade and the new start come
  // between "clear" and the fade to 127.
  for (int32_t playing : {1, 0}) {
    SCOPED_TRACE(playing);
    g_playingInstances = playing;
    g_calls.clear();
    mainmenu_CloseMusic_For(70);
    std::vector<std::string> expected = {"fade halmarch 127 180", "clear"};
    if (!playing) expected.insert(expected.end(), {"fade security 0 60", "start halmarch"});
    expected.push_back("fade halmarch 127 120");
    expected.insert(expected.end(), desk.begin(), desk.end());
    EXPECT_EQ(g_calls, expected);
  }
  // The other hand-overs ready it the same way.
  g_calls.clear();
  // The loop ended with no instances playing, and that count still holds here, so this hand-over
  // also has to restart the march. Only the first five calls are compared, as what comes after
  // them depends on the target scene.
  mainmenu_CloseMusic_For(40);
  EXPECT_EQ(std::vector<std::string>(g_calls.begin(), g_calls.begin() + 5),
            (std::vector<std::string>{"fade halmarch 127 180", "clear", "fade security 0 60", "start halmarch",
                                      "fade halmarch 127 120"}));
}

TEST_F(Concourse, HotSpotsLabelsAndScenesFollowThePilotsTour) {
  char label[64];
  // A zero pilot: no tour active, so the tour door is absent and the desk offers a new tour.
  EXPECT_FALSE(mainmenu_Hotspot_Available(2));
  // The point lies inside the tour door's area, as the same call gives 2 once a tour is active. A
  // hot spot that is not available is passed over in the hit test as well.
  EXPECT_EQ(mainmenu_Hotspot_At(500, 150), -1);
  EXPECT_EQ(mainmenu_Hotspot_At(480, 190), 6);
  ASSERT_TRUE(mainmenu_Title_Label(6, label, sizeof label));
  EXPECT_STREQ(label, "New Tour");
  // Two fields decide together: the current tour is an index, and the status at that index must
  // say active. Index 1 is shown to the player as Tour II.
  g_MainMenuPilotData.current_tour = 1;
  g_MainMenuPilotData.tour_status[1] = 1;
  EXPECT_TRUE(mainmenu_Hotspot_Available(2));
  EXPECT_EQ(mainmenu_Hotspot_At(500, 150), 2);
  ASSERT_TRUE(mainmenu_Title_Label(2, label, sizeof label));
  EXPECT_STREQ(label, "Continue Tour II");
  ASSERT_TRUE(mainmenu_Title_Label(6, label, sizeof label));
  EXPECT_STREQ(label, "Change Tours");
  // This overwrites the active tour's status too, so the desk has neither a tour to start nor one
  // to change and offers the cutscenes instead.
  for (int t = 0; t < 8; ++t) g_MainMenuPilotData.tour_status[t] = 3;
  ASSERT_TRUE(mainmenu_Title_Label(6, label, sizeof label));
  EXPECT_STREQ(label, "View TOD Cutscenes");

  // Indexed by hot spot. With the statuses left at 3 by the loop above, hot spot 2 selects no
  // scene and gives -1.
  const int scenes[7] = {40, 50, -1, 95, 90, 28, 70};
  shipext_Set_Mission_Outcome(0);
  for (int h = 0; h < 7; ++h) EXPECT_EQ(mainmenu_Select_Hotspot(h), scenes[h]) << h;
  // Hot spot 4 is the film room, and 5 and 6 are selected after it, so this also shows that those
  // two leave the stored outcome alone.
  EXPECT_EQ(shipext_Get_Mission_Outcome(), 16) << "the film room stores its outcome";
  // Hot spots run from 0 to 6, so 7 is the first number past the end and gets no label.
  EXPECT_FALSE(mainmenu_Title_Label(7, label, sizeof label));
}

TEST_F(Concourse, TheDateAndTheAmbientExtras) {
  KsMainMenu_SetClock([] { return g_now; });
  struct tm day = {};
  // In struct tm the year counts from 1900 and the month from 0, so 98, 11 and 25 make 25 December
  // 1998. Noon keeps the local date clear of midnight, where an hour's daylight-saving shift could
  // move it to a neighbouring day.
  day.tm_year = 98;
  day.tm_mon = 11;
  day.tm_mday = 25;
  day.tm_hour = 12;
  g_now = mktime(&day);
  char date[16];
  KsMainMenu_GetDate(date, sizeof date);
  EXPECT_STREQ(date, "12/25/98");
  // The generator is shared state: its position is kept here and put back at the end so that later
  // code draws as if this test had not run. The fixed seed makes the counts below the same on each
  // run.
  uint32_t saved = KsCrtRandom_State();
  KsCrtRandom_Seed(1);
  // Bit 0 is the date's extra and does not depend on chance; bits 1 and 2 are the random ones
  // counted below.
  EXPECT_EQ(mainmenu_Ambient_Extras() & 1, 1);
  day.tm_mday = 24;
  g_now = mktime(&day);
  // Over 256 x 256 visits each of the random extras shows about once in 256.
  int wind = 0, shake = 0;
  for (int i = 0; i < 65536; ++i) {
    int extras = mainmenu_Ambient_Extras();
    EXPECT_EQ(extras & 1, 0);
    wind += (extras >> 1) & 1;
    shake += (extras >> 2) & 1;
  }
  // 65536 visits at about one in 256 give around 256 showings. The limits are half and double
  // that, wide enough for chance but narrow enough to catch a wrong rate.
  EXPECT_GT(wind, 128);
  EXPECT_LT(wind, 512);
  EXPECT_GT(shake, 128);
  EXPECT_LT(shake, 512);
  KsCrtRandom_SetState(saved);
}

TEST_F(Concourse, ThePilotCopyComesFromTheCurrentPilotsFile) {
  std::vector<uint8_t> bytes = PilotFileOf(0, 2, 77, 3);
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(bytes.begin(), bytes.end())));
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  ASSERT_EQ(mainmenu_LoadPilotRecord(), 1);
  EXPECT_EQ(g_MainMenuPilotData.current_tour, 3);
  EXPECT_EQ(g_MainMenuPilotData.points, 77u);
  // No file exists under this name. The load reports 0 but still rewrites the copy, so the 77
  // points read for ACE must be gone.
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "GONE");
  EXPECT_EQ(mainmenu_LoadPilotRecord(), 0);
  // Not the previous pilot's career: a new pilot's record.
  EXPECT_EQ(g_MainMenuPilotData.points, 0u);
  EXPECT_EQ(g_MainMenuPilotData.current_tour, 0);
  // 255 rather than 0 tells a new pilot's record from one that was merely cleared to zeros.
  EXPECT_EQ(g_MainMenuPilotData.tour_last_mission[0], 255);
}

namespace {

// Runs the real menu on top of the base fixture: engine open, scene 30 open, tasks stepped by
// hand. Tests start the menu with mainmenu_Main_Menu and then alternate host input with calls to
// Frame.
class ConcourseScene : public Concourse {
 protected:
  void SetUp() override {
    Concourse::SetUp();
    // The base set-up has just switched music on and hooked in its two sounds; both are undone so
    // that the scene tests run without music.
    g_mainMenuMarch = g_mainMenuSecurity = nullptr;
    g_savedShellPreferences.music_enabled = 0;
    PutLibrary();
    std::string mm = ConcourseLibraryVrf();
    host_.PutFile(0, "Kestra Data/RESOURCE/mm640.vrf", std::vector<uint8_t>(mm.begin(), mm.end()));
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    shellext_Open_Varnel_Scene(30);
  }
  // Tasks go first, while the scene and library they use are still open. A failed ASSERT can end a
  // test with the menu still stacked, so this cannot rely on the test having unwound it.
  void TearDown() override {
    varnel_task_clear_all();
    shellext_Close_Varnel();
    Concourse::TearDown();
  }
  // Steps the engine in tenths of a second until the view's own time moves on, which is what the
  // tests count as one frame. The limit of ten steps, one second in all, keeps a view that has
  // stopped advancing from hanging the test.
  void Frame() {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
};

}  // namespace

// Hovering a door opens it one frame a frame; a click leads to its room.
TEST_F(ConcourseScene, ADoorOpensUnderThePointerAndAClickLeadsToItsRoom) {
  const struct {
    int16_t x, y;
    int scene, outcome;
  } cases[] = {{300, 150, 50, 0}, {470, 290, 90, 16}, {600, 350, 28, 0}, {100, 150, 40, 0}};
  for (const auto& c : cases) {
    // The film room row leaves 16 behind, and the exit code of one row would end the next at once,
    // so both are reset before the menu opens again.
    shipext_Set_Mission_Outcome(0);
    xerror_Clear_Varnel_Exit();
    const int depth = varnel_task_depth();
    mainmenu_Main_Menu(&shell_);
    // The menu stacks two tasks, and both must be gone again before the next row starts.
    ASSERT_EQ(varnel_task_depth(), depth + 2);
    // The pointer starts at (147, 100) and moves by the host's motion.
    host_.mouse_dx = (int16_t)(c.x - 147);
    host_.mouse_dy = (int16_t)(c.y - 100);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(xio_Mouse_X(), c.x);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
    int hotspot = mainmenu_Hotspot_At(c.x, c.y);
    ASSERT_GE(hotspot, 0);
    // The hot spot's entry holds a door index, which picks the name the door's actor is found by.
    // Going through the table checks the door that belongs to the point, not one named by hand.
    VarnelActor* door =
        xactor_Find_Actor(VarnelResTypeOf("ANIM"), g_mainMenuDoorNames[g_mainMenuHotspots[hotspot].door]);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->state, 1) << "opened to its last frame";
    host_.mouse_buttons = 1;
    Frame();
    host_.mouse_buttons = 0;
    // The press reaches the view a frame later, and the release a frame after it.
    for (int i = 0; i < 3 && xerror_Get_Varnel_Exit() == -1; ++i) Frame();
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.scene);
    EXPECT_EQ(shipext_Get_Mission_Outcome(), c.outcome);
    // Setting the exit code does not remove the tasks by itself; further frames let them finish,
    // and the limit turns a menu that never leaves into a failed check below.
    for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
    EXPECT_EQ(varnel_task_depth(), depth);
  }
}

// The title names the room under the pointer for as long as it is there;
// arrow keys move the focus over the rooms (cell 5 stands where cell 4 does
// and is passed over) with the pointer on the room, and Enter clicks there.
TEST_F(ConcourseScene, TheTitleNamesTheRoomAndKeysWalkToIt) {
  const int depth = varnel_task_depth();
  mainmenu_Main_Menu(&shell_);
  host_.mouse_dx = 300 - 147;
  host_.mouse_dy = 150 - 100;
  for (int i = 0; i < 3; ++i) Frame();
  VarnelActor* title = mainmenu_Title_Actor();
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(xactor_Is_Actor_Visible(title));
  // The title keeps the number of the hot spot it names: 1 here for the middle door, 4 further
  // down for the film room.
  EXPECT_EQ(title->user2, 1);
  VarnelRect stars, door;
  xactor_Get_Actor_Frame(xactor_Find_Actor(VarnelResTypeOf("DELT"), "mm-stars"), &stars);
  xactor_Get_Actor_Rect(xactor_Find_Actor(VarnelResTypeOf("ANIM"), "mm-tpmdr"), &door);
  EXPECT_TRUE(xrect_Equal_Rect(&stars, &door)) << "the stars show through the middle door";
  host_.mouse_dx = 0;
  // Motion adds to where the pointer is, so it goes from (300, 150) to (300, 250), where no hot
  // spot lies.
  host_.mouse_dy = 100;  // the floor
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(xactor_Is_Actor_Visible(title));

  // Focus cells and hot spots are numbered separately. From cell 4 the right arrow lands on cell
  // 6, and the pointer position stored for cell 6 hits hot spot 4.
  g_MainMenuFocus = 4;
  Press(SHELL_KEY_RIGHT);
  Frame();
  Frame();
  EXPECT_EQ(g_MainMenuFocus, 6);
  EXPECT_EQ(xio_Mouse_X(), g_MainMenuPointerX[6]);
  EXPECT_EQ(mainmenu_Hotspot_At(xio_Mouse_X(), xio_Mouse_Y()), 4) << "the film room";
  for (int cell = 0; cell < 8; ++cell) {
    if (cell == 2) continue;  // the tour door is there only for an active tour
    EXPECT_GE(mainmenu_Hotspot_At(g_MainMenuPointerX[cell], g_MainMenuPointerY[cell]), 0) << cell;
  }
  Frame();
  EXPECT_EQ(title->user2, 4);
  // Keys act as buttons: Enter clicks at the pointer (read by the view's own poll).
  host_.keys.push_back(13);
  for (int i = 0; i < 4 && xerror_Get_Varnel_Exit() == -1; ++i) Frame();
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 90);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) {
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_FALSE(xio_Is_Key_Buttons()) << "the continuation turns them off";
}

// An arrow key moves the focus once: the pointer goes onto the room the
// focus stands on and stays there while the frames go on.
TEST_F(ConcourseScene, AnArrowKeyMovesTheFocusOnce) {
  const int depth = varnel_task_depth();
  mainmenu_Main_Menu(&shell_);
  Frame();
  ASSERT_EQ(g_MainMenuFocus, 1);
  // Builds a step from the key, the cell expected after it and the room's rectangle, taken from
  // the menu's own table so that the limits follow the layout.
  const auto to = [](int key, int cell, int hotspot, const char* room) {
    const MainMenuHotspot& h = g_mainMenuHotspots[hotspot];
    return ArrowStep{key, cell, h.left, h.top, h.right, h.bottom, room};
  };
  // The walk starts on cell 1 and goes 2, 3, 7, 6, 5, 1, 0: along the top, down, back along the
  // bottom and up again. Cell 4 is not visited, since it shares its place with cell 5.
  ExpectArrowSteps({to(SHELL_KEY_RIGHT, 2, 2, "the tour door"), to(SHELL_KEY_RIGHT, 3, 6, "the tour desk"),
                    to(SHELL_KEY_DOWN, 7, 5, "registration"), to(SHELL_KEY_LEFT, 6, 4, "the film room"),
                    to(SHELL_KEY_LEFT, 5, 3, "the tech room"), to(SHELL_KEY_UP, 1, 1, "the middle door"),
                    to(SHELL_KEY_LEFT, 0, 0, "the left door")},
                   [this] { Frame(); }, &g_MainMenuFocus);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  // Moving the focus chooses nothing, so the exit is set by hand to let the menu's tasks unwind.
  xerror_Set_Varnel_Exit(40);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
  EXPECT_EQ(varnel_task_depth(), depth);
}

// On 25 December the "wave" extra plays over the concourse; other days it does not.
TEST_F(ConcourseScene, TheChristmasExtraFollowsTheInjectedDate) {
  KsMainMenu_SetClock([] { return g_now; });
  struct tm day = {};
  day.tm_year = 98;
  day.tm_mon = 11;
  day.tm_hour = 12;
  for (int mday : {25, 26}) {
    day.tm_mday = mday;
    // The date must be in place before the menu opens, and each pass opens it anew, so the second
    // pass shows that the extra is not carried over from the 25th.
    g_now = mktime(&day);
    xerror_Clear_Varnel_Exit();
    const int depth = varnel_task_depth();
    mainmenu_Main_Menu(&shell_);
    Frame();
    VarnelActor* wave = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "wave");
    EXPECT_EQ(wave != nullptr, mday == 25) << mday;
    if (wave) {
      EXPECT_EQ(wave->draw_function, mainmenu_draw_AmbientAnimation);
    }
    xerror_Set_Varnel_Exit(28);
    for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
}

// The march found playing is faded in and kept; found loaded but silent it
// is kept and drives the security music's release.
TEST_F(Concourse, TheMarchIsFoundBeforeItIsLoaded) {
  // With the globals empty the menu has to find the march by name. The links report one instance,
  // so it counts as playing: the log shows a fade to 95 and no start.
  g_mainMenuMarch = g_mainMenuSecurity = nullptr;
  FrameworkSound march(VARNEL_SOUND_KIND_MUSIC, {0, 0, 0, 0});
  xsound_Set_Sound_Name(march.sound, varnel_host_music_type(), "halmarch");
  mainmenu_OpenMusic(nullptr, nullptr);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"fade halmarch 95 300"}));
  EXPECT_EQ(g_mainMenuMarch, march.sound);
  EXPECT_TRUE(xsound_Is_Sound_Keep(march.sound));
  g_calls.clear();
  g_savedShellPreferences.music_enabled = 0;
  mainmenu_OpenMusic(nullptr, nullptr);
  EXPECT_TRUE(g_calls.empty());
  g_mainMenuMarch = nullptr;
  // The keep mark set by the menu is taken off before the local sound goes out of scope.
  xsound_Clear_Sound_Keep(march.sound);
}

// The march's music function lets "security" go (keep mark and all) as soon
// as it no longer plays as one instance; while it does, it stays.
TEST_F(Concourse, TheMarchReleasesTheSecurityMusicOnceItHasStopped) {
  FrameworkSound security(VARNEL_SOUND_KIND_MUSIC, {0, 0, 0, 0});
  xsound_Set_Sound_Name(security.sound, varnel_host_music_type(), "security");
  // The keep mark is set so that the release below is shown to work on a kept sound too.
  xsound_Set_Sound_Keep(security.sound);
  mainmenu_user_Music(nullptr, 5);  // these links report one instance
  EXPECT_EQ(xsound_Find_Gmid("security"), security.sound);
  std::vector<std::string> calls;
  RecordShellSoundCalls(&calls);  // these report none
  mainmenu_user_Music(nullptr, 6);
  EXPECT_EQ(xsound_Find_Gmid("security"), nullptr);
  security.sound = nullptr;  // freed by the concourse
  // The recorder holds the address of the local list, so it has to let go before the function
  // returns.
  RecordShellSoundCalls(nullptr);
}
