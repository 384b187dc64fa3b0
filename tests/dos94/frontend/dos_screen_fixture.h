// The DOS front end's screens over the 1998 shell host: the DOS front end
// active, the 320x200 canvas, the shell library and the screen's library
// in place, and helpers that drive a screen with the framework's real
// input (the pointer, its buttons and keys through the host).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game98/frontend/shell_fixture.h"
#include "port/session/frontend.h"

namespace vantis_test {

class DosScreenHost : public ShellHost {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The shell library with fonts 0 (8 pixels high) and 1 (6) that print
  // every character from ' ' to '~' as a 3-pixel-wide block.
  void PutDosShellLibrary();
  // Puts a screen's library where the screens look for it.
  void PutScreenLibrary(const std::string& name, const std::string& bytes);
  // A pilot file in the user folder, and a user file's bytes ("<absent>").
  void PutPilot(const std::string& name, const std::vector<uint8_t>& bytes);
  std::string UserFile(const std::string& name);
  // Opens a scene through a DOS entry: its result, with the task depth
  // before it kept for Leave.
  int16_t Open(int scene, int16_t (*entry)(ShellContext*));
  // Host frames until the view has run its update once more, n times.
  void Frames(int n = 1);
  void HostFrames(int n);
  void MoveTo(int16_t x, int16_t y);
  // Presses the left button and lets it go once the view has seen both.
  void ClickAt(int16_t x, int16_t y);
  // Types the characters of `text`, a view frame after each.
  void Type(const std::string& text);
  // Runs host frames until the screen's tasks have ended.
  void Leave();
  // Pixels of a colour in a rectangle (left, top, right, bottom) of the canvas.
  static int Count(uint8_t colour, int left, int top, int right, int bottom);
  // The colours found in a rectangle.
  static std::vector<uint8_t> Colours(int left, int top, int right, int bottom);
  int depth_ = 0;
};

}  // namespace vantis_test
