/*
 * Runs a stack of cooperative tasks in which the top task alone is stepped. A push hands out a
 * zeroed state block inside a fixed array; the frame loop then steps the top task until it waits,
 * presents or the step budget is spent, and a finished task is popped, which runs its end. A
 * pending delay from xpal_Next_VGA_Delay_Us stops the frame loop and takes precedence over the top
 * task's own wake wish.
 */
#include "varnel/task.h"

#include <cstring>

#include "varnel/host.h"
#include "varnel/xdialog.h"
#include "varnel/xpal.h"

static VarnelTaskEntry s_tasks[VARNEL_TASK_CAPACITY];
static int s_depth;
static bool s_clearing;

void* varnel_task_push(const VarnelTaskOps* ops) {
  if (!ops || !ops->step || s_depth >= VARNEL_TASK_CAPACITY) return nullptr;
  if (s_clearing) {
    // Clearing must end with an empty stack, so an end may not start new work.
    varnel_host_log(VARNEL_LOG_WARNING, "task push refused while the task stack is being cleared\n");
    return nullptr;
  }
  VarnelTaskEntry& entry = s_tasks[s_depth++];
  entry.ops = ops;
  std::memset(entry.state, 0, sizeof entry.state);
  return entry.state;
}

void* varnel_task_top(void) { return s_depth > 0 ? s_tasks[s_depth - 1].state : nullptr; }

void varnel_task_pop(void) {
  if (s_depth <= 0) return;
  // The entry is cleared before end runs (with a copy of the state), so that a
  // task the end pushes takes the freed entry and is kept.
  VarnelTaskEntry leaving = s_tasks[--s_depth];
  std::memset(&s_tasks[s_depth], 0, sizeof s_tasks[s_depth]);
  if (leaving.ops && leaving.ops->end) leaving.ops->end(leaving.state);
}

int varnel_task_stack_empty(void) { return s_depth == 0; }
int varnel_task_depth(void) { return s_depth; }

static VarnelTaskStepResult StepTop(void) {
  VarnelTaskEntry& top = s_tasks[s_depth - 1];
  VarnelTaskStepResult result = top.ops->step(top.state);
  // A result outside the known range counts as AGAIN; in the frame loop the step limit still
  // bounds a task that keeps returning one.
  if (result < VARNEL_TASK_AGAIN || result > VARNEL_TASK_PRESENTED) result = VARNEL_TASK_AGAIN;
  return result;
}

VarnelTaskStepResult varnel_task_step_once(void) {
  if (s_depth == 0) return VARNEL_TASK_DONE;
  VarnelTaskStepResult result = StepTop();
  // The pop takes whatever entry is on top after the step, so a step that pushes another task must
  // not return DONE in the same call.
  if (result == VARNEL_TASK_DONE) varnel_task_pop();
  return result;
}

int varnel_task_run_frame(void) {
  int steps = 0;
  while (steps < VARNEL_TASK_STEPS_PER_FRAME) {
    // Tested before the first step too: a frame that begins inside a delay runs 0 steps.
    if (s_depth == 0 || xpal_Next_VGA_Delay_Us() != -1) break;
    VarnelTaskStepResult result = StepTop();
    ++steps;
    if (result == VARNEL_TASK_DONE) {
      varnel_task_pop();
    } else if (result == VARNEL_TASK_WAIT || result == VARNEL_TASK_PRESENTED) {
      break;
    }
    if (xpal_Next_VGA_Delay_Us() != -1) break;
  }
  return steps;
}

void varnel_task_service_wait(void) {
  if (s_depth == 0) return;
  VarnelTaskEntry& top = s_tasks[s_depth - 1];
  if (top.ops->service_wait) top.ops->service_wait(top.state);
}

int64_t varnel_task_next_wake_delay_us(void) {
  int64_t retrace = xpal_Next_VGA_Delay_Us();
  if (retrace != -1) return retrace;
  if (s_depth == 0) return -1;
  VarnelTaskEntry& top = s_tasks[s_depth - 1];
  return top.ops->next_wake_delay_us ? top.ops->next_wake_delay_us(top.state) : -1;
}

// Pops from the top down, so each end runs while the tasks beneath it are still on the stack.
void varnel_task_clear_all(void) {
  xdialog_Cancel_Pending_Sub_Dialog();
  s_clearing = true;
  while (s_depth > 0) varnel_task_pop();
  s_clearing = false;
}
