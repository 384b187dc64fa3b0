#include "game98/films/logo640.h"

#include <gtest/gtest.h>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_fixture.h"
#include "game98/frontend/shellext.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "support/vrf_writer.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

// A logo film of `frames` frames with one cue actor (code 50, cue 1).
std::vector<uint8_t> LogoLibrary(uint16_t frames) {
  FilmScript cue;
  cue.Stamp(0).Record(4, {10, 10, 0, 0}).Record(13, {1}).Record(9, {50}).Record(10, {1}).End();
  VrfWriter vrf;
  vrf.Add("DELT", "ping", DeltFromPicture(0, 0, {"55", "55"}))
      .Add("FILM", "logo640f", FilmBuilder(frames).Object("DELT", "ping", 3, cue).Build());
  return vrf.Build();
}

class Logo640Film : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    PutLibrary();
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    shellext_Open_Varnel_Scene(6);
    depth_ = varnel_task_depth();
  }
  void TearDown() override {
    varnel_task_clear_all();
    g_logo640Film = nullptr;
    g_logo640MusicState = {};
    shellext_Close_Varnel();
    ShellHost::TearDown();
  }
  // Runs host frames until the film's tasks are gone; the frames it took.
  int RunToEnd(int limit, int key = 0) {
    int frames = 0;
    for (; frames < limit && varnel_task_depth() > depth_; ++frames) {
      if (key) host_.keys.push_back(key);
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
    return frames;
  }
  int depth_ = 0;
};

}  // namespace

TEST_F(Logo640Film, PlaysToItsEndWhateverThePlayerPressesAndLeadsToTheTitle) {
  for (int key : {0, 13, 32}) {
    host_.PutFile(0, "Kestra Data/RESOURCE/logo640.vrf", LogoLibrary(4));
    xerror_Clear_Varnel_Exit();
    Logo640_Play(&shell_);
    ASSERT_NE(g_logo640Film, nullptr);
    EXPECT_EQ(xview_Get_View_Update_Function(), Logo640_end_View);
    EXPECT_EQ(varnel_task_depth(), depth_ + 2);
    // The cue actor got the film's cue function.
    VarnelActor* cue = nullptr;
    for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next)
      if (a->user_function == Logo640_user_SoundAction) cue = a;
    EXPECT_NE(cue, nullptr);
    EXPECT_LT(RunToEnd(60, key), 60) << key;
    EXPECT_EQ(xerror_Get_Varnel_Exit(), 7) << key;
    EXPECT_EQ(xview_Get_View_Update_Function(), nullptr);
  }
}

TEST_F(Logo640Film, NoExitBeforeTheFilmsEndEvenOnEnter) {
  host_.PutFile(0, "Kestra Data/RESOURCE/logo640.vrf", LogoLibrary(40));
  xerror_Clear_Varnel_Exit();
  Logo640_Play(&shell_);
  ASSERT_NE(g_logo640Film, nullptr);
  Press(13);
  Logo640_end_View(3);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  g_logo640Film->current_frame = g_logo640Film->length;
  Logo640_end_View(4);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 7);
}

// Without its library the film does not exist: the scene leaves to the
// title on its first frame instead of reading a missing film.
TEST_F(Logo640Film, AMissingLibraryLeavesToTheTitleAtOnce) {
  xerror_Clear_Varnel_Exit();
  Logo640_Play(&shell_);
  EXPECT_EQ(g_logo640Film, nullptr);
  EXPECT_LE(RunToEnd(10), 5);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 7);
}
