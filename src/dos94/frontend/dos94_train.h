// The DOS training simulator room (scene 45): the player picks a craft and
// a proving-ground level on the navigation panel, watches the monitor's
// presentation, and leaves through the left door towards the spaceport (43)
// or the right one into the chosen craft's launch (260 Kestra, 261 Palisk,
// 262 Teslin, 266 Dorvan). A small robot fidgets in the corner and the
// music follows the presentation. The pilot's progress, the levels, the
// sounds and the high scores are the 1998 training room's; the room leaves
// the chosen level's mission name in g_shellMissionName.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelInput;
struct VarnelRect;
struct VarnelSound;

// The launch scene of a craft, or -1 for none.
int16_t Dos94Train_LaunchScene(int craft);
// The keyboard's focus grid: three rows of five points.
extern const int16_t g_dos94TrainFocusX[15];
extern const int16_t g_dos94TrainFocusY[15];

// The room's actors and inputs.
struct Dos94TrainRoom {
  VarnelResFile* library;  // "train.vrf", open while the room is
  VarnelFilm* film;
  VarnelActor* doors[2];  // "LDOOR", "RDOOR"
  VarnelActor* panel;     // "PANEL"
  VarnelActor* robot;     // "z4Plug"
  VarnelActor* ships;     // the craft icons, drawn by the icon input
  VarnelInput* monitor;
  VarnelInput* door_inputs[2];
  VarnelInput* hint;
  VarnelInput* navigation;
  int16_t focus;
  int16_t robot_ticks;  // frames to the robot's next sound
  int16_t music_state;  // 0-4, see Dos94_train_user_Music
  VarnelSound* music;
};
const Dos94TrainRoom* Dos94Train_Room(void);

// The entry of scene 45: 1 when the room's tasks are on the stack.
int16_t Dos94_Train(ShellContext* shell);
// Closes the music by the exit scene (run when the room ends).
void Dos94_train_CloseMusic(void);

void Dos94_train_end_Train_View(int32_t view_time);
void Dos94_train_user_Door(VarnelActor* actor, int32_t view_time);
void Dos94_train_user_Music(VarnelSound* sound, int32_t view_time);
void z4_update(VarnelActor* actor, int32_t view_time);
int16_t Dos94_train_iupdate_Door(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip, uint16_t key,
                                 int16_t left, int16_t right, int16_t x, int16_t y);
void Dos94_train_iuser_Door(VarnelInput* input, int32_t view_time);
void Dos94_train_idraw_DoorHint(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                int16_t refresh);
void Dos94_train_iuser_Train(VarnelInput* input, int32_t view_time);
int16_t Dos94_train_iupdate_SelectionLabel(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                           uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
void Dos94_train_idraw_Train(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                             int16_t refresh);
