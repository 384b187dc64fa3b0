// 2D draw lists: record caps, line and frame geometry, batching, the
// failures a frame can meet, and what a list draws, read back from lavapipe.
#include "ostrel/draw2d/draw_list.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ostrel/draw2d/image_cache.h"
#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

using vantis_test::Near;
using vantis_test::Rgba;

// GPU buffers that SDL refuses, for the storage failure no real device
// gives: this definition stands in for SDL's own in the test executable and
// passes every call through unless a test has asked for refusals.
static int g_refusedBuffers = 0;

// Linked into the executable, this definition is found before the one in SDL's shared library, so
// buffer requests made inside the engine pass through it as well. The function-local static
// resolves the real entry point once, on the first call, whether or not that call is then refused.
extern "C" SDL_GPUBuffer* SDLCALL SDL_CreateGPUBuffer(SDL_GPUDevice* device, const SDL_GPUBufferCreateInfo* info) {
  using Create = SDL_GPUBuffer*(SDLCALL*)(SDL_GPUDevice*, const SDL_GPUBufferCreateInfo*);
  // RTLD_NEXT starts the search after the object that makes the call. Looking the name up in the
  // default order would find this function again and recurse without end.
  static Create sdl_create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "SDL_CreateGPUBuffer"));
  // Each refusal uses up one count, so a value of 1 fails exactly one creation and the next one
  // reaches SDL.
  if (g_refusedBuffers > 0) {
    --g_refusedBuffers;
    // The storage test expects this text at the end of the engine's log line, so the two must
    // change together.
    SDL_SetError("buffer refused by the test");
    return nullptr;
  }
  return sdl_create(device, info);
}

namespace {

const float kRed[4] = {1, 0, 0, 1};
const float kHalfGreen[4] = {0, 0.5f, 0, 0.5f};  // premultiplied green at half alpha

// Owns the lists, textures and targets that tests get from its factory methods. A test must not
// destroy those itself, because TearDown destroys everything registered here.
class DrawList : public vantis_test::OstrelRunning {
 protected:
  // Lists go first because their records hold plain pointers to textures and each list points to
  // its target. All of it goes before the base class ends the engine run the objects belong to.
  void TearDown() override {
    for (OstrelDrawList* list : lists_) OstrelDrawList_Destroy(list);
    for (OstrelTexture* texture : textures_) Ostrel_DestroyTexture(texture);
    for (OstrelRenderTarget* target : targets_) Ostrel_DestroyRenderTarget(target);
    OstrelRunning::TearDown();
  }
  // The default of 0 asks the list for its own default capacity, which the first test finds to be
  // 4,096 records.
  OstrelDrawList* List(int32_t capacity = 0) {
    lists_.push_back(OstrelDrawList_Create(capacity));
    return lists_.back();
  }
  OstrelRenderTarget* Target(int w, int h) {
    targets_.push_back(vantis_test::MakeRenderTarget(w, h));
    return targets_.back();
  }
  // A texture of RGBA8 pixels given straight, uploaded premultiplied.
  OstrelTexture* Texture(const std::vector<uint8_t>& pixels, int w, int h) {
    // The upload gets a command buffer of its own and is submitted at once, so it is queued ahead
    // of any draw that samples the texture later in the test.
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    OstrelTexture* texture = Ostrel_ImageUploadRgba8(cb, pixels.data(), w, h, (uint64_t)w * 4, OSTREL_TEXTURE_RGBA8,
                                                     1, 0, 0, 0);
    EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
    textures_.push_back(texture);
    return texture;
  }
  // Covers the whole texture with a white tint that leaves the texels as they are. The memset
  // matters: a zero clip means unclipped, a zero sampler means nearest, and tests override just
  // the fields they are about.
  static OstrelDrawSprite Sprite(OstrelTexture* texture, float x, float y, float w, float h) {
    OstrelDrawSprite sprite;
    std::memset(&sprite, 0, sizeof sprite);
    sprite.texture = texture;
    // Source holds two corners, not an origin and a size: {0, 0, 1, 1} is the full texture, and
    // swapping elements 0 and 2 mirrors it.
    sprite.source[2] = sprite.source[3] = 1;
    sprite.destination[0] = x;
    sprite.destination[1] = y;
    sprite.destination[2] = w;
    sprite.destination[3] = h;
    for (float& c : sprite.color) c = 1;
    sprite.blend = OSTREL_DRAW_BLEND_PREMULTIPLIED;
    return sprite;
  }
  // Renders the list in a pass of its own and submits; returns the draws it made.
  uint32_t RenderAndSubmit(OstrelDrawList* list, std::string* failure = nullptr) {
    // The draw count is a running total shared by all lists, so the result is a difference. It
    // drops to 0 when the last list is destroyed, which cannot happen here because the list passed
    // in stays alive.
    uint32_t before = OstrelDrawList_DrawCount();
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    OstrelDrawList_Render(list, cb);
    // The reason is copied before the submit, after which the command buffer is no longer touched.
    // The submit's own result is ignored since some callers expect the frame to fail.
    if (failure) *failure = cb->failed ? cb->failure_reason : "";
    Ostrel_SubmitCommandBuffer(cb);
    return OstrelDrawList_DrawCount() - before;
  }
  std::vector<OstrelDrawList*> lists_;
  std::vector<OstrelTexture*> textures_;
  std::vector<OstrelRenderTarget*> targets_;
};

TEST_F(DrawList, RecordCapDropsWithOneWarningPerBegin) {
  OstrelDrawList* list = List(0);
  ASSERT_NE(list, nullptr);
  // A capacity of 0 selects the default, which the cap checks below rely on.
  EXPECT_EQ(list->capacity, 4096);
  OstrelDrawList_AddFill(list, 0, 0, 1, 1, kRed, 1, nullptr);
  EXPECT_EQ(list->count, 0) << "a list is closed until its first Begin";

  vantis_test::LogCapture log;
  OstrelDrawList_Begin(list, nullptr, 64, 64, 0, nullptr);
  // 4,099 additions against 4,096 records leave 3 dropped, yet only the first of the three logs a
  // warning.
  for (int i = 0; i < 4099; ++i) OstrelDrawList_AddFill(list, 0, 0, 1, 1, kRed, 1, nullptr);
  EXPECT_EQ(list->count, 4096);
  EXPECT_EQ(list->dropped, 3);
  EXPECT_EQ(log.Count("ostrel.scene: drawlist2d record cap (4096) hit; dropping"), 1);
  // Begin empties the list and rearms the warning, so the single drop below (4,097 against 4,096)
  // logs once more. The capture still holds the first warning, hence a total of 2.
  OstrelDrawList_Begin(list, nullptr, 64, 64, 0, nullptr);
  EXPECT_EQ(list->count, 0);
  for (int i = 0; i < 4097; ++i) OstrelDrawList_AddFill(list, 0, 0, 1, 1, kRed, 1, nullptr);
  EXPECT_EQ(log.Count("drawlist2d record cap (4096) hit"), 2);

  // Refused additions take no record and leave the cap alone.
  OstrelDrawList* small = List(2);
  // A width of 0 and a height of -3 are both raised to 1, so a list never keeps an empty or
  // negative size here.
  OstrelDrawList_Begin(small, nullptr, 0, -3, 0, nullptr);
  EXPECT_EQ(small->width, 1);
  EXPECT_EQ(small->height, 1);
  // Each of the next seven calls breaks a rule of its own: zero width, no color, zero thickness, a
  // w of 0 at a line's start, a negative depth numerator, no sprite, and a sprite without a
  // texture.
  OstrelDrawList_AddFill(small, 0, 0, 0, 5, kRed, 1, nullptr);
  OstrelDrawList_AddFill(small, 0, 0, 5, 5, nullptr, 1, nullptr);
  OstrelDrawList_AddLine(small, 0, 0, 5, 5, 0, kRed, 1, nullptr);
  // A projected line's depth is its numerator divided by the w of each end, so a w of 0 would have
  // no usable depth.
  OstrelDrawList_AddProjectedLine(small, 0, 0, 0, 5, 5, 1, 0, 1, kRed, 1, nullptr);
  OstrelDrawList_AddProjectedLine(small, 0, 0, 1, 5, 5, 1, -0.5f, 1, kRed, 1, nullptr);
  OstrelDrawList_AddSprite(small, nullptr);
  OstrelDrawSprite textureless = Sprite(nullptr, 0, 0, 1, 1);
  OstrelDrawList_AddSprite(small, &textureless);
  EXPECT_EQ(small->count, 0);
}

struct Rect {
  float x, y, w, h;
};

// Fills are stored as sprite instances, so this also reads the bands of a frame. The payload is
// raw bytes and is copied out instead of being cast; the record at index must be a fill or a
// sprite for the result to mean anything.
static Rect FillRect(const OstrelDrawList* list, int index) {
  OstrelDrawSpriteInstance instance;
  std::memcpy(&instance, list->records[index].payload, sizeof instance);
  return Rect{instance.destination[0], instance.destination[1], instance.destination[2], instance.destination[3]};
}

// Fixes the order of the bands as top, bottom, left, right, and the limit on thickness when a
// frame is small.
TEST_F(DrawList, FramesAreFourBandsNoThickerThanHalfTheirSides) {
  OstrelDrawList* list = List(16);
  OstrelDrawList_Begin(list, nullptr, 64, 64, 0, nullptr);
  OstrelDrawList_AddFrame(list, 10, 20, 30, 40, 2, kRed, 1, nullptr);
  ASSERT_EQ(list->count, 4);
  // For a 30 x 40 frame at (10, 20) with thickness 2, the bottom band starts at 20 + 40 - 2 = 58
  // and the right one at 10 + 30 - 2 = 38. The sides start at 22 and are 40 - 2 * 2 = 36 high, so
  // no corner is covered twice, which would show with a translucent color.
  const Rect expected[4] = {{10, 20, 30, 2}, {10, 58, 30, 2}, {10, 22, 2, 36}, {38, 22, 2, 36}};
  for (int i = 0; i < 4; ++i) {
    Rect r = FillRect(list, i);
    EXPECT_FLOAT_EQ(r.x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(r.y, expected[i].y) << i;
    EXPECT_FLOAT_EQ(r.w, expected[i].w) << i;
    EXPECT_FLOAT_EQ(r.h, expected[i].h) << i;
    // Fills sample the shared white texture, which lets them take the same path as sprites and
    // batch by the same state.
    EXPECT_EQ(list->records[i].texture, OstrelDrawList_WhiteTexture());
  }
  // 10 high with thickness 8: bands of 5 and nothing left for the sides.
  OstrelDrawList_Begin(list, nullptr, 64, 64, 0, nullptr);
  // Half of the shorter side is 5, so the thickness of 8 is cut to 5. The side bands would then be
  // 10 - 2 * 5 = 0 high and are not recorded, leaving two records.
  OstrelDrawList_AddFrame(list, 0, 0, 30, 10, 8, kRed, 1, nullptr);
  ASSERT_EQ(list->count, 2);
  EXPECT_FLOAT_EQ(FillRect(list, 0).h, 5);
  EXPECT_FLOAT_EQ(FillRect(list, 1).y, 5);
  // A thickness of 0 adds nothing, and the two earlier bands stay.
  OstrelDrawList_AddFrame(list, 0, 0, 30, 10, 0, kRed, 1, nullptr);
  EXPECT_EQ(list->count, 2);
}

// Lines and four-corner quads share this payload layout. As with FillRect, the caller must pick a
// record of the matching kind.
static OstrelDrawQuad4Block Quad(const OstrelDrawList* list, int index) {
  OstrelDrawQuad4Block block;
  std::memcpy(&block, list->records[index].payload, sizeof block);
  return block;
}

// Corners come in the order start, end on one side of the line, then start, end on the other. The
// per-corner w and depth values follow that same order.
TEST_F(DrawList, LinesBecomeSquareCappedQuads) {
  OstrelDrawList* list = List(8);
  OstrelDrawList_Begin(list, nullptr, 64, 64, 0, nullptr);
  // Half the thickness is 2, so the line from x = 10 to 20 is widened to y 8..12 and lengthened by
  // 2 at both ends to x 8..22.
  OstrelDrawList_AddLine(list, 10, 10, 20, 10, 4, kRed, 1, nullptr);
  // Ends that coincide: a thickness-sized square around the point.
  OstrelDrawList_AddLine(list, 5, 5, 5, 5, 2, kRed, 1, nullptr);
  // Runs from (0, 0) with w = 2 to (0, 30) with w = 4, with depth numerator 0.5 and thickness 2.
  // Half the thickness is 1, giving x -1..1 and y -1..31.
  OstrelDrawList_AddProjectedLine(list, 0, 0, 2, 0, 30, 4, 0.5f, 2, kRed, 1, nullptr);
  ASSERT_EQ(list->count, 3);
  const float horizontal[4][2] = {{8, 12}, {22, 12}, {8, 8}, {22, 8}};
  // With no direction to follow, the coinciding ends are treated as a horizontal line, so the
  // corner order matches that of the first line.
  const float square[4][2] = {{4, 6}, {6, 6}, {4, 4}, {6, 4}};
  const float vertical[4][2] = {{-1, -1}, {-1, 31}, {1, -1}, {1, 31}};
  const float (*expected[3])[2] = {horizontal, square, vertical};
  for (int q = 0; q < 3; ++q) {
    OstrelDrawQuad4Block block = Quad(list, q);
    EXPECT_EQ(list->records[q].kind, OSTREL_DRAW_KIND_QUAD4);
    for (int c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(block.corners[c][0], expected[q][c][0]) << q << " corner " << c;
      EXPECT_FLOAT_EQ(block.corners[c][1], expected[q][c][1]) << q << " corner " << c;
      EXPECT_FLOAT_EQ(block.corners[c][2], 0.5f);
    }
  }
  OstrelDrawQuad4Block plain = Quad(list, 0), projected = Quad(list, 2);
  // A plain line is not depth-tested and has w = 1 and depth 0 at its corners, so nothing in it
  // varies with perspective.
  EXPECT_EQ(list->records[0].depth_test, 0);
  EXPECT_FLOAT_EQ(plain.w[3], 1);
  EXPECT_FLOAT_EQ(plain.depth[3], 0);
  EXPECT_FLOAT_EQ(plain.color_a[0], 1);
  EXPECT_FLOAT_EQ(plain.color_b[3], 0);
  EXPECT_EQ(list->records[2].depth_test, 1);
  // The depth is the numerator over w: 0.5 / 2 = 0.25 at the start and 0.5 / 4 = 0.125 at the end.
  // The values alternate because starts and ends alternate in the corner order.
  const float w[4] = {2, 4, 2, 4}, depth[4] = {0.25f, 0.125f, 0.25f, 0.125f};
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(projected.w[c], w[c]);
    EXPECT_FLOAT_EQ(projected.depth[c], depth[c]);
  }
  // A four-corner quad's w of exactly 0 stands for 1.
  OstrelDrawQuad quad;
  std::memset(&quad, 0, sizeof quad);
  quad.texture = OstrelDrawList_WhiteTexture();
  quad.w[1] = 3;
  // A nonzero flag other than 1 checks that the record stores plain 1, so two quads with different
  // nonzero flags would not look like different state.
  quad.depth_test = 7;
  OstrelDrawList_AddQuad4(list, &quad);
  EXPECT_FLOAT_EQ(Quad(list, 3).w[0], 1);
  EXPECT_FLOAT_EQ(Quad(list, 3).w[1], 3);
  EXPECT_EQ(list->records[3].depth_test, 1);
}

// Out-of-range edge values are corrected rather than refused: negative radius, border and bevel
// become 0, and a softness below 1 becomes 1. Only an empty rectangle is turned away.
TEST_F(DrawList, RoundedRectanglesClampTheirEdges) {
  OstrelDrawList* list = List(8);
  OstrelDrawList_Begin(list, nullptr, 64, 64, 0, nullptr);
  OstrelDrawRoundedRect rect;
  std::memset(&rect, 0, sizeof rect);
  rect.rect[2] = rect.rect[3] = 10;
  rect.radius = -1;
  rect.border_width = -2;
  rect.bevel_width = -3;
  rect.softness = 0.25f;
  OstrelDrawList_AddRRect(list, &rect);
  ASSERT_EQ(list->count, 1);
  OstrelDrawRoundedInstance instance;
  std::memcpy(&instance, list->records[0].payload, sizeof instance);
  EXPECT_EQ(instance.radius, 0);
  EXPECT_EQ(instance.border_width, 0);
  EXPECT_EQ(instance.bevel_width, 0);
  EXPECT_EQ(instance.softness, 1);
  EXPECT_EQ(list->records[0].blend, OSTREL_DRAW_BLEND_PREMULTIPLIED);
  // With a height of 0 the addition takes no record, so the count stays at the 1 from before.
  rect.rect[3] = 0;
  OstrelDrawList_AddRRect(list, &rect);
  EXPECT_EQ(list->count, 1);
}

// Counts draws instead of looking at pixels. Order is kept, so only neighbors in the list can
// merge; equal records with something else between them stay apart.
TEST_F(DrawList, ConsecutiveEqualStateBecomesOneDraw) {
  OstrelRenderTarget* target = Target(32, 32);
  // 16 bytes are 2 x 2 opaque white RGBA texels.
  OstrelTexture* texture = Texture(std::vector<uint8_t>(16, 255), 2, 2);
  OstrelDrawList* list = List(64);
  const int32_t clip_a[4] = {0, 0, 16, 16}, clip_b[4] = {16, 0, 16, 16};

  OstrelDrawList_Begin(list, target, 32, 32, 0, nullptr);
  // The fills share the white texture, blend, sampler and clip and differ only in position, which
  // is instance data and does not split a batch.
  for (int i = 0; i < 4; ++i) OstrelDrawList_AddFill(list, (float)i, 0, 1, 1, kRed, 1, clip_a);
  EXPECT_EQ(RenderAndSubmit(list), 1u);

  OstrelDrawList_Begin(list, target, 32, 32, 0, nullptr);
  OstrelDrawSprite a = Sprite(texture, 0, 0, 4, 4), b = a;
  std::memcpy(a.clip, clip_a, sizeof a.clip);
  std::memcpy(b.clip, clip_b, sizeof b.clip);
  OstrelDrawList_AddSprite(list, &a);
  OstrelDrawList_AddSprite(list, &b);
  EXPECT_EQ(RenderAndSubmit(list), 2u) << "same texture, different clips";

  OstrelDrawList_Begin(list, target, 32, 32, 0, nullptr);
  // Copying a again gives b the same clip as a, so the sampler is the only difference left. The
  // run is a, then b twice: two draws for three sprites.
  b = a;
  b.sampler = OSTREL_DRAW_SAMPLER_LINEAR;
  OstrelDrawList_AddSprite(list, &a);
  OstrelDrawList_AddSprite(list, &b);
  OstrelDrawList_AddSprite(list, &b);
  EXPECT_EQ(RenderAndSubmit(list), 2u) << "different samplers";

  // Rounded rectangles batch by clip alone; a line between them splits the run.
  OstrelDrawList_Begin(list, target, 32, 32, 0, nullptr);
  OstrelDrawRoundedRect rect;
  std::memset(&rect, 0, sizeof rect);
  rect.rect[2] = rect.rect[3] = 4;
  for (int i = 0; i < 3; ++i) OstrelDrawList_AddRRect(list, &rect);
  OstrelDrawList_AddLine(list, 0, 0, 5, 5, 1, kRed, 1, nullptr);
  OstrelDrawList_AddLine(list, 0, 0, 5, 5, 1, kRed, 1, nullptr);
  OstrelDrawList_AddRRect(list, &rect);
  EXPECT_EQ(RenderAndSubmit(list), 4u) << "one rounded batch, two single lines, one rounded batch";
  EXPECT_EQ(list->rounded_count, 4);
  // The instance index counts rounded rectangles alone. Record 5 is the fourth of them, so it has
  // index 3 and the lines leave no gap in the rounded instance data.
  EXPECT_EQ(list->records[5].instance, 3);
}

// Each step breaks one requirement of a frame and reads the reason from the command buffer.
// Failing steps still end their pass and submit, since a failed command buffer must be handed back
// too.
TEST_F(DrawList, FailuresMarkTheCommandBuffer) {
  OstrelRenderTarget* target = Target(16, 16);
  OstrelDrawList* list = List(64);

  // Changed after preparation: must be prepared again.
  OstrelDrawList_Begin(list, target, 16, 16, 1, nullptr);
  OstrelDrawList_AddFill(list, 0, 0, 4, 4, kRed, 1, nullptr);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  // Prepare comes before the render pass begins; SDL GPU does not allow a copy pass while a render
  // pass is open, so data cannot be uploaded from inside RenderIntoPass.
  ASSERT_EQ(OstrelDrawList_Prepare(list, cb), 1);
  // One more record makes the earlier preparation stale, since the prepared data covers one fill
  // and the list now has two.
  OstrelDrawList_AddFill(list, 0, 0, 4, 4, kRed, 1, nullptr);
  OstrelRenderPassDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.command_buffer = cb;
  desc.color_target = target;
  OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
  ASSERT_NE(pass, nullptr);
  OstrelDrawList_RenderIntoPass(list, cb, pass, target);
  EXPECT_STREQ(cb->failure_reason, "2D draw list was not prepared before rendering");
  Ostrel_EndRenderPass(pass);
  // A command buffer marked as failed reports 0 on submit, which is how a frame's owner learns of
  // the failure.
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 0);

  // A target of another size than the list's.
  OstrelRenderTarget* other = Target(8, 8);
  cb = Ostrel_AcquireCommandBuffer();
  // The records survive the failed frame, so the same open list can be prepared again without a
  // new Begin. Its size is 16 x 16, while the pass below draws to 8 x 8.
  ASSERT_EQ(OstrelDrawList_Prepare(list, cb), 1);
  desc.command_buffer = cb;
  desc.color_target = other;
  pass = Ostrel_BeginRenderPass(&desc);
  OstrelDrawList_RenderIntoPass(list, cb, pass, other);
  EXPECT_STREQ(cb->failure_reason, "2D draw-list pass preparation failed");
  Ostrel_EndRenderPass(pass);
  Ostrel_SubmitCommandBuffer(cb);

  // A depth-tested line in a pass without depth.
  OstrelDrawList_Begin(list, target, 16, 16, 1, nullptr);
  OstrelDrawList_AddProjectedLine(list, 0, 0, 1, 8, 8, 1, 0.5f, 1, kRed, 1, nullptr);
  std::string failure;
  RenderAndSubmit(list, &failure);
  EXPECT_EQ(failure, "2D draw-list encoding failed");

  // A closed list has nothing to prepare.
  OstrelDrawList* closed = List(4);
  // The target is set by hand because Begin would set it but would also open the list. This way
  // the failure comes from the closed list and not from a missing target.
  closed->target = target;
  RenderAndSubmit(closed, &failure);
  EXPECT_EQ(failure, "2D draw-list preparation failed");
}

// Instance storage grows by doubling from 4,096 bytes and is kept while large
// enough; a buffer that cannot be made fails the frame, logged once until a
// preparation succeeds.
TEST_F(DrawList, InstanceStorageGrowsAndItsFailureIsLoggedOnce) {
  OstrelRenderTarget* target = Target(8, 8);
  // 400 records leave room for the 211 fills added in total, so the record cap plays no part in
  // the sizes.
  OstrelDrawList* list = List(400);
  OstrelDrawList_Begin(list, target, 8, 8, 1, nullptr);
  for (int i = 0; i < 51; ++i) OstrelDrawList_AddFill(list, 0, 0, 1, 1, kRed, 1, nullptr);  // 4,080 bytes
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_EQ(OstrelDrawList_Prepare(list, cb), 1);
  // At 80 bytes a fill, 51 fills take 4,080 bytes and just fit the smallest buffer of 4,096.
  EXPECT_EQ(list->sprite_buffer_size, 4096u);
  OstrelBuffer* first = list->sprite_buffer;
  ASSERT_EQ(OstrelDrawList_Prepare(list, cb), 1);
  EXPECT_EQ(list->sprite_buffer, first) << "kept while large enough";
  for (int i = 0; i < 100; ++i) OstrelDrawList_AddFill(list, 0, 0, 1, 1, kRed, 1, nullptr);  // 12,080 bytes
  ASSERT_EQ(OstrelDrawList_Prepare(list, cb), 1);
  // 151 fills need 12,080 bytes, so the size doubles from 4,096 past 8,192 to 16,384.
  EXPECT_EQ(list->sprite_buffer_size, 16384u);
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);

  vantis_test::LogCapture log;
  // 211 fills need 16,880 bytes, just over the 16,384 in place, so the next preparation has to ask
  // for 32,768.
  for (int i = 0; i < 60; ++i) OstrelDrawList_AddFill(list, 0, 0, 1, 1, kRed, 1, nullptr);  // 16,880 bytes
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Set again on each attempt because the refusal before it used up the count.
    g_refusedBuffers = 1;
    std::string failure;
    EXPECT_EQ(RenderAndSubmit(list, &failure), 0u);
    EXPECT_EQ(failure, "2D draw-list storage allocation failed");
  }
  g_refusedBuffers = 0;
  // Two failed attempts leave one line, which carries the requested size and SDL's error text.
  EXPECT_EQ(log.Count("ostrel.scene: drawlist2d storage allocation failed (32768 bytes): buffer refused by the test"), 1);
  EXPECT_EQ(list->sprite_buffer_size, 16384u) << "the old buffer stays until a new one exists";
  // With refusals off the same records go through without a new Begin, and all 211 fills still
  // merge into one draw.
  EXPECT_EQ(RenderAndSubmit(list), 1u);
  EXPECT_EQ(list->sprite_buffer_size, 32768u);
}

TEST_F(DrawList, TwentyFifthPipelineKeyFindsTheCacheFull) {
  OstrelRenderTarget* target = Target(8, 8);
  OstrelDrawList* list = List(64);
  vantis_test::LogCapture log;
  // Every blend value is a key of its own (all but 1 write opaquely).
  OstrelDrawList_Begin(list, target, 8, 8, 1, nullptr);
  // Every blend value differs from the one before it, so 24 fills make 24 draws as well as 24
  // pipeline keys. They fill the cache exactly, which requires that it holds no other keys when
  // the test starts.
  for (int blend = 0; blend < 24; ++blend) OstrelDrawList_AddFill(list, 0, 0, 1, 1, kRed, blend, nullptr);
  std::string failure;
  EXPECT_EQ(RenderAndSubmit(list, &failure), 24u);
  EXPECT_EQ(failure, "");
  // No Begin comes between, so the list now holds 25 fills and only the last one needs a new
  // pipeline.
  OstrelDrawList_AddFill(list, 0, 0, 1, 1, kRed, 24, nullptr);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(RenderAndSubmit(list, &failure), 24u) << "the draws before the failing run stay recorded";
    EXPECT_EQ(failure, "2D draw-list encoding failed");
  }
  // Unlike the storage failure, this one is logged on every attempt, hence 2.
  EXPECT_EQ(log.Count("ostrel.scene: blit pipeline cache full"), 2);
}

TEST_F(DrawList, EmptyListStillClearsItsTargetInItsOwnPass) {
  OstrelRenderTarget* target = Target(4, 4);
  OstrelDrawList* list = List(4);
  const float blue[4] = {0, 0, 1, 1};
  // The last argument is the clear color; Render applies it in the pass it opens, even with no
  // records to draw.
  OstrelDrawList_Begin(list, target, 4, 4, 0, blue);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  OstrelDrawList_Render(list, cb);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  EXPECT_TRUE(Near(vantis_test::ReadTarget(target).At(3, 3), Rgba{0, 0, 255, 255}));
  // Into a caller's pass an empty list does nothing, not even fail.
  cb = Ostrel_AcquireCommandBuffer();
  OstrelRenderPassDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.command_buffer = cb;
  desc.color_target = target;
  OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
  // The list was not prepared for this command buffer, which would fail a list with records. An
  // empty one returns before that matters.
  OstrelDrawList_RenderIntoPass(list, cb, pass, target);
  EXPECT_EQ(cb->failed, 0);
  Ostrel_EndRenderPass(pass);
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
}

// One frame of everything a list draws, checked pixel by pixel: a 2 x 2
// texture scaled up with nearest sampling, a mirrored copy, a red fill under a
// half-transparent green fill, a clipped fill, a rounded rectangle with a
// border, and two projected lines against a depth buffer (one in front, one
// behind).
TEST_F(DrawList, FrameReadBackShowsEdgesBlendingClippingAndDepth) {
  OstrelRenderTarget* target = Target(64, 64);
  OstrelRenderTargetDesc depth_desc;
  std::memset(&depth_desc, 0, sizeof depth_desc);
  depth_desc.width = depth_desc.height = 64;
  depth_desc.format = OSTREL_TEXTURE_D32F;
  depth_desc.sample_count = 1;
  // The fixture keeps no depth targets, so the test destroys this one itself at the end.
  OstrelDepthTarget* depth = Ostrel_CreateDepthTarget(&depth_desc);
  ASSERT_NE(depth, nullptr);
  // Texels: red, green / blue, white at half alpha (uploaded premultiplied).
  OstrelTexture* checker = Texture({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}, 2, 2);
  OstrelDrawList* list = List(64);
  const float black[4] = {0, 0, 0, 1};
  OstrelDrawList_Begin(list, target, 64, 64, 1, black);
  // Each texel covers 4 x 4 pixels: the first spans x 2 to 5 and the second 6 to 9, which is why
  // probes at 5 and 6 differ.
  OstrelDrawSprite sprite = Sprite(checker, 2, 2, 8, 8);
  OstrelDrawList_AddSprite(list, &sprite);
  OstrelDrawSprite mirrored = Sprite(checker, 12, 2, 8, 8);
  // Running the source from 1 down to 0 across the width puts the right-hand texel on the left.
  mirrored.source[0] = 1;
  mirrored.source[2] = 0;
  OstrelDrawList_AddSprite(list, &mirrored);
  OstrelDrawList_AddFill(list, 24, 2, 8, 8, kRed, 1, nullptr);
  // Covers x 28 to 35, the first half over red and the rest over black. Premultiplied blending
  // adds the source to half of what is there, so over red both channels end near 0.5 * 255, or
  // 128.
  OstrelDrawList_AddFill(list, 28, 2, 8, 8, kHalfGreen, 1, nullptr);
  // The clip is an origin and a size, so it keeps pixels 40 to 43 across and 4 to 7 down; 44 and 8
  // are the first outside.
  const int32_t clip[4] = {40, 4, 4, 4};
  OstrelDrawList_AddFill(list, 38, 2, 10, 10, kRed, 1, clip);
  OstrelDrawRoundedRect rect;
  std::memset(&rect, 0, sizeof rect);
  rect.rect[0] = 2;
  rect.rect[1] = 20;
  rect.rect[2] = 24;
  rect.rect[3] = 16;
  // Corner pixel (2, 20) has its center about 7.8 from the arc's center at (8, 26), well beyond
  // the radius of 6, so it stays black.
  rect.radius = 6;
  rect.border_width = 2;
  rect.softness = 1;
  const float fill[4] = {0, 0, 1, 1}, border[4] = {1, 1, 1, 1};
  std::memcpy(rect.fill_top, fill, sizeof fill);
  std::memcpy(rect.fill_bottom, fill, sizeof fill);
  std::memcpy(rect.border_color, border, sizeof border);
  OstrelDrawList_AddRRect(list, &rect);
  // Depth cleared to 0.5: reverse Z keeps what is nearer (greater).
  OstrelDrawList_AddProjectedLine(list, 40, 30, 2, 60, 30, 2, 1.2f, 2, kRed, 1, nullptr);   // depth 0.6: drawn
  OstrelDrawList_AddProjectedLine(list, 40, 40, 2, 60, 40, 2, 0.6f, 2, kRed, 1, nullptr);   // depth 0.3: hidden
  // Plain lines are not depth-tested, so this one shows despite its depth of 0. It covers y 49 to
  // 51, leaving pixel 52 untouched.
  OstrelDrawList_AddLine(list, 40, 50, 60, 50, 2, kRed, 1, nullptr);

  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_EQ(OstrelDrawList_Prepare(list, cb), 1);
  OstrelRenderPassDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.command_buffer = cb;
  desc.color_target = target;
  // The caller's pass does the clearing here, both of color and of depth. The memset left red,
  // green and blue at 0, so setting alpha alone gives opaque black.
  desc.clear_color = 1;
  desc.clear_color_value[3] = 1;
  desc.depth_target = depth;
  desc.clear_depth = 1;
  desc.clear_depth_value = 0.5f;
  OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
  ASSERT_NE(pass, nullptr);
  OstrelDrawList_RenderIntoPass(list, cb, pass, target);
  EXPECT_EQ(cb->failed, 0) << cb->failure_reason;
  Ostrel_EndRenderPass(pass);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  vantis_test::TargetImage image = vantis_test::ReadTarget(target);
  ASSERT_EQ(image.width, 64);

  const Rgba kBlack{0, 0, 0, 255}, kRedPx{255, 0, 0, 255}, kGreenPx{0, 255, 0, 255}, kBluePx{0, 0, 255, 255};
  struct Probe {
    int x, y;
    Rgba expected;
    const char* what;
  };
  const Probe probes[] = {
      {2, 2, kRedPx, "sprite's first texel at its top-left pixel"},
      {5, 5, kRedPx, "sprite's first texel up to the middle"},
      {6, 5, kGreenPx, "second texel from the middle on"},
      {2, 9, kBluePx, "third texel at the bottom-left"},
      {9, 9, Rgba{128, 128, 128, 255}, "white at half alpha over black"},
      {1, 2, kBlack, "left of the sprite"},
      {10, 2, kBlack, "right of the sprite"},
      {12, 2, kGreenPx, "mirrored: second texel on the left"},
      {19, 2, kRedPx, "mirrored: first texel on the right"},
      {25, 5, kRedPx, "red fill alone"},
      {30, 5, Rgba{128, 128, 0, 255}, "half green over red"},
      {34, 5, Rgba{0, 128, 0, 255}, "half green over black"},
      {40, 4, kRedPx, "clip's top-left corner"},
      {43, 7, kRedPx, "clip's bottom-right corner"},
      {39, 5, kBlack, "left of the clip"},
      {44, 5, kBlack, "right of the clip"},
      {41, 8, kBlack, "below the clip"},
      {14, 28, kBluePx, "rounded rectangle's fill"},
      {14, 20, Rgba{255, 255, 255, 255}, "its border at the top edge"},
      {2, 28, Rgba{255, 255, 255, 255}, "its border at the left edge"},
      {2, 20, kBlack, "outside its rounded corner"},
      {50, 30, kRedPx, "projected line in front of the depth"},
      {50, 40, kBlack, "projected line behind the depth"},
      {50, 50, kRedPx, "plain line"},
      {50, 52, kBlack, "below the plain line"},
  };
  // The tolerance of 3 absorbs rounding, such as 127.5 being stored as 127 or 128.
  for (const Probe& p : probes) EXPECT_TRUE(Near(image.At(p.x, p.y), p.expected, 3)) << p.what;
  Ostrel_DestroyDepthTarget(depth);
}

TEST_F(DrawList, SharedStateIsRebuiltAfterTheLastListGoes) {
  OstrelRenderTarget* target = Target(4, 4);
  for (int round = 0; round < 2; ++round) {
    // Created directly and not through List(), because the test destroys the list in each round
    // and TearDown would otherwise destroy it a second time.
    OstrelDrawList* list = OstrelDrawList_Create(4);
    OstrelDrawList_Begin(list, target, 4, 4, 0, nullptr);
    OstrelDrawList_AddFill(list, 0, 0, 4, 4, kRed, 1, nullptr);
    EXPECT_EQ(RenderAndSubmit(list), 1u) << round;
    EXPECT_TRUE(Near(vantis_test::ReadTarget(target).At(1, 1), Rgba{255, 0, 0, 255})) << round;
    OstrelDrawList_Destroy(list);
    // This holds only while no other list is alive. The second round then has to build the shared
    // state anew and still draw a red pixel.
    EXPECT_EQ(OstrelDrawList_DrawCount(), 0u) << "the shared state went with the last list";
  }
}

}  // namespace
