/*
 * Translates the library's pixel format numbers by a table and a switch, so a new format needs an
 * entry in both.
 */
#include "ostrel/gpu/pixel_format.h"

int Ostrel_PixelFormatBytes(OstrelPixelFormat format) {
  static const int kBytes[8] = {0, 1, 2, 2, 4, 4, 4, 4};
  // Entry 0 pads the table so a format indexes it directly; the range test comes before the
  // lookup.
  return format >= 1 && format <= 7 ? kBytes[format] : 0;
}

SDL_PixelFormat Ostrel_PixelFormatToSdl(OstrelPixelFormat format) {
  switch (format) {
    case OSTREL_PIXEL_INDEX8: return SDL_PIXELFORMAT_INDEX8;
    case OSTREL_PIXEL_XRGB1555: return SDL_PIXELFORMAT_XRGB1555;
    case OSTREL_PIXEL_RGB565: return SDL_PIXELFORMAT_RGB565;
    case OSTREL_PIXEL_BGRX8888: return SDL_PIXELFORMAT_BGRX8888;
    case OSTREL_PIXEL_BGRA8888: return SDL_PIXELFORMAT_BGRA8888;
    case OSTREL_PIXEL_ABGR8888: return SDL_PIXELFORMAT_ABGR8888;
    case OSTREL_PIXEL_ARGB8888: return SDL_PIXELFORMAT_ARGB8888;
    default: return SDL_PIXELFORMAT_UNKNOWN;
  }
}
