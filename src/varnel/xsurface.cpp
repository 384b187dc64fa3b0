#include "varnel/xsurface.h"

#include <cstring>

static uint8_t effective_palette[256 * 3];
static uint64_t presented_generation;
static int presented_frame_ready;

const uint8_t* xsurface_Get_Effective_Palette(void) { return effective_palette; }

void xsurface_Reset_Effective_Palette(void) {
  ++presented_generation;
  std::memset(effective_palette, 0, sizeof effective_palette);
  presented_frame_ready = 0;
}

void xsurface_Set_Effective_Palette(const uint8_t* colours, int first, int count) {
  if (count < 1 || first > 255 || !colours) return;
  if (first < 0) {
    int skip = -first;
    if (skip >= count) return;
    colours += 3 * skip;
    count -= skip;
    first = 0;
  }
  if (count > 256 - first) count = 256 - first;
  uint8_t* target = effective_palette + 3 * first;
  if (std::memcmp(target, colours, 3 * (size_t)count) == 0) return;
  std::memmove(target, colours, 3 * (size_t)count);
  if (presented_frame_ready) ++presented_generation;
}

uint64_t xsurface_Presented_Generation(void) { return presented_generation; }

void xsurface_Set_Presented_Frame_Ready(int ready) { presented_frame_ready = ready; }
