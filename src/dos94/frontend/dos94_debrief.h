// The DOS front end's debriefing room (scene 115 after a proving-ground
// run, 116 after a historic-combat mission, 117 after a tour mission): the
// statistics panel (dos94_debriefstats.h) with page buttons, and two doors:
// "Exit Debriefing" and "Reenter Mission". The results, flight groups, score
// update, music and door sounds are the 1998 debriefing's
// (game98/frontend/debrief.h); the film, layout, doors and hover label are
// this room's.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelInput;
struct VarnelRect;
struct VarnelFilm;
struct VarnelFilmObject;

// The film of a scene: "detrain", "decombat", "detour"; null for others.
const char* Dos94_Debrief_FilmName(int scene);
// The door actors (0 "debrfdor", 1 "dbrfdor2") while the room is open.
VarnelActor* Dos94_Debrief_Door(int door);

int16_t Dos94_Debrief_Debrief(ShellContext* shell);
// With music on, the debriefing music drops to priority 0 and fades out.
void Dos94_Debrief_CloseMusic(void);
// Arrow keys move the focus over the row of doors and page buttons.
void Dos94_Debrief_end_View(int32_t view_time);
int16_t Dos94_Debrief_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Dos94_Debrief_draw_Background(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip, int16_t x,
                                   int16_t y, int16_t refresh);
void Dos94_Debrief_user_Door(VarnelActor* door, int32_t view_time);
int16_t Dos94_Debrief_iupdate_Door(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                   uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
void Dos94_Debrief_iuser_Door(VarnelInput* input, int32_t time);
void Dos94_Debrief_iuser_PageButton(VarnelInput* input, int32_t time);
void Dos94_Debrief_idraw_HoverLabel(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                    int16_t refresh);
void Dos94_Debrief_idraw_PageNumber(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                    int16_t refresh);
