/*
 * Checks the log calls and the fatal-error requests through what they emit: a LogCapture holds the
 * lines with their priorities, and a MessageBoxRecorder the boxes asked for. The log tests need
 * nothing but the capture. The fatal tests also read the quit and fatal flags, which outlast the
 * call that sets them, so their fixture resets that state around each test.
 */
#include "ostrel/platform/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ostrel/platform/core.h"
#include "ostrel/platform/dialog.h"
#include "support/ostrel_fixture.h"

using vantis_test::LogCapture;
using vantis_test::MessageBoxRecorder;

// SDL numbers its priorities from TRACE = 1, so level 0 becomes 1 and level 6 becomes 7, CRITICAL.
// Level 7 would give 8, which is no priority, and falls back to INFO as 9 does.
TEST(Log, LevelsMapToPriorityPlusOneAndInvalidLevelsToInfo) {
  struct Case {
    OstrelLogLevel level;
    int priority;
  } cases[] = {{0, SDL_LOG_PRIORITY_TRACE},   {1, SDL_LOG_PRIORITY_VERBOSE}, {2, SDL_LOG_PRIORITY_DEBUG},
               {3, SDL_LOG_PRIORITY_INFO},    {4, SDL_LOG_PRIORITY_WARN},    {5, SDL_LOG_PRIORITY_ERROR},
               {6, SDL_LOG_PRIORITY_CRITICAL}, {7, SDL_LOG_PRIORITY_INFO},   {9, SDL_LOG_PRIORITY_INFO}};
  LogCapture log;
  for (const Case& c : cases) {
    // Without this, lines()[0] would stay the first case's line and the count of one would fail
    // from the second case on.
    log.Clear();
    Ostrel_LogMessage(c.level, "ks.test", "level %u", c.level);
    ASSERT_EQ(log.lines().size(), 1u) << c.level;
    EXPECT_EQ(log.lines()[0].priority, c.priority) << c.level;
    EXPECT_EQ(log.lines()[0].text, "ks.test: level " + std::to_string(c.level));
  }
}

TEST(Log, FixedLevelCallsAndCategoryDefaults) {
  LogCapture log;
  Ostrel_LogVerbose("a", "v");
  Ostrel_LogInfo("b", "i %d", 3);
  Ostrel_LogWarn("c", "w");
  // A null category is written as "ostrel".
  Ostrel_LogError(nullptr, "e");
  Ostrel_LogCritical("d", "c");
  // A null format still logs a line: the category and an empty message.
  Ostrel_LogMessage(OSTREL_LOG_INFO, "x", nullptr);
  ASSERT_EQ(log.lines().size(), 6u);
  EXPECT_EQ(log.lines()[0].priority, SDL_LOG_PRIORITY_VERBOSE);
  EXPECT_EQ(log.lines()[1].text, "b: i 3");
  EXPECT_EQ(log.lines()[2].priority, SDL_LOG_PRIORITY_WARN);
  EXPECT_EQ(log.lines()[3].text, "ostrel: e");
  EXPECT_EQ(log.lines()[4].priority, SDL_LOG_PRIORITY_CRITICAL);
  EXPECT_EQ(log.lines()[5].text, "x: ");
}

TEST(Log, LongMessagesAreCutAt1023Characters) {
  LogCapture log;
  std::string long_text(2000, 'q');
  // The limit counts the message without its category: 2000 characters become 1023, and the 9 of
  // "ks.long: " come on top.
  Ostrel_LogInfo("ks.long", "%s", long_text.c_str());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, "ks.long: " + std::string(1023, 'q'));
}

class FatalRequest : public ::testing::Test {
 protected:
  void SetUp() override { vantis_test::ResetOstrelState(); }
  void TearDown() override { vantis_test::ResetOstrelState(); }
};

TEST_F(FatalRequest, OnlyTheFirstRequestLogsAndShowsItsBox) {
  LogCapture log;
  MessageBoxRecorder boxes;
  EXPECT_TRUE(Ostrel_RequestFatalError("Renderer Error", "first failure"));
  EXPECT_EQ(Ostrel_QuitRequested(), 1);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  // The second request also returns true, though it adds no box and no line, so the result can't
  // be read as "a box was shown".
  EXPECT_TRUE(Ostrel_RequestFatalError("Other", "second failure"));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, "Renderer Error");
  EXPECT_EQ(boxes.boxes()[0].text, "first failure");
  EXPECT_EQ(boxes.boxes()[0].flags, (uint32_t)SDL_MESSAGEBOX_ERROR);
  EXPECT_EQ(log.Count("fatal:"), 1);
  EXPECT_TRUE(log.Contains("ostrel: fatal: first failure"));
  EXPECT_EQ(log.lines()[0].priority, SDL_LOG_PRIORITY_CRITICAL);
}

TEST_F(FatalRequest, NullTitleAndTextGetDefaults) {
  MessageBoxRecorder boxes;
  LogCapture log;
  Ostrel_RequestFatalError(nullptr, nullptr);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, "Ostrel");
  EXPECT_EQ(boxes.boxes()[0].text, "Fatal error");
  EXPECT_TRUE(log.Contains("ostrel: fatal: Fatal error"));
}

// Ostrel_FatalError is the box alone: it shares the default title and text with the request, but
// the caller has to stop the run and log.
TEST_F(FatalRequest, PlainFatalBoxSetsNoFlagAndLogsNothing) {
  MessageBoxRecorder boxes;
  LogCapture log;
  EXPECT_TRUE(Ostrel_FatalError(nullptr, nullptr));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, "Ostrel");
  EXPECT_EQ(boxes.boxes()[0].text, "Fatal error");
  EXPECT_EQ(Ostrel_QuitRequested(), 0);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(FatalRequest, WithoutADisplayTheBoxIsSkippedAndLoggedButTheRunStillStops) {
  // Both values are copied into strings because unsetenv may invalidate the pointers that getenv
  // handed out.
  std::string display = SDL_getenv_unsafe("DISPLAY") ? SDL_getenv_unsafe("DISPLAY") : "";
  std::string wayland = SDL_getenv_unsafe("WAYLAND_DISPLAY") ? SDL_getenv_unsafe("WAYLAND_DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  LogCapture log;
  EXPECT_FALSE(Ostrel_RequestFatalError("Title", "no display here"));
  // A variable that was unset was saved as empty and stays unset, instead of coming back as an
  // empty display name.
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
  EXPECT_EQ(Ostrel_QuitRequested(), 1);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  EXPECT_TRUE(log.Contains("message box skipped without a display: Title: no display here"));
}
