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

// What the pieces read of the replay code and the cockpit's sprites. An
// empty entry reads as nothing there (no sprite, no object, no name).
struct Dos94ReplayLinks {
  const void* (*sprite)(int record);     // a record of the cockpit sprite table
  int (*cockpit_shown)(void);            // the replay panel over the cockpit, not the replay screen
  uint16_t (*tracked_object)(void);
  uint16_t (*chase_object)(void);        // the replay camera's second object
  void (*output_object_name)(uint16_t object);
  int (*status_number)(uint16_t object);
  void (*remember_type)(int chase, uint16_t object);  // the tracked (0) or chase (1) object's type
  const char* (*clip_name)(void);
  void (*set_chase_status_visible)(int visible);
};
void Dos94Replay_Bind(const Dos94ReplayLinks* links);  // null: none
const Dos94ReplayLinks* Dos94Replay_Links(void);      // null while unset

void Dos94Replay_StatusBounds(int second_row);
void Dos94Replay_ProgressBounds(void);
void Dos94_replay_outputclipname(void);
void Dos94_replay_drawreplaybutton(int button);
