// The DOS historic-combat room (scene 60): the player picks a craft, or a
// tour the pilot has flown, and one of its missions with two rows of arrow
// buttons; the monitor loops through the mission's text, its high scores,
// flybys of three enemy craft and a welcome text (653 frames); the right
// door leads to the combat briefing (111), the left one back to the
// spaceport (53). The room is the twin of the 1998 room: the entry list,
// the selection walk, the labels, the high scores, the sounds and the
// music are that room's; the 320x200 layout, the monitor's painting, the
// labels' and the door caption's are this module's.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelInput;
struct VarnelRect;

enum : int16_t {
  DOS94_COMBAT_MONITOR_LEFT = 80,
  DOS94_COMBAT_MONITOR_TOP = 33,
  DOS94_COMBAT_MONITOR_RIGHT = 239,
  DOS94_COMBAT_MONITOR_BOTTOM = 134,
};

// Entry of scene 60: builds the room and pushes its tasks; 0 when the
// room's library is missing or the tasks cannot be pushed.
int16_t Dos94_combat_Combat(ShellContext* shell);
void Dos94_combat_end_Combat_View(int32_t view_time);
int16_t Dos94_combat_film_Combat_Callback(VarnelFilm* film, VarnelFilmObject* object);

// The monitor's actors: shown in their window of the monitor loop, their
// state 1 and a counter (user word 2) rising a frame at a time.
void Dos94_combat_user_Score(VarnelActor* actor, int32_t view_time);
void Dos94_combat_user_Welcome(VarnelActor* actor, int32_t view_time);
void Dos94_combat_user_MissionText(VarnelActor* actor, int32_t view_time);
void Dos94_combat_user_Stars(VarnelActor* actor, int32_t view_time);
void Dos94_combat_user_VorrFighter(VarnelActor* actor, int32_t view_time);
void Dos94_combat_user_VorrInterceptor(VarnelActor* actor, int32_t view_time);
void Dos94_combat_user_VorrBomber(VarnelActor* actor, int32_t view_time);
void Dos94_combat_user_Door(VarnelActor* actor, int32_t view_time);
void Dos94_combat_user_ShipIconFrame(VarnelActor* actor, int32_t view_time);
void Dos94_combat_Draw_Combat_Screen_Flyby(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip,
                                           int16_t x, int16_t y, int16_t refresh);
void Dos94_combat_Draw_Combat_Screen_Score(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip,
                                           int16_t x, int16_t y, int16_t refresh);
void Dos94_combat_draw_Welcome(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip, int16_t x,
                               int16_t y, int16_t refresh);
void Dos94_combat_Draw_Combat_Screen_Mission(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip,
                                             int16_t x, int16_t y, int16_t refresh);
void Dos94_combat_idraw_Combat(VarnelInput* label, const VarnelRect* aligned, const VarnelRect* clipped,
                               int16_t refresh);
void Dos94_combat_idraw_DoorLabel(VarnelInput* caption, const VarnelRect* aligned, const VarnelRect* clipped,
                                  int16_t refresh);

// What tests look at: the selection panel, the door caption, and the
// monitor's actors (0 mission text, 1 high scores, 2 flyby info, 3 welcome)
// and enemy craft (0-2).
VarnelInput* Dos94_combat_Panel(void);
VarnelInput* Dos94_combat_Caption(void);
VarnelActor* Dos94_combat_MonitorActor(int which);
VarnelActor* Dos94_combat_Enemy(int index);
