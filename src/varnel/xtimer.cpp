/*
 * Turns the host's microsecond clock into 4 ms ticks, measures them against a frame budget, and
 * separately counts periods of a settable length. Tick readings go through Sample, which moves one
 * shared sample point; ticks found by plain queries wait in pending_ticks until a fold or a frame
 * commit takes them, so none is lost or counted twice. A commit starts the next frame's count at
 * zero. The period clock keeps its own sample point and remainder.
 */
#include "varnel/xtimer.h"

#include <cstdint>

#include "varnel/host.h"
#include "varnel/xio.h"

// Ticks per frame by preset: entry 2 is 27 ticks or 108 ms, entry 5 is 11 ticks or 44 ms.
static const int16_t budgets[6] = {54, 34, 27, 23, 14, 11};

static uint64_t last_sample_us;
static uint64_t residual_us;        // below one tick
static uint64_t pending_ticks;      // counted, not yet folded into the running clock
static uint32_t time_gbl;           // running tick count (wraps)
static uint32_t frame_elapsed_ticks_gbl;  // saturates
static int16_t frame_rate_gbl = 27;
static int16_t frame_preset_gbl = 2;
static int16_t timer_module_gbl;

static int16_t elapsed_started;
static uint32_t elapsed_period_us = 4000;
static uint64_t elapsed_sample_us;
static uint64_t elapsed_residual_us;

// Reads the host clock and returns the whole ticks since the last sample.
static uint64_t Sample(void) {
  uint64_t now = varnel_host_now_us();
  uint64_t ticks = 0;
  // If the host clock steps back, no time is counted and sampling restarts from the new value; the
  // unsigned subtraction below would otherwise wrap to a huge number.
  if (now < last_sample_us) {
    residual_us = 0;
  } else {
    // With 1000 us left over and 9500 us passed, e is 10500: 2 ticks are returned and 2500 us are
    // kept.
    uint64_t e = now + residual_us - last_sample_us;
    ticks = e / VARNEL_TICK_US;
    residual_us = e % VARNEL_TICK_US;
  }
  last_sample_us = now;
  return ticks;
}

static void SampleAndFold(void) {
  uint64_t ticks = pending_ticks + Sample();
  pending_ticks = 0;
  time_gbl += (uint32_t)ticks;
  uint64_t elapsed = (uint64_t)frame_elapsed_ticks_gbl + ticks;
  // Saturating keeps a long overdue frame overdue; a wrapped count would look like a fresh frame.
  frame_elapsed_ticks_gbl = elapsed > UINT32_MAX ? UINT32_MAX : (uint32_t)elapsed;
}

uint32_t xtimer_Often(void) {
  SampleAndFold();
  return xio_Poll_Fast_Input();
}

int16_t xtimer_Frame_Budget_Pending(void) {
  SampleAndFold();
  // A rate of 0 or less means no budget, so the frame is never held back.
  if (frame_rate_gbl > 0 && frame_elapsed_ticks_gbl < (uint32_t)frame_rate_gbl) {
    xio_Poll_Fast_Input();
    return 1;
  }
  return 0;
}

void xtimer_Commit_Frame(void) {
  // Late ticks go into the running time but not into the next frame's count. The part below one
  // tick stays in residual_us.
  time_gbl += (uint32_t)(pending_ticks + Sample());
  pending_ticks = 0;
  frame_elapsed_ticks_gbl = 0;
}

int64_t xtimer_Next_Frame_Delay_Us(void) {
  if (frame_rate_gbl <= 0) return -1;
  pending_ticks += Sample();
  uint64_t spent = pending_ticks + frame_elapsed_ticks_gbl;
  if (spent >= (uint64_t)frame_rate_gbl) return 0;
  // With a budget of 27, 20 ticks spent and 1500 us left over, 28000 - 1500 gives 26500 us. At
  // least one tick remains here and the residual is below a tick, so the result is positive.
  return (int64_t)(((uint64_t)frame_rate_gbl - spent) * VARNEL_TICK_US) - (int64_t)residual_us;
}

float xtimer_Frame_Progress(void) {
  if (frame_rate_gbl <= 0) return 0.0f;
  pending_ticks += Sample();
  uint64_t spent = pending_ticks + frame_elapsed_ticks_gbl;
  if (spent >= (uint64_t)frame_rate_gbl) return 1.0f;
  // Including the residual makes progress move smoothly between ticks: 13 ticks and 2000 us of 27
  // ticks is 54000 / 108000, or 0.5.
  double done = (double)(spent * VARNEL_TICK_US + residual_us);
  return (float)(done / ((double)frame_rate_gbl * (double)VARNEL_TICK_US));
}

uint32_t xtimer_Current_Time(void) {
  pending_ticks += Sample();
  return time_gbl + (uint32_t)pending_ticks;
}

void xtimer_Set_Frame_Rate(int16_t ticks) { frame_rate_gbl = ticks; }
int16_t xtimer_Get_Frame_Rate(void) { return frame_rate_gbl; }

uint32_t xtimer_Frame_Period_Us(void) {
  return frame_rate_gbl > 0 ? (uint32_t)frame_rate_gbl * VARNEL_TICK_US : 0;
}

void xtimer_Set_FrameRatePreset(int16_t index) {
  // Choosing the same preset again keeps a rate set directly through xtimer_Set_Frame_Rate. An
  // index outside 0 to 5 is remembered but leaves the rate alone.
  if (index == frame_preset_gbl) return;
  frame_preset_gbl = index;
  if (index >= 0 && index <= 5) frame_rate_gbl = budgets[index];
}

int16_t xtimer_Get_FrameRatePreset(void) { return frame_preset_gbl; }
uint32_t xtimer_Frame_Elapsed_Ticks(void) { return frame_elapsed_ticks_gbl; }

void xtimer_Create_Timer_Interrupt(void) {
  pending_ticks = 0;
  last_sample_us = varnel_host_now_us();
  residual_us = 0;
  frame_elapsed_ticks_gbl = 0;
  timer_module_gbl = 1;
}

void xtimer_Destroy_Timer_Interrupt(void) { timer_module_gbl = 0; }
int16_t xtimer_Is_Timer_Started(void) { return timer_module_gbl; }

void xtimer_Reset_Elapsed_Sample(void) {
  elapsed_started = 0;
  elapsed_period_us = 4000;
  elapsed_sample_us = 0;
  elapsed_residual_us = 0;
}

void xtimer_Set_Elapsed_Period_Us(uint32_t period) {
  elapsed_started = 1;
  // A period of 0 becomes 4000, since xtimer_Time_Elapsed divides by it.
  elapsed_period_us = period ? period : 4000;
  elapsed_residual_us = 0;
  elapsed_sample_us = varnel_host_now_us();
}

uint32_t xtimer_Elapsed_Period_Us(void) { return elapsed_period_us; }

uint32_t xtimer_Time_Elapsed(void) {
  uint64_t now = varnel_host_now_us();
  if (!elapsed_started || now < elapsed_sample_us) {
    elapsed_started = 1;
    elapsed_residual_us = 0;
    elapsed_sample_us = now;
    return 0;
  }
  uint64_t e = now - elapsed_sample_us + elapsed_residual_us;
  // The remainder carries over: 10000 us at a period of 4000 returns 2 and keeps 2000 us for the
  // next call.
  elapsed_residual_us = e % elapsed_period_us;
  elapsed_sample_us = now;
  return (uint32_t)(e / elapsed_period_us);
}

uint64_t xtimer_Elapsed_Delay_Us(uint32_t periods) {
  if (periods == 0) return 0;
  uint64_t now = varnel_host_now_us();
  uint64_t elapsed = 0;
  // Only looks at the clock; the sample point stays put, so asking for the delay does not use up
  // time that xtimer_Time_Elapsed will count.
  if (elapsed_started && now >= elapsed_sample_us) elapsed = now - elapsed_sample_us + elapsed_residual_us;
  uint64_t needed = (uint64_t)periods * elapsed_period_us;
  return needed > elapsed ? needed - elapsed : 0;
}

void xtimer_Reset_Module(void) {
  last_sample_us = 0;
  residual_us = 0;
  pending_ticks = 0;
  time_gbl = 0;
  frame_elapsed_ticks_gbl = 0;
  frame_rate_gbl = 27;
  frame_preset_gbl = 2;
  timer_module_gbl = 0;
  xtimer_Reset_Elapsed_Sample();
}
