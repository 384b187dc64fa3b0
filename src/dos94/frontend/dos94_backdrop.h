// The 320-wide backdrop of the DOS screens and films: a cleared block of
// 320 x 200 palette indices (pitch 320) into which film actors are drawn
// once, and from which the canvas is restored wherever something moved.
#pragma once
#include <cstdint>

#include "varnel/xmemhdl.h"

struct VarnelActor;
struct VarnelRect;

enum : int16_t { DOS94_BACKDROP_WIDTH = 320, DOS94_BACKDROP_HEIGHT = 200 };
enum : uint32_t { DOS94_BACKDROP_BYTES = 64000 };

// A cleared backdrop block of `bytes`; 0 when it cannot be had.
VarnelHandle Dos94Backdrop_Alloc(uint32_t bytes);
// Frees a backdrop block and zeroes the handle; 0 is ignored.
void Dos94Backdrop_Free(VarnelHandle* backdrop);
// Draws an actor into the backdrop with its own draw function, `dy` rows
// below where it stands, clipped to its frame rectangle (moved with it) and
// to the buffer. 1 when the actor had a draw function, else 0.
int16_t Dos94Backdrop_StampActor(VarnelActor* actor, VarnelHandle backdrop, int16_t dy);
// Copies the backdrop onto the canvas as if it lay with its top-left at
// (dx, dy): only the part inside `limit` (null: all of it) and inside the
// canvas clip is copied, each pixel from under its place. 1 when anything
// was copied.
int16_t Dos94Backdrop_Copy(VarnelHandle backdrop, int16_t dx, int16_t dy, const VarnelRect* limit);
