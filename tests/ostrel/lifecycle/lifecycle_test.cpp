/*
 * Checks how Ostrel starts, runs frames and shuts down, mostly by reading the global g_ostrel that
 * the calls change. The plain tests cover calls made before a start and starts that fail; the
 * fixture tests begin with Ostrel already running. Quit events go into SDL's queue and have no
 * effect until Ostrel_BeginFrame or Ostrel_PumpEvents takes them out, after which
 * Ostrel_QuitRequested reports them.
 */
#include "ostrel/lifecycle/lifecycle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"
#include "support/ostrel_fixture.h"

TEST(Lifecycle, CallsBeforeInitDoNothing) {
  // g_ostrel outlives a single test, so the state is reset before checking what calls do without a
  // start.
  vantis_test::ResetOstrelState();
  EXPECT_EQ(Ostrel_BeginFrame(), 0u);
  EXPECT_EQ(Ostrel_PumpEvents(), 0);
  EXPECT_EQ(Ostrel_QuitRequested(), 0);
  Ostrel_Shutdown();  // not running: nothing to undo
}

TEST(Lifecycle, NullDescriptorFailsForTheMissingShaderPath) {
  vantis_test::LogCapture log;
  EXPECT_EQ(Ostrel_Init(nullptr), 0);
  EXPECT_TRUE(log.Contains("ostrel: application-relative shader path is not configured"));
  // A failed start must not leave SDL's video subsystem running.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  OstrelInitDesc desc = vantis_test::TestInitDesc();
  desc.shader_path = "";
  EXPECT_EQ(Ostrel_Init(&desc), 0);
  EXPECT_EQ(g_ostrel.initialised, 0);
}

class LiveLifecycle : public vantis_test::OstrelRunning {};

TEST_F(LiveLifecycle, StateAfterInit) {
  EXPECT_EQ(g_ostrel.initialised, 1);
  EXPECT_EQ(g_ostrel.input.focused, 1);
  EXPECT_STREQ(g_ostrel.application_name, "VantisTests");
  EXPECT_EQ(std::string(g_ostrel.shader_folder), std::string(SDL_GetBasePath()) + "shaders");
  EXPECT_FLOAT_EQ(g_ostrel.clear_color[0], 0.035f);
  EXPECT_FLOAT_EQ(g_ostrel.clear_color[3], 1.0f);
  EXPECT_EQ(Ostrel_PresentationVsyncDivisor(), 1);
  EXPECT_GT(g_ostrel.pacing.refresh_rate, 0.0);
}

TEST_F(LiveLifecycle, SecondInitChangesNothing) {
  SDL_Window* window = g_ostrel.window.window;
  // Raised before the second start to show that a repeated Ostrel_Init reports success yet keeps
  // the pending quit, as well as the window.
  Ostrel_RequestQuit();
  OstrelInitDesc other = vantis_test::TestInitDesc(400, 300);
  EXPECT_EQ(Ostrel_Init(&other), 1);
  EXPECT_EQ(g_ostrel.window.window, window);
  EXPECT_EQ(Ostrel_QuitRequested(), 1);
}

TEST_F(LiveLifecycle, FramesReportElapsedTimeCappedAtAQuarterSecond) {
  Ostrel_BeginFrame();
  // Moves the frame's start 3 seconds back, in microseconds, instead of sleeping; the next frame
  // reports the cap of 250000.
  g_ostrel.frame_start_us -= 3000000;
  EXPECT_EQ(Ostrel_BeginFrame(), 250000u);
  uint64_t counter = Ostrel_InputSnapshot()->frame_counter;
  Ostrel_BeginFrame();
  EXPECT_EQ(Ostrel_InputSnapshot()->frame_counter, counter + 1);
}

TEST_F(LiveLifecycle, QuitEventEndsTheRunAndShutdownClearsTheFlags) {
  SDL_Event quit{};
  quit.type = SDL_EVENT_QUIT;
  ASSERT_TRUE(SDL_PushEvent(&quit));
  // Pushing only queues the event, so the flag is still down until the next frame begins.
  EXPECT_EQ(Ostrel_QuitRequested(), 0);
  Ostrel_BeginFrame();
  EXPECT_EQ(Ostrel_QuitRequested(), 1);
  Ostrel_RequestFatalError("t", "x");
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  Ostrel_Shutdown();
  EXPECT_EQ(Ostrel_QuitRequested(), 0);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 0);
  EXPECT_EQ(g_ostrel.window.window, nullptr);
}

TEST_F(LiveLifecycle, PumpEventsOutsideTheFrameHandlesEvents) {
  SDL_Event quit{};
  quit.type = SDL_EVENT_QUIT;
  SDL_PushEvent(&quit);
  // The return value is 0 even though an event was handled, so the quit has to be read from
  // Ostrel_QuitRequested.
  EXPECT_EQ(Ostrel_PumpEvents(), 0);
  EXPECT_EQ(Ostrel_QuitRequested(), 1);
}

class ClearColour : public vantis_test::OstrelRunning {
 protected:
  OstrelInitDesc Desc() override {
    OstrelInitDesc desc = vantis_test::TestInitDesc();
    desc.has_clear_color = 1;
    desc.clear_color[0] = 0.5f;
    desc.clear_color[3] = 1.0f;
    // A null title and a null application name make Ostrel use its own defaults, which differ in
    // case: "Ostrel" for the window and "ostrel" for the application.
    desc.window_title = nullptr;
    desc.application = nullptr;
    return desc;
  }
};

TEST_F(ClearColour, DescriptorColourAndDefaultNames) {
  EXPECT_FLOAT_EQ(g_ostrel.clear_color[0], 0.5f);
  EXPECT_FLOAT_EQ(g_ostrel.clear_color[1], 0.0f);
  EXPECT_STREQ(SDL_GetWindowTitle(g_ostrel.window.window), "Ostrel");
  EXPECT_STREQ(g_ostrel.application_name, "ostrel");
}
