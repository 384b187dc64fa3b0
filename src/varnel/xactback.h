// Back-buffer actors: save the canvas under a rectangle and put it back
// later, so that something drawn over a still background can move or
// disappear without redrawing the scene. `state` holds the phase (low 7
// bits: 0 idle, 1 save, 2 restore and save, 3 restore) and a hold flag
// (0x80). The store is a handle: x, y, width, height (16-bit words) of the
// last saved area, then its pixels row after row.
#pragma once
#include <cstdint>

#include "varnel/xactor.h"

enum : int16_t { VARNEL_BACK_HOLD = 0x80, VARNEL_BACK_PHASE = 0x7f };

VarnelActor* xactback_Alloc_Back_Actor(VarnelHandle store, const VarnelRect* rect, int16_t x, int16_t y, int16_t z);
// Gives the actor an owned store of length + 8 bytes; 0 when it cannot.
int16_t xactback_Alloc_Back_Actor_Buffer(VarnelActor* actor, uint32_t length);
void xactback_Set_Back_Actor_Rect(VarnelActor* actor, const VarnelRect* rect);
void xactback_Stop_Back_Actor(VarnelActor* actor);
void xactback_Update_Back_Actor(VarnelActor* actor);
void xactback_Draw_Back_Actor(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                              int16_t y, int16_t refresh);
