// The bitmap texture cache of the Direct3D path: a fixed table of 1,024
// device-texture entries keyed by the address of an image's pixel data,
// and the three getters that hand the drawing code an entry for an 8-bit
// image, uploading it through std3d_texture.h when it is not resident: an
// opaque model texture, the colour-keyed variant of a model texture (keyed
// one above the same pixels), and a run-length coded sprite bitmap. A
// getter answers null when no texture can be had; the caller then draws
// untextured. Main thread only.
#pragma once
#include <cstdint>

#include "game98/render/std3d_texture.h"

enum : int32_t {
  RENDER_TEXTURE_CACHE_ENTRIES = 1024,
  RENDER_TEXTURE_SCRATCH_PIXELS = 65536,  // the largest image the keyed and bitmap getters take
};

extern Std3DTextureCacheEntry g_renderTextureCache[RENDER_TEXTURE_CACHE_ENTRIES];
extern uint64_t g_renderTextureCacheKeys[RENDER_TEXTURE_CACHE_ENTRIES];
// -1 requests a full reset at the next lookup (1 once reset).
extern int32_t g_renderTextureCacheCursor;

// Every Direct3D bring-up forgets the keys of the one before.
void RenderTexture_RequestReset(void);
// The entry of an image: the slot holding its key, else the first entry
// from its home slot (key & 1023) without a device texture, which takes the
// key. With all 1,024 resident, the least recently used texture outside the
// current batch gives up its entry; null when every one is in the batch.
Std3DTextureCacheEntry* RenderTexture_FindOrAllocateCacheEntry(uint64_t key);
// An opaque texture through a palette of 256 16-bit colours.
Std3DTextureCacheEntry* RenderTexture_GetOrCreateOpaque(int32_t width, int32_t height, const uint16_t* palette,
                                                        const uint8_t* pixels);
// A colour-keyed texture: the palette has 257 words, the last the index of
// a spare colour whose word is 0; pixels whose colour word is 0 are
// transparent. Null when no pixel is visible or the image has more than
// 65,536 pixels.
Std3DTextureCacheEntry* RenderTexture_GetOrCreateColorKey(int32_t width, int32_t height, const uint16_t* palette,
                                                          const uint8_t* pixels);
// A sprite bitmap decoded from its run-length code at width x height (at
// most 65,536 pixels) with packing 0 to 8; index 0 is transparent. The
// palette holds `colours` converted entries and no more are read; a pixel
// of a colour past them is transparent too. The palette's entry 0 (when it
// has one) becomes the flight's background colour. The code must reach an
// end code or `height` rows inside its bytes (the image set's check at load
// makes sure of it).
Std3DTextureCacheEntry* RenderTexture_GetOrCreateBitmap(int32_t width, int32_t height, uint16_t* palette,
                                                        int32_t colours, const uint8_t* code, int32_t packing);
// Decodes run-length bitmap code into width x height pixels at `out`
// (rows of `width`), clearing what the code leaves; returns the highest
// colour index written.
int32_t RenderTexture_DecodeBitmap(const uint8_t* code, int32_t packing, int32_t width, int32_t height, uint8_t* out);
