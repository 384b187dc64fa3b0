#include "game98/frontend/shelltest.h"

#include <gtest/gtest.h>

#include "game98/frontend/shellext.h"
#include "shell_fixture.h"
#include "varnel/task.h"
#include "varnel/xdialog.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xio.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class SceneTest : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    PutLibrary();
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    shellext_Open_Varnel_Scene(5);
  }
  void TearDown() override {
    varnel_task_clear_all();
    xdialog_Cancel_Pending_Sub_Dialog();
    KsShellTest_Reset();
    shellext_Close_Varnel();
    ShellHost::TearDown();
  }
};

}  // namespace

TEST_F(SceneTest, TheSceneFadesInAndAsksOnce) {
  const int depth = varnel_task_depth();
  ShellTest_Show(&shell_);
  EXPECT_EQ(varnel_task_depth(), depth + 2);
  EXPECT_TRUE(xfade_Fade_Active());
  ASSERT_EQ(xview_Get_View_Update_Function(), ShellTest_UpdateSceneSelection);
  ShellTest_UpdateSceneSelection(1);
  EXPECT_TRUE(xdialog_Is_Sub_Dialog_Pending());
  ShellTest_UpdateSceneSelection(2);  // the dialog is up: not scheduled again
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  // The continuation clears the update function when the view ends.
  scene_choice_complete(3, nullptr, nullptr, nullptr);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 190);
  for (int i = 0; i < 20 && varnel_task_depth() > depth; ++i) {
    host_.now_us += 100000;  // past any frame budget
    varnel_task_run_frame();
  }
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_EQ(xview_Get_View_Update_Function(), nullptr);
}

TEST_F(SceneTest, EachChoiceLeadsToItsScene) {
  const struct {
    int dialog_exit;
    int key;
    int scene;
  } cases[] = {
      {2, 0, 80},    // "Mission": the walk to the briefing room
      {2, 13, 112},  // with Enter waiting: the tour briefing at once
      {2, 32, 112},  // Space as Enter under the 1998 front end
      {1, 0, 70},    // "Exit": the tour desk
      {9, 0, 170},   {5, 0, 180}, {4, 13, 70}, {40, 0, 70},
  };
  for (const auto& c : cases) {
    xerror_Clear_Varnel_Exit();
    if (c.key)
      Press(c.key);
    else
      xio_Poll_Input();
    scene_choice_complete((int16_t)c.dialog_exit, nullptr, nullptr, nullptr);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.scene) << c.dialog_exit << " " << c.key;
    int16_t choice = 0;
    EXPECT_EQ(KsShellTest_ReadSceneChoice(g_shellTestSceneLabels, &choice), 0) << "the choice was taken";
    xdialog_Cancel_Pending_Sub_Dialog();
    KsShellTest_Reset();
  }
}
