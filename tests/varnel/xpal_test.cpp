/*
 * Covers palettes from loading to display. PLTT resources are built in memory, wrapped in an
 * archive and opened through the host; later tests work on the module's own palettes, with uploads
 * recorded in host_.palette_uploads. The screen palette holds the wanted colours, the work palette
 * shows them rotated by cycling, and the video palette stands for what the host has been sent, so
 * that uploads can be cut to the changes. Upload times depend on host_.now_us and cycling on the
 * view's view_time, and the tests set both by hand.
 */
#include "varnel/xpal.h"

#include <gtest/gtest.h>

#include "support/varnel_resources.h"
#include "support/vrf_writer.h"
#include "varnel_test_fixture.h"

using vantis_test::PlttBuilder;
using vantis_test::VrfWriter;

namespace {

class Palettes : public VarnelHosted {
 protected:
  VarnelResFile* Library(const VrfWriter& vrf) {
    host_.PutFile(0, "PAL.VRF", vrf.Build());
    VarnelResFile* library = xres_Open_Resource("PAL.VRF");
    EXPECT_NE(library, nullptr);
    return library;
  }
  static std::vector<uint8_t> Entry(const VarnelPalette* p, int i) {
    const uint8_t* e = xpal_Palette_Entry(p, (int16_t)i);
    // An entry outside the palette gives an empty vector, so comparing it with a colour fails
    // instead of reading through null.
    return e ? std::vector<uint8_t>(e, e + 3) : std::vector<uint8_t>();
  }
};

}  // namespace

TEST_F(Palettes, PlttResourcesLoadWithColoursAndCycles) {
  VrfWriter vrf;
  vrf.Add("PLTT", "Sky", PlttBuilder(10, 12).Colour(0xFF, 0x80, 0x03).Colour(4, 8, 12).Colour(0, 0, 252)
                             .Cycle(70, 40, 32).Cycle(0, 1, 2).Build())
      .Add("PLTT", "empty", PlttBuilder(16, 15).Build())
      .Add("PLTT", "reverse", PlttBuilder(20, 10).Build());
  VarnelResFile* library = Library(vrf);
  VarnelPalette* sky = xpal_Res_Palette(library, "Sky");
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->first, 10);
  EXPECT_EQ(sky->last, 12);
  EXPECT_EQ(sky->count, 3);
  // Components are divided by 4 and truncated: 255 gives 63, 128 gives 32 and 3 gives 0.
  EXPECT_EQ(Entry(sky, 10), (std::vector<uint8_t>{63, 32, 0}));
  EXPECT_EQ(Entry(sky, 12), (std::vector<uint8_t>{0, 0, 63}));
  EXPECT_EQ(std::string(sky->name, 3), "sky");
  EXPECT_EQ(sky->type, VARNEL_RES_PLTT);
  ASSERT_EQ(sky->cycle_count, 2);
  // The record ran from 40 to 32. Loading puts the ends in order and keeps the reversal as
  // direction -1.
  EXPECT_EQ(sky->cycles[0].low, 32);
  EXPECT_EQ(sky->cycles[0].high, 40);
  EXPECT_EQ(sky->cycles[0].direction, -1);
  EXPECT_EQ(sky->cycles[0].step, 70);
  EXPECT_EQ(sky->cycles[1].step, 0);  // rate 0: never advances
  EXPECT_EQ(xpal_Ask_Palette_List(), sky);

  VarnelPalette* empty = xpal_Res_Palette(library, "empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->count, 0);
  // A palette without entries loads but owns no colour block, so its handle is 0.
  EXPECT_EQ(empty->colours, 0);
  EXPECT_EQ(sky->next, empty);  // appended
  EXPECT_EQ(xpal_Res_Palette(library, "reverse"), nullptr);
  EXPECT_EQ(xpal_Res_Palette(library, "none"), nullptr);
}

TEST_F(Palettes, DamagedPlttResourcesAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // First and last take two bytes and the four colours twelve, so the cycle count sits at offset
  // 14 with its one record behind it. The cuts below are measured from that.
  std::vector<uint8_t> full = PlttBuilder(0, 3).FillRest(8, 8, 8).Cycle(10, 0, 3).Build();
  std::vector<Case> cases = {
      {"one byte", {5}},
      {"colours cut short", std::vector<uint8_t>(full.begin(), full.begin() + 8)},
      {"cycle count missing", std::vector<uint8_t>(full.begin(), full.begin() + 14)},
      {"cycle record cut short", std::vector<uint8_t>(full.end() - 2, full.end())},
      {"more cycles than data", [&] {
         std::vector<uint8_t> b = full;
         b[14] = 3;
         return b;
       }()},
      {"last before first", PlttBuilder(200, 100).Build()},
  };
  // Row 3 gets its bytes here: the whole resource less the final two, so the cut falls inside the
  // cycle record. The index depends on the order of the table.
  cases[3].bytes = std::vector<uint8_t>(full.begin(), full.end() - 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no library open, so the handle count below includes a single
    // directory.
    xres_Destroy_Resource_Module();
    VrfWriter vrf;
    vrf.Add("PLTT", "bad", c.bytes);
    VarnelResFile* library = Library(vrf);
    EXPECT_EQ(xpal_Res_Palette(library, "bad"), nullptr);
    EXPECT_EQ(xpal_Ask_Palette_List(), nullptr);
    // A refused load must also give back whatever it had allocated before it found the damage.
    EXPECT_EQ(xmemhdl_Count_Handles(), 5 + 1);  // the module's palettes and the directory
  }
  // More than four cycles: only four are read.
  xres_Destroy_Resource_Module();
  PlttBuilder many(0, 0);
  many.Colour(1, 1, 1);
  for (int i = 0; i < 6; ++i) many.Cycle(10, 0, 0);
  VrfWriter vrf;
  vrf.Add("PLTT", "many", many.Build());
  VarnelPalette* p = xpal_Res_Palette(Library(vrf), "many");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->cycle_count, 4);
}

TEST_F(Palettes, OnlyChangedColoursReachTheHostOnTheRetraceGrid) {
  // The video palette starts white: the first upload sends everything that is not.
  xpal_Put_Screen_Palette();
  ASSERT_EQ(host_.palette_uploads.size(), 1u);
  EXPECT_EQ(host_.palette_uploads[0].first, 0);
  EXPECT_EQ(host_.palette_uploads[0].count, 256);
  EXPECT_EQ(xpal_Next_VGA_Delay_Us(), 14286);
  xpal_Put_Screen_Palette();  // nothing changed: nothing sent
  EXPECT_EQ(host_.palette_uploads.size(), 1u);

  // Entries 10..19 equal the video palette except 12: 8 entries from 12 go out.
  VarnelPalette* p = xpal_Alloc_Palette(10, 10);
  xpal_Set_Palette_Index_RGB(p, 5, 6, 7, 12);
  host_.now_us = 5000;  // 5 ms later, inside the same retrace period
  xpal_Set_Video_Palette(p, 10, 10, 10);
  // Only equal entries at the front are trimmed: 10 and 11 are left out, while 13 to 19 go along
  // with 12 although they match.
  ASSERT_EQ(host_.palette_uploads.size(), 2u);
  EXPECT_EQ(host_.palette_uploads[1].first, 12);
  EXPECT_EQ(host_.palette_uploads[1].count, 8);
  EXPECT_EQ(host_.palette_uploads[1].colours[0], 5);
  // The grid point at 14286 belongs to the first upload, so this one gets the next, 28572, which
  // is 23572 after now.
  EXPECT_EQ(xpal_Next_VGA_Delay_Us(), 2 * 14286 - 5000);
  host_.now_us = 2 * 14286;
  EXPECT_EQ(xpal_Next_VGA_Delay_Us(), -1);
  // A late upload waits for the first grid point after now.
  host_.now_us = 10 * 14286 + 3;
  xpal_Set_VGA_Palette(xpal_Palette_Entry(p, 10), 10, 1);
  // Now is 3 past the tenth grid point, so the wait to the eleventh is 14283.
  EXPECT_EQ(xpal_Next_VGA_Delay_Us(), 14286 - 3);
  // Uploads past entry 255 stop at the end of the display palette.
  xpal_Set_Palette_RGB(p, 9, 9, 9, 10, 10);
  // Ten entries from 250 would run to 259; the six up to 255 are sent.
  xpal_Set_Video_Palette(p, 10, 10, 250);
  EXPECT_EQ(host_.palette_uploads.back().first, 250);
  EXPECT_EQ(host_.palette_uploads.back().count, 6);
  EXPECT_EQ(xpal_Alloc_Palette(250, 10), nullptr);
  xpal_Free_Palette(p);
}

TEST_F(Palettes, CopiesComparesAndModulePalettes) {
  VarnelPalette* a = xpal_Alloc_Palette(0, 8);
  for (int i = 0; i < 8; ++i) xpal_Set_Palette_Index_RGB(a, (uint8_t)i, 0, 0, (int16_t)i);
  // A copy inside one palette behaves like a memory move.
  xpal_Copy_Palette(a, a, 0, 4, 2);
  // Entries 0 to 3 move to 2 to 5, so 5 gets 3. A plain front-to-back loop would read entry 3
  // after overwriting it and leave 1 here.
  EXPECT_EQ(Entry(a, 5)[0], 3);
  EXPECT_EQ(Entry(a, 2)[0], 0);
  uint8_t r = 9, g = 9, b = 9;
  // For a missing entry the outputs are set to black as well, so the 9s do not survive.
  EXPECT_EQ(xpal_Get_Palette_Index_RGB(a, &r, &g, &b, 20), 0);
  EXPECT_EQ(r + g + b, 0);
  VarnelPalette* part = xpal_Alloc_Palette(6, 4);  // holds 6..9
  // The range 0 to 20 is far wider than the palette; only the held entries 6 to 9 are written.
  xpal_Set_Palette_RGB(part, 1, 2, 3, 0, 20);
  EXPECT_EQ(xpal_Compare_Palette_RGB(part, 1, 2, 3, 0, 20), 1);
  xpal_Copy_Palette(a, part, 6, 4, 6);  // entries 8 and 9 are not in a: skipped
  EXPECT_EQ(Entry(a, 7), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(xpal_Compare_Palette(a, part, 6, 4, 6), 1);  // missing entries count as equal

  xpal_Set_Dest_Palette(part);
  EXPECT_EQ(xpal_Compare_Dest_Palette(part), 1);
  EXPECT_EQ(xpal_Compare_Src_Dest_Palette(), 0);
  xpal_Dest_To_Src_Palette(0, 0, 255);
  EXPECT_EQ(xpal_Compare_Src_Dest_Palette(), 1);
  xpal_Set_Screen_RGB(3, 4, 10, 20, 30);
  EXPECT_EQ(xpal_Compare_Screen_RGB(3, 4, 10, 20, 30), 1);
  // Setting screen colours uploads at once, and only the two entries that changed.
  EXPECT_EQ(host_.palette_uploads.back().first, 3);
  EXPECT_EQ(host_.palette_uploads.back().count, 2);
  xpal_Free_Palette(a);
  xpal_Free_Palette(part);
}

TEST_F(Palettes, ColourCyclingRotatesTheWorkPalette) {
  xpal_Put_Screen_Palette();
  // Each entry's red equals its own index, so a red value read later tells which screen entry is
  // being shown.
  for (int i = 32; i <= 35; ++i) xpal_Set_Palette_Index_RGB(xpal_Get_Screen_Palette(), (uint8_t)i, 0, 0, (int16_t)i);
  xpal_Set_Cycle_Range(32, 35, 34);
  // Work entries 32..35 show screen entries 34, 35, 32, 33.
  EXPECT_EQ(Entry(xpal_Get_Work_Palette(), 32)[0], 34);
  EXPECT_EQ(Entry(xpal_Get_Work_Palette(), 33)[0], 35);
  EXPECT_EQ(Entry(xpal_Get_Work_Palette(), 34)[0], 32);
  EXPECT_EQ(Entry(xpal_Get_Work_Palette(), 35)[0], 33);

  VarnelPalette* p = xpal_Alloc_Palette(0, 1);
  p->cycle_count = 1;
  // Direction 1 and step 2 over entries 32 to 35: the position goes up by one whenever view_time
  // divides by 2.
  p->cycles[0] = VarnelPaletteCycle{1, 2, 0, 0, 32, 35};
  xpal_Add_Palette_To_System(p);
  size_t before = host_.palette_uploads.size();
  xpal_Cycle_Screen();  // not cycling: nothing
  EXPECT_EQ(host_.palette_uploads.size(), before);
  xpal_Start_Cycle(p);
  // The position is the slot where the low colour lands. At 33 everything shifts up by one and the
  // range shows 35, 32, 33, 34.
  p->cycles[0].position = 33;
  xpal_Start_Cycle(p);  // already cycling: positions kept
  EXPECT_EQ(p->cycles[0].position, 33);
  VarnelView* view = xview_Get_Current_View();
  view->view_time = 3;  // 3 % 2 != 0: no advance, the rotation is still shown
  host_.now_us = 100000;
  xpal_Cycle_Screen();
  EXPECT_EQ(p->cycles[0].position, 33);
  ASSERT_GT(host_.palette_uploads.size(), before);
  EXPECT_EQ(host_.palette_uploads.back().first, 32);
  EXPECT_EQ(host_.palette_uploads.back().count, 4);
  EXPECT_EQ(host_.palette_uploads.back().colours[0], 35);  // screen 35 shows at 32
  view->view_time = 4;
  xpal_Cycle_Screen();
  EXPECT_EQ(p->cycles[0].position, 34);
  // Times 6 and 8 give two more advances, from 34 to 35 and then past the high end back to 32.
  view->view_time = 6;
  xpal_Cycle_Screen();
  view->view_time = 8;
  xpal_Cycle_Screen();
  EXPECT_EQ(p->cycles[0].position, 32);  // wrapped after 35
  xpal_Stop_All_Cycles();
  EXPECT_EQ(p->cycling, 0);
  EXPECT_EQ(p->cycles[0].active, 0);
  // The shown palette is the screen palette again.
  EXPECT_EQ(xpal_Compare_Palette(xpal_Get_Video_Palette(), xpal_Get_Screen_Palette(), 0, 256, 0), 1);
}

TEST_F(Palettes, FadeBuildersBlendWithTruncation) {
  VarnelPalette* src = xpal_Get_Source_Palette();
  VarnelPalette* dst = xpal_Get_Dest_Palette();
  VarnelPalette* screen = xpal_Get_Screen_Palette();
  xpal_Set_Palette_Index_RGB(src, 10, 50, 0, 1);
  xpal_Set_Palette_Index_RGB(dst, 50, 10, 63, 1);
  xpal_Build_Palette_To_Palette(1, 1, 100);
  // The amount is in 256ths and the change is truncated towards zero: 10 + 40*100/256 = 10 + 15 =
  // 25, 50 - 15 = 35 and 63*100/256 = 24. Rounding the negative change down would give 34 instead
  // of 35.
  EXPECT_EQ(Entry(screen, 1), (std::vector<uint8_t>{25, 35, 24}));
  xpal_Build_Palette_To_Palette(1, 1, 0);
  EXPECT_EQ(Entry(screen, 1), (std::vector<uint8_t>{10, 50, 0}));
  xpal_Build_Palette_To_Palette(1, 1, 256);
  EXPECT_EQ(Entry(screen, 1), (std::vector<uint8_t>{50, 10, 63}));
  xpal_Build_Palette_To_Mono(1, 1, 128, 20, 20, 20);
  // Half way from the source to the single colour 20: 10 + 5, 50 - 15 and 0 + 10.
  EXPECT_EQ(Entry(screen, 1), (std::vector<uint8_t>{15, 35, 10}));
  xpal_Build_Mono_To_Palette(1, 1, 0, 7, 8, 9);
  EXPECT_EQ(Entry(screen, 1), (std::vector<uint8_t>{7, 8, 9}));
  // Kind 1 goes from the given colour to the destination palette, and kind 2 from the source
  // palette to the colour, so a full amount ends at opposite ends.
  xpal_Build_Fade_Palette(1, 1, 1, 256, 7, 8, 9);
  EXPECT_EQ(Entry(screen, 1), (std::vector<uint8_t>{50, 10, 63}));
  xpal_Build_Fade_Palette(2, 1, 1, 256, 7, 8, 9);
  EXPECT_EQ(Entry(screen, 1), (std::vector<uint8_t>{7, 8, 9}));
  // Amount 0 would give black or the source colour under the known kinds, so an unchanged entry
  // shows that nothing ran.
  xpal_Build_Fade_Palette(3, 1, 1, 0, 0, 0, 0);  // unknown kind: nothing
  EXPECT_EQ(Entry(screen, 1), (std::vector<uint8_t>{7, 8, 9}));
  xpal_Build_Palette_To_Palette(200, 199, 256);  // last before first: nothing
  EXPECT_EQ(Entry(screen, 200), (std::vector<uint8_t>{0, 0, 0}));
}
