// The DOS-flight pieces of the replay screens: the status, progress and
// clip-name fields and the replay buttons with their object fields, laid
// out for the 320 x 200 picture, once for the replay panel over the cockpit
// and once for the replay screen proper. Main thread, display lock held by
// the caller.
#pragma once
#include <cstdint>

enum : uint32_t {
  DOS94_REPLAY_BUTTONS = 38,
  DOS94_REPLAY_STATUS_TEXTS = 11,
  DOS94_REPLAY_SPRITE_BASE = 111,
};

extern const int16_t g_dos94ReplayButtonX[DOS94_REPLAY_BUTTONS];
extern const int16_t g_dos94ReplayButtonY[DOS94_REPLAY_BUTTONS];
extern const char Dos94_panelStatusStrings[DOS94_REPLAY_STATUS_TEXTS][9];

void Dos94Replay_StatusBounds(int second_row);
void Dos94Replay_ProgressBounds(void);
void Dos94_replay_outputclipname(void);
void Dos94_replay_drawreplaybutton(int button);
