// Font atlases: one page texture of pre-rendered glyphs with the metrics
// that place them, loaded from a TFNT metrics file "<base>.fnt" beside a PNG
// or KTX2 page "<base>.png" / "<base>.ktx2" (through the VFS or from host
// files), or built from RGBA8 pixels already in memory. The page upload is
// recorded into the caller's command buffer, which the caller submits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/draw2d/font_file.h"
#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"

struct OstrelVfs;

enum : size_t { OSTREL_FONT_ATLAS_PATH_CAPACITY = 1024 };

struct OstrelFontAtlas {
  OstrelTexture* texture;
  int32_t page_width, page_height;
  uint16_t first;  // code point of glyph 0
  uint16_t count;
  uint16_t size;
  uint16_t line_height;
  uint16_t ascent;
  OstrelFontGlyph* glyphs;  // owned
  int32_t loaded;
};

struct OstrelFontAtlasRgba8Desc {
  const uint8_t* pixels;
  int32_t width, height;
  uint64_t pitch;  // bytes a row, at least width x 4
  uint16_t first, size, line_height, ascent;
  const OstrelFontGlyph* glyphs;  // copied
  uint16_t glyph_count;
  OstrelTextureFormat format;  // 1 RGBA8 or 2 RGBA8 sRGB
  int32_t upload_option;       // the RGBA8 upload's colour-space flag
  int32_t premultiplied;       // 0 or 1
  int32_t build_mips;
  const char* name;
};

int OstrelFontAtlas_LoadVfs(OstrelFontAtlas* atlas, OstrelCommandBuffer* command_buffer, OstrelVfs* vfs,
                            uint32_t root, const char* base_name, size_t size_limit);
int OstrelFontAtlas_LoadKtx2Vfs(OstrelFontAtlas* atlas, OstrelCommandBuffer* command_buffer, OstrelVfs* vfs,
                                uint32_t root, const char* base_name, size_t size_limit);
int OstrelFontAtlas_Load(OstrelFontAtlas* atlas, OstrelCommandBuffer* command_buffer, const char* base_path);
int OstrelFontAtlas_LoadKtx2(OstrelFontAtlas* atlas, OstrelCommandBuffer* command_buffer, const char* base_path);
int OstrelFontAtlas_InitRgba8(OstrelFontAtlas* atlas, OstrelCommandBuffer* command_buffer,
                              const OstrelFontAtlasRgba8Desc* desc);
void OstrelFontAtlas_Release(OstrelFontAtlas* atlas);
