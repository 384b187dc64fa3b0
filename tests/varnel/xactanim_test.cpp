/*
 * Tests the actor kinds that draw images, rectangles and saved background, from loading through
 * state changes to the pixels on the screen. Images are built in memory, either packed into a
 * library that the fake host serves or placed in shared handles. An actor is then allocated,
 * started, updated by tick and drawn, and the screen is compared with small text pictures in which
 * a dot is background. Ownership runs through all of it: actors loaded from a library free their
 * data, while a caller's handles stay with the caller, and the fixture checks at the end that no
 * handle block is left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/byte_builder.h"
#include "varnel_actor_fixture.h"

using vantis_test::BuildAnim;
using vantis_test::DeltFromPicture;
using vantis_test::DeltWriter;
using vantis_test::VrfWriter;

namespace {

// Four frames: a 1x1, a 2x1, an empty frame and a 3x2 frame at an offset.
std::vector<std::vector<uint8_t>> FourFrames() {
  return {DeltFromPicture(0, 0, {"1"}), DeltFromPicture(0, 0, {"22"}), {}, DeltFromPicture(1, 1, {"333", "333"}, true)};
}

}  // namespace

using AnimTest = VarnelActorTest;

TEST_F(AnimTest, FramesFollowTheStateAndWrap) {
  VarnelResFile* library = Library(VrfWriter().Add("ANIM", "walker", BuildAnim(FourFrames())));
  ASSERT_NE(library, nullptr);
  VarnelActor* a = xactanim_Res_Anim_Actor(library, "walker", &screen_, 40, 40, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a->name), "walker");
  EXPECT_EQ(a->frame_count, 4);
  EXPECT_EQ(a->width, 1);
  // The bounds cover all frames together: the 3x2 frame at offset (1, 1) reaches 1 + 3 = 4 to the
  // right and 1 + 2 = 3 down.
  EXPECT_EQ((std::vector<int>{a->bounds.left, a->bounds.top, a->bounds.right, a->bounds.bottom}),
            (std::vector<int>{0, 0, 4, 3}));
  EXPECT_EQ(xactor_Is_Discard_Actor_Data(a), 1);
  xactor_Set_Actor_State_Speed(a, 1, 0);
  std::vector<int> states, widths;
  xactor_Update_Actors(0);  // starts the actor; no update on its start frame
  EXPECT_EQ(a->state, 0);
  for (int t = 1; t <= 5; ++t) {
    xactor_Update_Actors(t);
    states.push_back(a->state);
    // Packs both sizes into one number, so 32 is the 3x2 frame, 21 the 2x1 frame, 11 the 1x1 frame
    // and 0 the empty one.
    widths.push_back(a->width * 10 + a->height);
  }
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 0, 1}));
  EXPECT_EQ(widths, (std::vector<int>{21, 0, 32, 11, 21}));
  xactor_Set_Actor_State(a, 0, 0);
  // A negative speed steps backwards, and from state 0 it wraps to the last frame, 3.
  xactor_Set_Actor_State_Speed(a, -1, 0);
  xactor_Update_Actors(6);
  EXPECT_EQ(a->state, 3);
  // Drawing the selected frame; the empty frame draws nothing.
  Draw();
  // The frame's own offset moves it to (41, 41), which leaves the first row and column as
  // background.
  EXPECT_EQ(Screen(40, 40, 4, 3), (std::vector<std::string>{"....", ".333", ".333"}));
  // Restores the background so that the pixel count below sees only what the empty frame draws.
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  xactor_Set_Actor_State(a, 2, 0);
  EXPECT_EQ(a->width, 0);
  Draw();
  EXPECT_EQ(ChangedPixels(), 0);
  xactor_Set_Actor_State(a, 1, 0);
  Draw();
  EXPECT_EQ(Screen(40, 40, 3, 1), (std::vector<std::string>{"22."}));
  xres_Close_Resource(library);
}

TEST_F(AnimTest, SharedFrameArrays) {
  std::vector<VarnelHandle> frames;
  // A handle of 0 stands for an empty frame in the array.
  for (const auto& f : FourFrames()) frames.push_back(f.empty() ? 0 : Shared(f));
  VarnelHandle array = Shared(std::vector<uint8_t>((const uint8_t*)frames.data(),
                                                   (const uint8_t*)(frames.data() + frames.size())));
  VarnelActor* a = xactanim_Alloc_Anim_Actor(array, &screen_, 0, 0, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->frame_count, 0);
  EXPECT_EQ(xactor_Is_Discard_Actor_Data(a), 0);
  // An actor on a shared array starts with a frame count of 0, so the caller has to supply the
  // number itself.
  a->frame_count = 4;
  xactor_Start_Actor(a);
  xactor_Set_Actor_State(a, 3, 0);
  Draw();
  // The 3x2 frame has six pixels, all on the screen.
  EXPECT_EQ(ChangedPixels(), 6);
}

// Damaged resources never load, never leave blocks behind and never draw.
TEST_F(AnimTest, DamagedResourcesAreRefused) {
  using vantis_test::ByteBuilder;
  std::vector<uint8_t> good_frame = DeltFromPicture(0, 0, {"12", "34"});
  // The count takes two bytes and the first frame's size the next four, so the cases below patch
  // offsets 0 and 2, and keeping only four bytes cuts that size in half.
  std::vector<uint8_t> anim = BuildAnim({good_frame, good_frame});
  struct Case {
    const char* what;
    const char* type;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases = {
      {"frame count 0", "ANIM", ByteBuilder().I16(0).Take()},
      {"negative frame count", "ANIM", ByteBuilder().I16(-2).Take()},
      {"frame count past the data", "ANIM", [&] {
         // Claims three frames where the data holds two.
         auto d = anim;
         vantis_test::PutU16At(d, 0, 3);
         return d;
       }()},
      {"frame size past the data", "ANIM", [&] {
         auto d = anim;
         vantis_test::PutU32At(d, 2, 5000);
         return d;
       }()},
      {"truncated size word", "ANIM", std::vector<uint8_t>(anim.begin(), anim.begin() + 4)},
      {"frame line past the image", "ANIM", BuildAnim({DeltWriter(0, 0, 1, 1).Plain(0, 5, {1}).Build()})},
      {"frame runs past its data", "ANIM", BuildAnim({DeltWriter(0, 0, 9, 0).RawRuns(0, 0, 8, {0x10, 1, 2}).Build()})},
      {"frame without end word", "ANIM", BuildAnim({DeltWriter(0, 0, 1, 0).Plain(0, 0, {1, 2}).Build(false)})},
      {"image line outside its bounds", "DELT", DeltWriter(0, 0, 3, 3).Plain(2, 0, {1, 2, 3}).Build()},
      {"image count past the data", "DELT", DeltWriter(0, 0, 3, 3).RawRuns(0, 0, 4, {0x09}).Build()},
      {"image shorter than its header", "DELT", {1, 0, 2}},
  };
  VrfWriter vrf;
  for (size_t i = 0; i < cases.size(); ++i) vrf.Add(cases[i].type, "bad" + std::to_string(i), cases[i].data);
  VarnelResFile* library = Library(vrf);
  ASSERT_NE(library, nullptr);
  // Counted after the library is open, so that blocks held by the library itself do not disturb
  // the comparison.
  int32_t before = xmemhdl_Count_Handles();
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string name = "bad" + std::to_string(i);
    VarnelActor* a = std::string(cases[i].type) == "ANIM"
                         ? xactanim_Res_Anim_Actor(library, name.c_str(), &screen_, 0, 0, 0)
                         : xactdelt_Res_Delta_Actor(library, name.c_str(), &screen_, 0, 0, 0);
    EXPECT_EQ(a, nullptr) << cases[i].what;
    // A refused load has to release whatever it had already allocated.
    EXPECT_EQ(xmemhdl_Count_Handles(), before) << cases[i].what;
  }
  EXPECT_EQ(xactor_Ask_Actor_List(), nullptr);
  // Caller images are checked too.
  VarnelHandle bad = Shared(cases[8].data);
  EXPECT_EQ(xactdelt_Alloc_Delta_Actor(bad, &screen_, 0, 0, 0), nullptr);
  // Wraps the same image in a one-frame array, to show that it is refused through a frame array
  // too.
  VarnelHandle frames[1] = {bad};
  VarnelHandle array = Shared(std::vector<uint8_t>((const uint8_t*)frames, (const uint8_t*)(frames + 1)));
  EXPECT_EQ(xactanim_Alloc_Anim_Actor(array, &screen_, 0, 0, 0), nullptr);
  EXPECT_EQ(ChangedPixels(), 0);
  xres_Close_Resource(library);
}

TEST_F(AnimTest, DeltActorFromALibraryOwnsItsImage) {
  VarnelResFile* library = Library(VrfWriter().Add("DELT", "ship", DeltFromPicture(-1, -1, {"12", "34"})));
  VarnelActor* a = xactdelt_Res_Delta_Actor(library, "ship", &screen_, 5, 5, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(xactor_Is_Discard_Actor_Data(a), 1);
  int16_t ox, oy;
  xactor_Get_Actor_Offset(a, &ox, &oy);
  EXPECT_EQ(ox, -1);
  EXPECT_EQ(a->width, 2);
  xactor_Start_Actor(a);
  // Across the top-left corner of the screen.
  xactor_Set_Actor_Pos(a, 0, 0, 0, 0);
  Draw();
  // The image's offset of -1 in both directions puts its lower right pixel, 4, at (0, 0); the
  // other three fall off the screen.
  EXPECT_EQ(Screen(0, 0, 2, 2), (std::vector<std::string>{"4.", ".."}));
  EXPECT_EQ(xactdelt_Res_Delta_Actor(library, "none", &screen_, 0, 0, 0), nullptr);
  xres_Close_Resource(library);
}

using KindTest = VarnelActorTest;

TEST_F(KindTest, CustomAndBlankRectangles) {
  VarnelActor* c = xactcust_Alloc_Custom_Actor(0, &screen_, 630, 470, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::string(c->name), "custom");
  EXPECT_NE(c->flags & VARNEL_ACTOR_CAPTURE_HIDDEN, 0);
  xactor_Start_Actor(c);
  Draw();
  EXPECT_EQ(ChangedPixels(), 0);  // width 0
  xactor_Set_Actor_Size(c, 20, 20);
  xactor_Set_Actor_Color(c, 4, 0);
  Draw();
  // The 20x20 rectangle at (630, 470) ends at (650, 490), and only 10 x 10 pixels of it lie inside
  // the 640x480 screen.
  EXPECT_EQ(ChangedPixels(), 100);  // cut at the screen's corner
  // The dirty rect is the unclipped one.
  EXPECT_EQ(xdirty_Get_Working_List()[0].right, 650);
  VarnelActor* b = xactrect_Alloc_Blank_Actor(77, &screen_, 0, 0, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->type, VARNEL_ACTOR_RECT);
  EXPECT_EQ(std::string(b->name), "blank");
  // The 77 passed as data is not kept: a blank actor has no data.
  EXPECT_EQ(b->data, 0);
  EXPECT_EQ(b->color, 0);
}

TEST_F(KindTest, BackBufferRestoresOnceAfterTheOwnerStops) {
  VarnelActor* back = xactback_Alloc_Back_Actor(0, &screen_, 0, 0, 0);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(xactback_Alloc_Back_Actor_Buffer(back, 4 * 4), 1);
  xactor_Start_Actor(back);
  // The background under the area.
  vantis_test::WritePicture(xcanvas_Get_Screen_Buffer(), 640, 10, 10, {"1234", "5678", "9abc", "def1"});
  VarnelRect area;
  xrect_Set_Rect(&area, 10, 10, 14, 14);
  // The order matters: the area is set after the update and before the draw that saves it, and the
  // owner paints only once the background is stored.
  auto frame = [&](int t, bool owner_draws) {
    xactor_Update_Actors(t);
    if (owner_draws) xactback_Set_Back_Actor_Rect(back, &area);
    Draw();
    // The owner paints over what the actor saved.
    if (owner_draws) vantis_test::WritePicture(xcanvas_Get_Screen_Buffer(), 640, 11, 11, {"00", "00"});
  };
  frame(0, true);
  EXPECT_EQ(back->state, 1);
  frame(1, true);
  EXPECT_EQ(back->state, 2);
  // The second draw puts the old background back before saving again; otherwise the owner's zeros
  // from the first frame would be saved and reappear at the final restore.
  EXPECT_EQ(Screen(10, 10, 4, 2), (std::vector<std::string>{"1234", "5008"}));
  frame(2, false);  // restores the last saved area
  EXPECT_EQ(back->state, 3);
  EXPECT_EQ(Screen(10, 10, 4, 4), (std::vector<std::string>{"1234", "5678", "9abc", "def1"}));
  // Marks one pixel. Another restore would turn it back into 1.
  vantis_test::WritePicture(xcanvas_Get_Screen_Buffer(), 640, 10, 10, {"0"});
  frame(3, false);  // idle: nothing restored any more
  EXPECT_EQ(back->state, 0);
  EXPECT_EQ(Screen(10, 10, 1, 1), (std::vector<std::string>{"0"}));

  // A store too small for the area saves nothing.
  VarnelActor* small = xactback_Alloc_Back_Actor(0, &screen_, 0, 0, 0);
  // The area needs 4 x 4 = 16 bytes. The allocation of 15 succeeds, and the shortage only shows
  // when the area is to be saved.
  ASSERT_EQ(xactback_Alloc_Back_Actor_Buffer(small, 15), 1);
  xactor_Start_Actor(small);
  xactback_Set_Back_Actor_Rect(small, &area);
  Draw();
  int16_t header[4];
  std::memcpy(header, xmemhdl_Lock_Handle(small->data), sizeof header);
  // The store begins with a header of four 16-bit words, and the third stays 0 when nothing was
  // saved.
  EXPECT_EQ(header[2], 0);
  // Adding the 8-byte header to this size would wrap a 32-bit sum round to 3, so the request has
  // to be refused.
  EXPECT_EQ(xactback_Alloc_Back_Actor_Buffer(small, 0xfffffffbu), 0);
  xactback_Stop_Back_Actor(small);
  EXPECT_EQ(small->state, 0);
}

// A new store replaces the one the actor owns (freed), never a caller's.
TEST_F(KindTest, BackBufferStoreReplacesOnlyItsOwn) {
  const int32_t before = xmemhdl_Count_Handles();
  VarnelActor* back = xactback_Alloc_Back_Actor(0, &screen_, 0, 0, 0);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(xactback_Alloc_Back_Actor_Buffer(back, 16), 1);
  ASSERT_EQ(xactback_Alloc_Back_Actor_Buffer(back, 64), 1);
  // One block more than at the start, although two stores were allocated: the second allocation
  // freed the first.
  EXPECT_EQ(xmemhdl_Count_Handles(), before + 1);
  EXPECT_EQ(xmemhdl_Get_Handle_Size(back->data), 64u + 8u);
  // A refused size keeps the store it has.
  EXPECT_EQ(xactback_Alloc_Back_Actor_Buffer(back, 0xfffffffbu), 0);
  EXPECT_EQ(xmemhdl_Get_Handle_Size(back->data), 64u + 8u);
  // On a caller's store the caller keeps it.
  VarnelHandle callers = Shared(std::vector<uint8_t>(24, 0));
  VarnelActor* lent = xactback_Alloc_Back_Actor(callers, &screen_, 0, 0, 0);
  ASSERT_NE(lent, nullptr);
  ASSERT_EQ(xactback_Alloc_Back_Actor_Buffer(lent, 16), 1);
  // The actor moves to a store of its own even though the caller's 24 bytes would hold 16 plus the
  // header.
  EXPECT_NE(lent->data, callers);
  EXPECT_EQ(xmemhdl_Get_Handle_Size(callers), 24u);
  // The three blocks are the first actor's store, the caller's store and the new store of the
  // second actor.
  EXPECT_EQ(xmemhdl_Count_Handles(), before + 3);
}
