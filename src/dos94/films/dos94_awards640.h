// The DOS twin of the award ceremony (scenes 240-242 and 245-247): the
// 1994 films at 320x200 over a 320-wide backdrop that scrolls with the
// film's scroll actor; the medal shown is the pending one.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xactor.h"
#include "varnel/xfilm.h"

int16_t Dos94_Awards640_Play(ShellContext* shell);
int16_t Dos94_Awards640_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Dos94_Awards640_ActorToScreenAndBackground(VarnelActor* actor);
void Dos94_Awards640_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                     int16_t x, int16_t y, int16_t refresh);
void Dos94_Awards640_CloseMusic(void);
