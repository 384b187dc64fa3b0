// The KTX2 reader: a KTX 2.0 container in memory or on disk becomes the
// engine's texture format, its base size and one block of pixel data per mip
// level, Zstandard-supercompressed levels already inflated. Only what the
// engine uploads is accepted: 2D textures and cube maps in RGBA8 or BC
// formats, every mip level present.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/gpu/gpu_resources.h"

enum : int32_t {
  OSTREL_KTX2_OK = 0,
  OSTREL_KTX2_FAILED = 1,
  OSTREL_KTX2_OUT_OF_MEMORY = 2,
};

// The file layout this reader relies on.
enum : uint32_t {
  OSTREL_KTX2_HEADER_BYTES = 80,
  OSTREL_KTX2_LEVEL_INDEX_ENTRY_BYTES = 24,
  OSTREL_KTX2_SCHEME_NONE = 0,
  OSTREL_KTX2_SCHEME_ZSTD = 2,
};

// Levels are refused above this many bytes: no texture the engine uploads is
// that large, and a damaged header must not make the reader ask for gigabytes.
constexpr uint64_t OSTREL_KTX2_LEVEL_BYTE_LIMIT = 1ull << 30;

struct OstrelKtx2LevelEntry {
  const uint8_t* data;
  uint64_t size;
  int32_t width, height;
};

struct OstrelKtx2 {
  uint8_t* file_bytes;  // owned only when the reader opened the file itself
  uint64_t file_size;
  OstrelTextureFormat format;
  uint32_t width, height;
  uint32_t level_count;
  uint32_t face_count;  // 1 or 6
  uint8_t block_compressed;
  uint8_t block_bytes;  // 8 or 16 for BC formats, 0 otherwise
  OstrelKtx2LevelEntry* levels;
  uint8_t** level_buffers;  // one slot per level, null where the level points into the file
};

struct OstrelKtx2Level {
  const uint8_t* data;
  uint64_t size;
  int32_t width, height;
};

OstrelKtx2* ktx2_open(const char* path);
OstrelKtx2* ktx2_open_mem(const void* bytes, size_t size, const char* name);
OstrelKtx2* ktx2_open_mem_status(const void* bytes, size_t size, const char* name, int32_t* status);
void ktx2_close(OstrelKtx2* image);

OstrelTextureFormat ktx2_format(const OstrelKtx2* image);
uint32_t ktx2_width(const OstrelKtx2* image);
uint32_t ktx2_height(const OstrelKtx2* image);
uint32_t ktx2_level_count(const OstrelKtx2* image);
uint32_t ktx2_face_count(const OstrelKtx2* image);
int ktx2_is_block_compressed(const OstrelKtx2* image);
OstrelKtx2Level ktx2_level(const OstrelKtx2* image, uint32_t level);
OstrelKtx2Level ktx2_level_face(const OstrelKtx2* image, uint32_t level, uint32_t face);
int ktx2_block_info(const OstrelKtx2* image, uint32_t* block_width, uint32_t* block_height, uint32_t* block_bytes);
