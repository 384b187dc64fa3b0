/*
 * Runs a scene that puts up a choice dialog and turns the answer into the scene to go to.
 * ShellTest_Show hooks the selection function into the view, which polls s_dialog and schedules
 * the dialog while no answer waits. The dialog's callback stores the answer there and polls again
 * itself, so the exit is set at once.
 */
#include "game98/frontend/shelltest.h"

#include "game98/frontend/shellext.h"
#include "port/session/port.h"
#include "varnel/task.h"
#include "varnel/xdlg.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xpal.h"
#include "varnel/xview.h"

const char g_shellTestSceneLabels[] =
    "Mission\0Hegemony Assault\0Destroy Gravemast\0Send Plans\0Recover Plans\0Complete Grimhold\0Grimhold "
    "Fire\0Destroy Grimhold\0";
const ShellTestTarget g_shellTestTargets[8] = {{80, 112}, {190, 70}, {140, 70}, {180, 70},
                                               {186, 70}, {160, 70}, {150, 70}, {170, 70}};

namespace {

struct {
  int pending;
  int ready;
  int16_t choice;
} s_dialog;

VarnelTaskStepResult ClearUpdateStep(void*) {
  xview_Clear_View_Update_Function();
  return VARNEL_TASK_DONE;
}
const VarnelTaskOps kShellTestOps = {ClearUpdateStep, nullptr, nullptr, nullptr};

}  // namespace

void KsShellTest_Reset(void) { s_dialog = {}; }

void ShellTest_Show(ShellContext* shell) {
  KsShellTest_Reset();
  xview_Set_View_Update_Function(ShellTest_UpdateSceneSelection);
  if (shell && shell->palette) xpal_Set_Dest_Palette(shell->palette);
  xfade_Start_Full_Fade(1, 2, 1, 0, 1);
  KsShellTest_RunView();
}

int16_t KsShellTest_RunView(void) {
  // Two tasks go on the stack, the cleanup first and the view above it, so the update function is
  // cleared once the view has finished.
  if (varnel_task_depth() > 6 || !varnel_task_push(&kShellTestOps)) {
    KsRun_Fail("Cannot run the scene test: the task stack is full");
    return 0;
  }
  return j_xviewadd_Handle_View();
}

int KsShellTest_ReadSceneChoice(const char* choices, int16_t* out_choice) {
  if (s_dialog.ready) {
    s_dialog.ready = 0;
    if (out_choice) *out_choice = s_dialog.choice;
    return 1;
  }
  // A dialog that could not be scheduled leaves `pending` at 0, so the next update tries again.
  if (!s_dialog.pending && xdlg_Schedule_Choices(choices, scene_choice_complete, nullptr)) s_dialog.pending = 1;
  return 0;
}

void scene_choice_complete(int16_t exit_code, void*, void*, void*) {
  s_dialog.pending = 0;
  // Exit code 3 becomes choice 2, which takes g_shellTestTargets[1], scenes 190 and 70.
  s_dialog.choice = (int16_t)(exit_code - 1);
  s_dialog.ready = 1;
  ShellTest_UpdateSceneSelection(xview_Get_View_Time());
}

void ShellTest_UpdateSceneSelection(int32_t) {
  int16_t choice = 0;
  if (!KsShellTest_ReadSceneChoice(g_shellTestSceneLabels, &choice)) return;
  ShellTestTarget target = {70, 70};
  if (choice >= 1 && choice <= 8) target = g_shellTestTargets[choice - 1];
  ShellScene scene = -1;
  if (shellext_Check_Scene_Exit(&scene, target.next, target.skip, 1)) xerror_Set_Varnel_Exit(scene);
}
