// The KTX2 writer: textures as KTX 2.0 containers, to a file or to a new
// memory buffer. RGBA8, BC7 and BC5 images with generated mip chains, BC7
// and BC6H cube maps, and ready-made mip chains.
//
// The container is the contract with the engine's KTX2 reader: the 80-byte
// header (format, level-0 size, depth 0, layer count 0, face count 1 or 6,
// level count, supercompression 0 or 2 for Zstandard), no data format
// descriptor, no key/value data, no global data, then the level index (24
// bytes a level, level 0 first: offset, stored length, length before
// supercompression). The level data follows the index smallest level
// first, each level starting on a multiple of 16 for block formats and of 4
// otherwise, gaps zero; the file ends with the last byte of level 0. A
// level holds its faces one after another.
//
// Generated mip chains: alpha mode 0 premultiplies the colour by alpha and
// reduces with the 2 x 2 box filter; alpha mode 1 keeps straight alpha and
// reduces with the alpha-weighted filter. The chain ends with the first
// level that has a side below 2 (included), at 16 levels or at the caller's
// limit (0: no limit).
//
// Buffers come from the C allocator; the caller frees them with free().
// Failures print "[ktx2-write] " lines on the standard error stream (not
// for a failed allocation) and return 0 or null. Any thread; only the BC6H
// encoder starts worker threads, and joins them before it returns.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  KTX2_VK_R8G8B8A8_UNORM = 37,
  KTX2_VK_R8G8B8A8_SRGB = 43,
  KTX2_VK_BC5_UNORM_BLOCK = 141,
  KTX2_VK_BC6H_UFLOAT_BLOCK = 143,
  KTX2_VK_BC7_UNORM_BLOCK = 145,
  KTX2_VK_BC7_SRGB_BLOCK = 146,
};

inline constexpr uint32_t KTX2_WRITER_HEADER_BYTES = 80;
inline constexpr uint32_t KTX2_WRITER_LEVEL_ENTRY_BYTES = 24;
inline constexpr int32_t KTX2_WRITER_MAX_LEVELS = 16;
inline constexpr int KTX2_ZSTD_LEVEL = 19;

enum : int32_t {
  KTX2_ALPHA_PREMULTIPLY = 0,
  KTX2_ALPHA_STRAIGHT = 1,
};

// One mip level: all faces of the level, one after another.
struct Ktx2Level {
  int32_t width;
  int32_t height;
  const uint8_t* data;
  uint64_t size;
};

// Whether the format counts as a 16-byte 4 x 4 block format (141, 143, 144,
// 145, 146); every other format counts as 4 bytes a pixel.
bool ktx2_is_block_format(uint32_t vk_format);
// The exact bytes a level must hold.
uint64_t ktx2_level_bytes(uint32_t vk_format, int32_t width, int32_t height, int32_t faces);

// --- Container builders ---
uint8_t* build_ktx2_buf(uint32_t vk_format, int32_t face_count, const Ktx2Level* levels, int32_t level_count,
                        uint8_t zstd, size_t* out_size);
int write_ktx2_levels(const char* path, uint32_t vk_format, int32_t face_count, const Ktx2Level* levels,
                      int32_t level_count, uint8_t zstd);

// --- Ready-made levels, to a file ---
int write_ktx2_rgba_mips(const char* path, const Ktx2Level* levels, int32_t level_count, uint8_t srgb,
                         uint8_t zstd);
int write_ktx2_bc7_mips(const char* path, const Ktx2Level* levels, int32_t level_count, uint8_t srgb, uint8_t zstd);

// --- RGBA8 with generated mips ---
int write_ktx2_rgba_with_generated_mips(const char* path, int32_t width, int32_t height, const uint8_t* pixels,
                                        uint8_t srgb, uint8_t zstd);
int write_ktx2_rgba_with_generated_mips_to_buffer(int32_t width, int32_t height, const uint8_t* pixels, uint8_t srgb,
                                                  uint8_t zstd, uint8_t** out, size_t* out_size);
int write_ktx2_rgba_with_generated_mips_to_buffer_limited(int32_t width, int32_t height, const uint8_t* pixels,
                                                          uint8_t srgb, uint8_t zstd, int32_t level_limit,
                                                          uint8_t** out, size_t* out_size);
int write_ktx2_rgba_with_generated_mips_to_buffer_limited_alpha(int32_t width, int32_t height, const uint8_t* pixels,
                                                                uint8_t srgb, uint8_t zstd, int32_t level_limit,
                                                                int32_t alpha_mode, uint8_t** out, size_t* out_size);

// --- BC7 with generated mips (quality 1 and 2 the higher search levels) ---
int write_ktx2_bc7_with_generated_mips(const char* path, int32_t width, int32_t height, const uint8_t* pixels,
                                       int32_t quality, uint8_t srgb, uint8_t zstd);
int write_ktx2_bc7_with_generated_mips_to_buffer(int32_t width, int32_t height, const uint8_t* pixels,
                                                 int32_t quality, uint8_t srgb, uint8_t zstd, uint8_t** out,
                                                 size_t* out_size);
int write_ktx2_bc7_with_generated_mips_to_buffer_limited(int32_t width, int32_t height, const uint8_t* pixels,
                                                         int32_t quality, uint8_t srgb, uint8_t zstd,
                                                         int32_t level_limit, uint8_t** out, size_t* out_size);
int write_ktx2_bc7_with_generated_mips_to_buffer_limited_alpha(int32_t width, int32_t height, const uint8_t* pixels,
                                                               int32_t quality, uint8_t srgb, uint8_t zstd,
                                                               int32_t level_limit, int32_t alpha_mode,
                                                               uint8_t** out, size_t* out_size);

// --- BC5 (red and green) with generated mips: never premultiplied ---
int write_ktx2_bc5_with_generated_mips_to_buffer(int32_t width, int32_t height, const uint8_t* pixels, uint8_t zstd,
                                                 uint8_t** out, size_t* out_size);
int write_ktx2_bc5_with_generated_mips_to_buffer_limited(int32_t width, int32_t height, const uint8_t* pixels,
                                                         uint8_t zstd, int32_t level_limit, uint8_t** out,
                                                         size_t* out_size);

// --- Cube maps, to a file: six square faces of `size`, in face order ---
int write_ktx2_bc7_cubemap_with_generated_mips(const char* path, int32_t size, const uint8_t* const faces[6],
                                               int32_t quality, uint8_t srgb, uint8_t zstd);
// RGB floats, 12 bytes a pixel; `quality` is not used by the BC6H encoder.
int write_ktx2_bc6h_cubemap_with_generated_mips(const char* path, int32_t size, const float* const faces[6],
                                                int32_t quality, uint8_t zstd);
