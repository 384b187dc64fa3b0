/*
 * Checks what happens when a film or another view ends: a run pushes two tasks, the view itself
 * and under it a continuation that tidies up after the scene. The fixture opens a library, two
 * memory handles and an odd view frame, and the film description names which of these the
 * continuation has to close, free or reset. Callbacks append to a shared call list, so the tests
 * can compare the order of events as well as the end state. Frames are stepped by hand and an exit
 * code ends the view, after which the continuation gets its turn.
 */
#include "game98/frontend/view_continuation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game98/frontend/shellext.h"
#include "game98/sound/soundext.h"
#include "port/config/config.h"
#include "port/config/profile.h"
#include "port/music/midi_backend.h"
#include "port/session/port.h"
#include "shell_fixture.h"
#include "sonary/core/backend.h"
#include "support/vrf_writer.h"
#include "varnel/task.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xmemhdl.h"
#include "varnel/xres.h"
#include "varnel/xview.h"
#include "game98/sound/quiet_shell_sound.h"

using namespace vantis_test;

namespace {

// The callbacks are plain function pointers without room for test state, so they report through
// this global. SetUp clears it before each test.
std::vector<std::string> g_calls;
VarnelHandle g_background = 0, g_buffer = 0;

void OwnClose() { g_calls.push_back("own close"); }
void DosClose() { g_calls.push_back("dos close"); }
void Release(KsViewContinuation* state) { g_calls.push_back(state->flag ? "release flagged" : "release"); }
void Update(int32_t) {}

// The description holds the addresses of the two globals, not their values, so the finish can zero
// them and a test can read a freed handle as 0.
KsFilmFinish Film() {
  KsFilmFinish film = {};
  film.close_music = OwnClose;
  film.dos_close_music = DosClose;
  film.sfx = KS_SFX_RESET_1998;
  film.view = KS_VIEW_RESET_UNLESS_FLAG;
  film.low_res_off = 1;
  film.first_preset = -1;
  film.view_preset = -1;
  film.keep_handles_with_flag = 1;
  film.handles[0] = &g_background;
  film.handles[1] = &g_buffer;
  film.release = Release;
  return film;
}

// Compares addresses along the open list and never reads through the pointer passed in, so it can
// be asked about a library that has been closed.
bool LibraryOpen(const VarnelResFile* library) {
  for (VarnelResFile* f = xres_First_Resource_File(); f; f = f->next)
    if (f == library) return true;
  return false;
}

class Continuation : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    PutLibrary();
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    // The file has to be in place before xres_Open_Resource looks for it below.
    host_.PutFile(0, "Kestra Data/RESOURCE/film.vrf", VrfWriter().AddText("TEXT", "words", "text").Build());
    g_calls.clear();
    g_background = xmemhdl_Alloc_Clear_Handle(64, 0);
    g_buffer = xmemhdl_Alloc_Clear_Handle(32, 0);
    library_ = xres_Open_Resource("film.vrf");
    ASSERT_NE(library_, nullptr);
    xview_Set_View_Update_Function(Update);
    VarnelRect odd;
    // A frame that differs from the canvas, so that a reset by the continuation shows up in
    // FrameIsCanvas.
    xrect_Set_Rect(&odd, 10, 10, 20, 20);
    xview_Set_View_Frame(0, &odd);
  }
  void TearDown() override {
    // Tasks go first: their ends still release handles and libraries, which needs Varnel open.
    varnel_task_clear_all();
    // After many tests the handle is already 0 here; after the flagged run it still holds memory,
    // and this frees it.
    KsViewContinuation_FreeHandle(&g_background);
    KsViewContinuation_FreeHandle(&g_buffer);
    shellext_Close_Varnel();
    ShellHost::TearDown();
  }
  // Runs until the scene's two tasks are gone.
  void RunUntilDepth(int depth) {
    // At most 20 frames are run, so a task that never ends fails the assertion instead of hanging.
    // That assertion leaves this helper but not the calling test.
    for (int i = 0; i < 20 && varnel_task_depth() > depth; ++i) {
      host_.now_us += 100000;  // past any frame budget
      varnel_task_run_frame();
    }
    ASSERT_EQ(varnel_task_depth(), depth);
  }
  static bool FrameIsCanvas() {
    VarnelRect frame, canvas;
    xview_Get_View_Frame(0, &frame);
    xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
    return xrect_Equal_Rect(&frame, &canvas) != 0;
  }
  VarnelResFile* library_ = nullptr;
};

}  // namespace

TEST_F(Continuation, TheViewEndsFirstThenTheSceneIsReleased) {
  const KsFilmFinish film = Film();
  const int depth = varnel_task_depth();
  ASSERT_EQ(KsViewContinuation_RunView(&film, library_, nullptr, 0), 1);
  // One task for the view and one for the continuation waiting beneath it.
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  varnel_task_run_frame();
  EXPECT_TRUE(g_calls.empty()) << "nothing closes while the view runs";
  // The exit code is what ends the view. The next run stops at depth + 1, between the view's end
  // and the continuation's work.
  xerror_Set_Varnel_Exit(30);
  RunUntilDepth(depth + 1);
  // The view task is gone and has reset its view; the scene's frame is set
  // again to see what the continuation does with it.
  VarnelRect odd;
  xrect_Set_Rect(&odd, 10, 10, 20, 20);
  xview_Set_View_Frame(0, &odd);
  xview_Set_View_Update_Function(Update);
  RunUntilDepth(depth);
  // The music is closed before the scene is released, and each happens once.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"own close", "release"}));
  EXPECT_EQ(xview_Get_View_Update_Function(), nullptr);
  EXPECT_TRUE(FrameIsCanvas());
  EXPECT_EQ(g_background, 0);
  EXPECT_EQ(g_buffer, 0);
  EXPECT_FALSE(LibraryOpen(library_));
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 30) << "the front end reads the exit code afterwards";
}

// Clearing the stack runs the ends without the steps: everything that must
// not leak is still released, and the music is not touched.
TEST_F(Continuation, AClearedStackStillReleasesTheScene) {
  const KsFilmFinish film = Film();
  VarnelResFile* second = xres_Open_Resource("film.vrf");
  // Both library arguments are filled here, to see that the second is closed along with the first.
  ASSERT_EQ(KsViewContinuation_RunView(&film, library_, second, 0), 1);
  varnel_task_clear_all();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"release"}));
  EXPECT_EQ(g_background, 0);
  EXPECT_FALSE(LibraryOpen(library_));
  EXPECT_FALSE(LibraryOpen(second));
}

// A film that played without a background of its own keeps the view frames
// and has no handles to free.
TEST_F(Continuation, TheFlagKeepsTheViewAndTheHandles) {
  const KsFilmFinish film = Film();
  const int depth = varnel_task_depth();
  // The last argument is the flag. It reaches Release as state->flag, and it turns off both the
  // view reset and the freeing of handles that Film() asks for.
  ASSERT_EQ(KsViewContinuation_RunView(&film, library_, nullptr, 1), 1);
  xerror_Set_Varnel_Exit(30);
  RunUntilDepth(depth + 1);
  VarnelRect odd;
  xrect_Set_Rect(&odd, 10, 10, 20, 20);
  xview_Set_View_Frame(0, &odd);
  RunUntilDepth(depth);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"own close", "release flagged"}));
  // The odd frame set after the view's end is still there, so the continuation left it alone.
  EXPECT_FALSE(FrameIsCanvas());
  EXPECT_NE(g_background, 0);
  EXPECT_NE(g_buffer, 0);
}

TEST_F(Continuation, TheDosFrontEndClosesWithTheTwin) {
  // The twin is dos_close_music. Without it the DOS front end falls back to close_music, unless
  // close_1998_only is set: {true, false, true} closes nothing. Outside DOS that flag makes no
  // difference, as {false, false, true} shows.
  const struct {
    bool dos, twin, only_1998;
    const char* called;
  } cases[] = {
      {false, true, false, "own close"}, {false, false, true, "own close"}, {true, true, false, "dos close"},
      {true, false, false, "own close"}, {true, false, true, ""},
  };
  for (const auto& c : cases) {
    // The switch to DOS is not undone within the loop, so the cases that need the other front end
    // must stay ahead of the DOS ones.
    if (c.dos && !KsProfile_DosFrontend()) UseDosFrontend();
    KsFilmFinish film = Film();
    if (!c.twin) film.dos_close_music = nullptr;
    film.close_1998_only = c.only_1998;
    g_calls.clear();
    KsViewContinuation_CloseMusic(&film);
    EXPECT_EQ(g_calls, c.called[0] ? std::vector<std::string>{c.called} : std::vector<std::string>{})
        << c.dos << c.twin << c.only_1998;
  }
}

TEST_F(Continuation, AFullStackStopsTheGameInsteadOfPushing) {
  static const VarnelTaskOps kIdle = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr,
                                      nullptr, nullptr};
  while (varnel_task_depth() < 7) ASSERT_NE(varnel_task_push(&kIdle), nullptr);
  const KsFilmFinish film = Film();
  EXPECT_EQ(KsViewContinuation_RunView(&film, library_, nullptr, 0), 0);
  // The depth is unchanged, so a refused run does not leave one half of its pair behind.
  EXPECT_EQ(varnel_task_depth(), 7);
  EXPECT_EQ(g_quitRequested, 1);
  EXPECT_EQ(KsScene_RunView(nullptr, nullptr), 0);
  EXPECT_EQ(varnel_task_depth(), 7);
  varnel_task_clear_all();
  xres_Close_Resource(library_);
}

TEST_F(Continuation, TheGenericContinuationFinishesOnceThenReleases) {
  // KsScene_RunView is given no library to close, so the test closes the fixture's own.
  xres_Close_Resource(library_);
  // Static, because lambdas passed as plain function pointers cannot capture locals. The counters
  // are set back to 0 so that a repeated run starts afresh.
  static void* s_finished = nullptr;
  static int s_finishes = 0, s_releases = 0;
  s_finishes = s_releases = 0;
  const int depth = varnel_task_depth();
  ASSERT_EQ(KsScene_RunView(
                [](void* state) {
                  ++s_finishes;
                  s_finished = state;
                },
                [](void* state) {
                  ++s_releases;
                  // By the time of the release the continuation is already marked done, which is
                  // what keeps the finish from running twice.
                  EXPECT_EQ(static_cast<KsSceneContinuation*>(state)->done, 1);
                }),
            1);
  xerror_Set_Varnel_Exit(30);
  RunUntilDepth(depth);
  EXPECT_EQ(s_finishes, 1);
  EXPECT_EQ(s_releases, 1);
  EXPECT_NE(s_finished, nullptr);
}

// The title waits while its closing music plays alone; the hangar until its
// transition music has started; neither waits without the music system.
TEST_F(Continuation, MusicWaitsFollowTheMusicSystem) {
  xres_Close_Resource(library_);
  static int s_instances = 0;
  KsShellSoundLinks links = vantis_test::QuietShellSound();
  // Replaces the instance count with a number the test sets, standing for how many instances of
  // the music are playing.
  links.count_instances = [](VarnelSound*) { return s_instances; };
  soundext_Bind(&links);
  auto open_music = [this](const char* arrangement) {
    config_.WriteUser(std::string("version: 1\nmusic:\n  arrangement: \"") + arrangement + "\"\n  backend: \"auto\"\n");
    char message[1024] = "";
    ASSERT_EQ(KsConfig_Load(config_.vfs(), message, sizeof message), 1) << message;
    SonaryMidiBackend* backend = KsMidiBackend_Create(message, sizeof message);
    // Creation can yield null, so the release is guarded.
    if (backend) backend->release(backend);
    KsMidiBackend_ReleaseResources();
  };
  VarnelSound* music = reinterpret_cast<VarnelSound*>(&s_instances);  // only ever counted
  const int depth = varnel_task_depth();

  open_music("windows");
  // One instance for the title and none for the hangar are the very counts that make each of them
  // wait under "adlb" below. Here both return null at once.
  s_instances = 1;
  EXPECT_EQ(KsTitle_WaitForMusic(music), nullptr);
  s_instances = 0;
  EXPECT_EQ(KsHangar3_WaitForTransition(music), nullptr);

  open_music("adlb");
  s_instances = 0;
  EXPECT_EQ(KsTitle_WaitForMusic(music), nullptr) << "the closing music has stopped";
  s_instances = 1;
  EXPECT_EQ(KsHangar3_WaitForTransition(music), nullptr) << "the transition music plays";
  EXPECT_EQ(varnel_task_depth(), depth);

  // The count is still 1 from above, so the title now has music to wait for and pushes a task.
  ASSERT_NE(KsTitle_WaitForMusic(music), nullptr);
  EXPECT_EQ(varnel_task_depth(), depth + 1);
  varnel_task_run_frame();
  EXPECT_EQ(varnel_task_depth(), depth + 1) << "still playing";
  s_instances = 0;
  RunUntilDepth(depth);

  ASSERT_NE(KsHangar3_WaitForTransition(music), nullptr);
  varnel_task_run_frame();
  EXPECT_EQ(varnel_task_depth(), depth + 1) << "not started yet";
  s_instances = 1;
  RunUntilDepth(depth);

  // A transition that never starts holds the front end only so long.
  s_instances = 0;
  ASSERT_NE(KsHangar3_WaitForTransition(music), nullptr);
  int frames = 0;
  // Unlike RunUntilDepth, this loop does not move the host clock; the wait has to end by counting
  // frames. The bound of 1000 stops a wait that never gives up.
  while (varnel_task_depth() > depth && frames < 1000) {
    varnel_task_run_frame();
    ++frames;
  }
  EXPECT_EQ(varnel_task_depth(), depth);
  // The wait lasts its full number of frames, and the task is gone in the one after.
  EXPECT_EQ(frames, KS_HANGAR_WAIT_FRAMES + 1);
}
