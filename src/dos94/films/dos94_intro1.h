// The DOS twin of the first opening film (scene 10): the 1994 film at
// 320x200; on systems slower than 2 over a 320-wide backdrop with dirty
// rectangles of the module's own.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xactor.h"
#include "varnel/xfilm.h"
#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"

extern VarnelHandle g_dos94Intro1BackgroundHandle;
extern VarnelRect g_dos94Intro1DirtyRect;
extern VarnelRect g_dos94Intro1PreviousDirtyRect;

int16_t Dos94_Intro1_Opening(ShellContext* shell);
int16_t Dos94_Intro1_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Dos94_Intro1_StampBackground(VarnelActor* actor);
void Dos94_Intro1_user_BeginDirtyFrame(VarnelActor* actor, int32_t view_time);
void Dos94_Intro1_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Dos94_Intro1_user_Close(VarnelActor* actor, int32_t view_time);
void Dos94_Intro1_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                  int16_t x, int16_t y, int16_t refresh);
void Dos94_Intro1_end_View(int32_t view_time);
// Turns the view's erasing back on, gives view frame 0 the canvas again and
// frees the backdrop; nothing without a backdrop.
void Dos94_Intro1_ReleaseBackground(void);
