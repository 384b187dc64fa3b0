#include "game98/frontend/filmview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <algorithm>

#include "game98/frontend/shellext.h"
#include "port/record/recording_file.h"
#include "port/session/port.h"
#include "varnel/xio.h"
#include "shell_fixture.h"
#include "game98/frontend/shell_preferences.h"
#include "port/config/preferences.h"
#include "game98/sound/soundext.h"
#include "support/installations.h"
#include "varnel/task.h"
#include "varnel/xres.h"
#include "varnel/host.h"
#include "varnel/xsound.h"
#include "varnel/xdialog.h"
#include "varnel/xinput.h"
#include "varnel/xerror.h"
#include "varnel/xview.h"

namespace {

class FilmRoom : public vantis_test::ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    PutLibrary();
    PutSceneLibrary("filmview.vrf");  // tests that draw the room put their own
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
  }
  void TearDown() override {
    varnel_task_clear_all();
    shellext_Close_Varnel();
    std::snprintf(g_ReplayClipName, sizeof g_ReplayClipName, "test");
    g_filmviewReturnToConcourse = 1;
    g_filmviewEntryCount = 0;
    g_filmviewSelectedName[0] = '\0';
    ShellHost::TearDown();
  }
  // Recordings F00 .. F<n-1>, each of (i + 1) KB less a byte, and a file of
  // another kind that is never listed.
  void PutRecordings(int n) {
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, i % 2 ? "F%02d.CLP" : "F%02d.clp", i);
      ASSERT_TRUE(folders_.PutUser(name, std::string((size_t)(1024 * (i + 1) - 1), 'x')));
    }
    ASSERT_TRUE(folders_.PutUser("ACE.PLT", "x"));
  }
  bool UserFileExists(const std::string& name) { return std::filesystem::exists(folders_.User(name)); }
};

// Seventeen recordings make two pages; the arrows show the second page's
// only entry and select it, and wrap back to the first.
TEST_F(FilmRoom, RecordingsAreListedOnPagesOfSixteen) {
  PutRecordings(17);
  ASSERT_EQ(FilmView_ReadListing(), 17);
  EXPECT_EQ(g_filmviewPageCount, 2);
  EXPECT_STREQ(g_filmviewSelectedName, "F00");
  EXPECT_EQ(FilmView_Entry(2)->size_kb, 3);
  EXPECT_STREQ(FilmView_Entry(1)->file, "F01.CLP");
  FilmView_TurnPage(1);
  EXPECT_EQ(g_filmviewCurrentPage, 1);
  EXPECT_EQ(g_filmviewFirstShown, 16);
  EXPECT_STREQ(g_filmviewSelectedName, "F16");
  EXPECT_EQ(g_filmviewClicks, 0);
  FilmView_TurnPage(1);
  EXPECT_EQ(g_filmviewCurrentPage, 0);
  EXPECT_STREQ(g_filmviewSelectedName, "F00");
  FilmView_TurnPage(-1);
  EXPECT_EQ(g_filmviewCurrentPage, 1);
}

// A second click on the same entry plays it; single clicks on two entries
// do not.
TEST_F(FilmRoom, ASecondClickOnAnEntryPlaysIt) {
  PutRecordings(5);
  ASSERT_EQ(FilmView_ReadListing(), 5);
  EXPECT_EQ(FilmView_Select(3, 1), 0);
  EXPECT_EQ(FilmView_Select(4, 1), 0);
  EXPECT_EQ(FilmView_Select(4, 1), 1);
  EXPECT_EQ(FilmView_Select(99, 0), 0);  // clamped to the last entry
  EXPECT_EQ(g_filmviewSelected, 4);
}

// Deleting removes the file by its listed name (any case of extension);
// the last entry's deletion selects entry 0; a file that cannot be removed
// stays listed and the room says so.
TEST_F(FilmRoom, DeletingRemovesTheListedFileOrSaysWhyNot) {
  PutRecordings(3);
  ASSERT_EQ(FilmView_ReadListing(), 3);
  FilmView_Select(2, 0);
  ASSERT_EQ(FilmView_DeleteSelected(), 1);
  EXPECT_FALSE(UserFileExists("F02.clp"));
  EXPECT_EQ(g_filmviewEntryCount, 2);
  EXPECT_EQ(g_filmviewSelected, 0);
  EXPECT_STREQ(g_filmviewSelectedName, "F00");
  FilmView_Select(1, 0);
  std::filesystem::remove(folders_.User("F01.CLP"));  // gone behind the room's back
  EXPECT_EQ(FilmView_DeleteSelected(), 0);
  EXPECT_EQ(g_filmviewEntryCount, 2);
  EXPECT_STREQ(g_filmviewSelectedName, "F01");
  EXPECT_NE(std::string(g_filmviewMessage).find("F01"), std::string::npos);
  EXPECT_TRUE(UserFileExists("F00.clp"));
}

// The return target comes from the scene the pilot came from and outlives a
// replay; playing stores the film as the last film.
TEST_F(FilmRoom, TheRoomReturnsWhereThePilotCameFrom) {
  FilmView_Enter(95);
  EXPECT_EQ(g_ReplayClipName[0], '\0');
  EXPECT_EQ(FilmView_Finish(2), 95);
  std::snprintf(g_filmviewSelectedName, sizeof g_filmviewSelectedName, "F03");
  EXPECT_EQ(FilmView_Finish(1), 350);
  EXPECT_STREQ(g_ReplayClipName, "F03");
  FilmView_Enter(350);
  EXPECT_STREQ(g_ReplayClipName, "F03");
  EXPECT_EQ(FilmView_Finish(0), 95);
  g_filmviewSelectedName[0] = '\0';
  FilmView_UseLastFilm();
  EXPECT_STREQ(g_filmviewSelectedName, "F03");
  FilmView_Enter(30);
  g_filmviewSelectedName[0] = '\0';
  EXPECT_EQ(FilmView_Finish(1), 30);
}

// The arrow keys: two points up or down with the wrap past the ends, left
// and right across a pair; the pointer follows.
TEST_F(FilmRoom, TheArrowKeysMoveOverTheFocusPoints) {
  const struct {
    int focus;
    uint16_t key;
    int next;
  } cases[] = {{0, SHELL_KEY_UP, 18},    {1, SHELL_KEY_UP, 19},     {5, SHELL_KEY_UP, 3},   {20, SHELL_KEY_DOWN, 2},
               {21, SHELL_KEY_DOWN, 3}, {4, SHELL_KEY_DOWN, 6},   {6, SHELL_KEY_LEFT, 7}, {17, SHELL_KEY_RIGHT, 16},
               {3, 'a', -1}};
  for (const auto& c : cases) EXPECT_EQ(FilmView_MoveFocus(c.focus, c.key), c.next) << c.focus;
  int16_t x = 0, y = 0;
  FilmView_FocusPoint(15, &x, &y);
  EXPECT_EQ(x, 130);
  EXPECT_EQ(y, 60);
  FilmView_FocusPoint(19, &x, &y);
  EXPECT_EQ(x, 124);
  EXPECT_EQ(y, 96);
}

// The room over the shell: Enter plays the selected film.
TEST_F(FilmRoom, EnterPlaysTheSelectedFilm) {
  PutRecordings(2);
  shellext_Open_Varnel_Scene(90);
  const int depth = varnel_task_depth();
  filmview_FilmView(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  EXPECT_EQ(g_filmviewEntryCount, 2);
  host_.now_us += 100000;
  varnel_task_run_frame();
  Press(13);
  for (int i = 0; i < 5 && xerror_Get_Varnel_Exit() == -1; ++i) {
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 350);
  EXPECT_STREQ(g_ReplayClipName, "F00");
}

// The list runs as a modal dialog over the room; "Delete Film" asks first,
// and the question's "Delete Film" removes the recording; "Exit Film Room"
// ends the list and the room returns whence the pilot came.
TEST_F(FilmRoom, TheListAndTheDeleteQuestionRunAsDialogs) {
  PutRecordings(2);
  shellext_Open_Varnel_Scene(30);
  shellext_Close_Varnel_Scene(30);
  shellext_Open_Varnel_Scene(90);
  filmview_FilmView(&shell_);
  auto frame = [&] {
    host_.now_us += 100000;
    varnel_task_run_frame();
  };
  // The live pointer moves at once; the press and the release are held
  // until a poll has seen them.
  auto click = [&](int16_t x, int16_t y) {
    int16_t live_x = 0, live_y = 0;
    xio_Get_Live_Mouse_Position(&live_x, &live_y);
    host_.mouse_dx = (int16_t)(x - live_x);
    host_.mouse_dy = (int16_t)(y - live_y);
    for (int i = 0; i < 3; ++i) frame();
    host_.mouse_buttons = 1;
    for (int i = 0; i < 20 && !xio_Any_Button(); ++i) frame();
    host_.mouse_buttons = 0;
    for (int i = 0; i < 20 && !xio_Any_Button_Release(); ++i) frame();
    frame();
    frame();
  };
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(KsFilmView_IsFileDialogActive());
  EXPECT_TRUE(xdialog_Is_Dialog_Running());
  ASSERT_STREQ(g_filmviewSelectedName, "F00");
  click(200, 240);  // Delete Film: the question
  EXPECT_TRUE(UserFileExists("F00.clp"));
  click(380, 250);  // Exit: nothing removed
  EXPECT_TRUE(UserFileExists("F00.clp"));
  EXPECT_EQ(g_filmviewEntryCount, 2);
  click(200, 240);
  click(260, 250);  // Delete Film
  EXPECT_FALSE(UserFileExists("F00.clp"));
  EXPECT_EQ(g_filmviewEntryCount, 1);
  EXPECT_STREQ(g_filmviewSelectedName, "F01");
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  click(400, 270);  // Exit Film Room
  for (int i = 0; i < 3 && xerror_Get_Varnel_Exit() == -1; ++i) frame();
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 30);
  EXPECT_FALSE(KsFilmView_IsFileDialogActive());
}

// In the list and in the delete question an arrow key moves the focus once,
// however many frames follow it.
TEST_F(FilmRoom, AnArrowKeyMovesTheFocusOnce) {
  PutRecordings(4);
  shellext_Open_Varnel_Scene(90);
  filmview_FilmView(&shell_);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  };
  frames(3);
  ASSERT_TRUE(xdialog_Is_Dialog_Running());
  ASSERT_EQ(g_filmviewFocusIndex, 0);
  const struct {
    int key, focus;
  } moves[] = {{SHELL_KEY_DOWN, 2}, {SHELL_KEY_DOWN, 4}, {SHELL_KEY_UP, 2}};
  for (const auto& m : moves) {
    Press(m.key);
    frames(6);
    EXPECT_EQ(g_filmviewFocusIndex, m.focus) << m.key;
  }
  int16_t live_x = 0, live_y = 0;
  xio_Get_Live_Mouse_Position(&live_x, &live_y);
  host_.mouse_dx = (int16_t)(200 - live_x);
  host_.mouse_dy = (int16_t)(240 - live_y);
  frames(3);
  host_.mouse_buttons = 1;
  for (int i = 0; i < 20 && !xio_Any_Button(); ++i) frames(1);
  host_.mouse_buttons = 0;
  for (int i = 0; i < 20 && !xio_Any_Button_Release(); ++i) frames(1);
  frames(2);  // "Delete Film": the question
  ASSERT_TRUE(xdialog_Is_Dialog_Running());
  const int start = g_FilmViewDeleteFocus;
  for (int focus : {1 - start, start, 1 - start}) {
    Press(SHELL_KEY_LEFT);
    frames(6);
    EXPECT_EQ(g_FilmViewDeleteFocus, focus);
  }
}

// A dialog that could not be built ends at once with nothing chosen.
int s_completions, s_lastResult;
void CountCompletion(int result, void*) {
  ++s_completions;
  s_lastResult = result;
}
TEST_F(FilmRoom, AnUnbuiltDialogEndsAtOnce) {
  s_completions = 0;
  s_lastResult = -1;
  KsFilmView_BeginFileDialog(1, CountCompletion, nullptr);
  EXPECT_TRUE(KsFilmView_IsFileDialogActive());
  EXPECT_EQ(KsFilmView_ScheduleFileDialog(nullptr), 0);
  EXPECT_FALSE(KsFilmView_IsFileDialogActive());
  EXPECT_EQ(s_completions, 1);
  EXPECT_EQ(s_lastResult, 0);
  KsFilmView_ResetDialogs();
}

// A list opened while one is open, a list over a full task stack or while
// another dialog waits to open, and a second delete question each end the
// run with their message; a list that cannot open is cleaned up first.
VarnelTaskStepResult IdleStep(void*) { return VARNEL_TASK_WAIT; }
const VarnelTaskOps kIdleTask = {IdleStep, nullptr, nullptr, nullptr};
TEST_F(FilmRoom, DialogsThatCannotOpenEndTheRun) {
  auto list = [] {
    VarnelRect rect;
    xrect_Set_Rect(&rect, 0, 28, 360, 296);
    return xinput_Alloc_Dialog_Input(nullptr, &rect, 0, 0);
  };
  auto ended = [&](const char* message) {
    const bool yes = g_quitRequested == 1 && log_.Contains(message);
    g_quitRequested = 0;
    log_.Clear();
    return yes;
  };
  s_completions = 0;

  KsFilmView_BeginFileDialog(1, CountCompletion, nullptr);
  KsFilmView_BeginFileDialog(1, nullptr, nullptr);
  EXPECT_TRUE(ended("A film dialog is already open"));
  EXPECT_TRUE(KsFilmView_IsFileDialogActive());
  KsFilmView_ScheduleFileDialog(nullptr);
  EXPECT_EQ(s_completions, 1) << "the open dialog keeps its own completion";

  for (int i = 0; i < VARNEL_TASK_CAPACITY; ++i) ASSERT_NE(varnel_task_push(&kIdleTask), nullptr);
  xio_Clear_Key_Buttons();
  KsFilmView_BeginFileDialog(0, CountCompletion, nullptr);
  xio_Set_Key_Buttons();
  EXPECT_EQ(KsFilmView_ScheduleFileDialog(list()), 0);
  EXPECT_TRUE(ended("the task stack is full"));
  EXPECT_FALSE(KsFilmView_IsFileDialogActive());
  EXPECT_FALSE(xio_Is_Key_Buttons()) << "the caller's setting is back";
  EXPECT_FALSE(xdialog_Is_Sub_Dialog_Pending());
  varnel_task_clear_all();

  ASSERT_EQ(KsFilmView_ScheduleDeleteDialog(), 1);
  EXPECT_TRUE(xdialog_Is_Sub_Dialog_Pending());
  EXPECT_EQ(KsFilmView_ScheduleDeleteDialog(), 0);
  EXPECT_TRUE(ended("A film dialog is already pending"));
  KsFilmView_BeginFileDialog(1, CountCompletion, nullptr);
  EXPECT_EQ(KsFilmView_ScheduleFileDialog(list()), 0);
  EXPECT_TRUE(ended("Cannot open the film list"));
  EXPECT_FALSE(KsFilmView_IsFileDialogActive());
  EXPECT_EQ(s_completions, 1) << "a list that never opened completes nothing";
  xdialog_Cancel_Pending_Sub_Dialog();
  KsFilmView_ResetDialogs();
  xio_Clear_Key_Buttons();
}

// Leaving the film room: when its own music plays once it fades and the
// walk's march is let go; otherwise the march gets its hook and plays on.
TEST_F(FilmRoom, LeavingLetsTheMarchGoWhenTheRoomsMusicPlays) {
  host_.MutableTable().music_load = nullptr;
  ASSERT_EQ(varnel_set_host(host_.Table()), 1);
  host_.PutFile(0, "Kestra Data/RESOURCE/mmmusic.vrf",
                vantis_test::MusicLibraryVrf(varnel_host_music_type(), {"halmarch"}));
  host_.PutFile(0, "Kestra Data/RESOURCE/bpmusic.vrf",
                vantis_test::MusicLibraryVrf(varnel_host_music_type(), {"waiting"}));
  std::vector<std::string> calls;
  vantis_test::RecordShellSoundCalls(&calls);
  const uint16_t music = g_savedShellPreferences.music_enabled;
  g_savedShellPreferences.music_enabled = 1;
  auto frame = [&] {
    host_.now_us += 100000;
    varnel_task_run_frame();
  };
  for (const bool room_plays : {false, true}) {
    VarnelResFile* library = xres_Open_Resource(":Kestra Data\\RESOURCE\\mmmusic.vrf");
    ASSERT_NE(library, nullptr);
    VarnelSound* march = xsound_Res_Music(library, "halmarch");
    xres_Close_Resource(library);
    ASSERT_NE(march, nullptr);
    soundext_Start_Resource_Voice(march);  // the march plays once: the room keeps it
    shellext_Open_Varnel_Scene(30);
    shellext_Close_Varnel_Scene(30);
    shellext_Open_Varnel_Scene(90);
    const int depth = varnel_task_depth();
    filmview_FilmView(&shell_);
    VarnelSound* waiting = xsound_Find_Gmid("waiting");
    ASSERT_NE(waiting, nullptr);
    if (room_plays) soundext_Start_Resource_Voice(waiting);
    for (int i = 0; i < 3; ++i) frame();
    calls.clear();
    xerror_Set_Varnel_Exit(30);
    for (int i = 0; i < 20 && varnel_task_depth() > depth; ++i) frame();
    ASSERT_EQ(varnel_task_depth(), depth);
    EXPECT_EQ(vantis_test::ShellSoundCalled(calls, "fade waiting 0 300"), room_plays);
    EXPECT_EQ(vantis_test::ShellSoundCalled(calls, "hook halmarch 0 3 0"), !room_plays);
    EXPECT_EQ(xsound_Find_Gmid("halmarch") == nullptr, room_plays) << "the march let go";
    vantis_test::FreeShellMusic({"halmarch", "waiting"});
    shellext_Close_Varnel_Scene(90);
    xerror_Clear_Varnel_Exit();
  }
  g_savedShellPreferences.music_enabled = music;
  vantis_test::RecordShellSoundCalls(nullptr);
}

}  // namespace
