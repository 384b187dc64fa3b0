// The DOS twin of the title (scene 7) and of a tour's closing crawl
// (scene 8): the 1998 title module's actors, clock and music on the 320x200
// viewport, with the DOS edition's own text painting, a slow-system jump of
// the clock and its own music events.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xactor.h"

struct VarnelSound;

int16_t Dos94_title_Title(ShellContext* shell);
void Dos94_title_end_View(int32_t view_time);
void Dos94_title_draw_Back(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                           int16_t y, int16_t refresh);
void Dos94_title_user_Music(VarnelSound* music, int32_t value);
