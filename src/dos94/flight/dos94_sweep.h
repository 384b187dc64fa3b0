// The DOS engine's scanline sweep: turns a frame's edge stream (dos94_raster)
// into pixels row by row. It keeps the lists of events that last for many
// rows (vertical runs and clipped edges) and the order of the row's edge
// crossings, walks each row left to right toggling faces and objects, picks
// the nearest object (dos94_depth) and its frontmost face, follows the
// cockpit mask, and flushes each settled span through the span output
// (dos94_spans). Main thread only.
#pragma once
#include <cstdint>

#include "dos94/flight/dos94_raster.h"

void Dos94_XTRANS2_drawxtrans(void);
void Dos94Sweep_Begin(Dos94SweepLists* lists);
void Dos94Sweep_Row(Dos94SweepLists* lists, uint16_t row);
