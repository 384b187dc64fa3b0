#include "port/present/hud.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "port/present/capture_fixture.h"
#include "port/present/cockpit_assets.h"
#include "port/present/display.h"
#include "port/present/render_assets.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "support/display_stand_in.h"
#include "support/ostrel_fixture.h"

namespace {

int FlightDisplayOn(void) { return 1; }

// Two 4x2 run-length panel records and a one-byte placeholder.
std::vector<uint8_t> PanelBytes() { return {0x03, 0xFE, 0x03, 0xFF, 0x01, 0xFE, 0x01, 0xFF, 0xFF}; }

// A 1998 mission whose flight draws into surface 2, with the two flight
// fonts and a panel registered and a cockpit view selected on surface 2.
class Hud : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    KsRenderSnapshot_Init();
    flight_.Bind();
    KsDisplayHost host = vantis_test::QuietDisplayHost();
    host.display_surface_mode = FlightDisplayOn;
    KsDisplay_SetHost(&host);
    KsRenderCapture_BeginMission(98, 0);
    const uint8_t font[4] = {1, 2, 3, 4};
    KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_FONT, 0, "flight/TINY64.FNT", 98, font, sizeof font);
    KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_FONT, 0, "flight/MICRO64.FNT", 98, font, 3);
    std::vector<uint8_t> panel = PanelBytes();
    panel_ = KsRenderAssets_RegisterBytes(KS_ASSET_PANEL_ART, 0, "cockpit/PANEL.PNL", 98, panel.data(), panel.size());
    ASSERT_EQ(KsCockpitAssets_Panel(panel_, 10, 3, 0), 1);
    SelectView();
    KsHud_Push(0);
  }
  void TearDown() override {
    KsRenderSnapshot_Clear(&slot_);
    KsDisplay_SetHost(nullptr);
    KsRenderSnapshot_Shutdown();
    vantis_test::ResetOstrelState();
  }
  static void SelectView() {
    const int32_t rect[4] = {0, 0, 640, 480};
    KsHud_View(1, nullptr, rect, 0);
  }
  static KsHudCapture* Record() { return KsHud_Record(2); }
  void Glyph(int32_t x, int32_t y, uint16_t character = 'A', uint16_t width = 8, uint16_t height = 8) {
    flight_.display.cursor_x = x;
    flight_.display.cursor_y = y;
    KsHud_Glyph(character, width, height);
  }
  std::string FatalText() const { return boxes_.boxes().empty() ? "" : boxes_.boxes()[0].text; }

  vantis_test::CaptureFlightFake flight_;
  vantis_test::MessageBoxRecorder boxes_;
  uint64_t panel_ = 0;
  static KsRenderSnapshot slot_;
};
KsRenderSnapshot Hud::slot_;

TEST_F(Hud, ViewSelectionMakesTheRecordValid) {
  KsHudCapture* record = Record();
  EXPECT_EQ(record->valid, 1);
  ASSERT_NE(record->shown.cockpit, 0u);
  EXPECT_EQ(record->shown.cockpit, KsCockpitAssets_Loaded());
  EXPECT_EQ(record->shown.view_number, 1);
  EXPECT_EQ(record->shown.screen_width, 640);
  EXPECT_EQ(record->shown.palette[2], 0xFF181C20u);
  // The same view again reuses the definition.
  uint64_t definition = record->shown.cockpit;
  int count = KsRenderAssets_Count();
  SelectView();
  EXPECT_EQ(record->shown.cockpit, definition);
  EXPECT_EQ(KsRenderAssets_Count(), count);
}

TEST_F(Hud, UnchangedStateStampsNoRevision) {
  KsHudCapture* record = Record();
  const int16_t values[6] = {1, 2, 3, 4, 5, 6};
  KsHud_Widget(4, values, 9);
  uint64_t revision = record->revision;
  KsHud_Widget(4, values, 9);
  EXPECT_EQ(record->revision, revision);
  EXPECT_EQ(record->shown.widgets[4].set, 1);
  KsHud_Widget(4, values, 10);
  EXPECT_GT(record->revision, revision);
  revision = record->revision;
  KsHud_Widget(75, values, 1);  // past the 75 widgets
  KsHud_ViewSelection(1);       // same view, panel view and player byte
  EXPECT_EQ(record->revision, revision);
  KsHud_ViewSelection(2);
  EXPECT_GT(record->revision, revision);
}

TEST_F(Hud, AnEightBitPaletteChangeReachesTheCockpitRecords) {
  KsHudCapture* record = Record();
  uint8_t triples[256 * 3] = {};  // the whole table; entries 4 and 5 change
  const uint8_t changed[6] = {63, 0, 0, 1, 2, 3};
  std::memcpy(triples + 4 * 3, changed, sizeof changed);
  KsDisplay_SetPalette(triples, 4, 2);
  EXPECT_EQ(record->shown.palette[4], 0xFFFC0000u);
  EXPECT_EQ(record->shown.palette[5], 0xFF04080Cu);
  uint64_t revision = record->revision;
  KsDisplay_SetPalette(triples, 4, 2);  // unchanged: no revision
  EXPECT_EQ(record->revision, revision);
  // Records without a definition or of a 16-bit display keep theirs.
  EXPECT_EQ(KsHud_Record(3)->shown.palette[4], 0u);
  // Restoring the stored entries (after the window is activated again)
  // hands them over the same way.
  g_directDrawPaletteEntries[6] = {1, 2, 3, 0};
  KsDisplay_RestorePalette();
  EXPECT_EQ(record->shown.palette[6], 0xFF010203u);
  g_directDrawPaletteEntries[6] = {};
}

TEST_F(Hud, RadarCountsAreCheckedAndColourPassesStampRevisions) {
  KsHudCapture* record = Record();
  for (int i = 0; i < 48; ++i) {
    flight_.front_blips[6 * i] = (uint8_t)i;
    flight_.front_blips[6 * i + 4] = (uint8_t)(i + 1);
  }
  uint64_t revision = record->revision;
  KsHud_Radar(flight_.front_blips, 3, 0);
  EXPECT_EQ(record->revision, revision);  // first pass: no revision
  EXPECT_EQ(record->shown.front_count, 3);
  EXPECT_EQ(record->shown.front_present, 1);
  EXPECT_EQ(record->shown.front[2].position, 2u);
  EXPECT_EQ(record->shown.front[2].colour, 3);
  KsHud_Radar(flight_.front_blips, 3, 1);
  EXPECT_EQ(record->shown.front[2].colour_class, 3);  // 8-bit: the two low bits
  EXPECT_EQ(record->shown.front[0].colour_class, 1);
  EXPECT_GT(record->revision, revision);

  revision = record->revision;
  KsHud_Radar(flight_.rear_blips, 0, 1);
  EXPECT_GT(record->revision, revision);
  EXPECT_EQ(record->shown.rear_present, 1);

  flight_.display.bytes_per_pixel = 2;
  flight_.front_blips[4] = 4;
  KsHud_Radar(flight_.front_blips, 1, 1);
  EXPECT_EQ(record->shown.front[0].colour_class, 1);  // 16-bit: non-zero test
  EXPECT_EQ(record->valid, 1);

  KsHud_Radar(flight_.front_blips, 49, 0);
  EXPECT_EQ(record->valid, 0);
  EXPECT_EQ(FatalText(), "radar capacity exceeded");
}

TEST_F(Hud, FillsCutGlyphsIntoPieces) {
  KsHudCapture* record = Record();
  KsRenderHud& hud = record->shown;
  Glyph(100, 100);
  ASSERT_EQ(hud.glyph_count, 1u);
  uint32_t sequence = hud.glyphs[0].sequence;
  KsHud_Fill(103, 90, 105, 120);  // the glyph's middle columns
  ASSERT_EQ(hud.glyph_count, 2u);
  const int32_t left[4] = {100, 100, 3, 8}, right[4] = {105, 100, 3, 8};
  EXPECT_EQ(std::memcmp(hud.glyphs[0].clip, left, sizeof left), 0);
  EXPECT_EQ(std::memcmp(hud.glyphs[1].clip, right, sizeof right), 0);
  EXPECT_EQ(hud.glyphs[1].sequence, sequence);
  EXPECT_EQ(hud.paint_count, 1u);
  KsHud_Fill(90, 90, 120, 120);  // covers everything: glyphs and the paint
  EXPECT_EQ(hud.glyph_count, 0u);
  EXPECT_EQ(hud.paint_count, 1u);
  EXPECT_EQ(hud.paints[0].sequence, sequence + 2);
  KsHud_Fill(5, 5, 5, 9);  // empty: nothing
  EXPECT_EQ(hud.paint_count, 1u);
}

TEST_F(Hud, RedrawnGlyphsAndSpritesReplaceWhatTheyCover) {
  KsRenderHud& hud = Record()->shown;
  Glyph(10, 10, 'X');
  Glyph(10, 10, 'Y');
  ASSERT_EQ(hud.glyph_count, 1u);
  EXPECT_EQ(hud.glyphs[0].character, 'Y');

  KsHud_Sprite(flight_.sprites[10], 50, 60, 0xFF, 0);
  KsHud_Sprite(flight_.sprites[10], 50, 60, 0xFF, 0);
  EXPECT_EQ(hud.sprite_count, 1u);
  KsHud_Push(5);
  KsHud_Sprite(flight_.sprites[11], 50, 60, 0xFF, 0);
  EXPECT_EQ(hud.sprite_count, 2u);
  EXPECT_EQ(hud.sprites[1].record, 1u);
  EXPECT_EQ(hud.sprites[0].rect[2], 4);
  // Right-aligned: the sprite ends at x.
  KsHud_Sprite(flight_.sprites[10], 53, 0, 0, 1);
  EXPECT_EQ(hud.sprites[2].rect[0], 50);
  // The placeholder binds with no size and draws nothing; a pointer that is
  // no panel sprite and an unbound part are told apart.
  uint32_t count = hud.sprite_count;
  KsHud_Sprite(flight_.sprites[12], 0, 0, 0, 0);
  KsHud_Sprite(&count, 0, 0, 0, 0);
  EXPECT_EQ(hud.sprite_count, count);
  EXPECT_EQ(Record()->valid, 1);
  KsHud_Sprite(flight_.sprites[13], 0, 0, 0, 0);
  EXPECT_EQ(Record()->valid, 0);
  EXPECT_EQ(FatalText(), "unregistered panel sprite");
}

TEST_F(Hud, GlyphsAreClippedToTheFlightClip) {
  KsHudCapture* record = Record();
  flight_.display.clip_left = 100;
  flight_.display.clip_right = 200;
  uint64_t revision = record->revision;
  Glyph(20, 20);
  EXPECT_EQ(record->shown.glyph_count, 0u);
  EXPECT_EQ(record->revision, revision);
  Glyph(196, 20);
  ASSERT_EQ(record->shown.glyph_count, 1u);
  EXPECT_EQ(record->shown.glyphs[0].clip[2], 4);
  // Outside panes 0..15 nothing is recorded; an unregistered font tier fails.
  KsHud_Push(-1);
  Glyph(150, 20);
  EXPECT_EQ(record->shown.glyph_count, 1u);
  KsHud_Push(0);
  flight_.display.font_tier = 3;
  Glyph(150, 20);
  EXPECT_EQ(record->valid, 0);
  EXPECT_EQ(FatalText(), "unregistered flight font");
}

TEST_F(Hud, PaneOneSplitsByHeightAroundHudElementTwo) {
  KsRenderHud& hud = Record()->shown;
  const uint16_t t = 300;
  std::memcpy(flight_.element_layouts + 12 + 2, &t, 2);
  KsHud_Push(1);
  Glyph(0, 391, 'a', 8, 8);  // top at or below T + 91: pane 2
  Glyph(0, 400, 'b', 8, 8);  // bottom 408 above T + 11: pane 1
  KsHud_Push(4);
  Glyph(50, 400, 'c', 8, 8);  // other panes keep their number
  ASSERT_EQ(hud.glyph_count, 3u);
  EXPECT_EQ(Record()->glyph_panes[0], 2);
  EXPECT_EQ(Record()->glyph_panes[1], 1);
  EXPECT_EQ(Record()->glyph_panes[2], 4);
}

TEST_F(Hud, ExportGroupsRecordsByPane) {
  KsHud_Push(3);
  Glyph(0, 0, '1');
  KsHud_Push(0);
  Glyph(20, 0, '2');
  KsHud_Push(3);
  Glyph(40, 0, '3');
  KsHud_Fill(0, 100, 10, 110);
  KsHud_Present(&slot_, 2, 0);
  const KsRenderHud& out = slot_.hud;
  ASSERT_EQ(out.glyph_count, 3u);
  EXPECT_EQ(out.glyphs[0].character, '2');
  EXPECT_EQ(out.glyphs[1].character, '1');
  EXPECT_EQ(out.glyphs[2].character, '3');
  EXPECT_EQ(out.panes[3].first_glyph, 1u);
  EXPECT_EQ(out.panes[3].glyph_count, 2u);
  EXPECT_EQ(out.panes[3].paint_count, 1u);
  EXPECT_EQ(out.panes[3].non_empty, 1);
  EXPECT_EQ(out.panes[3].width, 640);
  EXPECT_EQ(out.panes[1].non_empty, 0);
  EXPECT_EQ(out.panes[4].first_glyph, 3u);
  EXPECT_EQ(slot_.hud_revision, Record()->revision);
  EXPECT_EQ(slot_.hud_valid, 1);
  // The slot holds its own references: the font outlives the record's.
  const KsRenderAssetSource* font = KsRenderAssets_Source(out.glyphs[0].font);
  ASSERT_NE(font, nullptr);
  // The definition, the three glyphs of record 2, their copies in record 1
  // (the presentation of surface 2 copies it) and the three in the slot.
  EXPECT_EQ(font->references, 10u);
  KsRenderSnapshot_Clear(&slot_);
  EXPECT_EQ(font->references, 7u);
}

TEST_F(Hud, PresentingSurfaceTwoCopiesOrSwapsTheFirstRecord) {
  Glyph(0, 0, 'A');
  KsHud_Present(&slot_, 2, 0);
  EXPECT_EQ(KsHud_Record(1)->shown.glyph_count, 1u);
  EXPECT_EQ(KsHud_Record(2)->shown.glyph_count, 1u);
  EXPECT_EQ(KsHud_Record(1)->revision, KsHud_Record(2)->revision);

  Glyph(20, 0, 'B');
  uint64_t second = KsHud_Record(2)->revision;
  uint64_t first = KsHud_Record(1)->revision;
  const KsHudCapture* first_record = KsHud_Record(1);
  const KsHudCapture* second_record = KsHud_Record(2);
  KsHud_Present(&slot_, 2, 1);
  EXPECT_EQ(KsHud_Record(1)->shown.glyph_count, 2u);
  EXPECT_EQ(KsHud_Record(2)->shown.glyph_count, 1u);
  EXPECT_EQ(KsHud_Record(1)->revision, second);
  EXPECT_EQ(KsHud_Record(2)->revision, first);
  // The surfaces exchanged the records themselves rather than copies of them.
  EXPECT_EQ(KsHud_Record(1), second_record);
  EXPECT_EQ(KsHud_Record(2), first_record);
  // The new back buffer's record takes the next frame's draws.
  Glyph(40, 0, 'C');
  EXPECT_EQ(KsHud_Record(2)->shown.glyph_count, 2u);
  EXPECT_EQ(KsHud_Record(1)->shown.glyph_count, 2u);
}

TEST_F(Hud, TheDirectExportWaitsForNoOpenView) {
  Glyph(0, 0, 'A');
  KsHud_Present(&slot_, 2, 0);  // record 1 now holds the glyph
  KsRenderSnapshot_Clear(&slot_);
  slot_.view_valid = 1;
  slot_.edition_code = 98;
  KsRenderCapture_BeginView(2);
  KsHud_ExportDirect(&slot_);
  EXPECT_EQ(slot_.hud.glyph_count, 0u);
  KsRenderCapture_CancelView();
  KsHud_ExportDirect(&slot_);
  EXPECT_EQ(slot_.hud.glyph_count, 1u);
  EXPECT_EQ(slot_.hud_revision, KsHud_Record(1)->revision);
}

TEST_F(Hud, RestoreBringsBackOnlyWhatLayInsideTheBox) {
  KsRenderHud& hud = Record()->shown;
  static int key_a;
  Glyph(10, 10, 'i');   // inside the box
  Glyph(200, 10, 'o');  // outside
  KsHud_Save(&key_a, 0, 0, 100, 100);
  Glyph(20, 20, 'n');  // drawn over the box since the save
  KsHud_Fill(150, 150, 160, 160);
  ASSERT_EQ(hud.glyph_count, 3u);
  uint32_t sequence = Record()->sequence;
  KsHud_Restore(&key_a);
  ASSERT_EQ(hud.glyph_count, 2u);
  EXPECT_EQ(hud.glyphs[0].character, 'o');
  EXPECT_EQ(hud.glyphs[1].character, 'i');
  EXPECT_EQ(hud.glyphs[1].sequence, 1 + sequence);
  EXPECT_EQ(hud.paint_count, 1u);
  EXPECT_EQ(Record()->valid, 1);

  // Outside the panes the box routines record nothing, not even a failure.
  KsHud_Push(-1);
  KsHud_Restore(&key_a);
  EXPECT_EQ(Record()->valid, 1);
  KsHud_Push(0);
  KsHud_Restore(&key_a);
  EXPECT_EQ(Record()->valid, 0);
  EXPECT_EQ(FatalText(), "missing saved HUD owner");
}

TEST_F(Hud, FillsAndBoxesAtTheEndsOfTheCoordinateRangeStayRectangles) {
  KsRenderHud& hud = Record()->shown;
  Glyph(100, 100);
  // A fill over everything the engine's coordinates can name covers the glyph.
  KsHud_Fill(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  EXPECT_EQ(hud.glyph_count, 0u);
  ASSERT_EQ(hud.paint_count, 1u);
  EXPECT_EQ(hud.paints[0].clip[0] + hud.paints[0].clip[2], INT32_MAX) << "it reaches its right edge";
  EXPECT_LE(hud.paints[0].clip[0], 0) << "and covers the screen from its left";

  // Boxes reaching past every edge, around the glyph or beside it, give
  // back exactly the one glyph.
  static int key;
  const int32_t boxes[][4] = {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                              {10, 10, INT32_MAX, INT32_MAX},
                              {-5, -5, 2000, 2000},
                              {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}};
  Glyph(300, 200, 'k');
  for (const auto& box : boxes) {
    KsHud_Save(&key, box[0], box[1], box[2], box[3]);
    KsHud_Restore(&key);
    EXPECT_EQ(Record()->valid, 1) << box[0];
    ASSERT_EQ(hud.glyph_count, 1u) << box[0];
    EXPECT_EQ(hud.glyphs[0].character, 'k');
    EXPECT_EQ(hud.glyphs[0].clip[0], 300);
  }
}

TEST_F(Hud, AFifthSaveKeyFails) {
  static int keys[5];
  for (int i = 0; i < 4; ++i) KsHud_Save(&keys[i], 0, 0, 10, 10);
  KsHud_Save(&keys[2], 0, 0, 20, 20);  // a held key saves again in its own slot
  EXPECT_EQ(Record()->valid, 1);
  KsHud_Save(&keys[4], 0, 0, 10, 10);
  EXPECT_EQ(Record()->valid, 0);
  EXPECT_EQ(FatalText(), "saved HUD owner capacity exceeded");
}

TEST(HudRectangles, SubtractionGivesTheBandsInOrder) {
  const struct {
    int32_t c[4], e[4];
    int n;
    int32_t out[4][4];
  } cases[] = {
      {{0, 0, 10, 10}, {20, 20, 5, 5}, 1, {{0, 0, 10, 10}}},                 // no overlap
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 0, {}},                               // covered
      {{0, 0, 0, 10}, {20, 20, 5, 5}, 0, {}},                                // empty clip
      {{0, 0, 10, 10}, {2, 2, 0, 5}, 1, {{0, 0, 10, 10}}},                   // empty cut
      {{0, 0, 10, 10}, {3, 4, 2, 2}, 4, {{0, 0, 10, 4}, {0, 6, 10, 4}, {0, 4, 3, 2}, {5, 4, 5, 2}}},
      {{0, 0, 10, 10}, {-5, 5, 30, 30}, 1, {{0, 0, 10, 5}}},
  };
  for (const auto& c : cases) {
    int32_t out[4][4];
    ASSERT_EQ(KsHud_Subtract(c.c, c.e, out), c.n);
    for (int i = 0; i < c.n; ++i)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(out[i][k], c.out[i][k]) << i << "," << k;
  }
}

}  // namespace
