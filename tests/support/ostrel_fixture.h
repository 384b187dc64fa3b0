// Helpers shared by the tests of every layer: a running engine library,
// captured log lines and scripted message boxes.
#pragma once
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/platform/core.h"

namespace vantis_test {

// Captures every SDL log line while alive (priority, text).
class LogCapture {
 public:
  struct Line {
    int priority;
    std::string text;
  };
  LogCapture();
  ~LogCapture();
  const std::vector<Line>& lines() const { return lines_; }
  bool Contains(const std::string& fragment) const;
  int Count(const std::string& fragment) const;
  // The lines at the error priority or above, one a line: what ordinary
  // play must never log.
  std::string ErrorLines() const;
  void Clear() { lines_.clear(); }

 private:
  static void Output(void* user, int category, SDL_LogPriority priority, const char* message);
  std::vector<Line> lines_;
  SDL_LogOutputFunction previous_function_ = nullptr;
  void* previous_user_ = nullptr;
};

// Records message boxes instead of showing them while alive; boxes with
// buttons are answered with a scripted button (none by default: closed).
class MessageBoxRecorder {
 public:
  struct Button {
    int id;
    uint32_t flags;
    std::string text;
  };
  struct Box {
    uint32_t flags;
    std::string title;
    std::string text;
    std::vector<Button> buttons;
  };
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  const std::vector<Box>& boxes() const { return boxes_; }
  void AnswerWith(int button_id) { answer_ = button_id; }
  // The next box with buttons is ended as a termination signal ends it
  // while it is up: unanswered, with the program asked to quit.
  void EndByASignal() { end_by_signal_ = true; }

 private:
  static bool Hook(uint32_t flags, const char* title, const char* text, void* user);
  static bool ButtonHook(const SDL_MessageBoxData* data, int* pressed, void* user);
  std::vector<Box> boxes_;
  int answer_ = -1;
  bool end_by_signal_ = false;
};

// The descriptor the tests start the library with: logical 640 x 480,
// letterboxed, a fixed window size.
OstrelInitDesc TestInitDesc(int32_t window_width = 960, int32_t window_height = 600);

// Runs the engine library for one test; message boxes are recorded.
class OstrelRunning : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual OstrelInitDesc Desc() { return TestInitDesc(); }
  MessageBoxRecorder boxes_;
};

// Zeroes the library's state without SDL (for tests of pure logic).
void ResetOstrelState();

}  // namespace vantis_test
