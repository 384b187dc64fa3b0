// The DOS twin of the interrogation film (scene 222): the 1994 film at
// 320x200 over a 320-wide backdrop laid 101 rows down at full speed and
// moved with the film's scroll actor.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xactor.h"
#include "varnel/xfilm.h"

int16_t Dos94_Tort640_Play(ShellContext* shell);
int16_t Dos94_Tort640_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Dos94_Tort640_film_Actor_To_Background(VarnelActor* actor);
void Dos94_Tort640_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                   int16_t x, int16_t y, int16_t refresh);
void Dos94_Tort640_CloseMusic(void);
