// Fades. So far the fade record, the start calls and the palette-fade step:
// a palette fade blends the screen palette between the source palette, the
// destination palette and the fade colour, one step at a time. The wipes and
// the fade-to-video task that copy pictures to video are not here yet.
#pragma once
#include <cstdint>

struct VarnelFade {
  uint8_t slot_type[4];
  int16_t slot_delay[4];
  int16_t slot_sync[4];
  int16_t slot_step[4];
  int16_t slot_length[4];
  uint8_t full_type;
  int16_t full_delay, full_sync, full_step, full_length;
  uint8_t palette_kind;  // 1 to 5; 0 none
  int16_t palette_delay, palette_sync, palette_step, palette_length;
  uint8_t colour[3];
};

void xfade_Create_Fade_Module(void);
void xfade_Destroy_Fade_Module(void);
VarnelFade* xfade_Get_Fade(void);
int16_t xfade_Calc_Fade_Length(int16_t type);
void xfade_Start_Fade(int16_t slot, int16_t type, int16_t palette_kind, int16_t destination_set, int16_t delay,
                      int16_t sync);
void xfade_Start_Full_Fade(int16_t type, int16_t palette_kind, int16_t destination_set, int16_t delay, int16_t sync);
void xfade_Start_Color_Fade(int16_t palette_kind, int16_t destination_set, int16_t length, int16_t delay,
                            int16_t sync);
void xfade_Set_Fade_Color(uint8_t red, uint8_t green, uint8_t blue);
int16_t xfade_Fade_Active(void);
int16_t xfade_Trans_Fade_Active(void);
int16_t xfade_Is_Fade_Step(int16_t type, int16_t sync, int16_t delay, int32_t current, int32_t start);
int16_t xfade_Is_Fade_Delay_Step(int16_t type, int16_t delay, int32_t current, int32_t start);
// One palette-fade step for a fade task at view time `current` pushed at `start`.
void xfade_Fade_To_Video_Palette(int32_t current, int32_t start);
