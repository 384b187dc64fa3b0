/*
 * Drives the framework's task stack with scripted tasks and checks the order in which their
 * callbacks run. Each script keeps its data in the state block handed out by varnel_task_push, and
 * its callbacks append to g_events, which the tests compare with the expected sequence. A frame
 * steps the top task repeatedly until a result or a limit ends it, and a finished task is popped
 * and its end callback run before the task beneath continues. The fixture empties stack and log
 * before each test.
 */
#include "varnel/task.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "varnel/xdialog.h"
#include "varnel/xpal.h"
#include "varnel_test_fixture.h"

namespace {

// A scripted task: its state holds an identity, a step counter and the
// results to return; every step and end is recorded.
struct Script {
  int id;
  int steps;
  int result_count;
  VarnelTaskStepResult results[16];  // the last one repeats
  int64_t wake;
};
// A Script lives directly in the state block and no constructor runs on it, so it has to fit and
// has to be valid when all its bytes are zero.
static_assert(sizeof(Script) <= VARNEL_TASK_STATE_SIZE);

std::vector<std::string> g_events;

VarnelTaskStepResult ScriptStep(void* state) {
  Script* s = static_cast<Script*>(state);
  // With three results, steps 0, 1 and 2 pick entries 0, 1 and 2, and every later step picks entry
  // 2. With no results the index is -1, which the check in the return keeps from being used.
  int i = s->steps < s->result_count ? s->steps : s->result_count - 1;
  s->steps++;
  g_events.push_back("step" + std::to_string(s->id));
  return s->result_count ? s->results[i] : 0;
}

void ScriptEnd(void* state) { g_events.push_back("end" + std::to_string(static_cast<Script*>(state)->id)); }
void ScriptService(void* state) { g_events.push_back("wait" + std::to_string(static_cast<Script*>(state)->id)); }
int64_t ScriptWake(void* state) { return static_cast<Script*>(state)->wake; }

const VarnelTaskOps kScript = {&ScriptStep, &ScriptEnd, &ScriptService, &ScriptWake};
// Only the step callback is required; end, wait service and wake delay may be null.
const VarnelTaskOps kStepOnly = {&ScriptStep, nullptr, nullptr, nullptr};
const VarnelTaskOps kNoStep = {nullptr, &ScriptEnd, nullptr, nullptr};

// Counts result_count up from the zero that a fresh state block guarantees. At most 16 results
// fit. Returns null when the stack refuses the task, as happens to a push made during
// varnel_task_clear_all.
Script* Push(int id, std::initializer_list<VarnelTaskStepResult> results, const VarnelTaskOps* ops = &kScript) {
  Script* s = static_cast<Script*>(varnel_task_push(ops));
  if (!s) return nullptr;
  s->id = id;
  for (VarnelTaskStepResult r : results) s->results[s->result_count++] = r;
  return s;
}

// An end that starts a follow-up task.
VarnelTaskStepResult DoneStep(void*) { return VARNEL_TASK_DONE; }
void PushingEnd(void*) {
  g_events.push_back("end-pushes");
  Push(99, {VARNEL_TASK_WAIT});
}
const VarnelTaskOps kPushingEnd = {&DoneStep, &PushingEnd, nullptr, nullptr};

class TaskStack : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    // Comes after the base set-up, whose varnel_task_clear_all could still run end callbacks that
    // write to the log.
    g_events.clear();
  }
};

}  // namespace

TEST_F(TaskStack, PushZeroesStateAndRefusesTheNinth) {
  EXPECT_EQ(varnel_task_push(nullptr), nullptr);
  EXPECT_EQ(varnel_task_push(&kNoStep), nullptr);
  EXPECT_TRUE(varnel_task_stack_empty());
  EXPECT_EQ(varnel_task_top(), nullptr);
  void* blocks[8];
  for (int i = 0; i < 8; ++i) {
    blocks[i] = varnel_task_push(&kScript);
    ASSERT_NE(blocks[i], nullptr);
    const uint8_t* bytes = static_cast<const uint8_t*>(blocks[i]);
    for (int b = 0; b < VARNEL_TASK_STATE_SIZE; ++b) ASSERT_EQ(bytes[b], 0);
    // Dirties the whole block, so that the zero byte found after the pop and push below must come
    // from the push.
    std::memset(blocks[i], 0x5a, VARNEL_TASK_STATE_SIZE);
  }
  EXPECT_EQ(varnel_task_push(&kScript), nullptr);
  EXPECT_EQ(varnel_task_depth(), 8);
  EXPECT_EQ(varnel_task_top(), blocks[7]);
  // A block reused after a pop starts zeroed again.
  varnel_task_pop();
  void* again = varnel_task_push(&kStepOnly);
  EXPECT_EQ(again, blocks[7]);
  EXPECT_EQ(static_cast<uint8_t*>(again)[100], 0);
}

TEST_F(TaskStack, StepResultsDriveTheFrame) {
  Push(1, {VARNEL_TASK_WAIT});
  Push(2, {VARNEL_TASK_AGAIN, 17, VARNEL_TASK_DONE});  // 17 counts as "again"
  // Three steps of task 2 and one of task 1, whose wait result ends the frame.
  EXPECT_EQ(varnel_task_run_frame(), 4);
  // The finished task's end runs, and the task beneath it steps in the same frame.
  EXPECT_EQ(g_events, (std::vector<std::string>{"step2", "step2", "step2", "end2", "step1"}));
  EXPECT_EQ(varnel_task_depth(), 1);

  g_events.clear();
  Push(3, {VARNEL_TASK_PRESENTED});
  // A presented result ends the frame as well, so task 1 beneath gets no step.
  EXPECT_EQ(varnel_task_run_frame(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"step3"}));
}

TEST_F(TaskStack, AtMost64StepsAHostFrame) {
  Script* s = Push(1, {VARNEL_TASK_AGAIN});
  // A task that keeps asking for another step is cut off after 64, and the next frame starts a new
  // count.
  EXPECT_EQ(varnel_task_run_frame(), 64);
  EXPECT_EQ(s->steps, 64);
  EXPECT_EQ(varnel_task_run_frame(), 64);
  EXPECT_EQ(s->steps, 128);
}

TEST_F(TaskStack, StepOncePopAndMissingEnd) {
  // An empty stack gives the same result as a task that finished, so the return value alone does
  // not tell the two apart.
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_DONE);  // empty stack
  Push(1, {VARNEL_TASK_DONE}, &kStepOnly);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_DONE);  // pops silently without end
  EXPECT_TRUE(varnel_task_stack_empty());
  Push(2, {VARNEL_TASK_WAIT});
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);
  EXPECT_EQ(varnel_task_depth(), 1);
  varnel_task_pop();
  varnel_task_pop();  // empty: nothing
  EXPECT_EQ(g_events, (std::vector<std::string>{"step1", "step2", "end2"}));
}

TEST_F(TaskStack, TaskPushedByAnEndIsKept) {
  Push(1, {VARNEL_TASK_WAIT});
  ASSERT_NE(varnel_task_push(&kPushingEnd), nullptr);
  varnel_task_run_frame();
  // The new task took the freed entry and ran in the same frame.
  EXPECT_EQ(varnel_task_depth(), 2);
  // Task 99 waits, which ends the frame before task 1 gets a step.
  EXPECT_EQ(g_events, (std::vector<std::string>{"end-pushes", "step99"}));
  Script* top = static_cast<Script*>(varnel_task_top());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->id, 99);
}

TEST_F(TaskStack, ClearAllEndsEveryTaskTopDownAndCancelsThePendingDialog) {
  static int cleaned = 0;
  // Static storage lets the lambda below use both variables without a capture, which it needs to
  // convert to a plain function pointer. The counter is reset by hand because it outlives a
  // repeated run.
  static VarnelInput root{};
  cleaned = 0;
  xdialog_Schedule_Owned_Sub_Dialog(&root, [](VarnelInput* r) { cleaned += r == &root; }, nullptr, nullptr);
  Push(1, {0});
  ASSERT_NE(varnel_task_push(&kPushingEnd), nullptr);
  Push(3, {0});
  varnel_task_clear_all();
  EXPECT_TRUE(varnel_task_stack_empty());
  EXPECT_EQ(cleaned, 1);
  // The push from the end during clearing is refused, so the stack ends empty.
  EXPECT_EQ(g_events, (std::vector<std::string>{"end3", "end-pushes", "end1"}));
  EXPECT_TRUE(host_.LogContains("task push refused"));
}

TEST_F(TaskStack, ServiceWaitAndWakeDelay) {
  EXPECT_EQ(varnel_task_next_wake_delay_us(), -1);
  varnel_task_service_wait();
  Script* s = Push(1, {0});
  s->wake = 5000;
  EXPECT_EQ(varnel_task_next_wake_delay_us(), 5000);
  varnel_task_service_wait();
  EXPECT_EQ(g_events, (std::vector<std::string>{"wait1"}));
  Push(2, {0}, &kStepOnly);
  // Only the top task is asked. It has no wake callback, so the 5000 of task 1 beneath no longer
  // shows.
  EXPECT_EQ(varnel_task_next_wake_delay_us(), -1);
}

TEST_F(TaskStack, PaletteRetraceWaitEndsTheFrame) {
  static int uploads_per_step = 0;
  uploads_per_step = 0;
  // Static because the task is still on the stack when TearDown clears it, after this function has
  // returned.
  static const VarnelTaskOps uploading = {[](void*) -> VarnelTaskStepResult {
                                     uploads_per_step++;
                                     xpal_Advance_Retrace();
                                     return VARNEL_TASK_AGAIN;
                                   },
                                   nullptr, nullptr, nullptr};
  host_.now_us = 1000;
  ASSERT_NE(varnel_task_push(&uploading), nullptr);
  // The first upload waits for the grid point at 14,286 us.
  EXPECT_EQ(varnel_task_run_frame(), 1);
  EXPECT_EQ(varnel_task_next_wake_delay_us(), 14286 - 1000);
  EXPECT_EQ(varnel_task_run_frame(), 0);  // still waiting: nothing steps
  host_.now_us = 14286;
  EXPECT_EQ(varnel_task_run_frame(), 1);
  EXPECT_EQ(uploads_per_step, 2);
  // The second upload waits for the next grid point, 28,572 us, which is 14,286 us away from the
  // present time.
  EXPECT_EQ(varnel_task_next_wake_delay_us(), 14286);
}
