// The DOS front end's concourse (scene 30): the 320x200 hall with six
// doors, the tour desk, the bystanders and the floating caption. The pilot,
// the hot spots' exits and captions, the door music and sounds and the
// music's hand-over on leaving are the 1998 concourse's
// (game98/frontend/mainmenu.h); the picture, the layout and the animation
// are this screen's.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelInput;
struct VarnelRect;

// One hot spot: its rectangle (right and bottom exclusive) and the 1998
// concourse's hot-spot id (0-5 the doors, 6 the tour desk).
struct Dos94MainMenuSpot {
  int16_t left, top, right, bottom;
  int16_t id;
};
enum : int { DOS94_MAINMENU_MAX_SPOTS = 7 };
// The hot spots for the current pilot: six, or seven while a tour is under
// way (the tour door then splits into the desk and the tour). Returns the count.
int Dos94_MainMenu_Spots(Dos94MainMenuSpot spots[DOS94_MAINMENU_MAX_SPOTS]);

int16_t Dos94_MainMenu(ShellContext* shell);
void Dos94_MainMenu_end_view(int32_t view_time);
// The screen's caption actor and door actors (null when not open).
VarnelActor* Dos94_MainMenu_Caption(void);
VarnelActor* Dos94_MainMenu_Door(int door);

int16_t Dos94_MainMenu_update_input(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                    uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
void Dos94_MainMenu_update_door(VarnelActor* door, int32_t view_time);
void Dos94_MainMenu_draw_title(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                               int16_t y, int16_t refresh);
