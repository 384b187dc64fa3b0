/*
 * Measures the display's refresh rate and sleeps out the rest of a frame on SDL's monotonic clock,
 * counted in microseconds. Refreshing the timing stores the display, its rate and a restarted
 * half-rate deadline in the shared pacing state; the end-of-frame wait reads that state and moves
 * the deadline along. Under divisor 2 frames are held to a grid of two refresh periods, under
 * divisor 1 only the caller's budget counts.
 */
#include "ostrel/platform/pacing.h"

#include <cmath>

#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

static const double kFallbackRefreshHz = 60.0;

uint64_t Ostrel_NowUs(void) { return SDL_GetTicksNS() / 1000u; }

uint64_t Ostrel_TimeFrameStartUs(void) { return g_ostrel.frame_start_us; }

static int RateUsable(double rate) { return rate >= 1.0 && rate <= 1000.0; }

double Ostrel_RefreshRateFromModes(const SDL_DisplayMode* current, const SDL_DisplayMode* desktop) {
  if (current) {
    // The fraction is preferred because it can hold rates such as 60000/1001 exactly; the float
    // field serves when the fraction is not filled in.
    double rate = (current->refresh_rate_numerator >= 1 && current->refresh_rate_denominator >= 1)
                      ? (double)current->refresh_rate_numerator / (double)current->refresh_rate_denominator
                      : (double)current->refresh_rate;
    if (RateUsable(rate)) return rate;
  }
  double rate = 0.0;
  if (desktop) {
    rate = (desktop->refresh_rate_numerator > 0 && desktop->refresh_rate_denominator > 0)
               ? (double)desktop->refresh_rate_numerator / (double)desktop->refresh_rate_denominator
               : (double)desktop->refresh_rate;
  }
  return RateUsable(rate) ? rate : 0.0;
}

// Two refresh periods, rounded to the nearest microsecond: 60 Hz gives 33,333 and 144 Hz gives
// 13,889. The rate must be above zero, as it is the divisor.
uint64_t Ostrel_HalfRatePeriodUs(double rate) { return (uint64_t)std::floor(2000000.0 / rate + 0.5); }

uint64_t Ostrel_AdvanceHalfRateDeadline(uint64_t deadline, uint64_t now, uint64_t period) {
  // A zero deadline means no grid has been started, so the grid begins one period from now.
  if (deadline == 0) return now + period;
  if (now < deadline || period == 0) return deadline;
  // Steps over all missed grid points at once: deadline 1000, period 100 and now 1250 give 1000 +
  // 100 * 3 = 1300.
  return deadline + period * ((now - deadline) / period + 1);
}

uint64_t Ostrel_FrameWaitTarget(uint64_t frame_start, uint64_t budget, int divisor, uint64_t* deadline,
                                uint64_t period, uint64_t now) {
  uint64_t target = frame_start + budget;
  // The unsigned sum wraps for a huge budget; without this the target would lie in the past and
  // the wait would be skipped.
  if (target < frame_start) target = UINT64_MAX;
  if (divisor == 2) {
    *deadline = Ostrel_AdvanceHalfRateDeadline(*deadline, now, period);
    if (*deadline > target) target = *deadline;
  }
  return target;
}

void Ostrel_RefreshPresentationTiming(void) {
  SDL_Window* window = g_ostrel.window.window;
  if (!window) return;
  SDL_DisplayID display = SDL_GetDisplayForWindow(window);
  double rate = 0.0;
  if (display != 0) {
    rate = Ostrel_RefreshRateFromModes(SDL_GetCurrentDisplayMode(display), SDL_GetDesktopDisplayMode(display));
  }
  if (rate == 0.0) {
    Ostrel_LogWarn("ostrel", "display refresh unavailable; using 60 Hz for presentation pacing");
    rate = kFallbackRefreshHz;
  }
  g_ostrel.pacing.display = display;
  g_ostrel.pacing.refresh_rate = rate;
  // The period depends on the rate, so a new measurement starts the grid afresh from the current
  // time.
  g_ostrel.pacing.half_rate_deadline_us =
      g_ostrel.pacing.vsync_divisor == 2 ? Ostrel_NowUs() + Ostrel_HalfRatePeriodUs(rate) : 0;
}

int Ostrel_SetPresentationVsyncDivisor(int divisor) {
  if (!g_ostrel.window.window || (divisor != 1 && divisor != 2)) return 0;
  g_ostrel.pacing.vsync_divisor = divisor;
  Ostrel_RefreshPresentationTiming();
  return 1;
}

int Ostrel_PresentationVsyncDivisor(void) { return g_ostrel.pacing.vsync_divisor == 2 ? 2 : 1; }

double Ostrel_DisplayRefreshRate(void) {
  if (g_ostrel.pacing.refresh_rate > 0.0) return g_ostrel.pacing.refresh_rate;
  if (g_ostrel.window.window) Ostrel_RefreshPresentationTiming();
  return g_ostrel.pacing.refresh_rate;
}

double Ostrel_PresentationRate(void) {
  double rate = Ostrel_DisplayRefreshRate();
  return Ostrel_PresentationVsyncDivisor() == 2 ? rate / 2.0 : rate;
}

void Ostrel_WaitForNextFrame(uint64_t budget_us) {
  if (!g_ostrel.initialised) return;
  int divisor = Ostrel_PresentationVsyncDivisor();
  uint64_t period = divisor == 2 ? Ostrel_HalfRatePeriodUs(Ostrel_DisplayRefreshRate()) : 0;
  uint64_t target = Ostrel_FrameWaitTarget(g_ostrel.frame_start_us, budget_us, divisor,
                                           &g_ostrel.pacing.half_rate_deadline_us, period, Ostrel_NowUs());
  uint64_t now = Ostrel_NowUs();
  // Must come before the subtraction, which is unsigned and would turn a late frame into an
  // enormous wait.
  if (now >= target) return;
  uint64_t wait = target - now;
  SDL_DelayNS(wait > UINT64_MAX / 1000u ? UINT64_MAX : wait * 1000u);
}
