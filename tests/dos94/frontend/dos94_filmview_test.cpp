#include "dos94/frontend/dos94_filmview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../films/dos_film_fixture.h"
#include "game98/frontend/filmview.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "port/record/recording_file.h"
#include "varnel/task.h"
#include "varnel/xdialog.h"
#include "varnel/xerror.h"
#include "varnel/xinpattr.h"
#include "varnel/xio.h"

using namespace vantis_test;

namespace {

// The dialog's controls on the 320x200 screen (the dialog is 180 wide,
// centred, 14 from the top).
struct Spot {
  int16_t x, y;
};
constexpr Spot kLoad = {100, 137}, kExit = {200, 137}, kDelete = {100, 121}, kLast = {200, 121};
constexpr Spot kNextPage = {239, 104}, kConfirmDelete = {112, 110};
// The list's cell of a row in the left column.
Spot Cell(int row) { return {90, (int16_t)(31 + 8 * row)}; }

class DosFilmRoom : public DosFilmHost {
 protected:
  void SetUp() override {
    DosFilmHost::SetUp();
    PutMusicLibrary("bpmusic.vrf", {"waiting"});
    shipext_Set_Mission_Outcome(16);
    shell_.last_scene = 30;
  }
  void TearDown() override {
    FreeShellMusic({"waiting", "halmarch"});
    shipext_Set_Mission_Outcome(0);
    g_ReplayClipName[0] = '\0';
    g_filmviewReturnToConcourse = 1;
    DosFilmHost::TearDown();
  }
  // The room's library with its two films, three frames each.
  void PutRoom() {
    VrfWriter vrf;
    AddCodedFilm(vrf, "filmview", 3, {{1, 0}});
    AddCodedFilm(vrf, "filmload", 3, {{1, 0}});
    PutSceneLibrary("filmview.vrf", vrf);
  }
  void PutFilms(int n) {
    for (int i = 0; i < n; ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "F%02d.clp", i);
      ASSERT_TRUE(folders_.PutUser(name, std::string((size_t)(1024 * (i + 1)), 'x')));
    }
  }
  void OpenRoom() {
    shell_.last_scene = shell_.last_scene ? shell_.last_scene : 30;
    OpenDos(90, Dos94_filmview_FilmView);
    ASSERT_EQ(g_dosEntryResult, 1);
  }
  // Host frames until the list dialog is up (at most `limit`).
  bool UntilDialog(int limit = 40) {
    for (int i = 0; i < limit && !KsFilmView_IsFileDialogActive(); ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
    for (int i = 0; i < 4; ++i) {  // the dialog draws and takes input
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
    return KsFilmView_IsFileDialogActive();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
  void MoveTo(Spot s) {
    int16_t x = 0, y = 0;
    xio_Get_Live_Mouse_Position(&x, &y);
    host_.mouse_dx = (int16_t)(s.x - x);
    host_.mouse_dy = (int16_t)(s.y - y);
    Frames(6);
  }
  void ClickAt(Spot s) {
    MoveTo(s);
    host_.mouse_buttons = 1;
    Frames(6);
    host_.mouse_buttons = 0;
    Frames(6);
  }
  // The exit code once the room's tasks have ended (-1: they have not).
  int Ended() {
    RunToEnd(60);
    return varnel_task_depth() > depth_ ? -1 : xerror_Get_Varnel_Exit();
  }
  // Where the pointer is put (the dialog reads it from there).
  static Spot Pointer() {
    Spot s;
    xio_Get_Live_Mouse_Position(&s.x, &s.y);
    return s;
  }
  bool UserFileExists(const std::string& name) { return std::filesystem::exists(folders_.User(name)); }
};

// Seventeen films and one whose name is too long to play: two pages; the
// next page shows the seventeenth; a double click chooses it, the film
// runs to its end and scene 350 plays it.
TEST_F(DosFilmRoom, ADoubleClickedFilmPlaysWhenTheRoomsFilmEnds) {
  PutRoom();
  PutFilms(17);
  ASSERT_TRUE(folders_.PutUser("LONGNAME9.clp", "x"));
  OpenRoom();
  EXPECT_STREQ(Dos94_filmview_FilmName(), "filmview");
  ASSERT_TRUE(UntilDialog());
  EXPECT_EQ(g_filmviewEntryCount, 17) << "a name of nine characters is not listed";
  EXPECT_EQ(g_filmviewPageCount, 2);
  EXPECT_STREQ(g_filmviewSelectedName, "F00");
  ClickAt(kNextPage);
  EXPECT_EQ(g_filmviewFirstShown, 16);
  EXPECT_STREQ(g_filmviewSelectedName, "F16");
  ClickAt(Cell(0));
  ClickAt(Cell(0));
  EXPECT_FALSE(KsFilmView_IsFileDialogActive());
  EXPECT_EQ(Ended(), 350);
  EXPECT_STREQ(g_ReplayClipName, "F16");
}

// An empty folder: page 1 of 1, neither "Load Film" nor "Delete Film";
// "Exit Film Room" returns to the concourse and fades the music there, and
// to the tech room with the music playing on.
TEST_F(DosFilmRoom, ExitReturnsWhereThePlayerCameFrom) {
  PutRoom();
  for (int from : {30, 95}) {
    SCOPED_TRACE(from);
    shell_.last_scene = from;
    OpenRoom();
    ASSERT_TRUE(UntilDialog());
    EXPECT_EQ(g_filmviewEntryCount, 0);
    EXPECT_EQ(g_filmviewPageCount, 1);
    calls_.clear();
    ClickAt(kLoad);
    EXPECT_TRUE(KsFilmView_IsFileDialogActive()) << "no Load Film without films";
    ClickAt(kExit);
    EXPECT_EQ(Ended(), from);
    EXPECT_EQ(CallsStarting("fade waiting").empty(), from == 95);
    CloseScene(90);
  }
}

// "View Last Film" plays the last film again; it shows only while there
// is one, and entering from the concourse forgets it.
TEST_F(DosFilmRoom, ViewLastFilmPlaysItAgain) {
  PutRoom();
  PutFilms(2);
  shell_.last_scene = 350;  // back from the playback
  std::snprintf(g_ReplayClipName, sizeof g_ReplayClipName, "F01");
  OpenRoom();
  ASSERT_TRUE(UntilDialog());
  ClickAt(kLast);
  EXPECT_EQ(Ended(), 350);
  EXPECT_STREQ(g_ReplayClipName, "F01");
}

// Deleting the last film removes its file and hides "Load Film" and
// "Delete Film"; a film whose file cannot be removed stays listed and the
// dialog says so.
TEST_F(DosFilmRoom, DeletingRemovesTheFileOrKeepsTheFilmAndSaysWhy) {
  PutRoom();
  PutFilms(2);
  OpenRoom();
  ASSERT_TRUE(UntilDialog());
  ClickAt(Cell(1));
  EXPECT_STREQ(g_filmviewSelectedName, "F01");
  ClickAt(kDelete);
  EXPECT_EQ(Pointer().x, kConfirmDelete.x);
  ClickAt(kConfirmDelete);
  EXPECT_FALSE(UserFileExists("F01.clp"));
  EXPECT_EQ(g_filmviewEntryCount, 1);
  // F00 is gone behind the room's back: its removal fails.
  std::filesystem::remove(folders_.User("F00.clp"));
  ClickAt(kDelete);
  ClickAt(kConfirmDelete);
  EXPECT_EQ(g_filmviewEntryCount, 1) << "the entry stays";
  EXPECT_STRNE(g_filmviewMessage, "");
  ASSERT_TRUE(folders_.PutUser("F00.clp", "x"));
  ClickAt(kDelete);
  ClickAt(kConfirmDelete);
  EXPECT_EQ(g_filmviewEntryCount, 0);
  EXPECT_STREQ(g_filmviewMessage, "");
  ClickAt(kDelete);
  EXPECT_TRUE(KsFilmView_IsFileDialogActive()) << "no Delete Film left: nothing asks";
  ClickAt(kExit);
  EXPECT_EQ(Ended(), 30);
}

// The arrow keys walk the list's focus points and put the pointer there;
// Enter loads the film at the focus at once. The list opens with the focus
// on the active film, wherever the pointer rested: Enter alone loads it.
TEST_F(DosFilmRoom, ArrowKeysAndEnter) {
  const struct {
    std::vector<uint16_t> arrows;
    int focus;
    const char* film;  // loaded by Enter
  } cases[] = {
      {{}, 0, "F00"},
      {{SHELL_KEY_DOWN}, 2, "F01"},
      {{SHELL_KEY_DOWN, SHELL_KEY_RIGHT}, 3, "F09"},
      {{SHELL_KEY_DOWN, SHELL_KEY_RIGHT, SHELL_KEY_LEFT, SHELL_KEY_UP}, 0, "F00"},
  };
  PutRoom();
  PutFilms(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.focus);
    shell_.last_scene = 30;
    OpenRoom();
    MoveTo({300, 190});  // away from the dialog
    ASSERT_TRUE(UntilDialog());
    EXPECT_EQ(g_filmviewFocusIndex, 0);
    EXPECT_EQ(Pointer().x, 74 + 30) << "the pointer on the active film";
    EXPECT_EQ(Pointer().y, 26 + 4);
    for (uint16_t key : c.arrows) {
      Press(key);
      Frames(3);
    }
    EXPECT_EQ(g_filmviewFocusIndex, c.focus);
    host_.keys.push_back(13);  // read by the dialog's own poll
    Frames(6);
    EXPECT_EQ(Ended(), 350);
    EXPECT_STREQ(g_ReplayClipName, c.film);
  }
}

// A first visit after an outcome other than 15, 16 or 17 shows the film
// viewer's film; a room without its film opens the list at once.
TEST_F(DosFilmRoom, OtherOutcomesAndAMissingFilm) {
  shipext_Set_Mission_Outcome(3);
  VrfWriter vrf;  // the room's library without the film this outcome shows
  AddCodedFilm(vrf, "filmload", 3, {{1, 0}});
  PutSceneLibrary("filmview.vrf", vrf);
  OpenRoom();
  EXPECT_STREQ(Dos94_filmview_FilmName(), "filmview");
  ASSERT_TRUE(UntilDialog(3)) << "no film: the list comes at once";
  ClickAt(kExit);
  EXPECT_EQ(Ended(), 30);
}

}  // namespace

