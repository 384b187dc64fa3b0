/*
 * Checks how panel sprites are bound to registered art and how a cockpit definition is built,
 * reused and refused. The tests set the fake flight's display values and view descriptors,
 * register small made-up resources, and read back the resulting part or definition. A definition
 * is reached through the id the define call returns, and an id of 0 means it was refused. Refusals
 * also raise a message box, which the recorder keeps so that the wording can be compared. The
 * fixture binds the fake flight and begins a mission before it registers the fonts that a
 * definition needs.
 */
#include "port/present/cockpit_assets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/edition/flight_types.h"
#include "port/present/capture_fixture.h"
#include "port/present/render_assets.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "support/ostrel_fixture.h"
#include "support/vrf_writer.h"

namespace {

// A palette resource: a 2-byte header, then 64 triples (and any tail).
std::vector<uint8_t> Pltt(size_t size, uint8_t red) {
  // Only whole triples that fit are filled. At 194 bytes the last one starts at 191 and ends at
  // 193, giving all 64; at 193 bytes that last triple no longer fits and stays zero.
  std::vector<uint8_t> bytes(size, 0);
  for (size_t i = 2; i + 2 < size && i < 2 + 3 * 64; i += 3) {
    bytes[i] = red;
    bytes[i + 1] = 0x80;
    bytes[i + 2] = 0xFC;
  }
  return bytes;
}

class CockpitAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    KsRenderSnapshot_Init();
    flight_.Bind();
    KsRenderCapture_BeginMission(98, 0);
    // Two bytes are enough for a font here, because a definition only has to find the font by
    // name; these tests never draw with it.
    const uint8_t font[2] = {1, 2};
    for (const char* name : {"fonts/TINY.FNT", "fonts/MICRO.FNT", "fonts/TINY64.FNT", "fonts/MICRO64.FNT"})
      KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_FONT, 0, name, 98, font, sizeof font);
  }
  void TearDown() override {
    KsRenderSnapshot_Shutdown();
    vantis_test::ResetOstrelState();
  }
  // The returned source id is what the part binding takes, together with a record number inside
  // this panel.
  uint64_t Panel(const std::vector<uint8_t>& bytes) {
    return KsRenderAssets_RegisterBytes(KS_ASSET_PANEL_ART, 0, "cockpit/COCKPIT.PNL", 98, bytes.data(), bytes.size());
  }
  // The palette sits in a library under the fixed entry name VIEW, whatever the library itself is
  // called. 194 bytes make a full palette and 193 a short one.
  uint64_t ViewArt(const char* name, size_t pltt_size, uint8_t red = 0x40) {
    std::vector<uint8_t> library = vantis_test::VrfWriter().Add("PLTT", "VIEW", Pltt(pltt_size, red)).Build();
    return KsRenderAssets_RegisterBytes(KS_ASSET_PANEL_ART, 0, name, 98, library.data(), library.size());
  }
  // Writes one 30-byte row. The name takes bytes 1 to 8 padded with zeros, and has no terminator
  // when it is eight characters long.
  void Descriptor(int view, uint8_t alias, const char* name) {
    uint8_t* d = flight_.descriptors + 30 * view;
    d[0] = alias;
    std::memset(d + 1, 0, 8);
    std::memcpy(d + 1, name, std::strlen(name) < 8 ? std::strlen(name) : 8);
    // The four rectangle values are two bytes wide and only their low bytes are written, so view 2
    // gets 20, 21, 22 and 23.
    for (int k = 0; k < 4; ++k) d[10 + 2 * k] = (uint8_t)(10 * view + k);
    for (int k = 0; k < 11; ++k) d[18 + k] = (uint8_t)(0x60 + k);
  }
  // Gives the first box of the test, not the latest, so a later failure cannot change what this
  // returns.
  std::string FatalText() const { return boxes_.boxes().empty() ? "" : boxes_.boxes()[0].text; }
  vantis_test::CaptureFlightFake flight_;
  vantis_test::MessageBoxRecorder boxes_;
};

TEST_F(CockpitAssets, PartRangesAreCheckedAgainstTheSpriteTable) {
  std::vector<uint8_t> panel;
  // Six records of four bytes each, so records 0 to 5 exist.
  for (int i = 0; i < 6; ++i) panel.insert(panel.end(), {0x03, 0xFE, 0x03, 0xFF});
  uint64_t source = Panel(panel);
  // The sprite table has 174 entries: 170 + 4 ends exactly at its end, while 171 + 4 is one too
  // many. A start of 175 is refused even with a count of 0. From record 4 two parts use records 4
  // and 5, the last ones; from record 5 the second part would need record 6.
  const struct {
    uint32_t first, count, record;
    int ok;
  } cases[] = {
      {170, 4, 0, 1},
      {171, 4, 0, 0},
      {175, 0, 0, 0},
      {0, 2, 4, 1},
      {0, 2, 5, 0},  // the panel holds six records
      {0, 1, 65535, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KsCockpitAssets_Panel(source, c.first, c.count, c.record), c.ok) << c.first << "+" << c.count;
  }
  // Part 173 is the fourth of the range that began at 170, hence record 3. Had the refused range
  // from 171 been partly applied, it would hold record 2 instead.
  const KsCockpitPart* part = KsCockpitAssets_Part(173);
  EXPECT_EQ(part->source, source);
  EXPECT_EQ(part->record, 3);
  EXPECT_EQ(part->width, 4);
  EXPECT_EQ(part->height, 2);
  EXPECT_EQ(KsCockpitAssets_Panel(0, 0, 1, 0), 0);
  EXPECT_EQ(FatalText(), "Cannot capture rendering resource cockpit parts:\n\ninvalid sprite binding range");
}

TEST_F(CockpitAssets, APlaceholderRecordBindsWithNoSize) {
  uint64_t source = Panel({0x03, 0xFF, 0xFF});
  ASSERT_EQ(KsCockpitAssets_Panel(source, 0, 2, 0), 1);
  // The part still knows its source, so an empty size does not mean an unbound part.
  EXPECT_EQ(KsCockpitAssets_Part(1)->source, source);
  EXPECT_EQ(KsCockpitAssets_Part(1)->width, 0);
  EXPECT_EQ(KsCockpitAssets_Part(1)->height, 0);
  EXPECT_EQ(KsCockpitAssets_Part(0)->width, 4);
}

TEST_F(CockpitAssets, FontsFollowTheScreenWidth) {
  const struct {
    uint16_t width;
    const char *tier1, *tier2;
  } cases[] = {{320, "TINY.FNT", "MICRO.FNT"}, {640, "TINY64.FNT", "MICRO64.FNT"}, {800, "TINY64.FNT", "MICRO64.FNT"}};
  for (const auto& c : cases) {
    // Each case changes the width, so each define call has to build a new definition rather than
    // return the previous one.
    flight_.display.screen_width = c.width;
    const int32_t rect[4] = {0, 0, c.width, 200};
    const KsCockpitDefinition* d = KsCockpitAssets_Definition(KsCockpitAssets_Define(nullptr, rect));
    ASSERT_NE(d, nullptr) << c.width;
    EXPECT_EQ(d->tier1_font, KsRenderAssets_Find(KS_ASSET_FLIGHT_FONT, c.tier1));
    EXPECT_EQ(d->tier2_font, KsRenderAssets_Find(KS_ASSET_FLIGHT_FONT, c.tier2));
    EXPECT_EQ(d->screen_width, c.width);
    EXPECT_EQ(d->edition_code, 98);
    EXPECT_EQ(d->view_rect[3], 200);
  }
}

TEST_F(CockpitAssets, TheSameViewReusesItsDefinition) {
  const int32_t rect[4] = {0, 0, 640, 480};
  uint64_t first = KsCockpitAssets_Define(nullptr, rect);
  ASSERT_NE(first, 0u);
  // The asset count shows that the second call registers nothing, which an equal id alone would
  // not prove.
  int count = KsRenderAssets_Count();
  EXPECT_EQ(KsCockpitAssets_Define(nullptr, rect), first);
  EXPECT_EQ(KsRenderAssets_Count(), count);
  // A change makes a new definition; the old one goes once nothing holds it.
  flight_.display.brightness_q8 = 200;
  uint64_t second = KsCockpitAssets_Define(nullptr, rect);
  EXPECT_NE(second, first);
  EXPECT_EQ(KsRenderAssets_Source(first), nullptr);
  EXPECT_EQ(KsCockpitAssets_Loaded(), second);
  // A panel name that no source carries fails.
  EXPECT_EQ(KsCockpitAssets_Define("NOPANEL.PNL", rect), 0u);
  EXPECT_EQ(FatalText(), "Cannot capture rendering resource cockpit:\n\nmissing registered art or font");
}

TEST_F(CockpitAssets, ViewsTakeTheirArtAndPaletteThroughAliases) {
  uint64_t art = ViewArt("cockpit/FRONT.VRF", 194, 0x40);
  // A small alias byte such as 1 means the view has art under its own name. From 128 and from 192
  // upwards the byte names another view, counted from that base.
  Descriptor(0, 1, "FRONT");
  Descriptor(1, 192 + 0, "IGNORED");  // uses view 0's art
  Descriptor(2, 128 + 0, "OTHER");    // also view 0's, not marked aliased
  Descriptor(18, 200, "REPLAY");      // view 18 never takes art
  const int32_t rect[4] = {0, 0, 640, 480};
  const KsCockpitDefinition* d = KsCockpitAssets_Definition(KsCockpitAssets_Define(nullptr, rect));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->views[0].art, art);
  EXPECT_EQ(d->views[1].art, art);
  EXPECT_EQ(d->views[1].alias, 0);
  EXPECT_EQ(d->views[1].aliased, 1);
  EXPECT_EQ(d->views[2].aliased, 0);
  EXPECT_EQ(d->views[18].art, 0u);
  EXPECT_EQ(d->views[3].art, 0u);  // alias byte 0: no art
  EXPECT_EQ(d->views[0].rect[1], 1);
  EXPECT_EQ(d->views[2].rect[0], 20);
  EXPECT_EQ(d->views[2].rect[3], 23);
  EXPECT_EQ(d->views[0].parameters[0], 0x60);
  // A descriptor carries eleven parameter bytes, 0x60 to 0x6A, so the twelfth place in the
  // definition stays 0.
  EXPECT_EQ(d->views[0].parameters[10], 0x6A);
  EXPECT_EQ(d->views[0].parameters[11], 0);
  // 8-bit display: 0x40 >> 2 = 16, widened << 2.
  EXPECT_EQ(d->views[0].colours[5], 0xFF4080FCu);
  // A 16-bit 565 display goes through the renderer's palette routine.
  flight_.display.bytes_per_pixel = 2;
  d = KsCockpitAssets_Definition(KsCockpitAssets_Define(nullptr, rect));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pixel_format, 2);
  // 6-bit (16, 32, 63) -> 565 (8, 32, 31) -> 8 * 255 / 31, 32 * 255 / 63, 255.
  EXPECT_EQ(d->views[0].colours[0], 0xFF4181FFu);
}

TEST_F(CockpitAssets, BadAliasesAndShortPalettesFail) {
  const int32_t rect[4] = {0, 0, 640, 480};
  ViewArt("cockpit/SHORT.VRF", 193);
  ViewArt("cockpit/GOOD.VRF", 194);
  // There are 20 views, 0 to 19, so 192 + 20 and 128 + 20 = 148 both point one past the last. The
  // other two cases have a valid alias byte but a palette one byte short, or no library at all.
  const struct {
    uint8_t alias;
    const char* name;
    const char* message;
  } cases[] = {
      {192 + 20, "GOOD", "Cannot capture rendering resource cockpit:\n\ninvalid view alias"},
      {148, "GOOD", "Cannot capture rendering resource cockpit:\n\ninvalid view alias"},
      {1, "SHORT", "Cannot capture rendering resource SHORT.VRF:\n\ninvalid resident cockpit palette"},
      {1, "MISSING", "Cannot capture rendering resource MISSING.VRF:\n\ninvalid resident cockpit palette"},
  };
  for (const auto& c : cases) {
    vantis_test::ResetOstrelState();
    KsRenderCapture_BeginMission(98, 0);  // a new mission reports its first failure
    for (const char* name : {"fonts/TINY64.FNT", "fonts/MICRO64.FNT"}) {
      const uint8_t font[2] = {1, 2};
      KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_FONT, 0, name, 98, font, sizeof font);
    }
    ViewArt("cockpit/SHORT.VRF", 193);
    ViewArt("cockpit/GOOD.VRF", 194);
    Descriptor(4, c.alias, c.name);
    // The recorder lives through all the cases, so each one compares against the count before it
    // and reads the newest box.
    size_t before = boxes_.boxes().size();
    EXPECT_EQ(KsCockpitAssets_Define(nullptr, rect), 0u) << c.name;
    ASSERT_EQ(boxes_.boxes().size(), before + 1);
    EXPECT_EQ(boxes_.boxes().back().text, c.message);
  }
}

// A DOS cockpit reads some view pictures only when the pilot first turns
// to them, and marks directions without a view of their own with 148..191:
// in a DOS flight such views are defined without art instead of failing the
// flight; a picture that is there is still checked.
TEST_F(CockpitAssets, ADosCockpitsViewsNotYetReadHaveNoArt) {
  const int32_t rect[4] = {0, 0, 320, 200};
  const uint64_t art = ViewArt("cockpit/FRONT.VRF", 194);
  ViewArt("cockpit/SHORT.VRF", 193);
  Descriptor(0, 1, "FRONT");
  Descriptor(1, 2, "UNREAD");  // read on use, not read yet
  Descriptor(5, 150, "");
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  const KsCockpitDefinition* d = KsCockpitAssets_Definition(KsCockpitAssets_Define(nullptr, rect));
  ASSERT_NE(d, nullptr) << FatalText();
  EXPECT_EQ(d->views[0].art, art);
  EXPECT_EQ(d->views[1].art, 0u);
  EXPECT_EQ(d->views[5].art, 0u);
  EXPECT_EQ(d->views[5].aliased, 0);
  EXPECT_EQ(FatalText(), "");
  // The same view now names a library that is present but one byte short, so the leniency for
  // unread pictures no longer applies.
  Descriptor(1, 2, "SHORT");
  EXPECT_EQ(KsCockpitAssets_Define(nullptr, rect), 0u);
  EXPECT_EQ(FatalText(), "Cannot capture rendering resource SHORT.VRF:\n\ninvalid resident cockpit palette");
  // The 1998 flight keeps failing on both.
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  vantis_test::ResetOstrelState();
  KsRenderCapture_BeginMission(98, 0);
  Descriptor(1, 2, "UNREAD");
  EXPECT_EQ(KsCockpitAssets_Define(nullptr, rect), 0u);
}

}  // namespace
