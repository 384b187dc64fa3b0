// The DOS twin of the first bridge film (scene 13): the 1994 film at
// 320x200 over a 320-wide backdrop, with the 1998 module's dirty
// rectangles, speech cues and music.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xactor.h"
#include "varnel/xfilm.h"

int16_t Dos94_Brdg1_Play(ShellContext* shell);
int16_t Dos94_Brdg1_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Dos94_Brdg1_StampBackground(VarnelActor* actor);
void Dos94_Brdg1_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                                 int16_t y, int16_t refresh);
void Dos94_Brdg1_end_View(int32_t view_time);
