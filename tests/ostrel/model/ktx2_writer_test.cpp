#include "ostrel/model/ktx2_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/draw2d/ktx2.h"
#include "ostrel/model/block_codec.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
struct Ktx2Closer {
  void operator()(OstrelKtx2* image) const { ktx2_close(image); }
};
using Ktx2Ptr = std::unique_ptr<OstrelKtx2, Ktx2Closer>;

uint32_t U32(const Bytes& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
uint64_t U64(const Bytes& b, size_t at) { return (uint64_t)U32(b, at) | (uint64_t)U32(b, at + 4) << 32; }

struct Entry {
  uint64_t offset, stored, inflated;
};
Entry LevelEntry(const Bytes& file, uint32_t level) {
  const size_t at = 80 + 24 * (size_t)level;
  return {U64(file, at), U64(file, at + 8), U64(file, at + 16)};
}

Bytes Take(uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t, FreeDeleter> owned(data);
  return data ? Bytes(data, data + size) : Bytes();
}

// A picture with smooth colour and varying alpha, so that mips, premultiplying
// and Zstandard all have something to do.
Bytes Picture(int32_t w, int32_t h) {
  Bytes rgba((size_t)w * h * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgba[((size_t)y * w + x) * 4];
      p[0] = (uint8_t)(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = (uint8_t)(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = (uint8_t)((x + y) * 4);
      p[3] = (uint8_t)(128 + (x % 2) * 127);
    }
  return rgba;
}

Bytes Rgba(int32_t w, int32_t h, const Bytes& pixels, int32_t limit, int32_t alpha, uint8_t srgb = 0, uint8_t zstd = 0) {
  uint8_t* out = nullptr;
  size_t size = 0;
  EXPECT_EQ(write_ktx2_rgba_with_generated_mips_to_buffer_limited_alpha(w, h, pixels.data(), srgb, zstd, limit, alpha,
                                                                        &out, &size),
            1);
  return Take(out, size);
}

Bytes Bc7(int32_t w, int32_t h, const Bytes& pixels, int32_t limit, uint8_t srgb, uint8_t zstd) {
  uint8_t* out = nullptr;
  size_t size = 0;
  EXPECT_EQ(write_ktx2_bc7_with_generated_mips_to_buffer_limited(w, h, pixels.data(), 1, srgb, zstd, limit, &out, &size),
            1);
  return Take(out, size);
}

Ktx2Ptr Open(const Bytes& file) { return Ktx2Ptr(ktx2_open_mem(file.data(), file.size(), "test")); }

// The header fields and level index of a three-level BC7 file: level 0
// listed first, the smallest level's data first, every level on a 16-byte
// boundary, the file ending with level 0.
TEST(Ktx2Writer, HeaderAndLevelIndexOfABlockFile) {
  const Bytes file = Bc7(16, 12, Picture(16, 12), 3, 1, 0);
  ASSERT_FALSE(file.empty());
  const uint8_t identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_EQ(std::memcmp(file.data(), identifier, 12), 0);
  const uint32_t header[] = {146, 1, 16, 12, 0, 0, 1, 3, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < sizeof header / sizeof header[0]; ++i) EXPECT_EQ(U32(file, 12 + 4 * i), header[i]) << i;
  EXPECT_EQ(U64(file, 64), 0u);
  EXPECT_EQ(U64(file, 72), 0u);
  // Levels 16 x 12, 8 x 6, 4 x 3: 12, 4 and 1 blocks.
  const uint64_t sizes[3] = {12 * 16, 4 * 16, 16};
  const Entry e0 = LevelEntry(file, 0), e1 = LevelEntry(file, 1), e2 = LevelEntry(file, 2);
  EXPECT_EQ(e2.offset, 160u);  // 80 + 3 x 24 = 152, rounded up to 16
  EXPECT_EQ(e1.offset, 176u);
  EXPECT_EQ(e0.offset, 240u);
  const Entry entries[3] = {e0, e1, e2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].stored, sizes[i]) << i;
    EXPECT_EQ(entries[i].inflated, sizes[i]) << i;
    EXPECT_EQ(entries[i].offset % 16, 0u) << i;
  }
  EXPECT_EQ(file.size(), e0.offset + e0.stored);
  for (size_t at = 152; at < 160; ++at) EXPECT_EQ(file[at], 0) << at;
  // Without sRGB the format is BC7_UNORM.
  EXPECT_EQ(U32(Bc7(16, 12, Picture(16, 12), 3, 0, 0), 12), 145u);
}

// RGBA8 levels align to 4 only: a 3 x 3 image's 1 x 1 level sits right
// after the index and level 0 right after it.
TEST(Ktx2Writer, Rgba8LevelsAlignToFourBytes) {
  const Bytes file = Rgba(3, 3, Picture(3, 3), 0, KTX2_ALPHA_STRAIGHT, 1);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(U32(file, 12), 43u);
  EXPECT_EQ(U32(file, 40), 2u);
  EXPECT_EQ(LevelEntry(file, 1).offset, 128u);
  EXPECT_EQ(LevelEntry(file, 0).offset, 132u);
  EXPECT_EQ(file.size(), 132u + 36u);
  EXPECT_EQ(U32(Rgba(3, 3, Picture(3, 3), 0, KTX2_ALPHA_STRAIGHT, 0), 12), 37u);
}

TEST(Ktx2Writer, GeneratedChainLengths) {
  struct Case {
    int32_t w, h, limit;
    std::vector<int32_t> widths, heights;
  };
  const Case cases[] = {
      {1, 1, 0, {1}, {1}},
      {256, 1, 0, {256}, {1}},  // its height is below 2
      {1024, 1024, 3, {1024, 512, 256}, {1024, 512, 256}},
      {1024, 1024, 0, {1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1}, {1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1}},
      {1024, 1024, 1, {1024}, {1024}},
      {8, 2, 0, {8, 4}, {2, 1}},  // the level with a side below 2 is included
      {5, 3, 0, {5, 2}, {3, 1}},
  };
  for (const Case& c : cases) {
    const Bytes file = Rgba(c.w, c.h, Bytes((size_t)c.w * c.h * 4, 77), c.limit, KTX2_ALPHA_PREMULTIPLY);
    ASSERT_FALSE(file.empty());
    Ktx2Ptr image = Open(file);
    ASSERT_TRUE(image) << c.w << "x" << c.h;
    ASSERT_EQ(ktx2_level_count(image.get()), c.widths.size()) << c.w << "x" << c.h << " limit " << c.limit;
    for (uint32_t i = 0; i < c.widths.size(); ++i) {
      const OstrelKtx2Level level = ktx2_level(image.get(), i);
      EXPECT_EQ(level.width, c.widths[i]) << i;
      EXPECT_EQ(level.height, c.heights[i]) << i;
    }
  }
}

TEST(Ktx2Writer, LevelSizesAreCheckedAgainstTheFormat) {
  Bytes blocks(32, 0x11);
  // A 5 x 3 BC7 level occupies 2 x 1 blocks: 32 bytes a face.
  Ktx2Level level{5, 3, blocks.data(), 32};
  size_t size = 1;
  uint8_t* file = build_ktx2_buf(KTX2_VK_BC7_UNORM_BLOCK, 1, &level, 1, 0, &size);
  ASSERT_NE(file, nullptr);
  std::free(file);
  level.size = 31;
  EXPECT_EQ(build_ktx2_buf(KTX2_VK_BC7_UNORM_BLOCK, 1, &level, 1, 0, &size), nullptr);
  EXPECT_EQ(size, 0u);
  level.size = 32;
  struct Refusal {
    uint32_t format;
    int32_t faces, count;
    const uint8_t* data;
  };
  const Refusal refusals[] = {
      {KTX2_VK_BC7_UNORM_BLOCK, 2, 1, blocks.data()},   // neither 1 nor 6 faces
      {KTX2_VK_BC7_UNORM_BLOCK, 6, 1, blocks.data()},   // six faces need six times the bytes
      {KTX2_VK_BC7_UNORM_BLOCK, 1, 0, blocks.data()},   // no levels
      {KTX2_VK_BC7_UNORM_BLOCK, 1, 1, nullptr},         // no data
      {KTX2_VK_R8G8B8A8_UNORM, 1, 1, blocks.data()},    // 5 x 3 RGBA8 is 60 bytes
  };
  for (const Refusal& r : refusals) {
    level.data = r.data;
    EXPECT_EQ(build_ktx2_buf(r.format, r.faces, &level, r.count, 0, &size), nullptr) << r.format << " " << r.faces;
  }
  // The same bytes as six faces of a 1 x 1 RGBA8 level.
  Ktx2Level cube{1, 1, blocks.data(), 24};
  file = build_ktx2_buf(KTX2_VK_R8G8B8A8_UNORM, 6, &cube, 1, 0, &size);
  ASSERT_NE(file, nullptr);
  std::free(file);
}

// Zstandard levels come back through the engine's reader as the plain
// file's levels; the plain file stores every level at its full length.
TEST(Ktx2Writer, ZstdRoundTripThroughTheReader) {
  const Bytes pixels = Picture(64, 32);
  struct Pair {
    Bytes plain, packed;
    OstrelTextureFormat format;
  };
  const Pair pairs[] = {
      {Rgba(64, 32, pixels, 0, KTX2_ALPHA_PREMULTIPLY), Rgba(64, 32, pixels, 0, KTX2_ALPHA_PREMULTIPLY, 0, 1),
       (OstrelTextureFormat)1},
      {Bc7(64, 32, pixels, 4, 0, 0), Bc7(64, 32, pixels, 4, 0, 1), (OstrelTextureFormat)29},
  };
  for (const Pair& pair : pairs) {
    ASSERT_FALSE(pair.plain.empty());
    ASSERT_FALSE(pair.packed.empty());
    EXPECT_EQ(U32(pair.plain, 44), 0u);
    EXPECT_EQ(U32(pair.packed, 44), 2u);
    const uint32_t count = U32(pair.plain, 40);
    ASSERT_EQ(U32(pair.packed, 40), count);
    bool smaller = false;
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(LevelEntry(pair.plain, i).stored, LevelEntry(pair.plain, i).inflated) << i;
      EXPECT_EQ(LevelEntry(pair.packed, i).inflated, LevelEntry(pair.plain, i).inflated) << i;
      smaller |= LevelEntry(pair.packed, i).stored < LevelEntry(pair.packed, i).inflated;
    }
    EXPECT_TRUE(smaller);
    Ktx2Ptr plain = Open(pair.plain), packed = Open(pair.packed);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(packed);
    EXPECT_EQ(ktx2_format(packed.get()), pair.format);
    EXPECT_EQ(ktx2_width(packed.get()), 64u);
    EXPECT_EQ(ktx2_height(packed.get()), 32u);
    ASSERT_EQ(ktx2_level_count(packed.get()), count);
    for (uint32_t i = 0; i < count; ++i) {
      const OstrelKtx2Level a = ktx2_level(plain.get(), i), b = ktx2_level(packed.get(), i);
      ASSERT_EQ(a.size, b.size) << i;
      EXPECT_EQ(std::memcmp(a.data, b.data, a.size), 0) << i;
    }
  }
}

// Alpha mode 0 premultiplies level 0 and reduces with the box filter;
// alpha mode 1 keeps straight colour and weighs the reduction by alpha.
TEST(Ktx2Writer, AlphaModes) {
  // Two columns: opaque red beside a nearly transparent white.
  Bytes pixels(2 * 2 * 4);
  for (int i = 0; i < 4; ++i) {
    uint8_t* p = &pixels[(size_t)i * 4];
    const bool left = i % 2 == 0;
    p[0] = left ? 255 : 255;
    p[1] = left ? 0 : 255;
    p[2] = left ? 0 : 255;
    p[3] = left ? 255 : 2;
  }
  const Bytes premultiplied_file = Rgba(2, 2, pixels, 0, KTX2_ALPHA_PREMULTIPLY);
  const Bytes straight_file = Rgba(2, 2, pixels, 0, KTX2_ALPHA_STRAIGHT);
  Ktx2Ptr premultiplied = Open(premultiplied_file);  // the reader borrows the bytes
  Ktx2Ptr straight = Open(straight_file);
  ASSERT_TRUE(premultiplied);
  ASSERT_TRUE(straight);
  const OstrelKtx2Level p0 = ktx2_level(premultiplied.get(), 0), s0 = ktx2_level(straight.get(), 0);
  EXPECT_EQ(p0.data[4 + 1], 2);    // 255 x 2 / 255
  EXPECT_EQ(s0.data[4 + 1], 255);  // as given
  const OstrelKtx2Level p1 = ktx2_level(premultiplied.get(), 1), s1 = ktx2_level(straight.get(), 1);
  ASSERT_EQ(p1.width, 1);
  // Box filter over premultiplied colour: green (0 + 2) / 2; alpha-weighted
  // straight colour: the transparent texels hardly count.
  EXPECT_EQ(p1.data[1], 1);
  EXPECT_LE(s1.data[1], 3);
  EXPECT_EQ(p1.data[3], s1.data[3]);
  uint8_t* out = nullptr;
  size_t size = 0;
  EXPECT_EQ(write_ktx2_rgba_with_generated_mips_to_buffer_limited_alpha(2, 2, pixels.data(), 0, 0, 0, 2, &out, &size),
            0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(write_ktx2_bc7_with_generated_mips_to_buffer_limited_alpha(2, 2, pixels.data(), 1, 0, 0, 0, 7, &out, &size),
            0);
  EXPECT_EQ(write_ktx2_rgba_with_generated_mips_to_buffer(0, 2, pixels.data(), 0, 0, &out, &size), 0);
}

// BC5 keeps red and green of the unpremultiplied image: a transparent
// normal map still decodes to its normals.
TEST(Ktx2Writer, Bc5LevelsHoldTheRedAndGreenChannels) {
  Bytes pixels(8 * 8 * 4);
  for (int i = 0; i < 64; ++i) {
    pixels[(size_t)i * 4] = (uint8_t)(100 + i);
    pixels[(size_t)i * 4 + 1] = (uint8_t)(200 - i);
    pixels[(size_t)i * 4 + 3] = 0;
  }
  uint8_t* out = nullptr;
  size_t size = 0;
  ASSERT_EQ(write_ktx2_bc5_with_generated_mips_to_buffer_limited(8, 8, pixels.data(), 1, 2, &out, &size), 1);
  const Bytes file = Take(out, size);
  Ktx2Ptr image = Open(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(U32(file, 12), 141u);
  ASSERT_EQ(ktx2_level_count(image.get()), 2u);
  const OstrelKtx2Level level = ktx2_level(image.get(), 0);
  ASSERT_EQ(level.size, 4u * 16);
  uint8_t rg[32];
  Ostrel_Bc5CodecDecodeBlock(level.data, rg);
  for (int i = 0; i < 16; ++i) {
    const int source = (i / 4) * 8 + i % 4;
    EXPECT_NEAR(rg[i * 2], 100 + source, 2) << i;
    EXPECT_NEAR(rg[i * 2 + 1], 200 - source, 2) << i;
  }
}

// Ready-made levels go to a file as they are given.
TEST(Ktx2Writer, ReadyLevelsToAFile) {
  vantis_test::TempDir dir;
  const Bytes level0 = Picture(4, 2), level1 = Picture(2, 1);
  const Ktx2Level rgba[2] = {{4, 2, level0.data(), level0.size()}, {2, 1, level1.data(), level1.size()}};
  const std::string rgba_path = dir.Path("ready.ktx2");
  ASSERT_EQ(write_ktx2_rgba_mips(rgba_path.c_str(), rgba, 2, 1, 1), 1);
  Ktx2Ptr image(ktx2_open(rgba_path.c_str()));
  ASSERT_TRUE(image);
  EXPECT_EQ(ktx2_format(image.get()), (OstrelTextureFormat)2);  // sRGB
  ASSERT_EQ(ktx2_level_count(image.get()), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const OstrelKtx2Level level = ktx2_level(image.get(), i);
    ASSERT_EQ(level.size, rgba[i].size);
    EXPECT_EQ(std::memcmp(level.data, rgba[i].data, level.size), 0) << i;
  }
  Bytes blocks(32, 0x40);
  const Ktx2Level bc7{8, 4, blocks.data(), 32};
  const std::string bc7_path = dir.Path("ready7.ktx2");
  ASSERT_EQ(write_ktx2_bc7_mips(bc7_path.c_str(), &bc7, 1, 0, 0), 1);
  std::string bytes;
  ASSERT_TRUE(vantis_test::ReadHostFile(bc7_path, &bytes));
  const Bytes file(bytes.begin(), bytes.end());
  EXPECT_EQ(U32(file, 12), 145u);
  EXPECT_EQ(file.size(), 112u + 32u);  // 80 + 24 rounded up to 16, then the level
  // A level that does not fit its size writes no file.
  const Ktx2Level bad{8, 8, blocks.data(), 32};
  EXPECT_EQ(write_ktx2_bc7_mips(dir.Path("bad.ktx2").c_str(), &bad, 1, 0, 0), 0);
  EXPECT_FALSE(vantis_test::HostPathExists(dir.Path("bad.ktx2")));
}

// Cube maps: six faces per level, in the order given, down to 1 x 1.
TEST(Ktx2Writer, CubeMapsKeepTheFaceOrder) {
  vantis_test::TempDir dir;
  std::vector<Bytes> faces;
  const uint8_t* face_pointers[6];
  for (int f = 0; f < 6; ++f) {
    faces.emplace_back(8 * 8 * 4);
    for (size_t i = 0; i < 64; ++i) {
      faces.back()[i * 4] = (uint8_t)(f * 40);
      faces.back()[i * 4 + 1] = (uint8_t)(250 - f * 40);
      faces.back()[i * 4 + 3] = 255;
    }
    face_pointers[f] = faces.back().data();
  }
  const std::string bc7_path = dir.Path("sky7.ktx2");
  ASSERT_EQ(write_ktx2_bc7_cubemap_with_generated_mips(bc7_path.c_str(), 8, face_pointers, 1, 1, 1), 1);
  Ktx2Ptr bc7(ktx2_open(bc7_path.c_str()));
  ASSERT_TRUE(bc7);
  EXPECT_EQ(ktx2_face_count(bc7.get()), 6u);
  ASSERT_EQ(ktx2_level_count(bc7.get()), 4u);  // 8, 4, 2, 1
  for (uint32_t level = 0; level < 4; ++level)
    for (uint32_t f = 0; f < 6; ++f) {
      const OstrelKtx2Level face = ktx2_level_face(bc7.get(), level, f);
      ASSERT_EQ(face.size, level == 0 ? 64u : 16u);
      uint8_t decoded[64];
      ASSERT_EQ(Ostrel_Bc7CodecDecodeBlock(face.data, decoded), 1);
      EXPECT_NEAR(decoded[0], f * 40, 2) << level << " " << f;
      EXPECT_NEAR(decoded[1], 250 - f * 40, 2) << level << " " << f;
    }

  std::vector<std::vector<float>> hdr;
  const float* hdr_pointers[6];
  for (int f = 0; f < 6; ++f) {
    hdr.emplace_back(4 * 4 * 3, 0.5f * (float)(f + 1));
    hdr_pointers[f] = hdr.back().data();
  }
  const std::string bc6h_path = dir.Path("sky6.ktx2");
  ASSERT_EQ(write_ktx2_bc6h_cubemap_with_generated_mips(bc6h_path.c_str(), 4, hdr_pointers, 0, 0), 1);
  Ktx2Ptr bc6h(ktx2_open(bc6h_path.c_str()));
  ASSERT_TRUE(bc6h);
  ASSERT_EQ(ktx2_level_count(bc6h.get()), 3u);  // 4, 2, 1
  for (uint32_t level = 0; level < 3; ++level)
    for (uint32_t f = 0; f < 6; ++f) {
      float decoded[48];
      ASSERT_EQ(Ostrel_Bc6hCodecDecodeBlock(ktx2_level_face(bc6h.get(), level, f).data, decoded), 1);
      EXPECT_NEAR(decoded[0], 0.5f * (float)(f + 1), 0.01f * (float)(f + 1)) << level << " " << f;
    }
  // A missing face and an unwritable path fail.
  face_pointers[3] = nullptr;
  EXPECT_EQ(write_ktx2_bc7_cubemap_with_generated_mips(dir.Path("x.ktx2").c_str(), 8, face_pointers, 1, 1, 0), 0);
  EXPECT_EQ(write_ktx2_rgba_with_generated_mips(dir.Path("no/such/folder/x.ktx2").c_str(), 2, 2, faces[0].data(), 0, 0),
            0);
  EXPECT_FALSE(vantis_test::HostPathExists(dir.Path("x.ktx2")));
}

}  // namespace
