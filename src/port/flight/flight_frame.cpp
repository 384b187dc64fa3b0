#include "port/flight/flight_frame.h"

#include "port/config/profile.h"
#include "port/edition/flight_types.h"
#include "port/flight/collision_loop.h"
#include "port/flight/flight_input.h"
#include "port/flight/flight_mode.h"
#include "port/input/flight_controls.h"
#include "port/present/render_capture.h"
#include "port/run/run.h"
#include "port/world/flight_timing.h"
#include "port/world/flight_world.h"
#include "port/world/reference_motion.h"
#include "varnel/xtimer.h"

uint16_t g_flightAccumulatedTicks = 0;
uint16_t g_previousFrameMeasuredTicks = 0;
uint8_t calcframerate = 0;
uint8_t g_showSimStepScale = 0;
KsFlightOscillator g_flightOscillator = {0, 4, 0};

namespace {

enum : int32_t { kMeasure = 0, kInput = 1, kAdvance = 2, kCollisions = 3, kMovement = 4 };
enum : uint16_t { kTicksPerSecond = KS_FLIGHT_TICKS_PER_SECOND };

KsFlightFrameServices s_services = {};
// The frame whose input the craft code's user interface is reading.
KsFlightFrame* s_inputFrame = nullptr;
// The legacy per-frame entry's own frame.
KsFlightFrame s_frame = {};
// The presentation asks for the classic picture of the flight.
int s_classicWanted = 0;
// The program's notices waiting for the message band, in order.
enum : uint32_t { kNotices = 2 };
const char* s_notices[kNotices] = {};
uint32_t s_noticeCount = 0;

uint8_t& EventConsumed() { return *s_services.replay_event_consumed; }
uint8_t& FastForward() { return *s_services.fast_forward; }
int32_t& FastForwardTimer() { return *s_services.fast_forward_timer; }

int Quit() { return g_quitRequested != 0; }
int Playback() { return *KsFlightWorld_Get()->replay_view_mode != 0; }

// Stage 0: the frame's length in ticks, from the recording or the game
// clock. 0 while too few ticks have passed (or the port failed).
int Measure(uint16_t step) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  if (Playback()) {
    if (!s_services.require_records(1)) {
      const char* error = s_services.replay_error();
      KsFlightInput_PlaybackFault(error && *error ? error : "Flight recording ended early");
      return 0;
    }
    const uint8_t* record = KsFlightInput_NextRecord();
    if (!record) {
      // No whole record left in the input buffer: nothing past it is read.
      KsFlightInput_PlaybackFault("Flight recording reads past its input buffer");
      return 0;
    }
    uint8_t length = record[offsetof(KsReplayInputRecord, duration)];
    if (length == 0) {
      KsFlightInput_PlaybackFault("Flight recording contains a zero-duration frame");
      return 0;
    }
    *world->elapsed_ticks = length;
    uint16_t scale = (uint16_t)(kTicksPerSecond / length);
    *world->sim_step_scale = scale ? scale : 1;
    return 1;
  }
  if (g_flightAccumulatedTicks < step) {
    uint32_t sum = (uint32_t)g_flightAccumulatedTicks + xtimer_Time_Elapsed();
    g_flightAccumulatedTicks = (uint16_t)(sum > 0xFFFF ? 0xFFFF : sum);
  }
  if (g_flightAccumulatedTicks < step) return 0;
  uint16_t ticks = g_flightAccumulatedTicks;
  g_previousFrameMeasuredTicks = ticks;
  g_flightAccumulatedTicks = 0;
  // Right after a pause the previous frame's length and scale stand.
  if (calcframerate) {
    uint16_t scale = (uint16_t)(kTicksPerSecond / ticks);
    if (scale == 0) {
      // More than a second passed (a stall): the frame counts as one second.
      *world->elapsed_ticks = kTicksPerSecond;
      *world->sim_step_scale = 1;
    } else {
      *world->elapsed_ticks = ticks;
      *world->sim_step_scale = scale;
    }
  }
  calcframerate = 1;
  return 1;
}

void ReferenceWork(void) {
  if (!KsFlightTiming_ReferenceDue()) return;
  uint32_t saved = KsFlightTiming_EnterReference();
  s_services.update_flight_groups();
  if (!Quit()) {
    s_services.update_craft_ai();
    if (s_services.surface_active()) s_services.update_surface_guns();
    if (s_services.course()) s_services.update_course_guns();
  }
  KsFlightTiming_RestoreClock(saved);
}

void Picture(KsFlightFrame* f) {
  uint16_t ticks = KsFlightWorld_Ticks();
  if (!Playback()) {
    KsFlightMode_UpdateScreen();
    f->captured = 1;
    s_services.update_panel();
    return;
  }
  // The live frame's panel update drops a lost target; the played frame
  // must do the same or the film's flight parts from the recorded one.
  s_services.target_upkeep();
  if (FastForward()) {
    // Fast-forward draws one picture per second of game time.
    if (FastForwardTimer() < (int32_t)ticks) {
      FastForwardTimer() += kTicksPerSecond;
      KsFlightMode_UpdateScreen();
      f->captured = 1;
    }
    FastForwardTimer() -= ticks;
    return;
  }
  KsFlightMode_UpdateScreen();
  f->captured = 1;
}

// Puts the drawn picture on screen and readies the buffers for the next.
void Show(void) {
  s_services.flip();
  if (KsFlightTypes_Dos() || !s_services.hardware_3d())
    s_services.blit_render_surface();
  else
    s_services.clear_frame_buffers();
}

// A paused flight draws no picture, and while the modern picture covered
// the flight the hardware frames it flipped were never drawn: asked for the
// classic picture while paused (Tab), the paused moment would stay black.
// It is drawn once, as the frame would draw it, with no world step, on
// cleared buffers: the flips made while the picture was covered were shown
// only once the cover lifted, and the back buffer they left holds the last
// frame drawn before it (the craft drew twice, the old frame's a little
// farther off).
void RedrawPaused(void) {
  if (!s_classicWanted || Playback()) return;
  s_classicWanted = 0;
  if (!KsFlightTypes_Dos() && s_services.hardware_3d()) s_services.clear_frame_buffers();
  KsFlightMode_UpdateScreen();
  if (Quit()) return;
  Show();
}

void StepOscillator(void) {
  if (!KsFlightTiming_ReferenceDue()) return;
  KsFlightOscillator& o = g_flightOscillator;
  uint8_t previous = o.counter++;
  if (previous <= 8) return;
  o.counter = 0;
  if (o.value >= 4)
    o.direction = -1;
  else if (o.value <= 0)
    o.direction = 1;
  o.value = (int8_t)(o.value + o.direction);
}

void Movement(KsFlightFrame* f) {
  s_services.move_objects();
  KsFlightTiming_MovementCompleted();
  KsFlightMode_UpdateAnimation();
  StepOscillator();
  if (KsFlightTiming_ReferenceDue() || *KsFlightWorld_Get()->mission_end) s_services.mission_logic();
  if (s_noticeCount) {
    for (uint32_t i = 0; i < s_noticeCount; ++i) s_services.show_notice(s_notices[i]);
    s_noticeCount = 0;
  }
  s_services.update_messages();
  s_services.update_music_state();
  if (s_services.sounds_loaded()) {
    if (s_services.speech_queued()) s_services.play_speech_queue();
    s_services.check_flyby();
  }
  s_services.update_engine_loop();
  if (f->captured) Show();
}

}  // namespace

void KsFlightFrame_SetServices(const KsFlightFrameServices* services) {
  s_services = services ? *services : KsFlightFrameServices{};
}

const KsFlightFrameServices* KsFlightFrame_Services(void) { return &s_services; }

int KsFlightFrame_TickState(KsFlightFrame* f) {
  uint16_t step = KsFlightTiming_StepTicks();
  for (;;) {
    if (Quit()) {
      KsFlightTiming_EndAdvance();
      return 1;
    }
    switch (f->state) {
      case kMeasure:
        if (!Measure(step)) {
          if (Quit()) continue;
          return 0;
        }
        if (g_showSimStepScale) s_services.draw_step_scale(*KsFlightWorld_Get()->sim_step_scale);
        f->captured = 0;
        f->state = kInput;
        EventConsumed() = 0;
        break;
      case kInput: {
        KsFlightFrame* outer = s_inputFrame;
        s_inputFrame = f;
        f->input_pending = 0;
        s_services.user_interface();
        s_inputFrame = outer;
        if (Quit()) continue;
        if (f->input_pending) {
          if (f->input.state == 1) RedrawPaused();
          return 0;
        }
        if (*KsFlightWorld_Get()->mission_end || EventConsumed()) {
          // The frame ends without a world step.
          KsFlightTiming_EndAdvance();
          f->state = kMeasure;
          return 1;
        }
        uint16_t ticks = KsFlightWorld_Ticks();
        KsRenderCapture_Simulate(ticks);
        KsFlightTiming_BeginAdvance(ticks);
        f->state = kAdvance;
        break;
      }
      case kAdvance:
        s_services.update_time();
        ReferenceWork();
        s_services.weapons_fire();
        KsReferenceMotion_CommitBoundary();
        s_services.craft_dynamics();
        Picture(f);
        if (s_services.debris_enabled() && KsFlightTiming_ReferenceDue()) s_services.check_debris();
        f->state = kCollisions;
        break;
      case kCollisions:
        // A pass that suspended itself (a course bonus counts up) runs again
        // next time and resumes where it stopped.
        s_services.collisions();
        if (Quit()) continue;
        if (KsCollisionLoop_IsPending()) return 0;
        f->state = kMovement;
        break;
      case kMovement:
        Movement(f);
        if (Quit()) continue;
        KsFlightTiming_EndAdvance();
        f->state = kMeasure;
        return 1;
      default:
        // A state block that holds no stage: start the frame over.
        f->state = kMeasure;
        break;
    }
  }
}

uint64_t KsFlightFrame_NextWakeDelayUs(const KsFlightFrame* f) {
  if (f->state != kMeasure || Playback()) return UINT64_MAX;
  uint16_t step = KsFlightTiming_StepTicks();
  if (g_flightAccumulatedTicks >= step) return 0;
  return xtimer_Elapsed_Delay_Us((uint32_t)(step - g_flightAccumulatedTicks));
}

void KsFlightFrame_ResumeClock(void) {
  KsFlightControls_ResetThrottle();
  g_flightAccumulatedTicks = 0;
  xtimer_Set_Elapsed_Period_Us(KsProfile_ActiveFlight()->timer_period_us);
  KsRun_RebaseClock();
}

void KsFlightFrame_SetClassicWanted(int wanted) { s_classicWanted = wanted ? 1 : 0; }

void KsFlightFrame_PostNotice(const char* text) {
  if (!text)
    s_noticeCount = 0;
  else if (s_noticeCount < kNotices)
    s_notices[s_noticeCount++] = text;
}

void KsFlightFrame_UpdateInput(void) {
  if (!s_inputFrame) return;
  if (!KsFlightInput_Tick(&s_inputFrame->input)) s_inputFrame->input_pending = 1;
}

void KsFlightFrame_CancelState(KsFlightFrame* f) {
  if (f->captured && f->state != kMeasure) KsRenderCapture_CancelView();
  KsFlightInput_Cancel(&f->input);
  if (f->state == kCollisions) KsCollisionLoop_Cancel();
  if (f->state >= kAdvance && f->state <= kMovement) KsFlightTiming_EndAdvance();
  f->state = kMeasure;
  f->input_pending = 0;
  f->captured = 0;
}

void KsFlightFrame_Cancel(void) { KsFlightFrame_CancelState(&s_frame); }

void KsFlightFrame_ResetOscillator(void) { g_flightOscillator = {0, 4, 0}; }
