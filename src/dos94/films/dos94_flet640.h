// The DOS twin of the fleet films (scenes 82, 85, 86, 188): the 1994 films
// at 320x200, over a 320-wide backdrop on systems slower than 1.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xactor.h"
#include "varnel/xfilm.h"

int16_t Dos94_Flet640_Play(ShellContext* shell);
int16_t Dos94_Flet640_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Dos94_Flet640_film_Actor_To_Background(VarnelActor* actor);
void Dos94_Flet640_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                   int16_t x, int16_t y, int16_t refresh);
void Dos94_Flet640_CloseMusic(void);
