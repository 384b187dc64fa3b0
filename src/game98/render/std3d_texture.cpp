/*
 * Turns 8-bit palettised images into 16-bit Direct3D textures and keeps the resident ones in a
 * list ordered by last use. The device's formats are enumerated first, then one opaque and
 * possibly one alpha format are chosen. Before a texture is made its palette must be in the
 * scratch table and, for the alpha format, converted into the second table, because
 * std3D_CreateMipSurface looks each pixel up there. It fills a system-memory surface, loads that
 * into video memory and evicts from the head of the list when video memory runs out. An entry
 * whose tag equals g_std3DTextureFrameTag belongs to the current batch and is not evicted.
 */
#include "game98/render/std3d_texture.h"

#include <cstring>
#include <vector>

#include "game98/render/std3d_execute.h"

Std3DTextureFormat g_std3DTextureFormats[STD3D_MAX_TEXTURE_FORMATS];
int32_t g_std3DNumTextureFormats = 0;
Std3DTextureFormat* g_pFmtRGB565 = nullptr;
Std3DTextureFormat* g_pFmtRGBA1555 = nullptr;
uint16_t g_std3DPaletteScratch16[256];
uint16_t g_texConvBuf1555[256];
Std3DTextureCacheEntry* g_pTexCacheHead = nullptr;
Std3DTextureCacheEntry* g_pTexCacheTail = nullptr;
int32_t g_texCacheCount = 0;

namespace {

// An entry that is not in the list has no neighbours and is neither head nor tail, so unlinking it
// changes nothing. The count is left to the caller.
void Unlink(Std3DTextureCacheEntry* entry) {
  if (entry->prev) entry->prev->next = entry->next;
  else if (g_pTexCacheHead == entry) g_pTexCacheHead = entry->next;
  if (entry->next) entry->next->prev = entry->prev;
  else if (g_pTexCacheTail == entry) g_pTexCacheTail = entry->prev;
  entry->prev = entry->next = nullptr;
}

// The tail is the most recently used end. The entry must not be linked already, or its old
// neighbours would still point at it.
void Append(Std3DTextureCacheEntry* entry) {
  entry->prev = g_pTexCacheTail;
  entry->next = nullptr;
  if (g_pTexCacheTail) g_pTexCacheTail->next = entry;
  else g_pTexCacheHead = entry;
  g_pTexCacheTail = entry;
}

// The entry's device objects go; it is no longer resident.
void ReleaseDeviceTexture(Std3DTextureCacheEntry* entry) {
  // The surface and its texture interface are two separate references, from CreateSurface and
  // QueryInterface, so each needs its own release.
  if (entry->surface) entry->surface->lpVtbl->Release(entry->surface);
  if (entry->texture) entry->texture->lpVtbl->Release(entry->texture);
  entry->surface = nullptr;
  entry->texture = nullptr;
  entry->handle = 0;
  entry->resident = 0;
}

// Frees at least `pixels` pixels of device textures from the head of the
// list, never one of the current batch; false when that cannot be done.
bool Evict(int32_t pixels) {
  int32_t freed = 0;
  while (freed < pixels) {
    Std3DTextureCacheEntry* entry = g_pTexCacheHead;
    // Tagging a resident entry also moves it to the tail, so a head with the current tag means
    // everything behind it is in use as well.
    if (!entry || entry->tag == g_std3DTextureFrameTag) return false;
    Unlink(entry);
    ReleaseDeviceTexture(entry);
    --g_texCacheCount;
    // Asked for 16384 pixels with entries of 4096 and 65536 at the head, the loop releases both.
    // Entries already released stay released when a later step returns false.
    freed += entry->pixelCount;
  }
  return true;
}

template <typename T>
void Release(T*& object) {
  if (!object) return;
  object->lpVtbl->Release(object);
  object = nullptr;
}

}  // namespace

HRESULT std3D_EnumTextureFormats(LPDDSURFACEDESC desc, LPVOID) {
  if (g_std3DNumTextureFormats >= STD3D_MAX_TEXTURE_FORMATS) return DDENUMRET_CANCEL;
  if (!desc) return DDENUMRET_OK;
  const DDPIXELFORMAT& format = desc->ddpfPixelFormat;
  // 4-bit palettes are never used for textures here.
  if (!(format.dwFlags & DDPF_PALETTEINDEXED8) && (format.dwFlags & DDPF_PALETTEINDEXED4)) return DDENUMRET_OK;
  Std3DTextureFormat& entry = g_std3DTextureFormats[g_std3DNumTextureFormats];
  entry.desc = *desc;
  if (format.dwFlags & DDPF_PALETTEINDEXED8) {
    // The zeroed fields include mode 0, which marks the format as palettised.
    entry.colour = {};
    entry.colour.bitsPerPixel = 8;
  } else {
    entry.colour = std3D_ColorInfoFromPixelFormat(format);
  }
  ++g_std3DNumTextureFormats;
  return DDENUMRET_OK;
}

// Only formats of the wanted mode compete. A different depth scores 1, the right depth with other
// channel sizes 2 or 3, and an exact match returns at once. For 5-6-5, a list of 24-bit RGB and
// 16-bit 5-5-5 gives the second. Ties keep the earlier entry, and without a candidate the result
// is 0.
int32_t std3D_FindClosestFormat(const Std3DColorInfo* info, const Std3DTextureFormat* formats, int32_t count) {
  int32_t best = 0, bestScore = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Std3DColorInfo& f = formats[i].colour;
    if (f.mode != info->mode) continue;
    int32_t score;
    if (f.bitsPerPixel != info->bitsPerPixel) {
      score = 1;
    } else if (f.mode == 1) {
      if (f.redBits == info->redBits && f.greenBits == info->greenBits && f.blueBits == info->blueBits) return i;
      score = 2;
    } else if (f.mode == 2) {
      if (f.redBits == info->redBits && f.greenBits == info->greenBits && f.blueBits == info->blueBits &&
          f.alphaBits == info->alphaBits)
        return i;
      score = 3;
    } else {
      return i;
    }
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

void std3D_ChooseTextureFormats(void) {
  const int32_t count = g_std3DNumTextureFormats;
  g_pFmtRGB565 =
      &g_std3DTextureFormats[std3D_FindClosestFormat(&g_std3DRenderTargetDesc.colour, g_std3DTextureFormats, count)];
  // Left null, this makes std3D_CreateMipSurface mark transparency with a colour key instead of
  // alpha.
  g_pFmtRGBA1555 = nullptr;
  if (!g_pStd3DCurDevice || !g_pStd3DCurDevice->alphaTextures) return;
  int32_t best = 0, bestScore = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Std3DColorInfo& f = g_std3DTextureFormats[i].colour;
    if (f.mode != 2) continue;
    if (f.bitsPerPixel == 16 && f.redBits == 5 && f.greenBits == 5 && f.blueBits == 5 && f.alphaBits == 1) {
      best = i;
      break;
    }
    // Short of an exact 1-5-5-5, a 16-bit alpha format is preferred, as texels are written as
    // 16-bit words: 4-4-4-4 with 3 beats 8-8-8-8 with 1.
    int32_t score = f.bitsPerPixel == 16 ? 3 : 1;
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  g_pFmtRGBA1555 = &g_std3DTextureFormats[best];
}

// Entries past `count` keep the colours of the palette loaded before.
void std3D_CopyPaletteToScratch16(const uint16_t* palette, int32_t count) {
  if (count > 256) count = 256;
  if (count > 0) std::memcpy(g_std3DPaletteScratch16, palette, (size_t)count * sizeof(uint16_t));
}

void std3D_ConvertTexTo1555(const uint16_t* palette, int32_t count) {
  if (count > 256) count = 256;
  if (count <= 0) return;
  // Without two distinct formats there is nothing to convert between, so the words are copied as
  // they are.
  if (!g_pFmtRGB565 || !g_pFmtRGBA1555 || g_pFmtRGB565 == g_pFmtRGBA1555) {
    std::memcpy(g_texConvBuf1555, palette, (size_t)count * sizeof(uint16_t));
    return;
  }
  const Std3DColorInfo& from = g_pFmtRGB565->colour;
  const Std3DColorInfo& to = g_pFmtRGBA1555->colour;
  // A component is widened to 8 bits and then cut to the target size. Neighbouring bits need no
  // mask of their own, as the left shift pushes them past bit 7. Green of 0x07E0 goes 0x3F, 0xFC,
  // 0x1F and lands as 0x03E0 in 1-5-5-5.
  auto component = [](uint32_t pixel, int32_t shift, int32_t loss, int32_t toShift, int32_t toLoss) {
    uint32_t c = (((pixel >> shift) & 0xFFu) << loss) & 0xFFu;
    return (c >> toLoss) << toShift;
  };
  // Full opacity in the target's alpha bits: one bit at position 15 has loss 7, and 255 >> 7 << 15
  // gives 0x8000.
  const uint32_t alpha = (255u >> to.alphaLoss) << to.alphaShift;
  for (int32_t i = 0; i < count; ++i) {
    uint16_t word;
    std::memcpy(&word, palette + i, sizeof word);  // palettes inside bitmap sets need not be aligned
    uint32_t p = word;
    uint32_t out = component(p, from.redShift, from.redLoss, to.redShift, to.redLoss) |
                   component(p, from.greenShift, from.greenLoss, to.greenShift, to.greenLoss) |
                   component(p, from.blueShift, from.blueLoss, to.blueShift, to.blueLoss);
    // Palette index 0 is the transparent colour and keeps alpha 0.
    if (i != 0) out |= alpha;
    g_texConvBuf1555[i] = (uint16_t)out;
  }
}

// The tag shields the entry from eviction until the next std3D_LockExecuteBuffer raises the frame
// tag, so it has to be set after the lock of the batch that uses the texture.
void std3D_CacheTextureSurface(Std3DTextureCacheEntry* entry) {
  entry->tag = g_std3DTextureFrameTag;
  if (entry->resident && g_pTexCacheTail != entry) {
    Unlink(entry);
    Append(entry);
  }
}

void std3D_FlushTextureCache(void) {
  for (Std3DTextureCacheEntry* entry = g_pTexCacheHead; entry;) {
    // The successor is read first because the entry's links are cleared below. The entries
    // themselves are not freed here.
    Std3DTextureCacheEntry* next = entry->next;
    ReleaseDeviceTexture(entry);
    entry->tag = 0;
    entry->prev = entry->next = nullptr;
    entry = next;
  }
  std3D_ResetTextureCache();
}

// Only forgets the list; it neither releases device objects nor clears links, which is why the
// flush does both before calling it.
void std3D_ResetTextureCache(void) {
  g_pTexCacheHead = g_pTexCacheTail = nullptr;
  g_texCacheCount = 0;
  g_std3DTextureFrameTag = 1;
}

int std3D_EvictLeastRecentlyUsed(void) {
  Std3DTextureCacheEntry* entry = g_pTexCacheHead;
  if (!entry || entry->tag == g_std3DTextureFrameTag) return 0;
  Unlink(entry);
  ReleaseDeviceTexture(entry);
  entry->tag = 0;
  --g_texCacheCount;
  return 1;
}

// The entry must hold no device objects and be unlinked on the way in: its pointers are
// overwritten without a release, and success appends it to the list.
int std3D_CreateMipSurface(const Std3DVBuffer* source, Std3DTextureCacheEntry* entry, int32_t transparent) {
  const Std3DDevice* device = g_pStd3DCurDevice;
  DDDevice* ddraw = g_std3DDirectDraw;
  // Sides are limited to 1 .. 256. The source pitch is kept, so a larger image is cropped to its
  // upper left part, not scaled.
  auto clamp = [](int32_t v) { return v < 1 ? 1 : v > 256 ? 256 : v; };
  int32_t width = clamp(source->format.width), height = clamp(source->format.height);
  const uint8_t* pixels = source->pixels;
  int32_t pitch = source->format.bytePitch;
  // Declared outside the block because `pixels` may point into it until the copy below is done.
  std::vector<uint8_t> tiled;
  if (device && device->squareOnly && width != height) {
    // The image repeated across and down to the nearer multiple of the
    // larger side, rounding half up.
    const int32_t m = width > height ? width : height;
    // A 64 x 16 image gives across = 192 / 128 = 1 and down = 144 / 32 = 4, so it becomes 64 x 64.
    const int32_t across = (2 * m + width) / (2 * width), down = (2 * m + height) / (2 * height);
    tiled.resize((size_t)width * across * height * down);
    const int32_t tiledWidth = width * across;
    for (int32_t y = 0; y < height * down; ++y)
      for (int32_t x = 0; x < tiledWidth; ++x)
        tiled[(size_t)y * tiledWidth + x] = pixels[(size_t)(y % height) * pitch + x % width];
    pixels = tiled.data();
    pitch = tiledWidth;
    width = tiledWidth;
    height *= down;
  }

  const bool alphaFormat = transparent && device && device->alphaTextures && g_pFmtRGBA1555;
  const Std3DTextureFormat* format = alphaFormat ? g_pFmtRGBA1555 : g_pFmtRGB565;
  DDSurface* system = nullptr;
  D3DTexture* systemTexture = nullptr;
  DDSurface* video = nullptr;
  D3DTexture* videoTexture = nullptr;
  // Usable at any stage, since the locals are null until their object exists. It always yields 0,
  // so callers return it directly.
  auto fail = [&] {
    Release(videoTexture);
    Release(video);
    Release(systemTexture);
    Release(system);
    entry->texture = nullptr;
    entry->surface = nullptr;
    entry->handle = 0;
    entry->resident = 0;
    entry->tag = 0;
    return 0;
  };
  if (!format || !ddraw || !g_d3dDevice || !pixels) return fail();

  DDSURFACEDESC desc = format->desc;
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  desc.dwHeight = (DWORD)height;
  desc.dwWidth = (DWORD)width;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
  if (ddraw->lpVtbl->CreateSurface(ddraw, &desc, &system, nullptr) != DD_OK || !system) {
    system = nullptr;
    return fail();
  }
  DDSURFACEDESC locked;
  std::memset(&locked, 0, sizeof locked);
  locked.dwSize = sizeof locked;
  if (system->lpVtbl->Lock(system, nullptr, &locked, DDLOCK_WAIT, nullptr) != DD_OK || !locked.lpSurface ||
      locked.lPitch < width * 2)
    return fail();
  // The table must match the surface's format, as its words are stored unchanged.
  const uint16_t* table = alphaFormat ? g_texConvBuf1555 : g_std3DPaletteScratch16;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = (uint8_t*)locked.lpSurface + (size_t)y * (size_t)locked.lPitch;
    for (int32_t x = 0; x < width; ++x) {
      const uint16_t pixel = table[pixels[(size_t)y * pitch + x]];
      std::memcpy(row + 2 * x, &pixel, 2);
    }
  }
  system->lpVtbl->Unlock(system, locked.lpSurface);
  if (transparent && !alphaFormat) {
    // Equal bounds key out the single colour of index 0; another index with the same 16-bit colour
    // becomes transparent too.
    DDCOLORKEY key = {g_std3DPaletteScratch16[0], g_std3DPaletteScratch16[0]};
    system->lpVtbl->SetColorKey(system, DDCKEY_SRCBLT, &key);
  }
  if (system->lpVtbl->QueryInterface(system, &IID_IDirect3DTexture, (LPVOID*)&systemTexture) != DD_OK ||
      !systemTexture) {
    systemTexture = nullptr;
    return fail();
  }
  std::memset(&entry->desc, 0, sizeof entry->desc);
  entry->desc.dwSize = sizeof entry->desc;
  if (system->lpVtbl->GetSurfaceDesc(system, &entry->desc) != DD_OK) return fail();

  // The video surface copies the description the system surface really got, so size and pixel
  // format agree for Load.
  DDSURFACEDESC deviceDesc = entry->desc;
  deviceDesc.dwSize = sizeof deviceDesc;
  deviceDesc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  deviceDesc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
  const int32_t pixelCount = width * height;
  // Each retry follows the eviction of at least this texture's pixel count. The loop ends because
  // Evict fails once the list is empty or its head belongs to the current batch.
  for (;;) {
    HRESULT result = ddraw->lpVtbl->CreateSurface(ddraw, &deviceDesc, &video, nullptr);
    if (result == DD_OK && video) break;
    video = nullptr;
    if (result != DDERR_OUTOFVIDEOMEMORY || !Evict(pixelCount)) return fail();
  }
  if (video->lpVtbl->QueryInterface(video, &IID_IDirect3DTexture, (LPVOID*)&videoTexture) != DD_OK ||
      !videoTexture) {
    videoTexture = nullptr;
    return fail();
  }
  if (videoTexture->lpVtbl->Load(videoTexture, systemTexture) != DD_OK) return fail();
  D3DTEXTUREHANDLE handle = 0;
  // A missing handle is not fatal: the entry is cached with 0, the value std3D_AddTriangles also
  // sends for no texture.
  if (videoTexture->lpVtbl->GetHandle(videoTexture, g_d3dDevice, &handle) != DD_OK) handle = 0;
  // The system copy was only the source for Load. From here the entry owns the two video
  // references, which ReleaseDeviceTexture gives back.
  Release(systemTexture);
  Release(system);

  entry->texture = videoTexture;
  entry->surface = video;
  entry->handle = handle;
  entry->resident = 1;
  entry->alphaFormat = alphaFormat ? 1 : 0;
  entry->width = width;
  entry->height = height;
  entry->pixelCount = pixelCount;
  entry->tag = g_std3DTextureFrameTag;
  Append(entry);
  ++g_texCacheCount;
  return 1;
}
