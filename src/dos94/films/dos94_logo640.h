// The DOS twin of the company-logo film (scene 6): the 1994 film, over a
// 320-wide backdrop on the slowest systems; nothing the player does ends it.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xactor.h"
#include "varnel/xfilm.h"

int16_t Dos94_Logo640_Play(ShellContext* shell);
int16_t Dos94_Logo640_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Dos94_Logo640_StampBackground(VarnelActor* actor);
void Dos94_Logo640_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                   int16_t x, int16_t y, int16_t refresh);
void Dos94_Logo640_end_View(int32_t view_time);
