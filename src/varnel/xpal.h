// Palettes: the palettes loaded from PLTT resources and the five palettes of
// the display state (screen, source, destination, work and video), uploads
// of changed colours only, paced to a 70 Hz retrace grid, colour cycling and
// the fade builders. Colours are three 6-bit components, red, green, blue.
#pragma once
#include <cstdint>

#include "varnel/xmemhdl.h"
#include "varnel/xres.h"

struct VarnelPaletteCycle {
  int16_t direction;  // +1 or -1
  int16_t step;       // view frames per advance; 0 never advances
  uint8_t active;
  uint8_t position;
  uint8_t low;
  uint8_t high;
};

struct VarnelPalette {
  VarnelResType type;
  char name[8];  // lower case, NUL-padded, not necessarily terminated
  VarnelPalette* next;
  VarnelHandle colours;  // count x 3 bytes; 0 when count is 0
  VarnelPaletteCycle cycles[4];
  uint8_t cycle_count;
  uint8_t cycling;
  int16_t first;
  int16_t last;
  int16_t count;
  void* attachment;
  VarnelHandle attachment_handle;
};

enum : uint64_t { VARNEL_RETRACE_PERIOD_US = 14286 };

// Module and list.
void xpal_Create_Palette_Module(void);
void xpal_Destroy_Palette_Module(void);
void xpal_ResetScenePointers(void);
VarnelPalette* xpal_Ask_Palette_List(void);
void xpal_Add_Palette_To_System(VarnelPalette* palette);
VarnelPalette* xpal_Free_Palette_From_System(VarnelPalette* palette);
VarnelPalette* xpal_Alloc_Palette(int16_t first, int16_t count);
void xpal_Set_Palette_Name(VarnelPalette* palette, VarnelResType type, const char* name);
void xpal_Free_Palette(VarnelPalette* palette);
void xpal_Free_Palettes(VarnelPalette* palette);
VarnelHandle xpal_Alloc_RGB(int16_t count);
void xpal_Free_RGB(VarnelHandle handle);
// Loads a PLTT resource; null when it is missing or malformed.
VarnelPalette* xpal_Res_Palette(VarnelResFile* library, const char* name);

// One palette (indices the palette does not hold are skipped).
void xpal_Clear_Palette(VarnelPalette* palette);
void xpal_Copy_Palette(VarnelPalette* destination, const VarnelPalette* source, int16_t source_first, int16_t count,
                       int16_t destination_first);
void xpal_Set_Palette_RGB(VarnelPalette* palette, uint8_t red, uint8_t green, uint8_t blue, int16_t first,
                          int16_t count);
void xpal_Set_Palette_Index_RGB(VarnelPalette* palette, uint8_t red, uint8_t green, uint8_t blue, int16_t index);
int16_t xpal_Get_Palette_Index_RGB(const VarnelPalette* palette, uint8_t* red, uint8_t* green, uint8_t* blue,
                                   int16_t index);
int16_t xpal_Compare_Palette(const VarnelPalette* a, const VarnelPalette* b, int16_t b_first, int16_t count,
                             int16_t a_first);
int16_t xpal_Compare_Palette_RGB(const VarnelPalette* palette, uint8_t red, uint8_t green, uint8_t blue,
                                 int16_t first, int16_t count);
// Address of a held entry, or null.
uint8_t* xpal_Palette_Entry(const VarnelPalette* palette, int16_t index);

// The module's palettes.
VarnelPalette* xpal_Get_Screen_Palette(void);
VarnelPalette* xpal_Get_Source_Palette(void);
VarnelPalette* xpal_Get_Dest_Palette(void);
VarnelPalette* xpal_Get_Work_Palette(void);
VarnelPalette* xpal_Get_Video_Palette(void);
void xpal_Set_Screen_Palette(const VarnelPalette* palette);
void xpal_Put_Screen_Palette(void);
void xpal_Put_Screen_Pal_Range(int16_t first, int16_t count);
void xpal_Restore_Screen_Palette(int16_t first, int16_t last);
void xpal_Set_Screen_RGB(int16_t first, int16_t last, uint8_t red, uint8_t green, uint8_t blue);
void xpal_Set_Source_Palette(const VarnelPalette* palette);
void xpal_Set_Dest_Palette(const VarnelPalette* palette);
void xpal_Set_Src_Pal_Color(int16_t first, int16_t last, uint8_t red, uint8_t green, uint8_t blue);
void xpal_Set_Dest_Pal_Color(int16_t first, int16_t last, uint8_t red, uint8_t green, uint8_t blue);
int16_t xpal_Compare_Screen_Palette(const VarnelPalette* palette);
int16_t xpal_Compare_Source_Palette(const VarnelPalette* palette);
int16_t xpal_Compare_Dest_Palette(const VarnelPalette* palette);
int16_t xpal_Compare_Screen_RGB(int16_t first, int16_t last, uint8_t red, uint8_t green, uint8_t blue);
int16_t xpal_Compare_Src_Pal_Color(int16_t first, int16_t last, uint8_t red, uint8_t green, uint8_t blue);
int16_t xpal_Compare_Dest_Pal_Color(int16_t first, int16_t last, uint8_t red, uint8_t green, uint8_t blue);
int16_t xpal_Compare_Src_Dest_Palette(void);
void xpal_Screen_To_Src_Palette(int16_t destination_first, int16_t first, int16_t last);
void xpal_Src_To_Screen_Palette(int16_t destination_first, int16_t first, int16_t last);
void xpal_Screen_To_Dest_Palette(int16_t destination_first, int16_t first, int16_t last);
void xpal_Dest_To_Screen_Palette(int16_t destination_first, int16_t first, int16_t last);
void xpal_Dest_To_Src_Palette(int16_t destination_first, int16_t first, int16_t last);
void xpal_Src_To_Dest_Palette(int16_t destination_first, int16_t first, int16_t last);

// Video and retrace.
void xpal_Set_Video_Palette(const VarnelPalette* palette, int16_t first, int16_t count, int16_t video_first);
void xpal_Set_VGA_Palette(const uint8_t* colours, int16_t first, int16_t count);
// Microseconds until the pending retrace wait ends; -1 when none is pending.
int64_t xpal_Next_VGA_Delay_Us(void);
// Advances the retrace pacing after an upload.
void xpal_Advance_Retrace(void);
void xpal_Reset_Retrace(void);

// Cycles.
void xpal_Start_Cycle(VarnelPalette* palette);
void xpal_Cycle_Screen(void);
void xpal_Stop_Cycle(VarnelPalette* palette);
void xpal_Cycles_To_Start(void);
void xpal_Stop_All_Cycles(void);
void xpal_Set_Cycle_Range(uint8_t low, uint8_t high, uint8_t position);

// Fade builders: write screen entries first..last from the source and
// destination palettes and a colour, by a factor on a scale of 256.
void xpal_Build_Palette_To_Palette(int16_t first, int16_t last, int16_t factor);
void xpal_Build_Palette_To_Mono(int16_t first, int16_t last, int16_t factor, uint8_t red, uint8_t green, uint8_t blue);
void xpal_Build_Mono_To_Palette(int16_t first, int16_t last, int16_t factor, uint8_t red, uint8_t green, uint8_t blue);
// Kind 0 palette to palette, 1 colour to palette, 2 palette to colour; others nothing.
void xpal_Build_Fade_Palette(int16_t kind, int16_t first, int16_t last, int16_t factor, uint8_t red, uint8_t green,
                             uint8_t blue);
