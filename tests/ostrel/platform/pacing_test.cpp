/*
 * Checks frame pacing in two layers. The pure functions, which take the clock as an argument, are
 * tested with fixed microsecond values: refresh rate from display modes, half-rate period and
 * deadline, and the end of a frame's wait. The live tests then run the library and watch the
 * stored divisor, the deadline in g_ostrel and the count of sleeps.
 */
#include "ostrel/platform/pacing.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "support/ostrel_fixture.h"

// The sleeps asked of SDL on the calling thread: this definition stands in
// for SDL's own in the test executable, counts each call and passes it on.
// Whether a wait slept is told by the count, not by how long it took: on a
// loaded machine a wait that never sleeps can still take milliseconds.
static thread_local int t_sleeps = 0;

extern "C" void SDLCALL SDL_DelayNS(Uint64 ns) {
  using Delay = void(SDLCALL*)(Uint64);
  // RTLD_NEXT finds the definition after this one in the search order, which is SDL's. Calling
  // SDL_DelayNS by name here would recurse without end.
  static Delay sdl_delay = reinterpret_cast<Delay>(dlsym(RTLD_NEXT, "SDL_DelayNS"));
  ++t_sleeps;
  sdl_delay(ns);
}

static SDL_DisplayMode Mode(int numerator, int denominator, float rate) {
  SDL_DisplayMode mode{};
  mode.refresh_rate_numerator = numerator;
  mode.refresh_rate_denominator = denominator;
  mode.refresh_rate = rate;
  return mode;
}

// The fraction wins over the float: 60000/1001 comes back exactly, not as 59.94f. With a 0/0
// fraction the float counts, as for 144. A mode without a rate, or with an absurd one such as
// 5000, passes the choice to the desktop mode, and 0.0 means that neither gave a rate.
TEST(RefreshRate, FromCurrentThenDesktopMode) {
  SDL_DisplayMode ntsc = Mode(60000, 1001, 59.94f), zero = Mode(0, 0, 0.0f), fast = Mode(0, 0, 144.0f),
                  absurd = Mode(5000, 1, 5000.0f), desktop75 = Mode(75, 1, 75.0f);
  struct Case {
    const SDL_DisplayMode* current;
    const SDL_DisplayMode* desktop;
    double rate;
  } cases[] = {
      {&ntsc, nullptr, 60000.0 / 1001.0}, {&fast, nullptr, 144.0},        {&zero, &zero, 0.0},
      {&zero, &desktop75, 75.0},          {&absurd, &desktop75, 75.0},    {&absurd, &absurd, 0.0},
      {nullptr, nullptr, 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Ostrel_RefreshRateFromModes(c.current, c.desktop), c.rate);
}

TEST(HalfRate, PeriodAndGridKeepTheirPhase) {
  // Two refreshes at 60000/1001 Hz last 33366.67 us, rounded to the nearest: 33367.
  EXPECT_EQ(Ostrel_HalfRatePeriodUs(60000.0 / 1001.0), 33367u);
  EXPECT_EQ(Ostrel_HalfRatePeriodUs(60.0), 33333u);
  const uint64_t P = 33334;
  // A frame that ends 50 ms after the deadline skips to the second grid point after it.
  EXPECT_EQ(Ostrel_AdvanceHalfRateDeadline(1000000, 1050000, P), 1000000 + 2 * P);
  // A deadline equal to now counts as passed and moves one period on, while one still ahead is
  // kept. A deadline of 0 means no grid yet, so it starts at now plus a period: 5000 + 33334.
  EXPECT_EQ(Ostrel_AdvanceHalfRateDeadline(1000000, 1000000, P), 1000000 + P);
  EXPECT_EQ(Ostrel_AdvanceHalfRateDeadline(1000000, 999999, P), 1000000u);
  EXPECT_EQ(Ostrel_AdvanceHalfRateDeadline(0, 5000, P), 5000 + P);
}

TEST(FrameWaitTarget, BudgetDivisorAndSaturation) {
  uint64_t deadline = 0;
  EXPECT_EQ(Ostrel_FrameWaitTarget(1000, 0, 1, &deadline, 0, 2000), 1000u);
  EXPECT_EQ(Ostrel_FrameWaitTarget(1000, 16667, 1, &deadline, 0, 2000), 17667u);
  // The sum would wrap round to 94, a time long past, so it stops at the maximum.
  EXPECT_EQ(Ostrel_FrameWaitTarget(UINT64_MAX - 5, 100, 1, &deadline, 0, 0), UINT64_MAX);
  deadline = 40000;
  // With divisor 2 the deadline decides and the budget doesn't: the target is 40000, not 17667. At
  // 90000 the grid point 73334 has passed too, so both the target and the stored deadline move to
  // 106668.
  EXPECT_EQ(Ostrel_FrameWaitTarget(1000, 16667, 2, &deadline, 33334, 20000), 40000u);
  deadline = 40000;
  EXPECT_EQ(Ostrel_FrameWaitTarget(1000, 16667, 2, &deadline, 33334, 90000), 40000u + 2 * 33334);
  EXPECT_EQ(deadline, 40000u + 2 * 33334);
}

class LivePacing : public vantis_test::OstrelRunning {};

TEST_F(LivePacing, DivisorAndRates) {
  EXPECT_EQ(Ostrel_PresentationVsyncDivisor(), 1);
  double rate = Ostrel_DisplayRefreshRate();
  EXPECT_GE(rate, 1.0);
  EXPECT_LE(rate, 1000.0);
  // A refused divisor leaves the current one in force.
  EXPECT_EQ(Ostrel_SetPresentationVsyncDivisor(3), 0);
  EXPECT_EQ(Ostrel_PresentationVsyncDivisor(), 1);
  EXPECT_EQ(Ostrel_SetPresentationVsyncDivisor(2), 1);
  EXPECT_EQ(Ostrel_PresentationVsyncDivisor(), 2);
  EXPECT_DOUBLE_EQ(Ostrel_PresentationRate(), rate / 2.0);
  // Half rate starts the deadline grid, and going back to 1 clears it to 0, so a later switch
  // begins a new grid.
  EXPECT_GT(g_ostrel.pacing.half_rate_deadline_us, 0u);
  EXPECT_EQ(Ostrel_SetPresentationVsyncDivisor(1), 1);
  EXPECT_EQ(g_ostrel.pacing.half_rate_deadline_us, 0u);
}

TEST_F(LivePacing, WaitSleepsUntilTheBudgetEndsAndAZeroBudgetReturnsAtOnce) {
  Ostrel_BeginFrame();
  uint64_t start = Ostrel_TimeFrameStartUs();
  // The counter is never reset, so only its growth across the wait tells anything.
  const int before = t_sleeps;
  Ostrel_WaitForNextFrame(20000);
  EXPECT_GE(Ostrel_NowUs(), start + 20000);
  EXPECT_GT(t_sleeps, before) << "the budget was slept";
  Ostrel_BeginFrame();
  const int sleeps = t_sleeps;
  Ostrel_WaitForNextFrame(0);
  EXPECT_EQ(t_sleeps, sleeps) << "a zero budget slept";
}

TEST(PacingWithoutLibrary, NothingHappens) {
  vantis_test::ResetOstrelState();
  EXPECT_EQ(Ostrel_SetPresentationVsyncDivisor(1), 0);
  EXPECT_EQ(Ostrel_DisplayRefreshRate(), 0.0);
  const int sleeps = t_sleeps;
  // Half a second is asked for, yet the call has to return without a single sleep.
  Ostrel_WaitForNextFrame(500000);
  EXPECT_EQ(t_sleeps, sleeps) << "the wait slept without the library";
}
