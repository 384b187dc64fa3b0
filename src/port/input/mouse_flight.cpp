/*
 * Gathers the host's relative mouse motion and buttons once per new frame and hands them to the
 * flight code as a yaw and pitch sample, button bits and queued key codes. The pump adds motion to
 * sums that a sample later consumes, so several host frames can feed one flight frame. Both check
 * that mouse flight is active and otherwise drop the gathered state. All of it lives in g_mouse.
 */
#include "port/input/mouse_flight.h"

#include <cmath>

#include "ostrel/platform/input.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/window.h"
#include "port/input/input.h"
#include "port/input/input_capture.h"
#include "port/world/time.h"

namespace {

// Sensitivity 5 is neutral and each step doubles or halves the motion: 7 gives 4.0, 3 gives 0.25.
const float kSensitivityScale[9] = {0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f};
constexpr int64_t kClassicGapUs = 250000;
constexpr int64_t kStickGapUs = 100000;

struct MouseFlight {
  int32_t mode = KS_MOUSE_MODE_VIRTUAL_STICK;
  int32_t sensitivity = 5;
  int32_t invert = 0;
  uint64_t last_frame = ~0ull;
  int64_t last_sample_us = 0;
  int64_t classic_time_us = 0;
  float motion_x = 0, motion_y = 0;
  float stick_x = 0, stick_y = 0;
  float remainder_x = 0, remainder_y = 0;
  // A click stays in pressed until a read has seen it; observed marks the seen bits for the next
  // pumped frame to clear.
  uint16_t held = 0, pressed = 0, observed = 0;
  uint16_t queue[16] = {};
  uint32_t read = 0, write = 0;
};

MouseFlight g_mouse;

float Scale() {
  int32_t s = g_mouse.sensitivity;
  return kSensitivityScale[(s < 1 ? 1 : s > 9 ? 9 : s) - 1];
}

// Everything but the options and the frame counter.
void ClearState() {
  // Keeping last_frame stops a reset in mid-frame from letting the same snapshot's motion be added
  // twice.
  MouseFlight fresh;
  fresh.mode = g_mouse.mode;
  fresh.sensitivity = g_mouse.sensitivity;
  fresh.invert = g_mouse.invert;
  fresh.last_frame = g_mouse.last_frame;
  g_mouse = fresh;
}

// One slot stays empty to tell full from empty, so 15 codes fit: with read 0 and write 15 the next
// code is dropped.
void Queue(uint16_t code) {
  MouseFlight& m = g_mouse;
  if (((m.write + 1) & 15) == m.read) {
    Ostrel_LogWarn("ks.input", "Mouse command queue is full");
    return;
  }
  m.queue[m.write] = code;
  m.write = (m.write + 1) & 15;
}

// The host clock, which the port advances by each tick's elapsed time.
int64_t Now() { return (int64_t)KsTime_GetElapsedUs(); }

int Active(const OstrelInputSnapshot* s) {
  return s && KsInputCapture_MouseFlightAllowed(s) && Ostrel_RelativeMouseMode();
}

float Clamp(float v, float limit) { return v < -limit ? -limit : v > limit ? limit : v; }

// The host's motion of one frame: a NaN is dropped and anything beyond what
// a frame can move is clamped, so the sums stay finite and the stick keeps
// a position it can be read at.
float HostMotion(float value) { return std::isnan(value) ? 0.0f : Clamp(value, 65536.0f); }

// The integer part of the scaled motion; the fraction carries to the next
// sample.
int32_t ClassicAxis(float motion, float k, float* remainder, int32_t limit) {
  float v = motion * k + *remainder;
  if (!std::isfinite(v)) {
    *remainder = 0;
    return 0;
  }
  // At 2.7 this returns 2 and carries 0.7, at -2.7 it returns -2 and carries -0.7, so slow motion
  // still adds up; whole units beyond the limit are lost.
  float whole = std::trunc(v);
  *remainder = v - whole;
  return (int32_t)Clamp(whole, (float)limit);
}

}  // namespace

void KsMouseFlight_SetOptions(int32_t mode, int32_t sensitivity, int32_t invert) {
  g_mouse = MouseFlight();
  g_mouse.mode = mode;
  g_mouse.sensitivity = sensitivity;
  g_mouse.invert = invert ? 1 : 0;
}

void KsMouseFlight_Reset(void) { ClearState(); }

void KsMouseFlight_Pump(int64_t t) {
  MouseFlight& m = g_mouse;
  const OstrelInputSnapshot* s = KsInput_CurrentSnapshot();
  if (!Active(s)) {
    ClearState();
    return;
  }
  if (s->frame_counter == m.last_frame) return;
  m.last_frame = s->frame_counter;
  m.pressed &= (uint16_t)~m.observed;
  m.observed = 0;
  if (m.mode == KS_MOUSE_MODE_CLASSIC) {
    // A long gap (a stall, a paused clock) restarts the accumulation rather
    // than turning into a jump.
    if (t <= 0 || t > kClassicGapUs) {
      m.classic_time_us = 0;
      m.motion_x = m.motion_y = 0;
      m.remainder_x = m.remainder_y = 0;
    } else {
      m.classic_time_us += t;
    }
    float f = 4.0f * Scale();
    m.motion_x += HostMotion(s->relative_x) * f;
    m.motion_y += m.invert ? HostMotion(s->relative_y) * f : -HostMotion(s->relative_y) * f;
  } else {
    m.motion_x += HostMotion(s->relative_x);
    m.motion_y += HostMotion(s->relative_y);
  }
  uint32_t down = KsInputCapture_FilterMouseButtons(s->buttons_down);
  uint32_t pressed = KsInputCapture_FilterMouseButtons(s->buttons_pressed);
  m.held = (uint16_t)(((down & 1u) ? 1 : 0) | ((down & 4u) ? 2 : 0));
  m.pressed |= (uint16_t)(((pressed & 1u) ? 1 : 0) | ((pressed & 4u) ? 2 : 0));
  if (pressed & 2u) Queue(114);  // middle: target the nearest fighter
  if (pressed & 8u) Queue(46);   // first side button: toggle the cockpit
}

int KsMouseFlight_Sample(KsMouseSample* out) {
  MouseFlight& m = g_mouse;
  if (!Active(KsInput_CurrentSnapshot())) {
    ClearState();
    return 0;
  }
  KsMouseSample sample = {m.mode, 0, 0};
  if (m.mode == KS_MOUSE_MODE_CLASSIC) {
    if (m.classic_time_us) {
      // Scales the sum to motion per 16 ms, whatever the frame rate: at sensitivity 5, 10 counts
      // over 32000 us sum to 40 and k is 0.5, giving 20.
      float k = 16000.0f / (float)m.classic_time_us;
      sample.x = ClassicAxis(m.motion_x, k, &m.remainder_x, 191);
      sample.y = ClassicAxis(m.motion_y, k, &m.remainder_y, 127);
    }
    m.motion_x = m.motion_y = 0;
    m.classic_time_us = 0;
  } else {
    int64_t now = Now();
    // The first sample after a reset, or one after a gap above 100 ms, only restarts the clock:
    // its motion is dropped and the stick stays put.
    if (m.last_sample_us && now - m.last_sample_us <= kStickGapUs) {
      // The factor is 127/256, so at sensitivity 5 a move of 256 counts takes the stick from
      // centre to its limit.
      float g = 0.49609375f * Scale();
      m.stick_x = Clamp(m.stick_x + m.motion_x * g, 127.0f);
      m.stick_y = Clamp(m.stick_y + (m.invert ? m.motion_y * g : -m.motion_y * g), 127.0f);
    }
    m.last_sample_us = now;
    m.motion_x = m.motion_y = 0;
    sample.x = (int32_t)std::floor(m.stick_x + 0.5f);
    sample.y = (int32_t)std::floor(m.stick_y + 0.5f);
  }
  if (out) *out = sample;
  return 1;
}

uint16_t KsMouseFlight_ReadButtons(void) {
  // Reading does not clear the click, so repeated reads agree until the next new frame is pumped.
  g_mouse.observed |= g_mouse.pressed;
  return g_mouse.held | g_mouse.pressed;
}

uint16_t KsMouseFlight_ReadKey(void) {
  MouseFlight& m = g_mouse;
  if (m.read == m.write) return 0;
  uint16_t code = m.queue[m.read];
  m.read = (m.read + 1) & 15;
  return code;
}

int KsMouseFlight_GetHudMarker(int32_t* x, int32_t* y) {
  if (g_mouse.mode != KS_MOUSE_MODE_VIRTUAL_STICK || !Active(KsInput_CurrentSnapshot())) return 0;
  if (x) *x = (int32_t)std::floor(g_mouse.stick_x + 0.5f);
  if (y) *y = (int32_t)std::floor(g_mouse.stick_y + 0.5f);
  return 1;
}
