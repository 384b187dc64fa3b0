// The CPU pixel formats shared by surfaces, pixel layers and texture uploads.
#pragma once
#include <SDL3/SDL.h>
#include <cstdint>

typedef int32_t OstrelPixelFormat;
enum : int32_t {
  OSTREL_PIXEL_INDEX8 = 1,
  OSTREL_PIXEL_XRGB1555 = 2,
  OSTREL_PIXEL_RGB565 = 3,
  OSTREL_PIXEL_BGRX8888 = 4,
  OSTREL_PIXEL_BGRA8888 = 5,
  OSTREL_PIXEL_ABGR8888 = 6,
  OSTREL_PIXEL_ARGB8888 = 7,
};

// Bytes per pixel of a format 1 .. 7; 0 for anything else.
int Ostrel_PixelFormatBytes(OstrelPixelFormat format);
// SDL's packed format for a format 1 .. 7; SDL_PIXELFORMAT_UNKNOWN otherwise.
SDL_PixelFormat Ostrel_PixelFormatToSdl(OstrelPixelFormat format);
