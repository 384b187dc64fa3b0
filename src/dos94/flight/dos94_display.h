// The DOS display layer: the one heap block (Dos94DisplayWorkspace) that
// holds a DOS flight's 320x200 frame of palette indices and everything around
// it, the two HUD fonts and the flight palette read from the installation,
// the 6-bit VGA palette with its blanking and engine-glow cycle, and the hand
// over of each host frame to the classic presentation as an indexed layer.
// It also points the simulation's flight graphics callbacks at the DOS VGA
// primitives (dos94_vga). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_rotscale.h"
#include "dos94/flight/dos94_sky.h"
#include "dos94/flight/dos94_transform.h"

enum : uint32_t {
  DOS94_FRAME_WIDTH = 320,
  DOS94_FRAME_HEIGHT = 200,
  DOS94_FRAME_BYTES = 64000,
  DOS94_BACKGROUND_BYTES = 320 * 190,
  DOS94_COCKPIT_MASK_BYTES = 3456,
  DOS94_PANEL_SPRITE_BYTES = 41750,
  DOS94_TINY_FONT_BYTES = 1030,
  DOS94_MICRO_FONT_BYTES = 760,
  DOS94_PALETTE_CYCLE_STEPS = 5,
};

struct Dos94DisplayWorkspace {
  Dos94TransformState transform;  // the camera and object blocks of the transforms
  uint8_t frame[DOS94_FRAME_BYTES];
  uint8_t published[DOS94_FRAME_BYTES];
  uint8_t background[DOS94_BACKGROUND_BYTES];  // row stride = evenWidth
  uint8_t cockpitMask[DOS94_COCKPIT_MASK_BYTES];
  uint8_t panelSprites[DOS94_PANEL_SPRITE_BYTES];
  uint8_t tinyFont[DOS94_TINY_FONT_BYTES];
  uint8_t microFont[DOS94_MICRO_FONT_BYTES];
  uint8_t palette[256 * 3];       // as built, 6-bit
  uint8_t shownPalette[256 * 3];  // on screen; zero while blanked
  uint8_t rgbaPalette[256 * 4];   // red, green, blue, 255
  uint16_t evenWidth;
  uint16_t backgroundBytes;
  uint32_t viewportSerial;  // never 0 once set
  int32_t publishedGeneration;
  uint8_t redraw;
  uint8_t active;
  Dos94RasterRegions raster;  // the sweep rasteriser's regions (dos94_raster)
  Dos94BitmapQueue bitmaps;   // this frame's sprites (dos94_rotscale)
  Dos94EyeRecord eyeRecord;   // the object being drawn
  Dos94RotScale rotscale;
  Dos94SkyTables sky;  // (dos94_sky)
};

extern Dos94DisplayWorkspace* Dos94_display;  // null while no DOS display exists

int Dos94Display_Init(char* message, size_t capacity);
void Dos94Display_Free(void);
void Dos94Display_Restore(void);
// The simulation's display globals for mode 19 (320 x 200, one byte a pixel).
void Dos94Display_SetModeGlobals(void);
void Dos94Display_BindCallbacks(void);
void Dos94Display_Publish(void);
void Dos94Display_Submit(void);
// The RGBA palette while the workspace exists and is active, else null.
const uint8_t* Dos94Display_Palette(void);
void Dos94Display_RequestRedraw(void);
void Dos94Display_ResetPaletteCycle(void);
void Dos94Display_AdvancePalette(int64_t elapsed_us);
// The engine-glow step of an edition (0 the 1994 one, 2 the 1993 one) and
// the microseconds run within its period.
uint32_t Dos94Display_PaletteStep(int32_t edition);
uint32_t Dos94Display_PaletteCounter(int32_t edition);
// The published generation counter of the module (0 before any publish).
int32_t Dos94Display_PublishedGeneration(void);

uint32_t Dos94_SetFlightViewport(uint16_t width, uint16_t height, uint16_t ignored, uint32_t base);
void Dos94_LOGBUF2_clearbuffer(uint8_t colour);
void Dos94Display_InitGraph(void);  // the frame all index 0
void Dos94_rtsvga2_blankVGA(void);
void Dos94_rtsvga2_unblankVGA(void);
void Dos94_rtsvga2_buildpaletteVGA(const uint8_t* colours, int32_t first, int32_t count);
void Dos94_rtsvga2_savepaletteVGA(uint8_t* destination);
void Dos94_rtsvga2_restorepaletteVGA(const uint8_t* source);
