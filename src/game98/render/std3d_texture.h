// Device textures of the Direct3D layer: the texture formats the open
// device offers and the two chosen at device creation (the opaque one
// closest to the 5-6-5 render target, and a 1-5-5-5 one for transparent
// textures when the device has alpha textures).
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

// The texture-format enumeration callback: 0 to stop once 8 are stored.
HRESULT std3D_EnumTextureFormats(LPDDSURFACEDESC desc, LPVOID context);
// The index of the format closest to `info` (0 with none).
int32_t std3D_FindClosestFormat(const Std3DColorInfo* info, const Std3DTextureFormat* formats, int32_t count);
// Chooses the opaque and transparent formats for the current device.
void std3D_ChooseTextureFormats(void);
