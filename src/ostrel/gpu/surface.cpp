/*
 * Wraps an SDL surface in a record that adds a lock flag, colour key, palette copy and change
 * counter. Create builds both parts and Destroy frees both. Pixels change through a Lock and
 * Unlock pair, a fill or a blit, and each success raises the generation. The frame view passes
 * that number on beside a borrowed pixel pointer, so its reader can tell new content from old.
 */
#include "ostrel/gpu/surface.h"

#include <cstring>

int OstrelSurface_Create(int32_t width, int32_t height, OstrelPixelFormat format, uint32_t flags,
                         OstrelSurface** surface_out) {
  if (!surface_out) return 0;
  *surface_out = nullptr;
  // Checked after the out pointer is nulled, so a refused size or format leaves the caller with
  // null and not a stale surface.
  if (format < 1 || format > 7 || width <= 0 || height <= 0) return 0;
  SDL_Surface* sdl = SDL_CreateSurface(width, height, Ostrel_PixelFormatToSdl(format));
  if (!sdl) return 0;
  OstrelSurface* surface = (OstrelSurface*)SDL_calloc(1, sizeof(OstrelSurface));
  if (!surface) {
    SDL_DestroySurface(sdl);
    return 0;
  }
  surface->surface = sdl;
  surface->format = format;
  // Only the lockable bit comes straight from the caller. SetColorKey sets the colour-key bit
  // itself once SDL has accepted the key.
  surface->flags = flags & OSTREL_SURFACE_LOCKABLE;
  surface->generation = 1;
  if ((flags & OSTREL_SURFACE_COLOR_KEY) && !OstrelSurface_SetColorKey(surface, 1, 0)) {
    OstrelSurface_Destroy(surface);
    return 0;
  }
  *surface_out = surface;
  return 1;
}

void OstrelSurface_Destroy(OstrelSurface* surface) {
  if (!surface) return;
  if (surface->locked) SDL_UnlockSurface(surface->surface);
  SDL_DestroySurface(surface->surface);
  SDL_free(surface);
}

// Locks do not nest: a second Lock returns the same pixels without locking SDL again, and one
// Unlock ends them both.
void* OstrelSurface_Lock(OstrelSurface* surface, int32_t* pitch_out) {
  if (!surface || !(surface->flags & OSTREL_SURFACE_LOCKABLE)) return nullptr;
  if (!surface->locked) {
    if (!SDL_LockSurface(surface->surface)) return nullptr;
    surface->locked = 1;
  }
  // The pitch is in bytes and may exceed width times pixel size, so callers must step rows by it.
  if (pitch_out) *pitch_out = surface->surface->pitch;
  return surface->surface->pixels;
}

void OstrelSurface_Unlock(OstrelSurface* surface) {
  if (!surface || !surface->locked) return;
  SDL_UnlockSurface(surface->surface);
  surface->locked = 0;
  // Writes through the locked pointer cannot be observed, so the generation rises on unlock
  // whether or not a pixel changed.
  surface->generation++;
}

int OstrelSurface_IsLocked(const OstrelSurface* surface) { return surface ? surface->locked : 0; }

// A null rect fills the whole surface, which is how Clear uses it. The value is a raw pixel in the
// surface's own format, not a fixed RGBA order.
int OstrelSurface_ClearRect(OstrelSurface* surface, const SDL_Rect* rect, uint32_t value) {
  if (!surface || !SDL_FillSurfaceRect(surface->surface, rect, value)) return 0;
  surface->generation++;
  return 1;
}

int OstrelSurface_Clear(OstrelSurface* surface, uint32_t value) { return OstrelSurface_ClearRect(surface, nullptr, value); }

int OstrelSurface_Blit(OstrelSurface* destination, int32_t x, int32_t y, OstrelSurface* source,
                       const SDL_Rect* source_rect, uint32_t flags) {
  if (!destination || !source) return 0;
  // The key applies only if the source has one and bit 0 of the flags asks for it. With a key
  // enabled and flags 0, keyed is false and switched is true, so SDL's key is turned off for this
  // blit alone.
  bool keyed = (flags & 1) && source->color_key_enabled;
  bool switched = keyed != (source->color_key_enabled != 0);
  if (switched && !SDL_SetSurfaceColorKey(source->surface, keyed, source->color_key)) return 0;
  SDL_Rect target = {x, y, 0, 0};
  bool ok = SDL_BlitSurface(source->surface, source_rect, destination->surface, &target);
  // Runs even when the blit failed, so that SDL's key state matches the record again.
  if (switched && !SDL_SetSurfaceColorKey(source->surface, source->color_key_enabled != 0, source->color_key))
    ok = false;
  if (!ok) return 0;
  destination->generation++;
  return 1;
}

int OstrelSurface_SetColorKey(OstrelSurface* surface, int enable, uint32_t key) {
  if (!surface || !SDL_SetSurfaceColorKey(surface->surface, enable != 0, key)) return 0;
  surface->color_key_enabled = enable ? 1 : 0;
  surface->color_key = key;
  if (enable)
    surface->flags |= OSTREL_SURFACE_COLOR_KEY;
  else
    surface->flags &= ~(uint32_t)OSTREL_SURFACE_COLOR_KEY;
  return 1;
}

int OstrelSurface_HasColorKey(const OstrelSurface* surface) { return surface ? surface->color_key_enabled : 0; }
uint32_t OstrelSurface_GetColorKey(const OstrelSurface* surface) { return surface ? surface->color_key : 0; }

int OstrelSurface_SetPalette(OstrelSurface* surface, const uint8_t* colours, int32_t count) {
  // The limit of 256 guards both the local entries array and the record's palette, which hold no
  // more.
  if (!surface || surface->format != OSTREL_PIXEL_INDEX8 || !colours || count < 0 || count > 256) return 0;
  SDL_Palette* palette = SDL_GetSurfacePalette(surface->surface);
  if (!palette) palette = SDL_CreateSurfacePalette(surface->surface);
  if (!palette) return 0;
  SDL_Color entries[256];
  for (int32_t i = 0; i < count; ++i)
    entries[i] = SDL_Color{colours[i * 4], colours[i * 4 + 1], colours[i * 4 + 2], colours[i * 4 + 3]};
  if (count > 0 && !SDL_SetPaletteColors(palette, entries, 0, count)) return 0;
  // Clearing first leaves unused entries zero: a count of 2 copies 8 bytes and the other 1016 stay
  // 0.
  std::memset(surface->palette, 0, sizeof surface->palette);
  std::memcpy(surface->palette, colours, (size_t)count * 4);
  surface->generation++;
  surface->has_palette = 1;
  return 1;
}

// Copies no pixels: the view points into the surface and its palette, so it must not outlive them.
int OstrelSurface_GetFrameView(const OstrelSurface* surface, OstrelPixelLayerDesc* out) {
  if (!surface || !out) return 0;
  out->pixels = surface->surface->pixels;
  out->width = surface->surface->w;
  out->height = surface->surface->h;
  out->pitch = surface->surface->pitch;
  out->bits_per_pixel = OstrelSurface_GetBpp(surface);
  out->format = surface->format;
  out->content_encoding = OSTREL_CONTENT_SRGB;
  out->palette = surface->has_palette ? surface->palette : nullptr;
  out->content_generation = surface->generation;
  return 1;
}

int32_t OstrelSurface_GetWidth(const OstrelSurface* s) { return s ? s->surface->w : 0; }
int32_t OstrelSurface_GetHeight(const OstrelSurface* s) { return s ? s->surface->h : 0; }
int32_t OstrelSurface_GetPitch(const OstrelSurface* s) { return s ? s->surface->pitch : 0; }
int32_t OstrelSurface_GetBpp(const OstrelSurface* s) { return s ? Ostrel_PixelFormatBytes(s->format) * 8 : 0; }
OstrelPixelFormat OstrelSurface_GetFormat(const OstrelSurface* s) { return s ? s->format : 0; }
uint32_t OstrelSurface_GetFlags(const OstrelSurface* s) { return s ? s->flags : 0; }
uint32_t OstrelSurface_GetGeneration(const OstrelSurface* s) { return s ? s->generation : 0; }
