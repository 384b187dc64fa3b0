#include "varnel/xviewadd.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/varnel_resources.h"
#include "support/vrf_writer.h"
#include "varnel/xfilm.h"
#include "varnel/xpal.h"
#include "varnel_test_fixture.h"

using vantis_test::FilmBuilder;
using vantis_test::FilmScript;
using vantis_test::VrfWriter;

namespace {

std::vector<int32_t> g_updates;

class ViewTask : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    g_updates.clear();
    xtimer_Create_Timer_Interrupt();
    xtimer_Commit_Frame();
  }
  // One host frame: steps the stack, then lets `us` pass.
  std::vector<int> HostFrames(int n, uint64_t us) {
    std::vector<int> steps;
    for (int i = 0; i < n; ++i) {
      steps.push_back(varnel_task_run_frame());
      host_.now_us += us;
    }
    return steps;
  }
};

}  // namespace

TEST_F(ViewTask, RunsOneViewFramePerBudgetUntilTheExitCode) {
  xview_Set_View_Update_Function([](int32_t t) { g_updates.push_back(t); });
  ASSERT_EQ(xviewadd_Push_Handle_View_Task(), 1);
  // The budget is 27 ticks (108 ms); host frames of 36 ms: a view frame is
  // presented on every third host frame, the others wait for the budget.
  // Steps per host frame: draw + wait, wait, wait, commit + the fade task +
  // present, draw + wait ...
  std::vector<int> steps = HostFrames(10, 36000);
  EXPECT_EQ(steps, (std::vector<int>{2, 1, 1, 3, 2, 1, 3, 2, 1, 3}));
  EXPECT_EQ(g_updates, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(xview_Get_View_Time(), 3);
  // While the view frame waits for its budget, the wake delay says how long.
  EXPECT_GT(varnel_task_next_wake_delay_us(), 0);
  EXPECT_LE(varnel_task_next_wake_delay_us(), 108000);

  xerror_Set_Varnel_Exit(7);
  EXPECT_EQ(varnel_task_run_frame(), 1);
  EXPECT_TRUE(varnel_task_stack_empty());
  EXPECT_EQ(xview_Get_Current_View()->update_function, nullptr);  // the view was re-initialised
}

TEST_F(ViewTask, PausedViewPresentsButStandsStill) {
  xview_Set_View_Update_Function([](int32_t t) { g_updates.push_back(t); });
  ASSERT_EQ(xviewadd_Push_Handle_View_Task(), 1);
  xview_Get_Current_View()->paused = 1;
  int audio_before = host_.calls[23];
  HostFrames(6, 108000);
  EXPECT_TRUE(g_updates.empty());
  EXPECT_EQ(xview_Get_View_Time(), 0);
  EXPECT_GT(host_.calls[23], audio_before);  // frames were still presented (the audio pump runs)
}

TEST_F(ViewTask, PlaysAFilmAndFreesItWhenTheViewEnds) {
  FilmScript view;
  view.Stamp(0).ByteRecord(16, {9, 9, 30, 31, 32}).Stamp(2).ByteRecord(16, {9, 9, 1, 2, 3}).End();
  VrfWriter vrf;
  vrf.Add("FILM", "scene", FilmBuilder(4).Object("VIEW", "v", 2, view).Build());
  host_.PutFile(0, "SCENE.VRF", vrf.Build());
  VarnelResFile* library = xres_Open_Resource("SCENE.VRF");
  ASSERT_NE(library, nullptr);
  VarnelRect frame = {0, 0, 480, 640};
  VarnelFilm* film = xfilm_Res_Film(library, "scene", &frame, 0, 0, 0);
  ASSERT_NE(film, nullptr);
  xpal_Put_Screen_Palette();
  host_.palette_uploads.clear();
  ASSERT_EQ(xviewadd_Push_Handle_View_Task(), 1);
  HostFrames(8, 108000);
  ASSERT_GE(host_.palette_uploads.size(), 2u);
  EXPECT_EQ(host_.palette_uploads[0].first, 9);
  EXPECT_EQ(host_.palette_uploads[0].colours[0], 30);
  EXPECT_EQ(host_.palette_uploads[1].first, 9);
  EXPECT_EQ(host_.palette_uploads[1].colours[2], 3);
  EXPECT_FALSE(xfilm_Is_Film_Active(film));  // four frames: over
  xerror_Set_Varnel_Exit(0);
  HostFrames(1, 1000);
  EXPECT_EQ(xfilm_Ask_Film_List(), nullptr);  // freed with the view
}

TEST_F(ViewTask, FullStackRefusesThePush) {
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(xviewadd_Push_Handle_View_Task());
  EXPECT_EQ(xviewadd_Push_Handle_View_Task(), 0);
  EXPECT_EQ(varnel_task_depth(), 8);
}
