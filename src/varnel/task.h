// The cooperative task stack: eight entries, only the top one runs. The host
// steps it once per host frame; each step returns what the stack does next.
#pragma once
#include <cstdint>

typedef int32_t VarnelTaskStepResult;
enum : int32_t {
  VARNEL_TASK_AGAIN = 0,      // step again in this frame
  VARNEL_TASK_DONE = 1,       // pop the task (its end runs)
  VARNEL_TASK_WAIT = 2,       // waiting for the frame budget: stop until the next host frame
  VARNEL_TASK_PRESENTED = 3,  // a frame was presented: stop until the next host frame
};

enum : int32_t {
  VARNEL_TASK_CAPACITY = 8,
  VARNEL_TASK_STATE_SIZE = 256,
  VARNEL_TASK_STEPS_PER_FRAME = 64,
};

// Kept in constant data by each task; step is required, the rest optional.
struct VarnelTaskOps {
  VarnelTaskStepResult (*step)(void* state);
  void (*end)(void* state);
  void (*service_wait)(void* state);
  int64_t (*next_wake_delay_us)(void* state);  // -1: no wish
};

struct VarnelTaskEntry {
  const VarnelTaskOps* ops;
  alignas(16) uint8_t state[VARNEL_TASK_STATE_SIZE];
};

// The new task's zeroed state block, or null (null table, no step, or a full stack).
void* varnel_task_push(const VarnelTaskOps* ops);
void* varnel_task_top(void);
void varnel_task_pop(void);
int varnel_task_stack_empty(void);
int varnel_task_depth(void);
VarnelTaskStepResult varnel_task_step_once(void);
// Steps the stack for one host frame (at most 64 steps); returns the steps run.
int varnel_task_run_frame(void);
void varnel_task_service_wait(void);
int64_t varnel_task_next_wake_delay_us(void);
void varnel_task_clear_all(void);
