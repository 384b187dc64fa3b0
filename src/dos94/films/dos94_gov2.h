// The DOS twin of the second governor films (scenes 421-425): the 1994
// films at 320x200 over the 320-wide backdrop that pans with the film's
// scroll actor.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xactor.h"

int16_t Dos94_Gov2_Play(ShellContext* shell);
void Dos94_Gov2_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                                int16_t y, int16_t refresh);
