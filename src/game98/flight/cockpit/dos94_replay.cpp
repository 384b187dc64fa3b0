/*
 * Draws the replay panel's buttons, clip name and object status, in one of two layouts chosen by
 * whether the camera panel is over the cockpit. The text routines first set a window and cursor,
 * then clear or print inside it. Drawing a target or chase button also refreshes the name and
 * status fields beside it.
 */
#include "game98/flight/cockpit/dos94_replay.h"

#include "game98/flight/cockpit/replay.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "port/record/recording_file.h"

// Entries 0 to 17 are the cockpit layout and 18 to 37 the replay screen. Neighbouring even and odd
// entries share a position, being two states of one button.
const int16_t g_dos94ReplayButtonX[DOS94_REPLAY_BUTTONS] = {
    47, 47, 82, 82, 117, 117, 210, 210, 245, 245, 31, 31, 32, 32, 75, 75, 75, 75, 37,
    37, 62, 62, 89, 89, 174, 174, 258, 258, 42, 42, 43, 43, 86, 86, 86, 86, 205, 205};
const int16_t g_dos94ReplayButtonY[DOS94_REPLAY_BUTTONS] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 159, 159, 178, 178, 178, 178, 164, 164, 147,
    147, 147, 147, 147, 147, 147, 147, 147, 147, 160, 160, 178, 178, 178, 178, 165, 165, 147, 147};
// Texts are padded to 8 characters, leaving the ninth byte for the terminator.
const char Dos94_panelStatusStrings[DOS94_REPLAY_STATUS_TEXTS][9] = {
    "      OK", " STOPPED", "DISABLED", "CAPTURED", "        ", "  HOMING",
    "SHLDS DN", "HULL DMG", " WAITING", " CLOSING", "IN RANGE"};

namespace {

// The replay panel over the cockpit rather than the replay screen.
bool Cockpit(void) { return replay_CameraPanel() != 0; }

void Window(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  festring_setbound(left, top, right, bottom);
  festring_setcursor(left, top);
}

void ClearWindow(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Window(left, top, right, bottom);
  festring_setbackcolor(64);
  // The fill works on the clip rectangle, so the window must be set first.
  g_flightFillClipRectFn();
}

}  // namespace

void Dos94Replay_StatusBounds(int second_row) {
  const int32_t left = Cockpit() ? 230 : 241;
  const int32_t top = second_row ? 181 : 167;
  Window(left, top, left + 38, top + 5);
}

void Dos94Replay_ProgressBounds(void) {
  if (Cockpit()) {
    festring_setbound(154, 5, 165, 11);
    festring_setcursor(156, 5);
  } else {
    festring_setbound(115, 150, 126, 155);
    festring_setcursor(117, 150);
  }
}

void Dos94_replay_outputclipname(void) {
  if (Cockpit())
    ClearWindow(169, 5, 206, 11);
  else
    ClearWindow(130, 150, 169, 155);
  festring_settextcolor(73);
  festring_outstringcenter(g_ReplayClipName);
}

void Dos94_replay_drawreplaybutton(int button) {
  if (button < 0) return;
  int i = button;
  // Outside the cockpit a cockpit button moves to its replay screen twin: 14 becomes 32. Numbers
  // 18 to 37 are used as they stand.
  if (!Cockpit() && button <= 17)
    i = button + 18;
  else if (button > 37)
    return;
  const void* sprite = g_hudPanelSpriteDataByIndex[DOS94_REPLAY_SPRITE_BASE + i];
  if (sprite) g_flightBlitSpriteFn(sprite, g_dos94ReplayButtonX[i], g_dos94ReplayButtonY[i], 0, 0);

  int field = 0, box_left = 0, box_right = 0;
  if (i >= 14 && i <= 17) {
    field = i, box_left = 127, box_right = 201;
  } else if (i >= 32 && i <= 35) {
    // Mapped back to 14..17 so both layouts share the code below: 35 becomes field 17, the chase
    // row.
    field = i - 18, box_left = 139, box_right = 211;
  } else {
    return;
  }
  const bool chase = field >= 16;
  const int32_t top = chase ? 167 : 181;
  const int32_t status_left = i <= 17 ? 230 : 241;
  ClearWindow(box_left, top, box_right, top + 5);
  // Odd sprites are the on state and show name and status; even ones blank both.
  if (i & 1) {
    const uint16_t object = chase ? g_replayCamera.chase_object : g_trackobject;
    // This range is exempt from the limit of 115 that applies to other object numbers.
    const bool mission_object = object >= 0x3800 && object <= 0x383f;
    if (!mission_object && object > 115) return;
    replay_outputobjectname(object);
    replay_RememberType(chase ? 1 : 0, object);
    ClearWindow(status_left, top, status_left + 38, top + 5);
    const int status = replay_getstatusnum(object);
    if (status >= 0 && status < (int)DOS94_REPLAY_STATUS_TEXTS) {
      festring_settextcolor(71);
      festring_outstringcenter(Dos94_panelStatusStrings[status]);
    }
  } else {
    ClearWindow(status_left, top, status_left + 38, top + 5);
  }
  if (chase) g_ReplayChaseStatusVisible = static_cast<uint8_t>(i & 1);
}
