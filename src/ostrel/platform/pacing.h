// The monotonic clock, the display refresh measurement and the end-of-frame sleep.
#pragma once
#include <SDL3/SDL.h>
#include <cstdint>

struct OstrelPacingState {
  int32_t vsync_divisor;  // 1 or 2; 0 before start-up
  SDL_DisplayID display;
  double refresh_rate;  // Hz; 0 before the first measurement
  uint64_t half_rate_deadline_us;
};

uint64_t Ostrel_NowUs(void);
uint64_t Ostrel_TimeFrameStartUs(void);
void Ostrel_RefreshPresentationTiming(void);
int Ostrel_SetPresentationVsyncDivisor(int divisor);
int Ostrel_PresentationVsyncDivisor(void);
double Ostrel_DisplayRefreshRate(void);
double Ostrel_PresentationRate(void);
void Ostrel_WaitForNextFrame(uint64_t budget_us);

// Refresh rate from a display's current and desktop modes (either may be
// null); 0 when neither gives a rate in 1 .. 1,000 Hz.
double Ostrel_RefreshRateFromModes(const SDL_DisplayMode* current, const SDL_DisplayMode* desktop);

// Half-rate grid period in microseconds for a refresh rate.
uint64_t Ostrel_HalfRatePeriodUs(double rate);

// The next half-rate grid point strictly after `now`, keeping the grid's phase.
uint64_t Ostrel_AdvanceHalfRateDeadline(uint64_t deadline, uint64_t now, uint64_t period);

// When the frame should end: the frame start plus the budget, and under
// divisor 2 not before the (advanced) half-rate deadline.
uint64_t Ostrel_FrameWaitTarget(uint64_t frame_start, uint64_t budget, int divisor, uint64_t* deadline,
                                uint64_t period, uint64_t now);
