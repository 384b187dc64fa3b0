// CPU pixel surfaces over SDL surfaces: locked for writing, filled, blitted
// with colour keys, given palettes, and handed to the compositor through
// their frame view. Every change raises the generation.
#pragma once
#include <SDL3/SDL.h>
#include <cstdint>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/pixel_format.h"

enum : uint32_t {
  OSTREL_SURFACE_LOCKABLE = 0x1,
  OSTREL_SURFACE_COLOR_KEY = 0x8,
};

// Owns its SDL surface. The flags, key and palette here mirror what was given to SDL, so change
// them through the functions below and not directly.
struct OstrelSurface {
  SDL_Surface* surface;
  OstrelPixelFormat format;
  uint32_t flags;
  // Starts at 1 and wraps as an unsigned value, so compare it for equality and not for order.
  uint32_t generation;
  // 0 or 1, not a depth. Destroy reads it to release a lock still held.
  int32_t locked;
  int32_t color_key_enabled;
  uint32_t color_key;
  // Four bytes an entry, in red, green, blue, alpha order; handed out only once has_palette is
  // set.
  uint8_t palette[256 * 4];
  int32_t has_palette;
};

int OstrelSurface_Create(int32_t width, int32_t height, OstrelPixelFormat format, uint32_t flags,
                         OstrelSurface** surface_out);
void OstrelSurface_Destroy(OstrelSurface* surface);
// Returns null unless the surface was created with OSTREL_SURFACE_LOCKABLE.
void* OstrelSurface_Lock(OstrelSurface* surface, int32_t* pitch_out);
void OstrelSurface_Unlock(OstrelSurface* surface);
int OstrelSurface_IsLocked(const OstrelSurface* surface);
int OstrelSurface_Clear(OstrelSurface* surface, uint32_t value);
int OstrelSurface_ClearRect(OstrelSurface* surface, const SDL_Rect* rect, uint32_t value);
int OstrelSurface_Blit(OstrelSurface* destination, int32_t x, int32_t y, OstrelSurface* source,
                       const SDL_Rect* source_rect, uint32_t flags);
int OstrelSurface_SetColorKey(OstrelSurface* surface, int enable, uint32_t key);
int OstrelSurface_HasColorKey(const OstrelSurface* surface);
uint32_t OstrelSurface_GetColorKey(const OstrelSurface* surface);
// Accepts only OSTREL_PIXEL_INDEX8 surfaces, and reads count times 4 bytes from colours.
int OstrelSurface_SetPalette(OstrelSurface* surface, const uint8_t* colours, int32_t count);
int OstrelSurface_GetFrameView(const OstrelSurface* surface, OstrelPixelLayerDesc* out);
int32_t OstrelSurface_GetWidth(const OstrelSurface* surface);
int32_t OstrelSurface_GetHeight(const OstrelSurface* surface);
int32_t OstrelSurface_GetPitch(const OstrelSurface* surface);
int32_t OstrelSurface_GetBpp(const OstrelSurface* surface);
OstrelPixelFormat OstrelSurface_GetFormat(const OstrelSurface* surface);
uint32_t OstrelSurface_GetFlags(const OstrelSurface* surface);
uint32_t OstrelSurface_GetGeneration(const OstrelSurface* surface);
