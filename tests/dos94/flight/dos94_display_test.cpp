/*
 * Takes the DOS display through its life. Init loads two fonts and a palette pack from an
 * installation into a workspace that Dos94_display points to, and the palette, viewport, publish
 * and cycle calls then work on that workspace until Free sets the pointer back to null. Two
 * palettes matter throughout: the working one, which loading and building change, and the shown
 * one, which stays at zero until an unblank copies the working one over.
 */
#include "dos94/flight/dos94_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_vga.h"
#include "dos_storage.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "port/present/presentation.h"
#include "support/display_stand_in.h"
#include "support/dos_installation.h"
#include "support/input_services_stand_in.h"

namespace {

std::string Str(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// SetUp installs a good set of files but does not call Init, so a test can damage a file first.
class DosDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storage_.ok());
    vantis_test::FileTree tree;
    vantis_test::AddDosFlightFiles(&tree, {}, {}, false);
    ASSERT_TRUE(storage_.Install(KS_EDITION_94, tree));
    Dos94Assets_Select(0);
  }
  void TearDown() override {
    Dos94Display_Free();
    Dos94Display_ResetPaletteCycle();
  }
  std::string Init() {
    // An empty string means success, so a failed comparison prints the reason Init gave.
    char message[1024] = "";
    return Dos94Display_Init(message, sizeof message) ? "" : message;
  }
  vantis_test::DosStorage storage_;
  vantis_test::QuietInputRegistered input_;  // the input bridge's neighbours, quiet
  vantis_test::QuietDisplayRegistered hosts_;  // the presentation's and the display's neighbours, quiet
};

TEST_F(DosDisplay, InitLoadsTheFilesAndStartsBlanked) {
  ASSERT_EQ(Init(), "");
  ASSERT_NE(Dos94_display, nullptr);
  EXPECT_EQ(Dos94_display->active, 1);
  EXPECT_EQ(Dos94_display->redraw, 1);
  EXPECT_EQ(std::memcmp(Dos94_display->tinyFont, vantis_test::DosFontFile(true).data(), 1024), 0);
  const std::vector<uint8_t> pack = vantis_test::DosPalettePack();
  // The pack has 576 bytes, 192 colours of three bytes, and they land at byte 192. It therefore
  // supplies entries 64 to 255.
  EXPECT_EQ(std::memcmp(Dos94_display->palette + 192, pack.data(), 576), 0);
  for (uint8_t v : Dos94_display->shownPalette) ASSERT_EQ(v, 0) << "blanked";
  EXPECT_EQ(g_paletteBlankFlags & 1, 1);
  EXPECT_EQ(g_paletteCycleEnabled, 0);
  // Mode 19 on the simulation's side: the DOS callbacks and the tiny font.
  EXPECT_EQ(g_flightFillRectClippedFn, Dos94_rtsvga2_fillboxVGA);
  EXPECT_EQ(g_flightResetPaletteFn, Dos94_rtsvga2_unblankVGA);
  EXPECT_EQ(g_flightFontGlyphTableSw, Dos94_display->tinyFont);
  EXPECT_EQ(g_flightFontLineHeight, 7);
  EXPECT_EQ(KsPresentation_SelectedBaseSource(), KS_BASE_DOS);
  Dos94_rtsvga2_unblankVGA();
  EXPECT_EQ(std::memcmp(Dos94_display->shownPalette, Dos94_display->palette, 768), 0);
}

TEST_F(DosDisplay, AMissingOrMisSizedFileLeavesNoWorkspace) {
  struct Case {
    const char* file;
    std::string bytes;  // empty: removed
  };
  const Case cases[] = {
      {"TINY.FNT", ""},
      {"TINY.FNT", Str(vantis_test::DosFontFile(true)).substr(0, 1023)},
      {"TINY.FNT", Str(vantis_test::DosFontFile(true)) + std::string(7, '\0')},
      {"MICRO.FNT", Str(vantis_test::DosFontFile(false)).substr(0, 747)},
      {"VGA.PAC", Str(vantis_test::DosPalettePack()) + "ab"},
      {"VGA.PAC", Str(vantis_test::DosPalettePack()).substr(0, 575)},
  };
  // The whole tree is installed again in each round, which undoes the damage of the round before
  // and leaves one bad file at a time.
  for (const Case& c : cases) {
    vantis_test::FileTree tree;
    vantis_test::AddDosFlightFiles(&tree, {}, {}, false);
    ASSERT_TRUE(storage_.Install(KS_EDITION_94, tree));
    if (c.bytes.empty())
      ASSERT_TRUE(storage_.Remove(KS_EDITION_94, c.file));
    else
      ASSERT_TRUE(storage_.Put(KS_EDITION_94, c.file, c.bytes));
    // The message names the file in the installation folder.
    EXPECT_EQ(Init(), "Kestra 1994 " + storage_.Folder(KS_EDITION_94) + "/" + c.file + ": missing or invalid resource")
        << c.bytes.size();
    EXPECT_EQ(Dos94_display, nullptr);
  }
  // A 577-byte palette pack is taken, its last byte ignored.
  ASSERT_TRUE(storage_.Put(KS_EDITION_94, "VGA.PAC", Str(vantis_test::DosPalettePack()) + "z"));
  // With good fonts back in place, the success below also shows that the earlier failures do not
  // block a later Init.
  ASSERT_TRUE(storage_.Put(KS_EDITION_94, "TINY.FNT", Str(vantis_test::DosFontFile(true))));
  ASSERT_TRUE(storage_.Put(KS_EDITION_94, "MICRO.FNT", Str(vantis_test::DosFontFile(false))));
  EXPECT_EQ(Init(), "");
}

TEST_F(DosDisplay, ASecondInitReleasesTheFirstWorkspace) {
  ASSERT_EQ(Init(), "");
  // Size 2 points the global glyph table into the first workspace, so the second Init has to move
  // that pointer before the old memory goes.
  Dos94_festring_setfontsize(2);
  const uint8_t* old_micro = Dos94_display->microFont;
  ASSERT_EQ(g_flightFontGlyphTableSw, old_micro);
  ASSERT_EQ(Init(), "");
  EXPECT_EQ(g_flightFontGlyphTableSw, Dos94_display->tinyFont) << "the new workspace's font";
  Dos94Display_Free();
  EXPECT_EQ(g_flightFontGlyphTableSw, nullptr) << "no pointer into a freed workspace";
  EXPECT_EQ(Dos94_display, nullptr);
}

TEST_F(DosDisplay, PublishingCopiesOnlyWhatChanged) {
  ASSERT_EQ(Init(), "");
  Dos94DisplayWorkspace* w = Dos94_display;
  Dos94Display_Publish();
  // Generation 0 stands for nothing published, so the first publish has to leave another value.
  const int32_t first = w->publishedGeneration;
  EXPECT_NE(first, 0) << "the first publish always copies";
  Dos94Display_Publish();
  EXPECT_EQ(w->publishedGeneration, first) << "nothing changed";
  // One changed pixel is enough for a new copy, and it raises the generation by exactly one.
  w->frame[12345] = 9;
  Dos94Display_Publish();
  EXPECT_EQ(w->publishedGeneration, first + 1);
  EXPECT_EQ(w->published[12345], 9);
  // A palette change alone publishes a new generation.
  Dos94_rtsvga2_unblankVGA();
  // The frame is the same as before; only the shown palette went from zeros to colours.
  Dos94Display_Publish();
  EXPECT_EQ(w->publishedGeneration, first + 2);
  // 6-bit values widen to 8 bits: v << 2 | v >> 4, alpha 255.
  const uint8_t* rgba = Dos94Display_Palette();
  ASSERT_NE(rgba, nullptr);
  const uint8_t* pack = w->palette;
  for (int i : {64, 100, 255}) {
    // The source has three bytes for an entry and the result four, hence the two index factors.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rgba[4 * i + c], (pack[3 * i + c] << 2) | (pack[3 * i + c] >> 4)) << i;
    EXPECT_EQ(rgba[4 * i + 3], 255);
  }
  // The largest 6-bit value must reach full brightness: 63 << 2 is 252, and 63 >> 4 adds 3 to make
  // 255.
  EXPECT_EQ(rgba[4 * 127], (63 << 2) | 3);
}

TEST_F(DosDisplay, BuildingThePaletteStaysInItsRange) {
  ASSERT_EQ(Init(), "");
  uint8_t colours[7 * 3];
  for (int i = 0; i < 21; ++i) colours[i] = static_cast<uint8_t>(40 + i);
  uint8_t before[768];
  Dos94_rtsvga2_savepaletteVGA(before);
  // 250 + 7 is 257, one more than the 256 entries. The call is refused as a whole instead of being
  // cut short.
  Dos94_rtsvga2_buildpaletteVGA(colours, 250, 7);
  uint8_t after[768];
  Dos94_rtsvga2_savepaletteVGA(after);
  EXPECT_EQ(std::memcmp(before, after, 768), 0) << "7 entries from 250 do not fit";
  // Six entries end exactly at 256: bytes 750 to 767 change and the 750 before them do not.
  Dos94_rtsvga2_buildpaletteVGA(colours, 250, 6);
  Dos94_rtsvga2_savepaletteVGA(after);
  EXPECT_EQ(std::memcmp(after + 750, colours, 18), 0);
  EXPECT_EQ(std::memcmp(after, before, 750), 0);
  for (uint8_t v : Dos94_display->shownPalette) ASSERT_EQ(v, 0) << "the shown palette waits for the unblank";
  Dos94_rtsvga2_restorepaletteVGA(before);
  Dos94_rtsvga2_savepaletteVGA(after);
  EXPECT_EQ(std::memcmp(before, after, 768), 0);
}

TEST_F(DosDisplay, TheViewportRules) {
  ASSERT_EQ(Init(), "");
  struct Case {
    uint16_t width, height;
    uint32_t base;
    bool accepted;
  };
  // The base is a byte offset into a 320 x 200 screen. A 100 wide view at column 220 ends at 320
  // and fits, while column 221 would run into the next row. Base 190 * 320 + 310 leaves exactly
  // ten rows and ten columns. The height limit is 190, so 191 is refused even at base 0.
  const Case cases[] = {{320, 191, 0, false}, {320, 190, 3200, true},  {0, 10, 0, false},   {321, 10, 0, false},
                        {10, 0, 0, false},    {100, 50, 64000, false}, {100, 50, 220, true}, {100, 50, 221, false},
                        {10, 10, 190 * 320 + 310, true}, {10, 11, 190 * 320 + 310, false}};
  for (const Case& c : cases) {
    // The result alone is ambiguous, since a refusal returns the width and an acceptance the new
    // serial; a change of the serial tells them apart.
    const uint32_t serial = Dos94_display->viewportSerial;
    const uint32_t result = Dos94_SetFlightViewport(c.width, c.height, 77, c.base);
    EXPECT_EQ(Dos94_display->viewportSerial != serial, c.accepted) << c.width << "x" << c.height << "@" << c.base;
    if (!c.accepted) {
      EXPECT_EQ(result, c.width);
      continue;
    }
    EXPECT_EQ(result, Dos94_display->viewportSerial);
    EXPECT_EQ(g_flightVpWidth, c.width);
    EXPECT_EQ(g_flightVpMaxY, c.height - 1);
    EXPECT_EQ(g_flightVpCenterX, c.width / 2);
    // The base splits into column and row: 3200 gives x 0 and y 10.
    EXPECT_EQ(g_flightVpX, (int32_t)(c.base % 320));
    EXPECT_EQ(g_flightVpY, (int32_t)(c.base / 320));
    EXPECT_EQ(Dos94_display->evenWidth, c.width & ~1);
    EXPECT_EQ(Dos94_display->backgroundBytes, (c.width & ~1) * c.height);
  }
  // The odd width is rounded down to 100, so the clear covers 100 * 3 = 300 bytes and index 299 is
  // the last one written.
  Dos94_SetFlightViewport(101, 3, 0, 0);
  Dos94_LOGBUF2_clearbuffer(44);
  EXPECT_EQ(Dos94_display->background[299], 44);
  EXPECT_EQ(Dos94_display->background[300], 0) << "100 x 3 bytes";
}

// Without a flight in the DOS editions the cycle only runs its counters.
TEST_F(DosDisplay, ThePaletteCycleCountsWithoutAFlight) {
  ASSERT_EQ(Init(), "");
  Dos94Display_ResetPaletteCycle();
  // Makes the shown palette equal to the working one, so the comparison at the end can tell
  // whether the cycle touched it.
  Dos94_rtsvga2_unblankVGA();
  // Zero or negative elapsed time must leave the counters alone.
  Dos94Display_AdvancePalette(0);
  Dos94Display_AdvancePalette(-5);
  EXPECT_EQ(Dos94Display_PaletteCounter(0), 0u);
  Dos94Display_AdvancePalette(200000);
  EXPECT_EQ(Dos94Display_PaletteCounter(0), 56000u);
  // One call can span several periods: two of 76266 are taken out of 200000 and 47468 remains.
  EXPECT_EQ(Dos94Display_PaletteCounter(2), 200000u - 2 * 76266u);
  EXPECT_EQ(Dos94Display_PaletteStep(0), 0u);
  // Nine bytes are the three entries 244 to 246, which must not have moved.
  EXPECT_EQ(std::memcmp(Dos94_display->shownPalette + 244 * 3, Dos94_display->palette + 244 * 3, 9), 0);
}

}  // namespace
