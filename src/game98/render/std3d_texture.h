// Device textures of the Direct3D layer: the texture formats the open
// device offers and the two chosen at device creation (the opaque one
// closest to the 5-6-5 render target, and a 1-5-5-5 one for transparent
// textures when the device has alpha textures); the upload of an 8-bit
// image through a 16-bit conversion table into a system-memory texture
// that a device texture is loaded from; and the device texture cache, a
// least-recently-used list of the entries that hold a device texture, which
// evicts old textures when video memory runs out but never one that the
// batch being built uses. Main thread only.
#pragma once
#include <cstdint>

#include "game98/render/std3d.h"

struct Std3DTextureFormat {
  Std3DColorInfo colour;
  DDSURFACEDESC desc;  // as the device reported it
};

// A device texture of the cache: the record the drawing code's triangles
// point at. `resident` while the device texture exists; the links chain the
// resident entries from the least to the most recently used.
struct Std3DTextureCacheEntry {
  D3DTexture* texture;
  DDSurface* surface;
  DDSURFACEDESC desc;
  uint32_t handle;
  int32_t resident;
  int32_t alphaFormat;  // 1: the transparent format
  int32_t width, height;
  int32_t pixelCount;  // the unit of eviction
  uint32_t tag;        // the batch that used it last
  Std3DTextureCacheEntry* prev;
  Std3DTextureCacheEntry* next;
};

enum : int32_t { STD3D_MAX_TEXTURE_FORMATS = 8 };

extern Std3DTextureFormat g_std3DTextureFormats[STD3D_MAX_TEXTURE_FORMATS];
extern int32_t g_std3DNumTextureFormats;
extern Std3DTextureFormat* g_pFmtRGB565;    // the opaque format
extern Std3DTextureFormat* g_pFmtRGBA1555;  // the transparent format; null without alpha textures

// The conversion tables of an upload, 16-bit pixels of each palette index:
// the opaque format's (a copy of the palette) and the transparent one's.
extern uint16_t g_std3DPaletteScratch16[256];
extern uint16_t g_texConvBuf1555[256];

// The device texture cache: head least, tail most recently used.
extern Std3DTextureCacheEntry* g_pTexCacheHead;
extern Std3DTextureCacheEntry* g_pTexCacheTail;
extern int32_t g_texCacheCount;

// The texture-format enumeration callback: 0 to stop once 8 are stored.
HRESULT std3D_EnumTextureFormats(LPDDSURFACEDESC desc, LPVOID context);
// The index of the format closest to `info` (0 with none).
int32_t std3D_FindClosestFormat(const Std3DColorInfo* info, const Std3DTextureFormat* formats, int32_t count);
// Chooses the opaque and transparent formats for the current device.
void std3D_ChooseTextureFormats(void);

void std3D_CopyPaletteToScratch16(const uint16_t* palette, int32_t count);
// Converts `count` entries of the opaque format into the transparent one;
// every entry but 0 is opaque, entry 0 the transparent colour.
void std3D_ConvertTexTo1555(const uint16_t* palette, int32_t count);
// Uploads an 8-bit memory image as the entry's device texture, opaque or
// transparent (the transparent format, or a colour key on entry 0 of the
// opaque table); 1 when the entry now holds it. Sizes are taken within 1 ..
// 256; a device of square textures gets the image tiled to a square.
int std3D_CreateMipSurface(const Std3DVBuffer* source, Std3DTextureCacheEntry* entry, int32_t transparent);
// Marks a resident entry as used by the current batch.
void std3D_CacheTextureSurface(Std3DTextureCacheEntry* entry);
// Releases every device texture and empties the list; the batch tag
// starts again at 1.
void std3D_FlushTextureCache(void);
// Empties the list without releasing anything (a device that just opened).
void std3D_ResetTextureCache(void);
// Releases the least recently used device texture that the current batch
// does not use; 1, or 0 when there is none.
int std3D_EvictLeastRecentlyUsed(void);
