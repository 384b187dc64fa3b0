#include "varnel/xfade.h"

#include <cstring>

#include "varnel/xpal.h"

static VarnelFade fade_gbl;
static int16_t fade_module_gbl;

void xfade_Create_Fade_Module(void) {
  std::memset(&fade_gbl, 0, sizeof fade_gbl);
  fade_module_gbl = 1;
}

void xfade_Destroy_Fade_Module(void) {
  std::memset(&fade_gbl, 0, sizeof fade_gbl);
  fade_module_gbl = 0;
}

VarnelFade* xfade_Get_Fade(void) { return &fade_gbl; }

int16_t xfade_Calc_Fade_Length(int16_t type) {
  switch (type) {
    case 1: return 1;
    case 2: return 16;
    default: return 32;
  }
}

static void StartPaletteFade(int16_t kind, int16_t destination_set, int16_t length, int16_t delay, int16_t sync) {
  fade_gbl.palette_kind = (uint8_t)kind;
  xpal_Screen_To_Src_Palette(0, 0, 255);
  if (!destination_set) xpal_Screen_To_Dest_Palette(0, 0, 255);
  fade_gbl.palette_delay = delay;
  fade_gbl.palette_sync = sync;
  fade_gbl.palette_length = length;
  fade_gbl.palette_step = 0;
}

void xfade_Start_Fade(int16_t slot, int16_t type, int16_t palette_kind, int16_t destination_set, int16_t delay,
                      int16_t sync) {
  if (slot < 0 || slot > 3) return;
  fade_gbl.slot_type[slot] = (uint8_t)type;
  fade_gbl.slot_delay[slot] = delay;
  fade_gbl.slot_sync[slot] = sync;
  fade_gbl.slot_length[slot] = xfade_Calc_Fade_Length(type);
  fade_gbl.slot_step[slot] = 0;
  if (palette_kind) StartPaletteFade(palette_kind, destination_set, fade_gbl.slot_length[slot], delay, sync);
}

void xfade_Start_Full_Fade(int16_t type, int16_t palette_kind, int16_t destination_set, int16_t delay, int16_t sync) {
  fade_gbl.full_type = (uint8_t)type;
  fade_gbl.full_delay = delay;
  fade_gbl.full_sync = sync;
  fade_gbl.full_length = xfade_Calc_Fade_Length(type);
  fade_gbl.full_step = 0;
  if (palette_kind) StartPaletteFade(palette_kind, destination_set, fade_gbl.full_length, delay, sync);
}

void xfade_Start_Color_Fade(int16_t palette_kind, int16_t destination_set, int16_t length, int16_t delay,
                            int16_t sync) {
  if (palette_kind) StartPaletteFade(palette_kind, destination_set, length, delay, sync);
}

void xfade_Set_Fade_Color(uint8_t red, uint8_t green, uint8_t blue) {
  fade_gbl.colour[0] = red;
  fade_gbl.colour[1] = green;
  fade_gbl.colour[2] = blue;
}

int16_t xfade_Fade_Active(void) {
  if (fade_gbl.full_type && fade_gbl.full_delay == 0) return 1;
  for (int i = 0; i < 4; ++i)
    if (fade_gbl.slot_type[i] && fade_gbl.slot_delay[i] == 0) return 1;
  return 0;
}

int16_t xfade_Trans_Fade_Active(void) {
  auto transitional = [](int type, int sync) { return type > 3 || fade_gbl.palette_kind != 5 || sync; };
  if (fade_gbl.full_type && fade_gbl.full_delay == 0 && transitional(fade_gbl.full_type, fade_gbl.full_sync)) return 1;
  for (int i = 0; i < 4; ++i)
    if (fade_gbl.slot_type[i] && fade_gbl.slot_delay[i] == 0 && transitional(fade_gbl.slot_type[i], fade_gbl.slot_sync[i]))
      return 1;
  return 0;
}

int16_t xfade_Is_Fade_Step(int16_t type, int16_t sync, int16_t delay, int32_t current, int32_t start) {
  return type != 0 && delay == 0 && (sync != 0 || current == start);
}

int16_t xfade_Is_Fade_Delay_Step(int16_t type, int16_t delay, int32_t current, int32_t start) {
  return type != 0 && current == start && delay != 0;
}

static int16_t Factor(int32_t numerator, int32_t denominator) {
  int32_t factor = denominator > 0 ? numerator / denominator : 256;
  if ((factor & 0xffff) == 0) factor = 1;
  return (int16_t)factor;
}

void xfade_Fade_To_Video_Palette(int32_t current, int32_t start) {
  VarnelFade& f = fade_gbl;
  if (!f.palette_kind) return;
  if (xfade_Is_Fade_Delay_Step(f.palette_kind, f.palette_delay, current, start)) {
    f.palette_delay--;
    return;
  }
  if (!xfade_Is_Fade_Step(f.palette_kind, f.palette_sync, f.palette_delay, current, start)) return;
  const int32_t s = f.palette_step, n = f.palette_length, h = n / 2;
  const uint8_t* c = f.colour;
  bool built = true;
  switch (f.palette_kind) {
    case 1:
      built = s == h;
      if (built) xpal_Dest_To_Screen_Palette(0, 0, 255);
      break;
    case 2:
      if (s < h) {
        xpal_Build_Fade_Palette(2, 0, 255, Factor(s * 256, h), c[0], c[1], c[2]);
      } else if (n > h) {
        xpal_Build_Fade_Palette(1, 0, 255, Factor((s - h) * 256, n - h), c[0], c[1], c[2]);
      } else {
        built = false;
      }
      break;
    case 3:
    case 4:
    case 5:
      // A palette fade needs a length of at least 1.
      built = n >= 1;
      if (built) {
        int16_t kind = f.palette_kind == 3 ? 2 : f.palette_kind == 4 ? 1 : 0;
        xpal_Build_Fade_Palette(kind, 0, 255, Factor(s * 256, n), c[0], c[1], c[2]);
      }
      break;
    default:
      built = false;
      break;
  }
  if (built) xpal_Put_Screen_Palette();
  f.palette_step++;
  if (f.palette_step > f.palette_length) f.palette_kind = 0;
}
