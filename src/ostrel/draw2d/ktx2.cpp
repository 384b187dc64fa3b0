#include "ostrel/draw2d/ktx2.h"

#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/platform/log.h"

static const char kCategory[] = "ostrel.scene";
static const uint8_t kIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

struct FormatEntry {
  uint32_t vk_format;
  OstrelTextureFormat format;
  uint8_t block_bytes;  // 0: uncompressed
};

static const FormatEntry kFormats[] = {
    {37, 1, 0},    {43, 2, 0},    {133, 21, 8},  {134, 22, 8},  {137, 23, 16}, {138, 24, 16},
    {139, 25, 8},  {141, 26, 16}, {143, 28, 16}, {144, 27, 16}, {145, 29, 16}, {146, 30, 16},
};

static uint32_t ReadU32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint64_t ReadU64(const uint8_t* p) { return (uint64_t)ReadU32(p) | (uint64_t)ReadU32(p + 4) << 32; }

static const FormatEntry* FindFormat(uint32_t vk_format) {
  for (const FormatEntry& entry : kFormats)
    if (entry.vk_format == vk_format) return &entry;
  return nullptr;
}

// Bytes one level needs for all its faces: whole 4 x 4 blocks for the BC
// formats, 4 bytes a texel otherwise. Saturates instead of wrapping, so a
// size no file can hold stays larger than every file.
static uint64_t NeededLevelBytes(const FormatEntry* format, uint64_t width, uint64_t height, uint32_t faces) {
  uint64_t units_x = width, units_y = height, unit_bytes = 4;
  if (format->block_bytes) {
    units_x = (width + 3) / 4;
    units_y = (height + 3) / 4;
    unit_bytes = format->block_bytes;
  }
  unsigned __int128 bytes = (unsigned __int128)units_x * units_y * unit_bytes * faces;
  return bytes > UINT64_MAX ? UINT64_MAX : (uint64_t)bytes;
}

// The most bytes the Zstandard frames in `bytes` can inflate to, found by
// walking their block headers without inflating anything: a raw or RLE block
// yields exactly the size it states, a compressed block at most the format's
// 128 KiB, a skippable frame nothing. A frame header's own content size is
// not trusted here (it costs nothing to state). 0 when the bytes are not
// whole frames.
static uint64_t ZstdInflatedBound(const uint8_t* bytes, uint64_t size) {
  const uint64_t kBlockMax = 128 * 1024;
  uint64_t at = 0, bound = 0;
  while (at < size) {
    if (size - at < 8) return 0;
    uint32_t magic = ReadU32(bytes + at);
    if ((magic & 0xFFFFFFF0u) == 0x184D2A50u) {  // skippable frame
      uint64_t skip = ReadU32(bytes + at + 4);
      if (skip > size - at - 8) return 0;
      at += 8 + skip;
      continue;
    }
    if (magic != 0xFD2FB528u) return 0;
    uint8_t descriptor = bytes[at + 4];
    static const uint8_t kDictionaryBytes[4] = {0, 1, 2, 4};
    uint32_t single_segment = (descriptor >> 5) & 1, content_flag = descriptor >> 6;
    uint64_t header = 5 + (single_segment ? 0 : 1) + kDictionaryBytes[descriptor & 3] +
                      (content_flag == 0 ? single_segment : 1u << content_flag);
    if (header > size - at) return 0;
    at += header;
    for (;;) {
      if (size - at < 3) return 0;
      uint32_t block = (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16;
      uint32_t last = block & 1, type = (block >> 1) & 3, block_size = block >> 3;
      at += 3;
      uint64_t stored = type == 1 ? 1 : block_size;
      if (type == 3 || block_size > kBlockMax || stored > size - at) return 0;
      at += stored;
      bound += type == 2 ? kBlockMax : block_size;  // a compressed block inflates to at most a whole one
      if (last) break;
    }
    if (descriptor & 4) {  // content checksum
      if (size - at < 4) return 0;
      at += 4;
    }
  }
  return bound;
}

static void FreeParts(OstrelKtx2LevelEntry* levels, uint8_t** buffers, uint32_t count) {
  if (buffers)
    for (uint32_t i = 0; i < count; ++i) std::free(buffers[i]);
  std::free(buffers);
  std::free(levels);
}

// What the header states, once checked.
struct Ktx2Header {
  const FormatEntry* format;
  uint32_t width, height, faces, level_count, scheme;
};

// Reads and checks the header: a 2D or cube texture of a known format and
// scheme, whose level index lies within the file and whose level count the
// sides can have. Nothing is allocated here.
static int ReadHeader(const uint8_t* bytes, size_t size, const char* name, Ktx2Header* h) {
  if (size < OSTREL_KTX2_HEADER_BYTES || std::memcmp(bytes, kIdentifier, sizeof kIdentifier) != 0) {
    Ostrel_LogError(kCategory, "[ktx2] %s: bad magic / too small", name);
    return 0;
  }
  h->format = FindFormat(ReadU32(bytes + 12));
  if (!h->format) {
    Ostrel_LogError(kCategory, "[ktx2] %s: unsupported vkFormat=%u", name, ReadU32(bytes + 12));
    return 0;
  }
  const uint32_t width = ReadU32(bytes + 20), height = ReadU32(bytes + 24);
  const uint32_t depth = ReadU32(bytes + 28), layers = ReadU32(bytes + 32);
  const uint32_t faces = ReadU32(bytes + 36), level_count = ReadU32(bytes + 40), scheme = ReadU32(bytes + 44);
  h->width = width, h->height = height, h->faces = faces, h->level_count = level_count, h->scheme = scheme;
  if ((faces != 1 && faces != 6) || depth > 1 || layers > 1) {
    Ostrel_LogError(kCategory, "[ktx2] %s: only 2D or cubemap textures supported (faces=%u layers=%u depth=%u)",
                    name, faces, layers, depth);
    return 0;
  }
  // A side of 0 is a 1D (or empty) texture, which the engine never uploads:
  // the GPU layer would refuse it after the levels were read.
  if (width == 0 || height == 0) {
    Ostrel_LogError(kCategory, "[ktx2] %s: only 2D or cubemap textures supported (%u x %u)", name, width, height);
    return 0;
  }
  if (faces == 6 && width != height) {
    Ostrel_LogError(kCategory, "[ktx2] %s: cubemap requires square faces (%u x %u)", name, width, height);
    return 0;
  }
  if (scheme != OSTREL_KTX2_SCHEME_NONE && scheme != OSTREL_KTX2_SCHEME_ZSTD) {
    Ostrel_LogError(kCategory, "[ktx2] %s: supercompression scheme %u not supported (only 0=raw and 2=zstd)", name,
                    scheme);
    return 0;
  }
  if (level_count == 0) {
    Ostrel_LogError(kCategory, "[ktx2] %s: levelCount=0 (runtime mip generation) not supported", name);
    return 0;
  }
  if ((uint64_t)size < OSTREL_KTX2_HEADER_BYTES + (uint64_t)OSTREL_KTX2_LEVEL_INDEX_ENTRY_BYTES * level_count) {
    Ostrel_LogError(kCategory, "[ktx2] %s: file truncated before level index", name);
    return 0;
  }
  // More levels than halving the larger side down to 1 gives would reach the
  // GPU as a texture it cannot create.
  if (level_count > Ostrel_TextureMaxMipCount(width, height)) {
    Ostrel_LogError(kCategory, "[ktx2] %s: levelCount=%u exceeds the %u levels of a %ux%u chain", name, level_count,
                    Ostrel_TextureMaxMipCount(width, height), width, height);
    return 0;
  }
  return 1;
}

// Inflates level i's Zstandard frames (`stored`, `length` bytes) into a new
// buffer of the declared `inflated` bytes; the size is checked against the
// frames before the buffer is allocated.
static int InflateLevel(const uint8_t* stored, uint64_t length, uint64_t inflated, const char* name, uint32_t i,
                        uint8_t** buffer, int32_t* status) {
  // A frame that states its own size must state the declared one; checked
  // before the buffer is allocated.
  unsigned long long frame_size = ZSTD_getFrameContentSize(stored, (size_t)length);
  if (frame_size == ZSTD_CONTENTSIZE_ERROR) {
    Ostrel_LogError(kCategory, "[ktx2] %s: level %u zstd decompress failed (%s)", name, i, "not a zstd frame");
    return 0;
  }
  if (frame_size != ZSTD_CONTENTSIZE_UNKNOWN && frame_size != inflated) {
    Ostrel_LogError(kCategory, "[ktx2] %s: level %u zstd decompress failed (%s)", name, i, "size mismatch");
    return 0;
  }
  // The declared size is allocated before inflating, so it must be one
  // the stored blocks can produce: a few bytes cannot claim a gigabyte.
  if (inflated > ZstdInflatedBound(stored, length)) {
    Ostrel_LogError(kCategory, "[ktx2] %s: level %u declares %llu bytes, more than its %llu stored bytes inflate to",
                    name, i, (unsigned long long)inflated, (unsigned long long)length);
    return 0;
  }
  *buffer = (uint8_t*)std::malloc((size_t)inflated);
  if (!*buffer) {
    *status = OSTREL_KTX2_OUT_OF_MEMORY;
    Ostrel_LogError(kCategory, "[ktx2] %s: level %u alloc %llu failed", name, i, (unsigned long long)inflated);
    return 0;
  }
  size_t result = ZSTD_decompress(*buffer, (size_t)inflated, stored, (size_t)length);
  if (ZSTD_isError(result) || result != inflated) {
    Ostrel_LogError(kCategory, "[ktx2] %s: level %u zstd decompress failed (%s)", name, i,
                    ZSTD_isError(result) ? ZSTD_getErrorName(result) : "size mismatch");
    return 0;
  }
  return 1;
}

// Reads level i from the level index: its range must lie in the file and
// hold whole faces of the level's size, within the byte limit.
static int ReadLevel(const uint8_t* bytes, size_t size, const char* name, const Ktx2Header& h, uint32_t i,
                     OstrelKtx2LevelEntry* level, uint8_t** buffer, int32_t* status) {
  const uint8_t* entry = bytes + OSTREL_KTX2_HEADER_BYTES + (size_t)i * OSTREL_KTX2_LEVEL_INDEX_ENTRY_BYTES;
  uint64_t offset = ReadU64(entry), length = ReadU64(entry + 8), inflated = ReadU64(entry + 16);
  if (offset > size || length > size - offset) {
    Ostrel_LogError(kCategory, "[ktx2] %s: level %u index out of range (off=%llu len=%llu file=%zu)", name, i,
                    (unsigned long long)offset, (unsigned long long)length, size);
    return 0;
  }
  uint32_t level_w = i < 32 ? h.width >> i : 0, level_h = i < 32 ? h.height >> i : 0;
  level->width = (int32_t)(level_w > 1 ? (level_w > INT32_MAX ? INT32_MAX : level_w) : 1);
  level->height = (int32_t)(level_h > 1 ? (level_h > INT32_MAX ? INT32_MAX : level_h) : 1);
  uint64_t level_size = h.scheme == OSTREL_KTX2_SCHEME_ZSTD ? inflated : length;
  // The uploads read whole faces of the level's size and format, so a level
  // shorter than that (or, for a cube map, one that does not split into six
  // equal faces) would make them read past its end: refused here, where the
  // file arrives.
  uint64_t needed = NeededLevelBytes(h.format, (uint64_t)level->width, (uint64_t)level->height, h.faces);
  if (level_size < needed || (h.faces == 6 && level_size % 6 != 0)) {
    Ostrel_LogError(kCategory, "[ktx2] %s: level %u holds %llu bytes, %ux%u x %u face(s) need %llu", name, i,
                    (unsigned long long)level_size, (unsigned)level->width, (unsigned)level->height, h.faces,
                    (unsigned long long)needed);
    return 0;
  }
  if (level_size > OSTREL_KTX2_LEVEL_BYTE_LIMIT) {
    Ostrel_LogError(kCategory, "[ktx2] %s: level %u too large (%llu bytes)", name, i, (unsigned long long)level_size);
    return 0;
  }
  if (h.scheme == OSTREL_KTX2_SCHEME_ZSTD) {
    if (!InflateLevel(bytes + offset, length, inflated, name, i, buffer, status)) return 0;
    level->data = *buffer;
    level->size = inflated;
  } else {
    level->data = bytes + offset;
    level->size = length;
  }
  return 1;
}

// Parses `bytes`; the result takes ownership of them only when `owned`.
static OstrelKtx2* Parse(const uint8_t* bytes, size_t size, const char* name, int owned, int32_t* status) {
  *status = OSTREL_KTX2_FAILED;
  if (!bytes) return nullptr;
  if (!name) name = "<mem>";
  OstrelKtx2LevelEntry* levels = nullptr;
  uint8_t** buffers = nullptr;
  Ktx2Header h = {};
  OstrelKtx2* image = nullptr;

  if (!ReadHeader(bytes, size, name, &h)) goto fail;
  levels = (OstrelKtx2LevelEntry*)std::calloc(h.level_count, sizeof *levels);
  buffers = (uint8_t**)std::calloc(h.level_count, sizeof *buffers);
  if (!levels || !buffers) {
    *status = OSTREL_KTX2_OUT_OF_MEMORY;
    goto fail;
  }
  for (uint32_t i = 0; i < h.level_count; ++i)
    if (!ReadLevel(bytes, size, name, h, i, &levels[i], &buffers[i], status)) goto fail;
  image = (OstrelKtx2*)std::calloc(1, sizeof *image);
  if (!image) {
    *status = OSTREL_KTX2_OUT_OF_MEMORY;
    goto fail;
  }
  image->file_bytes = owned ? (uint8_t*)bytes : nullptr;
  image->file_size = size;
  image->format = h.format->format;
  image->width = h.width;
  image->height = h.height;
  image->level_count = h.level_count;
  image->face_count = h.faces;
  image->block_compressed = h.format->block_bytes != 0;
  image->block_bytes = h.format->block_bytes;
  image->levels = levels;
  image->level_buffers = buffers;
  *status = OSTREL_KTX2_OK;
  return image;

fail:
  FreeParts(levels, buffers, h.level_count);
  if (owned) std::free((void*)bytes);
  return nullptr;
}

OstrelKtx2* ktx2_open(const char* path) {
  if (!path) return nullptr;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  uint8_t* bytes = nullptr;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
    bytes = (uint8_t*)std::malloc(size > 0 ? (size_t)size : 1);
    if (bytes && std::fread(bytes, 1, (size_t)size, file) != (size_t)size) {
      std::free(bytes);
      bytes = nullptr;
    }
  }
  std::fclose(file);
  if (!bytes) return nullptr;
  int32_t status;
  return Parse(bytes, (size_t)size, path, 1, &status);
}

OstrelKtx2* ktx2_open_mem(const void* bytes, size_t size, const char* name) {
  int32_t status;
  return Parse((const uint8_t*)bytes, size, name, 0, &status);
}

OstrelKtx2* ktx2_open_mem_status(const void* bytes, size_t size, const char* name, int32_t* status) {
  int32_t ignored;
  return Parse((const uint8_t*)bytes, size, name, 0, status ? status : &ignored);
}

void ktx2_close(OstrelKtx2* image) {
  if (!image) return;
  FreeParts(image->levels, image->level_buffers, image->level_count);
  std::free(image->file_bytes);
  std::free(image);
}

OstrelTextureFormat ktx2_format(const OstrelKtx2* image) { return image ? image->format : 0; }
uint32_t ktx2_width(const OstrelKtx2* image) { return image ? image->width : 0; }
uint32_t ktx2_height(const OstrelKtx2* image) { return image ? image->height : 0; }
uint32_t ktx2_level_count(const OstrelKtx2* image) { return image ? image->level_count : 0; }
uint32_t ktx2_face_count(const OstrelKtx2* image) { return image ? image->face_count : 0; }
int ktx2_is_block_compressed(const OstrelKtx2* image) { return image ? image->block_compressed : 0; }

OstrelKtx2Level ktx2_level(const OstrelKtx2* image, uint32_t level) {
  OstrelKtx2Level out = {};
  if (!image || level >= image->level_count) return out;
  const OstrelKtx2LevelEntry& entry = image->levels[level];
  out = {entry.data, entry.size, entry.width, entry.height};
  return out;
}

OstrelKtx2Level ktx2_level_face(const OstrelKtx2* image, uint32_t level, uint32_t face) {
  OstrelKtx2Level out = {};
  if (!image || level >= image->level_count || face >= image->face_count || image->face_count == 0) return out;
  const OstrelKtx2LevelEntry& entry = image->levels[level];
  if (!entry.data) return out;
  uint64_t face_size = entry.size / image->face_count;
  out = {entry.data + face_size * face, face_size, entry.width, entry.height};
  return out;
}

int ktx2_block_info(const OstrelKtx2* image, uint32_t* block_width, uint32_t* block_height, uint32_t* block_bytes) {
  int compressed = image && image->block_compressed;
  if (block_width) *block_width = compressed ? 4 : 0;
  if (block_height) *block_height = compressed ? 4 : 0;
  if (block_bytes) *block_bytes = compressed ? image->block_bytes : 0;
  return compressed ? 4 : 0;
}
