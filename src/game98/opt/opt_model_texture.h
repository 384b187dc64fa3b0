// OPT model textures: the runtime copy of a texture node (at the chosen
// quality, with levels of its own when it has none, its palette in the form
// the display depth needs), the fix-up that points every runtime texture at
// palette data inside the runtime model, and the native texture files (".rgb"
// images and prepared ".tex" textures) of the battle-station surface.
#pragma once
#include "port/config/preferences.h"
#include <cstddef>
#include <cstdint>

#include "game98/opt/ks_opt.h"

inline constexpr uint32_t OPT_TEXTURE_RECORD_HEADER = 24;  // 256, 16, base size, data size, width, height
inline constexpr uint32_t OPT_WHITE_TEXTURE_BYTES = 12376;
inline constexpr uint32_t OPT_NATIVE_TEXTURE_MAX_SIDE = 1024;
inline constexpr uint32_t OPT_RGB_HEADER_BYTES = 512;

// Settings the texture copy reads.
// g_modelTextureQuality (0, 1 or 2; 2 keeps every level) is one of the
// flight's preference copies (port/config/preferences).
extern int32_t g_textureMipmapsEnabled;   // fill the levels a texture is given
extern int32_t g_generateMissionPalette;  // set while the 8-bit mission palette is built

// Bytes the runtime copy of a texture payload takes (the size pass).
uint64_t OptModel_RuntimeTextureBytes(const OptModelTexture* source);
// Writes the runtime copy; `source_end` bounds what may be read of the
// source (null: unbounded). Returns the bytes written.
uint64_t OptModel_BuildRuntimeTexture(const OptModelTexture* source, const uint8_t* source_end, uint8_t* out);

void OptModel_FixupRuntimeTexturePointers(OptModelNode* node, OptModelHandle* runtime, OptModelHandle* source);
// The runtime texture node whose source texture owns the palette at
// `palette` in the source model, or null.
OptModelNode* OptModel_FindCorrespondingTextureNodeInModel(OptModelHandle* runtime, OptModelHandle* source,
                                                          const void* palette);

// Where the hardware filter keeps its colour-key bookkeeping inside the 16 x
// 256 table: the first transparent entry (row 1, entry 0) and the number of
// transparent entries (row 9, entry 0; 0 when there is no key variant).
inline constexpr uint32_t OPT_PALETTE_KEY_FIRST = 256;
inline constexpr uint32_t OPT_PALETTE_KEY_COUNT = 2304;

// Converts `count` 5-6-5 colours in place into the display's 16-bit pixels.
// In the Direct3D path a whole table (4,096 colours) first passes the
// hardware filter; its two bookkeeping words then come through the
// conversion unchanged (the first transparent entry only when there is a
// key variant; without one it is the colour it was).
void OptModel_PrepareTexturePalette(uint16_t* colours, int32_t count);
// The entry in [first, end) nearest a colour of 5-bit red, 6-bit green and
// 5-bit blue; an exact match ends the search, ties keep the lower index.
int32_t OptModel_FindNearestRgb565Index(const uint16_t* palette, int32_t red, int32_t green, int32_t blue,
                                        int32_t first, int32_t end);

// Native texture files. The record: 256, 16, base size, data size, width,
// height (32-bit each), the pixels, the 12,288-byte palette block. A file
// that is missing, has another ending, or whose sizes pass 1,024 x 1,024 or
// its own length gives the 8 x 8 white texture. `capacity` bounds the
// record; the bytes written, or 0 when they would not fit.
size_t OptModel_LoadRgbOrTexFile(void* record, size_t capacity, const char* path);
// The bytes a record for `path` needs (room for an image's planes while it
// is read included).
size_t OptModel_GetExternalTextureSerializedSize(const char* path);
