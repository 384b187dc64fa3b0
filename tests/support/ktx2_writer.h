// KTX2 files written from the container's published layout: a header, the
// level index and the level data, each level stored raw or Zstandard
// compressed. The fields a test wants to damage are plain members.
// It stays apart from the engine's KTX2 writer (model/ktx2_writer), which
// writes only sound files: the reader's tests need damaged ones (levels of
// the wrong length, a false level count or inflated length, depth and
// layers, 8-byte block formats) and a level order the engine's writer never
// uses (level 0's data first).
#pragma once
#include <cstdint>
#include <vector>

namespace vantis_test {

struct Ktx2File {
  uint32_t vk_format = 37;  // R8G8B8A8_UNORM
  uint32_t width = 1, height = 1;
  uint32_t depth = 0, layers = 0, faces = 1;
  uint32_t scheme = 0;  // 0 raw, 2 Zstandard
  std::vector<std::vector<uint8_t>> levels;  // level 0 first, all faces of a level one after the other
  // Added to the uncompressed length the index declares for each level (by index).
  std::vector<int64_t> inflated_length_delta;
  // Written instead of levels.size() when not negative.
  int64_t level_count_field = -1;
  // Whether Zstandard frames state their inflated size in their header.
  bool zstd_frame_size = true;
};

// The bytes of a level of `width` x `height` in a format of `unit_bytes` per
// texel (uncompressed) or per 4 x 4 block (`block` true), for `faces` faces,
// filled with a pattern that differs per level, face and byte.
std::vector<uint8_t> Ktx2LevelBytes(uint32_t width, uint32_t height, uint32_t unit_bytes, bool block, uint32_t faces,
                                    uint32_t seed);
// An RGBA8 file with a full or partial mip chain of `level_count` levels.
Ktx2File Ktx2Rgba8(uint32_t width, uint32_t height, uint32_t level_count, uint32_t faces = 1, uint32_t scheme = 0);
std::vector<uint8_t> WriteKtx2(const Ktx2File& file);

}  // namespace vantis_test
