#include "game98/render/render_texture.h"

#include <cstring>

#include "game98/render/rtsvga2.h"
#include "game98/render/std3d.h"

Std3DTextureCacheEntry g_renderTextureCache[RENDER_TEXTURE_CACHE_ENTRIES];
uint64_t g_renderTextureCacheKeys[RENDER_TEXTURE_CACHE_ENTRIES];
int32_t g_renderTextureCacheCursor = -1;

namespace {

// The 8-bit copy a keyed or bitmap texture is built in.
uint8_t g_scratch[RENDER_TEXTURE_SCRATCH_PIXELS];

uint16_t BackgroundColour(void) { return g_flightTextPalette[g_flightBackgroundPaletteIndex]; }

Std3DVBuffer MemoryImage(int32_t width, int32_t height, const uint8_t* pixels) {
  Std3DVBuffer image = {};
  image.kind = 0;
  image.format.width = width;
  image.format.height = height;
  image.format.bytePitch = width;
  image.format.pixelPitch = width;
  image.format.byteSize = width * height;
  image.format.colour.mode = 0;
  image.format.colour.bitsPerPixel = 8;
  image.pixels = pixels;
  return image;
}

// Builds the table of a transparent upload from `count` palette entries and
// uploads. A device with colour-key transparency takes the texture in the
// opaque format with a key, so its alpha-texture flag is off meanwhile.
Std3DTextureCacheEntry* UploadTransparent(Std3DTextureCacheEntry* entry, const Std3DVBuffer& image,
                                          const uint16_t* palette, int32_t count) {
  Std3DDevice* device = g_pStd3DCurDevice;
  if (!device) return nullptr;
  const int32_t alphaTextures = device->alphaTextures;
  if (device->transparency) {
    device->alphaTextures = 0;
    std3D_CopyPaletteToScratch16(palette, count);
  } else if (device->alphaTextures) {
    std3D_ConvertTexTo1555(palette, count);
  } else {
    std3D_CopyPaletteToScratch16(palette, count);
  }
  const int uploaded = std3D_CreateMipSurface(&image, entry, 1);
  device->alphaTextures = alphaTextures;
  return uploaded ? entry : nullptr;
}

}  // namespace

void RenderTexture_RequestReset(void) { g_renderTextureCacheCursor = -1; }

Std3DTextureCacheEntry* RenderTexture_FindOrAllocateCacheEntry(uint64_t key) {
  if (g_renderTextureCacheCursor == -1) {
    for (int32_t i = 0; i < RENDER_TEXTURE_CACHE_ENTRIES; ++i) {
      g_renderTextureCacheKeys[i] = 0;
      g_renderTextureCache[i].resident = 0;
    }
    g_renderTextureCacheCursor = 1;
  }
  const int32_t home = (int32_t)(key & (RENDER_TEXTURE_CACHE_ENTRIES - 1));
  for (int32_t k = 0; k < RENDER_TEXTURE_CACHE_ENTRIES; ++k) {
    const int32_t slot = (home + k) & (RENDER_TEXTURE_CACHE_ENTRIES - 1);
    if (g_renderTextureCacheKeys[slot] == key) return &g_renderTextureCache[slot];
  }
  for (int32_t k = 0; k < RENDER_TEXTURE_CACHE_ENTRIES; ++k) {
    const int32_t slot = (home + k) & (RENDER_TEXTURE_CACHE_ENTRIES - 1);
    if (!g_renderTextureCache[slot].resident) {
      g_renderTextureCacheKeys[slot] = key;
      return &g_renderTextureCache[slot];
    }
  }
  // Every entry holds a texture. Handing out the home slot's entry would
  // draw this image with another image's texture: the least recently used
  // texture outside the current batch gives its entry up instead, and with
  // none the image is drawn untextured.
  Std3DTextureCacheEntry* oldest = g_pTexCacheHead;
  const bool inTable = oldest >= g_renderTextureCache && oldest < g_renderTextureCache + RENDER_TEXTURE_CACHE_ENTRIES;
  if (!inTable || !std3D_EvictLeastRecentlyUsed()) return nullptr;
  g_renderTextureCacheKeys[oldest - g_renderTextureCache] = key;
  return oldest;
}

Std3DTextureCacheEntry* RenderTexture_GetOrCreateOpaque(int32_t width, int32_t height, const uint16_t* palette,
                                                        const uint8_t* pixels) {
  if (!pixels || !palette || width <= 0 || height <= 0) return nullptr;
  Std3DTextureCacheEntry* entry = RenderTexture_FindOrAllocateCacheEntry((uint64_t)(uintptr_t)pixels);
  if (!entry) return nullptr;
  if (entry->resident) {
    std3D_CacheTextureSurface(entry);
    return entry;
  }
  std3D_CopyPaletteToScratch16(palette, 256);
  const Std3DVBuffer image = MemoryImage(width, height, pixels);
  return std3D_CreateMipSurface(&image, entry, 0) ? entry : nullptr;
}

Std3DTextureCacheEntry* RenderTexture_GetOrCreateColorKey(int32_t width, int32_t height, const uint16_t* palette,
                                                          const uint8_t* pixels) {
  if (!pixels || !palette || width <= 0 || height <= 0) return nullptr;
  // The private copy holds 65,536 pixels: a larger image is refused rather
  // than copied past its end.
  if ((int64_t)width * height > RENDER_TEXTURE_SCRATCH_PIXELS) return nullptr;
  // The palette lies in the model's image, not always at an even address:
  // its words are copied.
  uint16_t colours[257];
  std::memcpy(colours, palette, sizeof colours);
  const uint16_t spare = colours[256];
  if (spare > 255) return nullptr;
  Std3DTextureCacheEntry* entry = RenderTexture_FindOrAllocateCacheEntry((uint64_t)(uintptr_t)pixels + 1);
  if (!entry) return nullptr;
  if (entry->resident) {
    std3D_CacheTextureSurface(entry);
    return entry;
  }
  // Transparent pixels become 0; a visible pixel of index 0 takes the spare
  // index, which stands for colour 0 meanwhile.
  const int32_t count = width * height;
  int32_t visible = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t index = pixels[i];
    if (colours[index] == 0) {
      g_scratch[i] = 0;
    } else {
      g_scratch[i] = index == 0 ? (uint8_t)spare : index;
      ++visible;
    }
  }
  if (!visible) return nullptr;
  colours[spare] = colours[0];
  colours[0] = BackgroundColour();
  return UploadTransparent(entry, MemoryImage(width, height, g_scratch), colours, 256);
}

int32_t RenderTexture_DecodeBitmap(const uint8_t* code, int32_t packing, int32_t width, int32_t height, uint8_t* out) {
  std::memset(out, 0, (size_t)width * height);
  const uint32_t mask = (1u << packing) - 1u;
  int32_t row = 0, column = 0, highest = 0;
  uint32_t base = 0;
  auto run = [&](int32_t length, uint32_t colour) {
    const uint8_t index = (uint8_t)colour;
    for (int32_t n = 0; n < length; ++n, ++column)
      if (column < width) out[(size_t)row * width + column] = index;
    if (index > highest) highest = index;
  };
  while (row < height) {
    const uint8_t c = *code++;
    if (c == 255) break;  // the rest stays cleared
    if (c == 254) {
      ++row;
      column = 0;
    } else if (c == 253) {
      run(code[0] + 1, code[1]);
      code += 2;
    } else if (c == 252) {
      run(code[0] + 1, 0);
      code += 1;
    } else if (c == 251) {
      base = (uint32_t)code[0] | (uint32_t)code[1] << 8;
      code += 2;
    } else {
      run((int32_t)(c & mask) + 1, ((uint32_t)c >> packing) + base);
    }
  }
  return highest;
}

Std3DTextureCacheEntry* RenderTexture_GetOrCreateBitmap(int32_t width, int32_t height, uint16_t* palette,
                                                        int32_t colours, const uint8_t* code, int32_t packing) {
  if (!code || !palette || width <= 0 || height <= 0 || packing < 0 || packing > 8) return nullptr;
  if ((int64_t)width * height > RENDER_TEXTURE_SCRATCH_PIXELS) return nullptr;
  Std3DTextureCacheEntry* entry = RenderTexture_FindOrAllocateCacheEntry((uint64_t)(uintptr_t)code);
  if (!entry) return nullptr;
  if (entry->resident) {
    std3D_CacheTextureSurface(entry);
    return entry;
  }
  const int32_t highest = RenderTexture_DecodeBitmap(code, packing, width, height, g_scratch);
  // Only the palette's converted entries are read (a palette left
  // unconverted names the next one's place, perhaps the end of the set): a
  // pixel of a colour past them becomes index 0, transparent.
  const int32_t known = colours < 0 ? 0 : colours > 256 ? 256 : colours;
  if (highest >= known)
    for (int32_t i = 0; i < width * height; ++i)
      if (g_scratch[i] >= known) g_scratch[i] = 0;
  // The palette lies inside a bitmap set, perhaps at an odd address.
  const uint16_t background = BackgroundColour();
  uint16_t table[256] = {};
  if (known) std::memcpy(table, palette, (size_t)known * sizeof table[0]);
  table[0] = background;
  if (known) std::memcpy(palette, &background, sizeof background);
  const int32_t count = highest < known ? highest + 1 : (known > 1 ? known : 1);
  return UploadTransparent(entry, MemoryImage(width, height, g_scratch), table, count);
}
