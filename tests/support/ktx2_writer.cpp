/*
 * Builds KTX2 images in memory and turns them into file bytes. Ktx2Rgba8 fills a Ktx2File with one
 * patterned level per mip, and its members can still be changed before WriteKtx2 reads them.
 * WriteKtx2 prepares the stored form of the levels first, because the index needs their sizes,
 * then emits header, index and data.
 */
#include "support/ktx2_writer.h"

#include <zstd.h>

#include <algorithm>

#include "support/byte_builder.h"

namespace vantis_test {

std::vector<uint8_t> Ktx2LevelBytes(uint32_t width, uint32_t height, uint32_t unit_bytes, bool block, uint32_t faces,
                                    uint32_t seed) {
  // Blocks round up: 5 x 5 texels take 2 x 2 = 4 units.
  uint64_t units = block ? (uint64_t)((width + 3) / 4) * ((height + 3) / 4) : (uint64_t)width * height;
  std::vector<uint8_t> bytes((size_t)(units * unit_bytes * faces));
  // The last term is the face number times 50. With zero faces the vector is empty, so the
  // division never runs.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)(i * 7 + seed * 31 + (i / (bytes.size() / faces)) * 50);
  return bytes;
}

Ktx2File Ktx2Rgba8(uint32_t width, uint32_t height, uint32_t level_count, uint32_t faces, uint32_t scheme) {
  Ktx2File file;
  file.width = width;
  file.height = height;
  file.faces = faces;
  file.scheme = scheme;
  for (uint32_t i = 0; i < level_count; ++i) {
    uint32_t w = std::max(width >> i, 1u), h = std::max(height >> i, 1u);
    file.levels.push_back(Ktx2LevelBytes(w, h, 4, false, faces, i));
  }
  return file;
}

std::vector<uint8_t> WriteKtx2(const Ktx2File& file) {
  std::vector<std::vector<uint8_t>> stored;
  for (const std::vector<uint8_t>& level : file.levels) {
    if (file.scheme != 2) {
      stored.push_back(level);
      continue;
    }
    std::vector<uint8_t> packed(ZSTD_compressBound(level.size()));
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 19);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, file.zstd_frame_size ? 1 : 0);
    size_t size = ZSTD_compress2(context, packed.data(), packed.size(), level.data(), level.size());
    ZSTD_freeCCtx(context);
    // A failed compression leaves an empty level, which the index then lists with length 0.
    packed.resize(ZSTD_isError(size) ? 0 : size);
    stored.push_back(packed);
  }
  static const uint8_t kIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
  ByteBuilder out;
  out.Bytes(kIdentifier, sizeof kIdentifier);
  // Only the header's count changes; the index keeps one entry per stored level.
  uint32_t level_count = file.level_count_field >= 0 ? (uint32_t)file.level_count_field : (uint32_t)stored.size();
  out.U32(file.vk_format).U32(1).U32(file.width).U32(file.height).U32(file.depth).U32(file.layers).U32(file.faces);
  out.U32(level_count).U32(file.scheme);
  // 48 bytes are written so far, so 32 zeros follow.
  out.Zeros(80 - out.Size());  // descriptor, key/value and global data offsets: none
  uint64_t offset = 80 + 24 * (uint64_t)stored.size();
  // Three levels end the index at 80 + 72 = 152, so data starts at 160.
  offset = (offset + 15) & ~(uint64_t)15;
  for (size_t i = 0; i < stored.size(); ++i) {
    int64_t delta = i < file.inflated_length_delta.size() ? file.inflated_length_delta[i] : 0;
    uint64_t inflated = (uint64_t)((int64_t)file.levels[i].size() + delta);
    out.U32((uint32_t)offset).U32((uint32_t)(offset >> 32));
    out.U32((uint32_t)stored[i].size()).U32(0);
    out.U32((uint32_t)inflated).U32((uint32_t)(inflated >> 32));
    offset += stored[i].size();
  }
  // Must round as `offset` did, or the index would point beside the data.
  out.Zeros(((out.Size() + 15) & ~(size_t)15) - out.Size());
  for (const std::vector<uint8_t>& level : stored) out.Bytes(level);
  return out.Take();
}

}  // namespace vantis_test
