// The DOS twin of the funeral films (scenes 230 and 231): the interior
// always over a 320-wide backdrop, the exterior over one only on slow
// systems and otherwise as a plain film with the 1998 exterior callback.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xactor.h"
#include "varnel/xfilm.h"

int16_t Dos94_Death640_Play(ShellContext* shell);
int16_t Dos94_Death640_film_InteriorCallback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Dos94_Death640_film_Actor_To_Background(VarnelActor* actor);
void Dos94_Death640_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                    int16_t x, int16_t y, int16_t refresh);
void Dos94_Death640_end_View(int32_t view_time);
void Dos94_Death640_CloseMusic(void);
