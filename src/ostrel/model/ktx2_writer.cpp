/*
 * Turns pixels or ready-made mip levels into KTX2 container bytes, and writes them to disk when a
 * path is given. The flat-image entry points run through one of two cores, which check the
 * arguments, build a mip chain, encode it where the format is BC7 or BC5 and pass the levels to
 * deliver(). The cube map writers run their own loops and join at write_ktx2_levels(). All paths
 * end in build_ktx2_buf(), which checks, compresses and lays out the levels. A Ktx2Level only
 * borrows its bytes, so chains and encoded buffers must live until the container is built.
 */
#include "ostrel/model/ktx2_writer.h"

#include <SDL3/SDL.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ostrel/gpu/image.h"
#include "ostrel/model/block_codec.h"

namespace {

// Copied to the start of the file; its 12 bytes are why the format field is written at offset 12.
const uint8_t kIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

// Mip generation of the BC5 writer: neither premultiplied nor alpha
// weighted, the box filter alone (red and green are a normal's x and y).
constexpr int32_t kAlphaIgnored = 2;

// Lets unique_ptr release C allocations. The malloc copy of level 0 and the buffers returned by
// the downsample functions both end up here, so both are released with free().
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Pixels = std::unique_ptr<uint8_t, FreeDeleter>;

// A level of a generated chain: its own pixels, or (level 0 when nothing
// changes it) the caller's.
struct MipImage {
  int32_t width, height;
  // Null when the level borrows the caller's image.
  Pixels owned;
  // The pointer to read from in either case. It stays valid when the vector of levels grows, since
  // moving `owned` hands over the allocation without moving the bytes.
  const uint8_t* pixels;
};

// Lowest byte first by shifting, so the result does not depend on the host's byte order:
// 0x01020304 is stored as 04 03 02 01. `at` needs no alignment.
void put_u32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = (uint8_t)(value >> (8 * i));
}
void put_u64(uint8_t* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = (uint8_t)(value >> (8 * i));
}

// The sides are tested before the casts, because a negative side would wrap: -1 by -1 would
// multiply to 1 and pass. The product is taken in 64 bits and may reach 2^30 pixels, so 32768 x
// 32768 is accepted and 32769 x 32768 is not. At that limit an RGBA8 level is 4 GiB.
bool image_args_ok(int32_t width, int32_t height, const void* pixels) {
  return pixels && width >= 1 && height >= 1 && (uint64_t)width * (uint64_t)height <= (1ull << 30);
}

// Level 0 is the image itself, or a premultiplied copy in alpha mode 0; the next
// levels follow as the header describes. A failed reduction ends the chain
// with the levels made so far; false only when level 0 cannot be made.
bool generate_chain(int32_t width, int32_t height, const uint8_t* pixels, int32_t alpha_mode, int32_t level_limit,
                    std::vector<MipImage>* out) {
  out->clear();
  // Premultiplying happens once, on level 0, and the smaller levels are reduced from that result.
  // It works on a copy because the caller's pixels are const.
  if (alpha_mode == KTX2_ALPHA_PREMULTIPLY) {
    const size_t bytes = (size_t)width * (size_t)height * 4;
    Pixels copy((uint8_t*)std::malloc(bytes));
    if (!copy) return false;
    std::memcpy(copy.get(), pixels, bytes);
    Ostrel_ImagePremultiplyRgba8(copy.get(), (size_t)width * (size_t)height);
    // Taken before the move empties `copy`; the address itself is unchanged by the move.
    const uint8_t* level0 = copy.get();
    out->push_back({width, height, std::move(copy), level0});
  } else {
    // No copy here, so the caller's pixels must stay in place for as long as the chain is used.
    out->push_back({width, height, nullptr, pixels});
  }
  // With a side already at 1 there is no 2 x 2 block to reduce, so a 16 x 1 image gets one level.
  if (level_limit == 1 || width < 2 || height < 2) return true;
  // A limit of 0 leaves only the 16-level cap; a limit of 3 stops once level 0 and two reductions
  // are in the chain.
  while ((int32_t)out->size() < KTX2_WRITER_MAX_LEVELS && (level_limit == 0 || (int32_t)out->size() < level_limit)) {
    // This reference is good only until the push_back below, which may reallocate the vector.
    const MipImage& last = out->back();
    int32_t w = 0, h = 0;
    // Only straight alpha takes the weighted filter. Premultiplied colour already carries its
    // alpha weight, and kAlphaIgnored wants the plain mean, so both share the box filter.
    uint8_t* next = alpha_mode == KTX2_ALPHA_STRAIGHT
                        ? Ostrel_ImageDownsampleStraightAlphaRgba8(last.pixels, last.width, last.height, &w, &h)
                        : Ostrel_ImageDownsampleRgba8(last.pixels, last.width, last.height, &w, &h);
    if (!next) break;
    out->push_back({w, h, Pixels(next), next});
    // The level just added is kept, so a chain that reaches 4 x 1 ends with it and is not carried
    // on to 1 x 1.
    if (w < 2 || h < 2) break;
  }
  return true;
}

int write_file(const char* path, const uint8_t* bytes, size_t size) {
  SDL_IOStream* io = path ? SDL_IOFromFile(path, "wb") : nullptr;
  if (!io) {
    std::fprintf(stderr, "[ktx2-write] open %s failed\n", path ? path : "(null)");
    return 0;
  }
  // The close comes before either result is judged, so the handle is released after a short write
  // too. Its own result counts because buffered data may reach the disk only then. A failed write
  // leaves whatever was written at the path.
  const size_t written = SDL_WriteIO(io, bytes, size);
  const bool closed = SDL_CloseIO(io);
  if (written != size || !closed) {
    std::fprintf(stderr, "[ktx2-write] short write to %s (%zu/%zu)\n", path, written, size);
    return 0;
  }
  return 1;
}

// Either a file (`path`) or a new buffer (`out`, `out_size`), never both.
int deliver(const char* path, uint32_t vk_format, int32_t faces, const Ktx2Level* levels, int32_t count, uint8_t zstd,
            uint8_t** out, size_t* out_size) {
  // `path` alone picks the destination; out_ok() has already made sure that the output pointers
  // agree with it.
  if (path) return write_ktx2_levels(path, vk_format, faces, levels, count, zstd);
  *out = build_ktx2_buf(vk_format, faces, levels, count, zstd, out_size);
  return *out ? 1 : 0;
}

// Clears the outputs before judging them, so a caller that gets 0 back finds null and size 0. The
// cores call it first in their condition for that reason: a later check that fails must not skip
// the clearing.
bool out_ok(const char* path, uint8_t** out, size_t* out_size) {
  if (out) *out = nullptr;
  if (out_size) *out_size = 0;
  return path ? (!out && !out_size) : (out && out_size);
}

int rgba_with_generated_mips_core(const char* path, int32_t width, int32_t height, const uint8_t* pixels,
                                  uint8_t srgb, uint8_t zstd, int32_t level_limit, int32_t alpha_mode, uint8_t** out,
                                  size_t* out_size) {
  // kAlphaIgnored is refused here, while the block core accepts it.
  if (!out_ok(path, out, out_size) || !image_args_ok(width, height, pixels) || level_limit < 0 ||
      (alpha_mode != KTX2_ALPHA_PREMULTIPLY && alpha_mode != KTX2_ALPHA_STRAIGHT))
    return 0;
  std::vector<MipImage> chain;
  if (!generate_chain(width, height, pixels, alpha_mode, level_limit, &chain)) return 0;
  std::vector<Ktx2Level> levels;
  // The levels point into `chain`, which therefore has to outlive deliver().
  for (const MipImage& m : chain)
    levels.push_back({m.width, m.height, m.pixels, (uint64_t)m.width * (uint64_t)m.height * 4});
  // Only the exact value 1 selects sRGB; any other nonzero value gives the UNORM format. The
  // pixels are the same either way, as the flag changes nothing but the format field.
  return deliver(path, srgb == 1 ? KTX2_VK_R8G8B8A8_SRGB : KTX2_VK_R8G8B8A8_UNORM, 1, levels.data(),
                 (int32_t)levels.size(), zstd, out, out_size);
}

// BC7 (`bc5` false) or BC5 levels of a generated chain.
int block_with_generated_mips_core(const char* path, bool bc5, int32_t width, int32_t height, const uint8_t* pixels,
                                   int32_t quality, uint8_t srgb, uint8_t zstd, int32_t level_limit,
                                   int32_t alpha_mode, uint8_t** out, size_t* out_size) {
  if (!out_ok(path, out, out_size) || !image_args_ok(width, height, pixels) || level_limit < 0 ||
      (alpha_mode != KTX2_ALPHA_PREMULTIPLY && alpha_mode != KTX2_ALPHA_STRAIGHT && alpha_mode != kAlphaIgnored))
    return 0;
  std::vector<MipImage> chain;
  if (!generate_chain(width, height, pixels, alpha_mode, level_limit, &chain)) return 0;
  // Done before the first BC7 encode; the BC5 encoder is used without it.
  if (!bc5) Ostrel_Bc7CodecInit();
  // Values other than 1 and 2 fall back to 0, so an out-of-range quality is not an error.
  const int32_t type = quality == 1 ? 1 : quality == 2 ? 2 : 0;
  // Sized once up front, so the data pointers stored in `levels` stay valid while later levels are
  // encoded.
  std::vector<std::vector<uint8_t>> encoded(chain.size());
  std::vector<Ktx2Level> levels;
  for (size_t i = 0; i < chain.size(); ++i) {
    const MipImage& m = chain[i];
    const uint64_t size = Ostrel_BlockCodecImageSize(m.width, m.height);
    encoded[i].resize((size_t)size);
    const uint64_t done =
        bc5 ? Ostrel_Bc5CodecEncodeImageFromRgba(encoded[i].data(), size, m.pixels, m.width, m.height)
            : Ostrel_Bc7CodecEncodeImage(encoded[i].data(), size, m.pixels, m.width, m.height, type);
    // The encoder reports the bytes it produced; anything but the full size gives up the whole
    // texture, and no file is opened.
    if (done != size) return 0;
    levels.push_back({m.width, m.height, encoded[i].data(), size});
  }
  const uint32_t format = bc5 ? KTX2_VK_BC5_UNORM_BLOCK : srgb == 1 ? KTX2_VK_BC7_SRGB_BLOCK : KTX2_VK_BC7_UNORM_BLOCK;
  return deliver(path, format, 1, levels.data(), (int32_t)levels.size(), zstd, out, out_size);
}

}  // namespace

bool ktx2_is_block_format(uint32_t vk_format) { return vk_format >= 141 && vk_format <= 146 && vk_format != 142; }

// Block counts round up per axis, so a partial block costs a whole one. A 5 x 3 BC7 level has
// (5+3)/4 = 2 by (3+3)/4 = 1 blocks, 32 bytes a face and 192 for six faces; the same size in RGBA8
// takes 60 bytes a face. Returns 0 for a side or face count below 1, which build_ktx2_buf() treats
// as a bad level.
uint64_t ktx2_level_bytes(uint32_t vk_format, int32_t width, int32_t height, int32_t faces) {
  if (width < 1 || height < 1 || faces < 1) return 0;
  if (ktx2_is_block_format(vk_format))
    return ((uint64_t)width + 3) / 4 * (((uint64_t)height + 3) / 4) * (uint64_t)faces * 16;
  return (uint64_t)width * (uint64_t)height * (uint64_t)faces * 4;
}

// Returns a calloc'd buffer that the caller owns, or null with *out_size at 0. Levels come largest
// first, since levels[0] supplies the header's size. Each level's byte count is checked against
// its own sides, but the sides are not compared from level to level, so a proper chain is up to
// the caller.
uint8_t* build_ktx2_buf(uint32_t vk_format, int32_t face_count, const Ktx2Level* levels, int32_t level_count,
                        uint8_t zstd, size_t* out_size) {
  if (out_size) *out_size = 0;
  if ((face_count != 1 && face_count != 6) || !levels || !out_size || level_count < 1) return nullptr;
  // Checked for the whole list before anything is compressed or allocated, as the copy further
  // down trusts these sizes.
  for (int32_t i = 0; i < level_count; ++i) {
    const Ktx2Level& l = levels[i];
    const uint64_t expected = ktx2_level_bytes(vk_format, l.width, l.height, face_count);
    if (!l.data || expected == 0 || l.size != expected) {
      std::fprintf(stderr, "[ktx2-write] level %d size %zu != expected %zu (w=%d h=%d fmt=%u faces=%d)\n", i,
                   (size_t)(l.data ? l.size : 0), (size_t)expected, l.width, l.height, vk_format, face_count);
      return nullptr;
    }
  }
  // The stored bytes of each level: its own data, or its Zstandard frame.
  std::vector<std::vector<uint8_t>> packed(zstd ? (size_t)level_count : 0);
  std::vector<const uint8_t*> stored((size_t)level_count);
  std::vector<uint64_t> stored_size((size_t)level_count);
  for (int32_t i = 0; i < level_count; ++i) {
    stored[(size_t)i] = levels[i].data;
    stored_size[(size_t)i] = levels[i].size;
    // Without compression `packed` is empty and must not be indexed, so the loop moves on with the
    // level's own data.
    if (!zstd) continue;
    std::vector<uint8_t>& frame = packed[(size_t)i];
    // The bound is the worst case for this input, so the output always fits. The frame is usually
    // shorter than the buffer, which is why the stored size is `n` and not frame.size().
    frame.resize(ZSTD_compressBound((size_t)levels[i].size));
    const size_t n = ZSTD_compress(frame.data(), frame.size(), levels[i].data, (size_t)levels[i].size, KTX2_ZSTD_LEVEL);
    if (ZSTD_isError(n)) {
      std::fprintf(stderr, "[ktx2-write] zstd compress failed: %s\n", ZSTD_getErrorName(n));
      return nullptr;
    }
    stored[(size_t)i] = frame.data();
    stored_size[(size_t)i] = n;
  }
  // Smallest level first, each aligned for its format.
  const uint64_t align = ktx2_is_block_format(vk_format) ? 16 : 4;
  std::vector<uint64_t> offset((size_t)level_count);
  uint64_t end = KTX2_WRITER_HEADER_BYTES + (uint64_t)KTX2_WRITER_LEVEL_ENTRY_BYTES * (uint64_t)level_count;
  // Runs from the last level to the first, so offsets grow as levels get larger. Raw BC7 levels of
  // 8 x 8, 4 x 4 and 2 x 2 take 64, 16 and 16 bytes. The index ends at 80 + 72 = 152, rounded up
  // to 160 for level 2; level 1 starts at 176, level 0 at 192, and the file is 256 bytes.
  // Compressed frames have arbitrary lengths, so each start is rounded again.
  for (int32_t i = level_count - 1; i >= 0; --i) {
    end = (end + align - 1) / align * align;
    offset[(size_t)i] = end;
    end += stored_size[(size_t)i];
  }
  // Zeroed memory supplies the alignment gaps and the header fields not set below: depth at 28,
  // layer count at 32 and the descriptor fields from 48 to 79.
  uint8_t* file = (uint8_t*)std::calloc(1, (size_t)end);
  if (!file) return nullptr;
  std::memcpy(file, kIdentifier, sizeof kIdentifier);
  put_u32(file + 12, vk_format);
  put_u32(file + 16, 1);  // typeSize
  put_u32(file + 20, (uint32_t)levels[0].width);
  put_u32(file + 24, (uint32_t)levels[0].height);
  put_u32(file + 36, (uint32_t)face_count);
  put_u32(file + 40, (uint32_t)level_count);
  put_u32(file + 44, zstd ? 2u : 0u);
  // Index entries follow level order although the data runs the other way, so the offsets fall
  // from one entry to the next.
  for (int32_t i = 0; i < level_count; ++i) {
    uint8_t* entry = file + KTX2_WRITER_HEADER_BYTES + (size_t)i * KTX2_WRITER_LEVEL_ENTRY_BYTES;
    put_u64(entry, offset[(size_t)i]);
    put_u64(entry + 8, stored_size[(size_t)i]);
    // The length before compression; it equals the stored length when `zstd` is 0.
    put_u64(entry + 16, levels[i].size);
    std::memcpy(file + offset[(size_t)i], stored[(size_t)i], (size_t)stored_size[(size_t)i]);
  }
  *out_size = (size_t)end;
  return file;
}

// The container is finished in memory before the file is opened, so bad levels or a failed
// compression leave an existing file at `path` untouched.
int write_ktx2_levels(const char* path, uint32_t vk_format, int32_t face_count, const Ktx2Level* levels,
                      int32_t level_count, uint8_t zstd) {
  size_t size = 0;
  uint8_t* file = build_ktx2_buf(vk_format, face_count, levels, level_count, zstd, &size);
  if (!file) return 0;
  const int ok = write_file(path, file, size);
  std::free(file);
  return ok;
}

int write_ktx2_rgba_mips(const char* path, const Ktx2Level* levels, int32_t level_count, uint8_t srgb,
                         uint8_t zstd) {
  return write_ktx2_levels(path, srgb == 1 ? KTX2_VK_R8G8B8A8_SRGB : KTX2_VK_R8G8B8A8_UNORM, 1, levels, level_count,
                           zstd);
}

int write_ktx2_bc7_mips(const char* path, const Ktx2Level* levels, int32_t level_count, uint8_t srgb, uint8_t zstd) {
  return write_ktx2_levels(path, srgb == 1 ? KTX2_VK_BC7_SRGB_BLOCK : KTX2_VK_BC7_UNORM_BLOCK, 1, levels, level_count,
                           zstd);
}

int write_ktx2_rgba_with_generated_mips(const char* path, int32_t width, int32_t height, const uint8_t* pixels,
                                        uint8_t srgb, uint8_t zstd) {
  // A null path means buffer output in the core, so it is turned away here.
  if (!path) return 0;
  return rgba_with_generated_mips_core(path, width, height, pixels, srgb, zstd, 0, KTX2_ALPHA_PREMULTIPLY, nullptr,
                                       nullptr);
}

int write_ktx2_rgba_with_generated_mips_to_buffer(int32_t width, int32_t height, const uint8_t* pixels, uint8_t srgb,
                                                  uint8_t zstd, uint8_t** out, size_t* out_size) {
  return rgba_with_generated_mips_core(nullptr, width, height, pixels, srgb, zstd, 0, KTX2_ALPHA_PREMULTIPLY, out,
                                       out_size);
}

int write_ktx2_rgba_with_generated_mips_to_buffer_limited(int32_t width, int32_t height, const uint8_t* pixels,
                                                          uint8_t srgb, uint8_t zstd, int32_t level_limit,
                                                          uint8_t** out, size_t* out_size) {
  return rgba_with_generated_mips_core(nullptr, width, height, pixels, srgb, zstd, level_limit,
                                       KTX2_ALPHA_PREMULTIPLY, out, out_size);
}

int write_ktx2_rgba_with_generated_mips_to_buffer_limited_alpha(int32_t width, int32_t height, const uint8_t* pixels,
                                                                uint8_t srgb, uint8_t zstd, int32_t level_limit,
                                                                int32_t alpha_mode, uint8_t** out, size_t* out_size) {
  return rgba_with_generated_mips_core(nullptr, width, height, pixels, srgb, zstd, level_limit, alpha_mode, out,
                                       out_size);
}

int write_ktx2_bc7_with_generated_mips(const char* path, int32_t width, int32_t height, const uint8_t* pixels,
                                       int32_t quality, uint8_t srgb, uint8_t zstd) {
  if (!path) return 0;
  return block_with_generated_mips_core(path, false, width, height, pixels, quality, srgb, zstd, 0,
                                        KTX2_ALPHA_PREMULTIPLY, nullptr, nullptr);
}

int write_ktx2_bc7_with_generated_mips_to_buffer(int32_t width, int32_t height, const uint8_t* pixels,
                                                 int32_t quality, uint8_t srgb, uint8_t zstd, uint8_t** out,
                                                 size_t* out_size) {
  return block_with_generated_mips_core(nullptr, false, width, height, pixels, quality, srgb, zstd, 0,
                                        KTX2_ALPHA_PREMULTIPLY, out, out_size);
}

int write_ktx2_bc7_with_generated_mips_to_buffer_limited(int32_t width, int32_t height, const uint8_t* pixels,
                                                         int32_t quality, uint8_t srgb, uint8_t zstd,
                                                         int32_t level_limit, uint8_t** out, size_t* out_size) {
  return block_with_generated_mips_core(nullptr, false, width, height, pixels, quality, srgb, zstd, level_limit,
                                        KTX2_ALPHA_PREMULTIPLY, out, out_size);
}

int write_ktx2_bc7_with_generated_mips_to_buffer_limited_alpha(int32_t width, int32_t height, const uint8_t* pixels,
                                                               int32_t quality, uint8_t srgb, uint8_t zstd,
                                                               int32_t level_limit, int32_t alpha_mode,
                                                               uint8_t** out, size_t* out_size) {
  // The block core accepts kAlphaIgnored for the BC5 writers; this check keeps it out of reach of
  // BC7 callers, who may pass only the two public modes.
  if (alpha_mode == kAlphaIgnored) return 0;
  return block_with_generated_mips_core(nullptr, false, width, height, pixels, quality, srgb, zstd, level_limit,
                                        alpha_mode, out, out_size);
}

int write_ktx2_bc5_with_generated_mips_to_buffer(int32_t width, int32_t height, const uint8_t* pixels, uint8_t zstd,
                                                 uint8_t** out, size_t* out_size) {
  // Quality and sRGB are passed as 0 because the core uses neither for BC5. kAlphaIgnored keeps
  // alpha from scaling red and green.
  return block_with_generated_mips_core(nullptr, true, width, height, pixels, 0, 0, zstd, 0, kAlphaIgnored, out,
                                        out_size);
}

int write_ktx2_bc5_with_generated_mips_to_buffer_limited(int32_t width, int32_t height, const uint8_t* pixels,
                                                         uint8_t zstd, int32_t level_limit, uint8_t** out,
                                                         size_t* out_size) {
  return block_with_generated_mips_core(nullptr, true, width, height, pixels, 0, 0, zstd, level_limit, kAlphaIgnored,
                                        out, out_size);
}

int write_ktx2_bc7_cubemap_with_generated_mips(const char* path, int32_t size, const uint8_t* const faces[6],
                                               int32_t quality, uint8_t srgb, uint8_t zstd) {
  // `faces` stands in for the pixel pointer, so this tests only the array itself; the six entries
  // are tested next.
  if (!path || !faces || !image_args_ok(size, size, faces)) return 0;
  for (int f = 0; f < 6; ++f)
    if (!faces[f]) return 0;
  // Every face reduced alike with the box filter, colour left straight.
  std::vector<MipImage> chains[6];
  for (int f = 0; f < 6; ++f)
    if (!generate_chain(size, size, faces[f], kAlphaIgnored, 0, &chains[f])) return 0;
  size_t count = chains[0].size();
  // A face whose reduction failed has a shorter chain, and a level needs all six faces, so the
  // shortest chain decides. If five faces have four levels and one has two, the file gets two.
  for (int f = 1; f < 6; ++f) count = chains[f].size() < count ? chains[f].size() : count;
  Ostrel_Bc7CodecInit();
  const int32_t type = quality == 1 ? 1 : quality == 2 ? 2 : 0;
  std::vector<std::vector<uint8_t>> encoded(count);
  std::vector<Ktx2Level> levels;
  for (size_t i = 0; i < count; ++i) {
    // Face 0 speaks for the others: all six start at the same size and go through the same filter.
    const int32_t w = chains[0][i].width, h = chains[0][i].height;
    const uint64_t face_bytes = Ostrel_BlockCodecImageSize(w, h);
    encoded[i].resize((size_t)(face_bytes * 6));
    // The faces are encoded side by side into one buffer, face f at face_bytes * f, as a level
    // stores them.
    for (int f = 0; f < 6; ++f)
      if (Ostrel_Bc7CodecEncodeImage(encoded[i].data() + face_bytes * (uint64_t)f, face_bytes,
                                     chains[f][i].pixels, w, h, type) != face_bytes)
        return 0;
    levels.push_back({w, h, encoded[i].data(), face_bytes * 6});
  }
  return write_ktx2_levels(path, srgb == 1 ? KTX2_VK_BC7_SRGB_BLOCK : KTX2_VK_BC7_UNORM_BLOCK, 6, levels.data(),
                           (int32_t)levels.size(), zstd);
}

// Keeps one float image per face and alternates between encoding the current size and halving it.
// A side of 8 gives levels of 8, 4, 2 and 1. The caller's faces are only read, and each must hold
// size * size * 3 floats.
int write_ktx2_bc6h_cubemap_with_generated_mips(const char* path, int32_t size, const float* const faces[6],
                                                int32_t quality, uint8_t zstd) {
  if (!path || !faces || !image_args_ok(size, size, faces)) return 0;
  for (int f = 0; f < 6; ++f)
    if (!faces[f]) return 0;
  Ostrel_Bc6hCodecInit();
  std::vector<std::vector<float>> current(6);
  for (int f = 0; f < 6; ++f) current[(size_t)f].assign(faces[f], faces[f] + (size_t)size * (size_t)size * 3);
  std::vector<std::vector<uint8_t>> encoded;
  std::vector<int32_t> sides;
  int32_t side = size;
  for (;;) {
    // Has to agree with ktx2_level_bytes() for one face, or build_ktx2_buf() refuses the level. By
    // that rule sides of 4, 2 and 1 each take one whole 16-byte block.
    const uint64_t face_bytes = Ostrel_BlockCodecImageSize(side, side);
    std::vector<uint8_t> level((size_t)(face_bytes * 6));
    for (int f = 0; f < 6; ++f)
      if (Ostrel_Bc6hCodecEncodeImage(level.data() + face_bytes * (uint64_t)f, face_bytes, current[(size_t)f].data(),
                                      side, side, quality) != face_bytes)
        return 0;
    encoded.push_back(std::move(level));
    sides.push_back(side);
    // Tested after encoding, so the 1 x 1 level is included, and before halving, so `side` never
    // becomes 0.
    if (side <= 1 || (int32_t)encoded.size() >= KTX2_WRITER_MAX_LEVELS) break;
    // Each texel of the next level is the mean of its 2 x 2 texels (the last
    // row and column repeat where an odd side leaves one over).
    const int32_t next = side / 2;
    for (int f = 0; f < 6; ++f) {
      const std::vector<float>& src = current[(size_t)f];
      // A separate buffer, because the source texels are still being read; it replaces the face's
      // image only when complete.
      std::vector<float> dst((size_t)next * (size_t)next * 3);
      for (int32_t y = 0; y < next; ++y)
        for (int32_t x = 0; x < next; ++x)
          for (int c = 0; c < 3; ++c) {
            float sum = 0;
            for (int32_t dy = 0; dy < 2; ++dy)
              for (int32_t dx = 0; dx < 2; ++dx) {
                const int32_t sx = std::min(2 * x + dx, side - 1), sy = std::min(2 * y + dy, side - 1);
                sum += src[((size_t)sy * (size_t)side + (size_t)sx) * 3 + (size_t)c];
              }
            dst[((size_t)y * (size_t)next + (size_t)x) * 3 + (size_t)c] = sum * 0.25f;
          }
      current[(size_t)f] = std::move(dst);
    }
    side = next;
  }
  // Built after the loop, once `encoded` has stopped growing; sides[i] belongs to encoded[i].
  std::vector<Ktx2Level> levels;
  for (size_t i = 0; i < encoded.size(); ++i)
    levels.push_back({sides[i], sides[i], encoded[i].data(), (uint64_t)encoded[i].size()});
  return write_ktx2_levels(path, KTX2_VK_BC6H_UFLOAT_BLOCK, 6, levels.data(), (int32_t)levels.size(), zstd);
}
