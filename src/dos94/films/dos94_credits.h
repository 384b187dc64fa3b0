// The DOS twin of the credits (scene 25 after the opening, 29 after the
// last tour): the 1994 film over a 320-wide backdrop, and the credit text
// scrolling up a pixel a frame through a colour ramp at both edges.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xactor.h"
#include "varnel/xfilm.h"

int16_t Dos94_credits_Credits(ShellContext* shell);
void Dos94_credits_end_View(int32_t view_time);
int16_t Dos94_credits_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Dos94_credits_Credit_Actor_To_Buffer(VarnelActor* actor);
void Dos94_credits_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                   int16_t x, int16_t y, int16_t refresh);
void Dos94_credits_user_Credit(VarnelActor* actor, int32_t view_time);
void Dos94_credits_draw_Credit(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                               int16_t y, int16_t refresh);
// The ramp colour of a line with this rectangle (16..47 fade in at the
// bottom of the screen and out at the top).
int16_t Dos94_credits_EdgeColour(int16_t top, int16_t bottom);
// The half-width of a heading's underline.
int16_t Dos94_credits_UnderlineHalfWidth(int16_t top, int16_t bottom);
// The colour of the closing lines at scroll position p; 0 while they are
// not shown.
int16_t Dos94_credits_ClosingColour(int32_t p);
