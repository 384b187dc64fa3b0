// Image services: KTX2 uploads level by level and face by face, the cache's
// keys and overrides, and RGBA8 uploads with premultiplied alpha and mips,
// checked by drawing the textures and reading the pixels back.
#include "ostrel/draw2d/image_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/draw2d/draw_list.h"
#include "ostrel/draw2d/ktx2.h"
#include "ostrel/files/vfs.h"
#include "ostrel/gpu/command_buffer.h"
#include "ostrel/platform/core.h"
#include "support/byte_builder.h"
#include "support/gpu_frames.h"
#include "support/ktx2_writer.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using vantis_test::Near;
using vantis_test::Rgba;

namespace {

// The fixture gives each test its own cache, draw list and temporary directory. A test writes KTX2
// files, loads them through a command buffer, submits that buffer and then draws the texture to
// compare its texels with the bytes it wrote.
class ImageCache : public vantis_test::OstrelRunning {
 protected:
  void SetUp() override {
    // The base set-up runs before the cache and the list are created, and TearDown mirrors the
    // order, so both objects live strictly inside what the base class starts and stops.
    OstrelRunning::SetUp();
    cache_ = Ostrel_ImageCacheCreate();
    list_ = OstrelDrawList_Create(16);
  }
  void TearDown() override {
    Ostrel_ImageCacheDestroy(cache_);
    OstrelDrawList_Destroy(list_);
    OstrelRunning::TearDown();
  }
  std::string WriteFile(const std::string& name, const vantis_test::Ktx2File& file) {
    std::string path = dir_.Path(name);
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void. A
    // failed write is recorded and the path is still returned.
    EXPECT_TRUE(vantis_test::WriteBytesToFile(path, vantis_test::WriteKtx2(file)));
    return path;
  }
  // The texture's level 0 drawn 1:1 with nearest sampling into a target and read back.
  vantis_test::TargetImage Draw(OstrelTexture* texture, int w, int h) {
    // The draw goes into a command buffer of its own, so callers submit the buffer that holds the
    // texture's upload before they call this.
    OstrelRenderTarget* target = vantis_test::MakeRenderTarget(w, h);
    OstrelDrawList_Begin(list_, target, w, h, 0, nullptr);
    OstrelDrawSprite sprite;
    std::memset(&sprite, 0, sizeof sprite);
    sprite.texture = texture;
    // The source extent stays 1 for every texture size, while the destination extent is given in
    // pixels. Both offsets keep the zero from the memset.
    sprite.source[2] = sprite.source[3] = 1;
    sprite.destination[2] = (float)w;
    sprite.destination[3] = (float)h;
    for (float& c : sprite.color) c = 1;
    OstrelDrawList_AddSprite(list_, &sprite);  // opaque: the texels as stored
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    OstrelDrawList_Render(list_, cb);
    // The render has to be submitted before the target is read back, or the read would find none
    // of it.
    EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
    vantis_test::TargetImage image = vantis_test::ReadTarget(target);
    // The returned image stays usable after the target is gone: callers read its pixels only after
    // this point.
    Ostrel_DestroyRenderTarget(target);
    return image;
  }
  // The index counts whole texels in row order, not bytes: index 3 reads bytes 12 to 15. Nothing
  // checks the range, so the caller must keep index * 4 + 3 inside the vector.
  static Rgba Texel(const std::vector<uint8_t>& bytes, size_t index) {
    return Rgba{bytes[index * 4], bytes[index * 4 + 1], bytes[index * 4 + 2], bytes[index * 4 + 3]};
  }
  vantis_test::TempDir dir_;
  OstrelImageCache* cache_ = nullptr;
  OstrelDrawList* list_ = nullptr;
};

TEST_F(ImageCache, SamePathLoadsOnceAndUploadsEveryLevelInOneBatch) {
  // 4 x 2 with three levels is the full chain: 4 x 2, 2 x 1 and 1 x 1. Hence the mip count of 3
  // and the three uploads expected below.
  vantis_test::Ktx2File file = vantis_test::Ktx2Rgba8(4, 2, 3);
  std::string path = WriteFile("a.ktx2", file);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  OstrelImage* image = Ostrel_ImageCacheLoad(cache_, cb, path.c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 4);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(Ostrel_TextureGetMipCount(image->texture), 3);
  OstrelUploadUsage usage;
  Ostrel_CommandBufferGetUploadUsage(cb, &usage);
  EXPECT_EQ(usage.texture_uploads, 3u);
  EXPECT_EQ(usage.copy_batches, 1u);
  // The second load must return the very same image, and the upload count read next must still be
  // 3: a hit records no new work.
  EXPECT_EQ(Ostrel_ImageCacheLoad(cache_, cb, path.c_str()), image);
  Ostrel_CommandBufferGetUploadUsage(cb, &usage);
  EXPECT_EQ(usage.texture_uploads, 3u);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  // A hit needs no command buffer.
  EXPECT_EQ(Ostrel_ImageCacheLoad(cache_, nullptr, path.c_str()), image);
  // This path was never loaded or written, so there is neither an entry to hit nor a file to read,
  // and the result is null.
  EXPECT_EQ(Ostrel_ImageCacheLoad(cache_, nullptr, dir_.Path("other.ktx2").c_str()), nullptr);

  vantis_test::TargetImage pixels = Draw(image->texture, 4, 2);
  // i walks the texels in row order, so i = 6 is column 2 of row 1. The tolerance of 0 demands the
  // exact bytes of level 0.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Near(pixels.At(i % 4, i / 4), Texel(file.levels[0], (size_t)i), 0)) << i;
}

TEST_F(ImageCache, VfsLoadsAreKeyedByRootAndPath) {
  vantis_test::Ktx2File file = vantis_test::Ktx2Rgba8(2, 2, 1);
  OstrelVfs* vfs = Ostrel_GetVfs();
  // The asset root points at the temporary directory, so the relative name "tex.ktx2" used below
  // reaches the file written next.
  ASSERT_EQ(OstrelVfs_SetRoot(vfs, OSTREL_VFS_ROOT_ASSET, dir_.path().c_str()), 1);
  WriteFile("tex.ktx2", file);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  OstrelImage* image = Ostrel_ImageCacheLoadVfs(cache_, cb, vfs, OSTREL_VFS_ROOT_ASSET, "tex.ktx2", 0);
  ASSERT_NE(image, nullptr);
  // The key is the root's number, a colon and the path. The prefix keeps equal paths under
  // different roots apart.
  EXPECT_STREQ(cache_->head->key, "0:tex.ktx2");
  EXPECT_EQ(Ostrel_ImageCacheLoadVfs(cache_, cb, vfs, OSTREL_VFS_ROOT_ASSET, "tex.ktx2", 0), image);
  // The image is cached by now, yet a null command buffer still gives null. Ostrel_ImageCacheLoad
  // differs here: it serves hits without one.
  EXPECT_EQ(Ostrel_ImageCacheLoadVfs(cache_, nullptr, vfs, OSTREL_VFS_ROOT_ASSET, "tex.ktx2", 0), nullptr)
      << "the VFS load wants its command buffer before anything else";
  // Only the last argument changes from the earlier call, and the same image comes back, so that
  // argument is not part of the key.
  EXPECT_EQ(Ostrel_ImageCacheLoadVfs(cache_, cb, vfs, OSTREL_VFS_ROOT_ASSET, "tex.ktx2", 8), image)
      << "a hit reads nothing";
  // The same path under the user root must not find the entry stored for the asset root.
  EXPECT_EQ(Ostrel_ImageCacheLoadVfs(cache_, cb, vfs, OSTREL_VFS_ROOT_USER, "tex.ktx2", 0), nullptr);
  EXPECT_EQ(Ostrel_ImageCacheLoadVfs(cache_, cb, vfs, OSTREL_VFS_ROOT_ASSET, std::string(570, 'a').c_str(), 0),
            nullptr);
  // The refused loads above leave the command buffer usable: it still submits, and with it the
  // upload of the one image that loaded.
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  vantis_test::TargetImage pixels = Draw(image->texture, 2, 2);
  // Column 1 of row 1 in an image 2 wide is texel 1 * 2 + 1 = 3.
  EXPECT_TRUE(Near(pixels.At(1, 1), Texel(file.levels[0], 3), 0));
}

TEST_F(ImageCache, OverridesShadowAndReplaceOnlyTheirKey) {
  std::string a = WriteFile("a.ktx2", vantis_test::Ktx2Rgba8(2, 2, 1));
  std::string b = WriteFile("b.ktx2", vantis_test::Ktx2Rgba8(4, 4, 1));
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_NE(Ostrel_ImageCacheLoad(cache_, cb, a.c_str()), nullptr);
  OstrelImage* loaded_b = Ostrel_ImageCacheLoad(cache_, cb, b.c_str());
  ASSERT_NE(loaded_b, nullptr);
  // Kept so that later lookups can show that "b" still holds this same texture and was not
  // reloaded or replaced.
  OstrelTexture* texture_b = loaded_b->texture;
  // Submitted before the override below destroys the texture of "a", because this buffer carries
  // that texture's upload.
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);

  OstrelTextureDesc desc = {8, 8, 1, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED, 0};
  OstrelTexture* mine = Ostrel_CreateTexture(&desc);
  // Replaces (and destroys) the loaded texture under "a"; "b" stays.
  Ostrel_ImageCacheSetOverride(cache_, a.c_str(), mine, 8, 8);
  // With a null command buffer nothing can be loaded, so these lookups report only what the cache
  // already holds.
  OstrelImage* hit = Ostrel_ImageCacheLoad(cache_, nullptr, a.c_str());
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->texture, mine);
  EXPECT_EQ(hit->width, 8);
  EXPECT_EQ(Ostrel_ImageCacheLoad(cache_, nullptr, b.c_str())->texture, texture_b);
  // Clearing an override of a key that only has a loaded entry does nothing.
  Ostrel_ImageCacheClearOverride(cache_, b.c_str());
  EXPECT_EQ(Ostrel_ImageCacheLoad(cache_, nullptr, b.c_str())->texture, texture_b);
  // Clearing every override keeps the loaded entries and the caller's texture alive.
  Ostrel_ImageCacheSetOverride(cache_, "extra", mine, 8, 8);
  Ostrel_ImageCacheClearOverrides(cache_);
  // Clearing does not bring the loaded image back: its texture was destroyed when the override
  // replaced it, so "a" is now a plain miss.
  EXPECT_EQ(Ostrel_ImageCacheLoad(cache_, nullptr, a.c_str()), nullptr);
  EXPECT_EQ(Ostrel_ImageCacheLoad(cache_, nullptr, "extra"), nullptr);
  EXPECT_EQ(Ostrel_ImageCacheLoad(cache_, nullptr, b.c_str())->texture, texture_b);
  // Reading the width shows that the texture outlived both of its overrides. The caller still owns
  // it and destroys it at the end of the test.
  EXPECT_EQ(Ostrel_TextureGetWidth(mine), 8);
  // Invalid overrides change nothing.
  Ostrel_ImageCacheSetOverride(cache_, b.c_str(), mine, 0, 8);
  Ostrel_ImageCacheSetOverride(cache_, "", mine, 8, 8);
  EXPECT_EQ(Ostrel_ImageCacheLoad(cache_, nullptr, b.c_str())->texture, texture_b);
  Ostrel_ImageCacheInvalidate(cache_, b.c_str());
  EXPECT_EQ(Ostrel_ImageCacheLoad(cache_, nullptr, b.c_str()), nullptr);
  // "b" was the last entry. An empty list also proves that the refused overrides left nothing
  // behind.
  EXPECT_EQ(cache_->head, nullptr);
  Ostrel_DestroyTexture(mine);
}

TEST_F(ImageCache, LongKeysAreCutTo511Characters) {
  OstrelTextureDesc desc = {1, 1, 1, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED, 0};
  OstrelTexture* texture = Ostrel_CreateTexture(&desc);
  std::string key(600, 'k');
  // Index 510 is the last character that survives a cut to 511, so the mark shows that the start
  // of the key is kept and exactly where it ends.
  key[510] = 'x';
  Ostrel_ImageCacheSetOverride(cache_, key.c_str(), texture, 1, 1);
  ASSERT_NE(cache_->head, nullptr);
  EXPECT_EQ(std::strlen(cache_->head->key), 511u);
  EXPECT_EQ(cache_->head->key[510], 'x');
  // The 511-character prefix finds the entry that was stored under 600 characters. Long keys
  // therefore have to differ within their first 511 characters to be told apart.
  EXPECT_NE(Ostrel_ImageCacheLoad(cache_, nullptr, key.substr(0, 511).c_str()), nullptr);
  // Cleared before the texture is destroyed, so that no entry is left pointing at it.
  Ostrel_ImageCacheClearOverrides(cache_);
  Ostrel_DestroyTexture(texture);
}

// Each face of a cube map lands in its own layer: copied out of the cube
// into a target and read back.
TEST_F(ImageCache, CubeMapsUploadEveryFaceToItsLayer) {
  // The last argument is the face count: six faces with two levels each, 2 x 2 and 1 x 1, give the
  // 12 uploads expected below.
  vantis_test::Ktx2File file = vantis_test::Ktx2Rgba8(2, 2, 2, 6);
  std::string path = WriteFile("sky.ktx2", file);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  OstrelTexture* cube = Ostrel_ImageLoadCubemapKtx2(cb, path.c_str());
  ASSERT_NE(cube, nullptr);
  OstrelUploadUsage usage;
  Ostrel_CommandBufferGetUploadUsage(cb, &usage);
  EXPECT_EQ(usage.texture_uploads, 12u);
  EXPECT_EQ(cube->layer_count, 6);
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(2, 2);
  // Each pass copies a face's level 0 over the whole target and then its level 1 over one corner,
  // so a single read-back checks both. The order matters: the other way round, level 0 would
  // overwrite the corner.
  for (uint32_t face = 0; face < 6; ++face) {
    OstrelTextureCopy copy;
    // Zeroing picks mip 0 and destination offset 0 for the first copy. The second copy reuses the
    // struct and changes only what differs.
    std::memset(&copy, 0, sizeof copy);
    copy.source = cube;
    copy.source_layer = face;
    copy.destination = target;
    copy.width = copy.height = 2;
    ASSERT_EQ(Ostrel_CopyTextureCmd(cb, &copy), 1);
    // The face's 1 x 1 second level into the target's bottom-right texel.
    copy.source_mip = 1;
    copy.destination_x = copy.destination_y = 1;
    copy.width = copy.height = 1;
    ASSERT_EQ(Ostrel_CopyTextureCmd(cb, &copy), 1);
    ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
    vantis_test::TargetImage pixels = vantis_test::ReadTarget(target);
    // A level stores its faces one after another. At 4 texels a face, texel (1, 0) of face 2 is
    // index 2 * 4 + 1 = 9. Level 1 has one texel a face, so there the face number is the index.
    EXPECT_TRUE(Near(pixels.At(1, 0), Texel(file.levels[0], face * 4 + 1), 0)) << face;
    EXPECT_TRUE(Near(pixels.At(1, 1), Texel(file.levels[1], face), 0)) << face;
    // A submitted buffer is spent, so each pass leaves a new one for the next. The first pass used
    // the buffer that recorded the uploads, and the one left after the last pass is cancelled.
    cb = Ostrel_AcquireCommandBuffer();
  }
  Ostrel_CancelCommandBuffer(cb);
  Ostrel_DestroyRenderTarget(target);
  Ostrel_DestroyTexture(cube);

  vantis_test::LogCapture log;
  std::string flat = WriteFile("flat.ktx2", vantis_test::Ktx2Rgba8(2, 2, 1));
  cb = Ostrel_AcquireCommandBuffer();
  EXPECT_EQ(Ostrel_ImageLoadCubemapKtx2(cb, flat.c_str()), nullptr);
  EXPECT_TRUE(log.Contains(flat + ": expected KTX2 cube map (faces=1)"));
  OstrelVfs* vfs = Ostrel_GetVfs();
  ASSERT_EQ(OstrelVfs_SetRoot(vfs, OSTREL_VFS_ROOT_ASSET, dir_.path().c_str()), 1);
  EXPECT_EQ(Ostrel_ImageLoadCubemapKtx2Vfs(cb, vfs, OSTREL_VFS_ROOT_ASSET, "flat.ktx2", 0), nullptr);
  // This wording has an "a" that the message of the host-file loader lacks, so the earlier line in
  // the same capture cannot satisfy this check.
  EXPECT_TRUE(log.Contains("flat.ktx2: expected a KTX2 cube map"));
  // The buffer that saw two refusals still takes a good cube map and submits.
  OstrelTexture* from_vfs = Ostrel_ImageLoadCubemapKtx2Vfs(cb, vfs, OSTREL_VFS_ROOT_ASSET, "sky.ktx2", 0);
  EXPECT_NE(from_vfs, nullptr);
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  Ostrel_DestroyTexture(from_vfs);
}

// The upload checks the bytes against the region once more: an image record
// that did not come from the reader cannot make it read past its data.
TEST_F(ImageCache, UploadRefusesLevelsShorterThanTheirRegion) {
  // A 2 x 2 RGBA8 region needs 2 * 2 * 4 = 16 bytes, so 15 is short by a single byte.
  uint8_t bytes[15] = {};
  OstrelKtx2LevelEntry level = {bytes, sizeof bytes, 2, 2};
  OstrelKtx2 image;
  std::memset(&image, 0, sizeof image);
  image.format = OSTREL_TEXTURE_RGBA8;
  image.width = image.height = 2;
  image.level_count = image.face_count = 1;
  // The record only points at the local level entry, which in turn points at the local bytes, so
  // all three must outlive the upload call.
  image.levels = &level;
  vantis_test::LogCapture log;
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  EXPECT_EQ(Ostrel_ImageUploadKtx2(cb, &image, "hand-made"), nullptr);
  EXPECT_TRUE(log.Contains("KTX2 mip/face batch upload failed (hand-made)"));
  Ostrel_CancelCommandBuffer(cb);
}

TEST_F(ImageCache, UploadRefusesMoreLevelsThanTheTextureCanHave) {
  // A hand-made image (the reader refuses these) of 1 x 1 with every level
  // naming the same 4 bytes: the GPU layer refuses to create the texture
  // rather than asking the device for levels it cannot have (and checking
  // uploads against levels 32 and beyond).
  uint8_t texel[4] = {10, 20, 30, 255};
  for (uint32_t count : {2u, 5u, 33u, 40u}) {
    SCOPED_TRACE(count);
    std::vector<OstrelKtx2LevelEntry> levels(count, OstrelKtx2LevelEntry{texel, sizeof texel, 1, 1});
    OstrelKtx2 image;
    std::memset(&image, 0, sizeof image);
    image.format = OSTREL_TEXTURE_RGBA8;
    image.width = image.height = 1;
    image.level_count = count;
    image.face_count = 1;
    image.levels = levels.data();
    // A new capture for each count, so that the messages of an earlier pass cannot satisfy this
    // one.
    vantis_test::LogCapture log;
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    EXPECT_EQ(Ostrel_ImageUploadKtx2(cb, &image, "hand-made"), nullptr);
    // Two messages are expected: the texture layer's with the size and the limit, then the
    // uploader's with the label it was given.
    EXPECT_TRUE(log.Contains("Ostrel texture 1x1 cannot have " + std::to_string(count) + " mip levels (at most 1)"));
    EXPECT_TRUE(log.Contains("KTX2 texture creation failed (hand-made)"));
    Ostrel_CancelCommandBuffer(cb);
  }
  // The longest chain of the larger side is created; one level more is not.
  const OstrelTextureDesc desc = {8, 3, 4, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED, 0};
  OstrelTexture* texture = Ostrel_CreateTexture(&desc);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(Ostrel_TextureGetMipCount(texture), 4);
  Ostrel_DestroyTexture(texture);
  const OstrelTextureDesc longer = {8, 3, 5, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED, 0};
  EXPECT_EQ(Ostrel_CreateTexture(&longer), nullptr);
}

TEST_F(ImageCache, Rgba8UploadsPremultiplyAndBuildTheMipChain) {
  struct MipCase {
    int32_t width, height, mips, count;
  };
  // The third number is a switch: 1 asks for the full chain, 0 for a single level. 256 halves
  // eight times to reach 1, which makes 9 levels; 5 goes 5, 2, 1, which makes 3.
  const MipCase cases[] = {{1, 1, 1, 1}, {256, 64, 1, 9}, {256, 64, 0, 1}, {3, 5, 1, 3}, {1, 2, 1, 2}};
  for (const MipCase& c : cases) EXPECT_EQ(Ostrel_ImageMipCount(c.width, c.height, c.mips), c.count);

  // Rows of 2 pixels with 4 bytes of padding: straight alpha 128.
  const std::vector<uint8_t> pixels = {200, 100, 50, 128, 0, 0, 255, 255, 9, 9, 9, 9,
                                       255, 255, 255, 0,  10, 20, 30, 255, 9, 9, 9, 9};
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  // A row of 2 pixels takes 8 bytes, so a stride of 7 is refused with null.
  EXPECT_EQ(Ostrel_ImageUploadRgba8(cb, pixels.data(), 2, 2, 7, OSTREL_TEXTURE_RGBA8, 1, 0, 0, 0), nullptr);
  // The stride of 12 skips the padding. If rows were read as tight, the second one would begin
  // with the 9s and the check at (0, 1) would fail.
  OstrelTexture* texture = Ostrel_ImageUploadRgba8(cb, pixels.data(), 2, 2, 12, OSTREL_TEXTURE_RGBA8, 1, 0, 1, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(Ostrel_TextureGetMipCount(texture), 2);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  vantis_test::TargetImage image = Draw(texture, 2, 2);
  // 200 * 128 / 255 is about 100.4, and likewise 50.2 and 25.1. The tolerance of 1 leaves the
  // rounding open, while alpha 0 and alpha 255 must come out exact.
  EXPECT_TRUE(Near(image.At(0, 0), Rgba{100, 50, 25, 128}, 1));
  EXPECT_TRUE(Near(image.At(1, 0), Rgba{0, 0, 255, 255}, 0));
  EXPECT_TRUE(Near(image.At(0, 1), Rgba{0, 0, 0, 0}, 0));
  EXPECT_TRUE(Near(image.At(1, 1), Rgba{10, 20, 30, 255}, 0));
  Ostrel_DestroyTexture(texture);

  // Already premultiplied and tight: uploaded as given.
  cb = Ostrel_AcquireCommandBuffer();
  const std::vector<uint8_t> stored = {200, 100, 50, 128};
  texture = Ostrel_ImageUploadRgba8(cb, stored.data(), 1, 1, 4, OSTREL_TEXTURE_RGBA8, 1, 1, 1, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(Ostrel_TextureGetMipCount(texture), 1);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  // Another multiplication by alpha would turn 200 into about 100. A colour above its alpha coming
  // back unchanged shows that the bytes were left alone.
  EXPECT_TRUE(Near(Draw(texture, 1, 1).At(0, 0), Rgba{200, 100, 50, 128}, 0));
  Ostrel_DestroyTexture(texture);
}

}  // namespace
