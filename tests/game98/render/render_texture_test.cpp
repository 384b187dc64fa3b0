// Texture surfaces and the texture cache over the recording fake: uploads
// of opaque, colour-keyed and run-length coded images, sizes and square
// tiling, the cache's slots and reuse, eviction through the fake's
// out-of-video-memory answer, the full table and the flush.
#include "game98/render/render_texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "direct3d_fake.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_execute.h"
#include "game98/render/std3d_texture.h"
#include "port/session/startup.h"

using vantis_test::Direct3DFake;
using vantis_test::FakeSurfaceState;

namespace {

constexpr uint16_t kBackground = 0x0841;

class TextureCache : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetDirect3DLayer();
    fake_.MakeDisplay(64, 48);
    savedBackground_ = g_flightTextPalette[g_flightBackgroundPaletteIndex];
    g_flightTextPalette[g_flightBackgroundPaletteIndex] = kBackground;
  }
  void TearDown() override {
    vantis_test::ResetDirect3DLayer();
    g_flightTextPalette[g_flightBackgroundPaletteIndex] = savedBackground_;
  }
  void Open() {
    g_useHardware3D = 1;
    Renderer_InitD3DDevice();
    ASSERT_EQ(g_std3DDeviceOpen, 1);
    fake_.calls.clear();
  }
  // What the device texture of an entry was loaded with.
  const FakeSurfaceState* Loaded(const Std3DTextureCacheEntry* entry) const {
    auto found = fake_.loaded.find(entry->handle);
    return found != fake_.loaded.end() ? &found->second : nullptr;
  }
  // The loaded pixels as rows of 16-bit words.
  static std::vector<uint16_t> Pixels(const FakeSurfaceState& s) { return s.pixels; }
  int Uploads() const { return fake_.Count("CreateSurface texture system"); }

  uint16_t savedBackground_ = 0;
  Direct3DFake fake_;
};

std::vector<uint16_t> Palette(int n = 256) {
  std::vector<uint16_t> p(n);
  for (int i = 0; i < n; ++i) p[i] = (uint16_t)(0x1000 + i * 3);
  return p;
}

}  // namespace

TEST_F(TextureCache, AnOpaqueImageIsUploadedOnceThroughItsPaletteAndReusedFromItsEntry) {
  Open();
  const uint8_t pixels[8] = {0, 1, 2, 3, 4, 5, 6, 255};
  std::vector<uint16_t> palette = Palette();
  Std3DTextureCacheEntry* entry = RenderTexture_GetOrCreateOpaque(4, 2, palette.data(), pixels);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->resident, 1);
  EXPECT_EQ(entry->alphaFormat, 0);
  EXPECT_EQ(entry->width, 4);
  EXPECT_EQ(entry->height, 2);
  EXPECT_EQ(entry->pixelCount, 8);
  EXPECT_EQ(entry->tag, g_std3DTextureFrameTag);
  EXPECT_NE(entry->handle, 0u);
  EXPECT_EQ(g_texCacheCount, 1);
  EXPECT_EQ(g_pTexCacheTail, entry);
  const std::vector<std::string> expected = {"CreateSurface texture system", "Lock surface", "Unlock surface",
                                             "QueryInterface texture", "GetSurfaceDesc",
                                             "CreateSurface texture video", "QueryInterface texture", "Load",
                                             "GetHandle"};
  EXPECT_EQ(fake_.calls, expected);
  const FakeSurfaceState* loaded = Loaded(entry);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->caps, (DWORD)(DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY));
  EXPECT_EQ(loaded->format.dwGBitMask, 0x07E0u) << "the opaque format";
  EXPECT_EQ(loaded->keyed, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(loaded->pixels[i], palette[pixels[i]]) << i;
  EXPECT_EQ(fake_.State(entry->surface)->caps,
            (DWORD)(DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD));
  EXPECT_EQ(fake_.LiveObjects(), 7)
      << "Direct3D, device, viewport, buffer, Z buffer, and the device texture and its surface";

  // The same pixels again: the entry, no upload, now the most recent.
  const uint8_t other[4] = {1, 1, 1, 1};
  Std3DTextureCacheEntry* second = RenderTexture_GetOrCreateOpaque(2, 2, palette.data(), other);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(g_pTexCacheTail, second);
  std3D_LockExecuteBuffer();
  EXPECT_EQ(RenderTexture_GetOrCreateOpaque(4, 2, palette.data(), pixels), entry);
  std3D_ExecuteBuffer();
  EXPECT_EQ(Uploads(), 2);
  EXPECT_EQ(g_pTexCacheTail, entry);
  EXPECT_EQ(g_pTexCacheHead, second);
  EXPECT_EQ(entry->tag, g_std3DTextureFrameTag);
}

TEST_F(TextureCache, KeyedTexturesHideTheirZeroColouredPixelsAndKeepTheirOwnEntry) {
  Open();
  std::vector<uint16_t> palette = Palette(257);
  palette[3] = 0;    // transparent
  palette[9] = 0;    // the spare index
  palette[256] = 9;
  // Pixels whose home slot is not the last, so that the keyed one's is the
  // next slot.
  std::vector<uint8_t> memory(2048, 0);
  uint8_t* pixels = memory.data() + ((100 - ((uintptr_t)memory.data() & 1023)) & 1023);
  const uint8_t image[6] = {0, 3, 5, 3, 0, 7};
  std::memcpy(pixels, image, sizeof image);
  Std3DTextureCacheEntry* opaque = RenderTexture_GetOrCreateOpaque(3, 2, palette.data(), pixels);
  Std3DTextureCacheEntry* keyed = RenderTexture_GetOrCreateColorKey(3, 2, palette.data(), pixels);
  ASSERT_NE(opaque, nullptr);
  ASSERT_NE(keyed, nullptr);
  EXPECT_NE(opaque, keyed) << "the keyed variant of the same pixels is an image of its own";
  EXPECT_EQ(keyed - opaque, 1) << "keys one apart take neighbouring slots";
  // The emulation's transparency cap: the opaque format with a key on the
  // background colour, which the transparent pixels take.
  const FakeSurfaceState* loaded = Loaded(keyed);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(keyed->alphaFormat, 0);
  EXPECT_EQ(loaded->keyed, 1);
  EXPECT_EQ(loaded->key, kBackground);
  const uint16_t expected[6] = {palette[0], kBackground, palette[5], kBackground, palette[0], palette[7]};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(loaded->pixels[i], expected[i]) << i;
  EXPECT_EQ(palette[9], 0) << "the caller's palette is left as it was";
  EXPECT_EQ(palette[0], 0x1000);

  // Nothing visible: no texture.
  const uint8_t hidden[4] = {3, 3, 9, 3};
  const int uploads = Uploads();
  EXPECT_EQ(RenderTexture_GetOrCreateColorKey(2, 2, palette.data(), hidden), nullptr);
  EXPECT_EQ(Uploads(), uploads);
}

// The keyed getter copies the image into a scratch of 65,536 pixels; a
// larger image, which would be copied past its end, is refused.
TEST_F(TextureCache, ImagesLargerThanTheScratchAreRefused) {
  Open();
  std::vector<uint16_t> palette = Palette(257);
  palette[256] = 9;
  palette[9] = 0;
  std::vector<uint8_t> big(257 * 256, 5), fits(256 * 256, 5);
  EXPECT_EQ(RenderTexture_GetOrCreateColorKey(257, 256, palette.data(), big.data()), nullptr);
  const uint8_t code[] = {255};
  EXPECT_EQ(RenderTexture_GetOrCreateBitmap(257, 256, palette.data(), 257, code, 0), nullptr);
  EXPECT_EQ(Uploads(), 0);
  EXPECT_NE(RenderTexture_GetOrCreateColorKey(256, 256, palette.data(), fits.data()), nullptr);
}

TEST_F(TextureCache, SizesAreKeptWithin256AndASquareDeviceGetsTheImageTiled) {
  fake_.devices[0].hardware.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
  Open();
  std::vector<uint16_t> palette = Palette();
  struct Case {
    int32_t width, height;
    DWORD loadedWidth, loadedHeight;
  };
  const Case cases[] = {{64, 32, 64, 64}, {64, 24, 64, 72}, {16, 64, 64, 64}, {8, 8, 8, 8}, {300, 10, 256, 260}};
  std::vector<std::vector<uint8_t>> images;
  for (const Case& c : cases) {
    std::vector<uint8_t>& image = images.emplace_back((size_t)c.width * c.height);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) image[(size_t)y * c.width + x] = (uint8_t)(x * 7 + y * 3);
    Std3DTextureCacheEntry* entry = RenderTexture_GetOrCreateOpaque(c.width, c.height, palette.data(), image.data());
    ASSERT_NE(entry, nullptr) << c.width;
    const FakeSurfaceState* loaded = Loaded(entry);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, c.loadedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(loaded->height, c.loadedHeight) << c.width << "x" << c.height;
    EXPECT_EQ(entry->pixelCount, (int32_t)(c.loadedWidth * c.loadedHeight));
    const int32_t w = c.width < 256 ? c.width : 256, h = c.height;
    bool same = true;
    for (DWORD y = 0; y < loaded->height; ++y)
      for (DWORD x = 0; x < loaded->width; ++x)
        same &= loaded->pixels[y * loaded->width + x] == palette[image[(size_t)(y % h) * c.width + x % w]];
    EXPECT_TRUE(same) << c.width << "x" << c.height << ": the image repeated";
  }
}

TEST_F(TextureCache, AnImageWiderThan256IsCutOnADeviceOfAnyShape) {
  Open();
  std::vector<uint16_t> palette = Palette();
  std::vector<uint8_t> image(300 * 10);
  for (size_t i = 0; i < image.size(); ++i) image[i] = (uint8_t)(i % 300 % 251);
  Std3DTextureCacheEntry* entry = RenderTexture_GetOrCreateOpaque(300, 10, palette.data(), image.data());
  ASSERT_NE(entry, nullptr);
  const FakeSurfaceState* loaded = Loaded(entry);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->width, 256u);
  EXPECT_EQ(loaded->height, 10u);
  EXPECT_EQ(loaded->pixels[9 * 256 + 255], palette[image[9 * 300 + 255]]);
}

TEST_F(TextureCache, ADeviceWithAlphaTexturesAndNoKeysTakesTransparentTexturesAs1555) {
  fake_.devices[0].hardware.dpcTriCaps.dwTextureCaps &= ~(DWORD)D3DPTEXTURECAPS_TRANSPARENCY;
  Open();
  std::vector<uint16_t> palette(257, 0);
  palette[1] = 0xF800;  // red
  palette[2] = 0x07E0;  // green
  palette[3] = 0xFFFF;  // white
  palette[256] = 9;
  const uint8_t pixels[4] = {1, 2, 3, 4};  // 4 is transparent
  Std3DTextureCacheEntry* entry = RenderTexture_GetOrCreateColorKey(2, 2, palette.data(), pixels);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->alphaFormat, 1);
  const FakeSurfaceState* loaded = Loaded(entry);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->format.dwRGBAlphaBitMask, 0x8000u);
  EXPECT_EQ(loaded->keyed, 0);
  EXPECT_EQ(loaded->pixels[0], 0xFC00) << "red, opaque";
  EXPECT_EQ(loaded->pixels[1], 0x83E0) << "green, opaque";
  EXPECT_EQ(loaded->pixels[2], 0xFFFF) << "white, opaque";
  // The background colour 0x0841 (1, 2, 1) without alpha: 5 bits of green
  // keep its top four.
  EXPECT_EQ(loaded->pixels[3], 0x0421) << "the transparent pixel: entry 0, no alpha";
  EXPECT_EQ(g_pStd3DCurDevice->alphaTextures, 1) << "the flag is kept";
}

TEST_F(TextureCache, RunLengthCodeDecodesIntoRowsThatItsEndsClear) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    int32_t packing, width, height;
    std::vector<uint8_t> pixels;
    int32_t highest;
  };
  const Case cases[] = {
      {"packed runs of k = 4", {0x52, 0x30, 254, 0x11, 255}, 4, 4, 2, {5, 5, 5, 3, 1, 1, 0, 0}, 5},
      {"k = 0: one pixel each", {7, 8, 254, 9, 255}, 0, 3, 2, {7, 8, 0, 9, 0, 0}, 9},
      {"k = 8: base colour, length + 1", {251, 4, 0, 2, 255}, 8, 4, 1, {4, 4, 4, 0}, 4},
      {"base modulo 256", {251, 0xFF, 0x01, 0x10, 255}, 4, 2, 1, {0, 0}, 0},
      {"long run without base, gap", {251, 100, 0, 253, 1, 200, 252, 0, 0x01, 255}, 4, 5, 1, {200, 200, 0, 100, 100}, 200},
      {"runs cut at the width", {253, 9, 6, 254, 253, 0, 2, 255}, 0, 3, 2, {6, 6, 6, 2, 0, 0}, 6},
      {"end of bitmap clears the rest", {1, 255, 5, 5}, 0, 2, 2, {1, 0, 0, 0}, 1},
      {"rows stop without an end code", {1, 254, 2, 254, 3, 254}, 0, 1, 2, {1, 2}, 2},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out((size_t)c.width * c.height, 0xEE);
    EXPECT_EQ(RenderTexture_DecodeBitmap(c.code.data(), c.packing, c.width, c.height, out.data()), c.highest) << c.name;
    EXPECT_EQ(out, c.pixels) << c.name;
  }
}

TEST_F(TextureCache, ABitmapTakesTheBackgroundColourAsItsTransparentEntry) {
  Open();
  std::vector<uint16_t> palette = Palette();
  const uint8_t code[] = {3, 252, 0, 2, 254, 255};  // k = 0: 3, gap, 2 / nothing
  Std3DTextureCacheEntry* entry = RenderTexture_GetOrCreateBitmap(4, 2, palette.data(), 256, code, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(palette[0], kBackground) << "the caller's palette takes the background colour";
  const FakeSurfaceState* loaded = Loaded(entry);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->keyed, 1);
  EXPECT_EQ(loaded->key, kBackground);
  const std::vector<uint16_t> expected = {palette[3], kBackground, palette[2], kBackground,
                                          kBackground, kBackground, kBackground, kBackground};
  EXPECT_EQ(loaded->pixels, expected);
  EXPECT_EQ(RenderTexture_GetOrCreateBitmap(4, 2, palette.data(), 256, code, 0), entry);
  EXPECT_EQ(Uploads(), 1);
}

// Only the entries the palette conversion wrote are read (the palette here
// ends its vector after them): a pixel of a colour past them is
// transparent, and a bitmap with no converted colour writes nothing into
// its palette.
TEST_F(TextureCache, ABitmapReadsOnlyItsConvertedColours) {
  Open();
  std::vector<uint16_t> palette = Palette(3);
  const uint16_t two = palette[2];
  const uint8_t code[] = {2, 5, 1, 200, 255};  // k = 0: colours 2, 5, 1, 200
  Std3DTextureCacheEntry* entry = RenderTexture_GetOrCreateBitmap(4, 2, palette.data(), 3, code, 0);
  ASSERT_NE(entry, nullptr);
  const FakeSurfaceState* loaded = Loaded(entry);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->key, kBackground);
  const std::vector<uint16_t> expected = {two, kBackground, palette[1], kBackground,
                                          kBackground, kBackground, kBackground, kBackground};
  EXPECT_EQ(loaded->pixels, expected);

  std::vector<uint16_t> none(1, 0x1234);
  const uint8_t other[] = {1, 255};
  EXPECT_NE(RenderTexture_GetOrCreateBitmap(2, 2, none.data(), 0, other, 0), nullptr);
  EXPECT_EQ(none[0], 0x1234) << "no converted entry 0 to take the background";
}

TEST_F(TextureCache, ImagesSharingAHomeSlotTakeNeighbouringSlotsAndFindThemAgainAfterAFlush) {
  Open();
  std::vector<uint16_t> palette = Palette();
  std::vector<uint8_t> memory(2048 + 8, 1);
  const uint8_t* a = memory.data();
  const uint8_t* b = memory.data() + 1024;  // the same low 10 bits
  Std3DTextureCacheEntry* ea = RenderTexture_GetOrCreateOpaque(2, 2, palette.data(), a);
  Std3DTextureCacheEntry* eb = RenderTexture_GetOrCreateOpaque(2, 2, palette.data(), b);
  ASSERT_NE(ea, nullptr);
  ASSERT_NE(eb, nullptr);
  EXPECT_EQ((eb - g_renderTextureCache) - (ea - g_renderTextureCache), 1);
  EXPECT_EQ(ea - g_renderTextureCache, (int64_t)((uintptr_t)a & 1023));

  const int live = fake_.LiveObjects();
  std3D_FlushTextureCache();
  EXPECT_EQ(fake_.LiveObjects(), live - 4) << "both device textures and their surfaces went";
  EXPECT_EQ(g_texCacheCount, 0);
  EXPECT_EQ(g_pTexCacheHead, nullptr);
  EXPECT_EQ(g_std3DTextureFrameTag, 1u);
  EXPECT_EQ(ea->resident, 0);
  EXPECT_EQ(RenderTexture_GetOrCreateOpaque(2, 2, palette.data(), b), eb);
  EXPECT_EQ(RenderTexture_GetOrCreateOpaque(2, 2, palette.data(), a), ea);
  EXPECT_EQ(Uploads(), 4) << "both uploaded anew";
}

TEST_F(TextureCache, OutOfVideoMemoryEvictsTheOldestTexturesButNeverOnesOfTheCurrentBatch) {
  Open();
  fake_.videoBudget = 3 * 64;
  std::vector<uint16_t> palette = Palette();
  std::vector<std::vector<uint8_t>> images(6, std::vector<uint8_t>(64, 2));
  images[5].resize(128, 2);  // 16 x 8: the room of two
  auto get = [&](int i, int32_t h = 8) { return RenderTexture_GetOrCreateOpaque(8, h, palette.data(), images[i].data()); };
  Std3DTextureCacheEntry* a = get(0);
  Std3DTextureCacheEntry* b = get(1);
  Std3DTextureCacheEntry* c = get(2);
  ASSERT_TRUE(a && b && c);
  std3D_LockExecuteBuffer();  // a new batch that uses a
  EXPECT_EQ(get(0), a);
  Std3DTextureCacheEntry* d = get(3);  // b is the oldest outside the batch
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(b->resident, 0);
  EXPECT_EQ(a->resident, 1);
  EXPECT_EQ(c->resident, 1);
  EXPECT_EQ(fake_.Count("CreateSurface texture video"), 5) << "one refused, then one that fit";
  // Two textures' room: c goes, then a is in the batch: the upload fails
  // and nothing of the batch is released.
  Std3DTextureCacheEntry* e = RenderTexture_GetOrCreateOpaque(16, 8, palette.data(), images[5].data());
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(c->resident, 0);
  EXPECT_EQ(a->resident, 1);
  EXPECT_EQ(d->resident, 1);
  EXPECT_EQ(g_texCacheCount, 2);
  std3D_ExecuteBuffer();
  // In the next batch the same upload evicts the oldest until its own
  // number of pixels is freed: a and d.
  std3D_LockExecuteBuffer();
  e = RenderTexture_GetOrCreateOpaque(16, 8, palette.data(), images[5].data());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(a->resident, 0);
  EXPECT_EQ(d->resident, 0);
  EXPECT_EQ(g_texCacheCount, 1);
  EXPECT_EQ(g_pTexCacheHead, e);
  std3D_ExecuteBuffer();
}

// With all 1,024 entries resident the lookup must not hand out the home
// slot's entry, another image's texture, as a hit: the oldest texture
// outside the current batch gives up its entry, and with none the image has
// no texture.
TEST_F(TextureCache, AFullTableGivesTheOldestEntryOutsideTheBatchToANewImage) {
  Open();
  std::vector<uint16_t> palette = Palette();
  std::vector<uint8_t> memory(1025 * 4, 3);
  for (int i = 0; i < 1024; ++i)
    ASSERT_NE(RenderTexture_GetOrCreateOpaque(2, 2, palette.data(), memory.data() + 4 * i), nullptr) << i;
  EXPECT_EQ(g_texCacheCount, 1024);
  const uint8_t* extra = memory.data() + 4 * 1024;
  EXPECT_EQ(RenderTexture_GetOrCreateOpaque(2, 2, palette.data(), extra), nullptr) << "all are in this batch";
  EXPECT_EQ(g_texCacheCount, 1024);

  std3D_LockExecuteBuffer();
  Std3DTextureCacheEntry* oldest = g_pTexCacheHead;
  Std3DTextureCacheEntry* entry = RenderTexture_GetOrCreateOpaque(2, 2, palette.data(), extra);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry, oldest);
  EXPECT_EQ(g_renderTextureCacheKeys[entry - g_renderTextureCache], (uint64_t)(uintptr_t)extra);
  EXPECT_EQ(g_texCacheCount, 1024);
  // The first image lost its texture and finds an entry again: the next
  // oldest.
  Std3DTextureCacheEntry* next = g_pTexCacheHead;
  EXPECT_EQ(RenderTexture_GetOrCreateOpaque(2, 2, palette.data(), memory.data()), next);
  std3D_ExecuteBuffer();
}
