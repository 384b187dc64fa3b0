/*
 * Checks how registered cockpit artwork, sprite records and fonts decode into indexed frames,
 * masks and glyph atlases. A test registers bytes with Source, hands the handle and an image kind
 * to Decode, and reads the result through Last or MaskRows. For base artwork Cockpit must be
 * called first, because the screen size, edition and aperture decide how the mask is read. Decoded
 * images stay in the fixture until it frees them at the end of the test.
 */
#include "remaster/assets/hud_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/present/cockpit_assets.h"
#include "port/present/render_assets.h"
#include "support/cockpit_font_writer.h"
#include "support/cockpit_panel_files.h"
#include "support/ostrel_fixture.h"

namespace {

using vantis_test::PanelResource;

// One row of `width` pixels of a colour, in runs of at most 256.
std::vector<uint8_t> SolidRow(int width, uint8_t colour) {
  std::vector<uint8_t> out;
  // The count byte is the run length less one: 640 pixels give runs of 256, 256 and 128 with count
  // bytes 255, 255 and 127.
  for (int left = width; left > 0; left -= 256) out.insert(out.end(), {0xFD, (uint8_t)((left > 256 ? 256 : left) - 1), colour});
  out.push_back(0xFF);
  return out;
}

class HudDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    KsRenderAssets_Init();
    // Opens a mission of edition 98, the same edition that Source registers its bytes under.
    KsRenderAssets_BeginMission(98, 0);
  }
  void TearDown() override {
    // An image fills its frame or its font according to its kind. Both start out zero, so both can
    // be freed for each image.
    for (KsHudImage& image : images_) {
      OstrelIndexedFrame_Free(&image.frame);
      OstrelDecodedFont_Free(&image.font);
    }
    KsRenderAssets_Shutdown();
  }
  uint64_t Source(const std::vector<uint8_t>& bytes, const char* name = "cockpit/view.vrf") {
    return KsRenderAssets_RegisterBytes(KS_ASSET_PANEL_ART, 0, name, 98, bytes.data(), bytes.size());
  }
  // Decodes a key; the error text, or "" on success.
  std::string Decode(uint64_t source, uint8_t kind, uint32_t frame = 0) {
    // Stored before decoding, so that TearDown also frees whatever a failed decode leaves behind.
    images_.push_back({});
    KsHudImage& image = images_.back();
    image.key = {source, frame, kind};
    OstrelDecodeError error = {};
    if (KsHudDecode_Image(&image, &cockpit_, &error)) return "";
    // An empty string means success to the callers, so a failure without text would pass
    // unnoticed.
    EXPECT_NE(error.message[0], 0);
    return error.message;
  }
  // The reference is good until the next Decode, whose push_back may move the images.
  const KsHudImage& Last() const { return images_.back(); }
  // The mask of the last decoded image as rows of '#' (opaque) and '.'.
  std::vector<std::string> MaskRows() const {
    const OstrelIndexedFrame& f = Last().frame;
    std::vector<std::string> rows;
    for (int y = 0; y < f.height; ++y) {
      std::string row;
      for (int x = 0; x < f.width; ++x) row += f.mask[y * f.width + x] ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
  // The aperture is x, y, width and height; four values are read, so the vector must hold at least
  // that many.
  void Cockpit(uint16_t width, uint16_t height, uint8_t edition, std::vector<int32_t> aperture) {
    cockpit_.screen_width = width;
    cockpit_.screen_height = height;
    cockpit_.edition_code = edition;
    for (int i = 0; i < 4; ++i) cockpit_.view_rect[i] = aperture[i];
  }
  KsCockpitDefinition cockpit_ = {};
  std::vector<KsHudImage> images_;
};

TEST_F(HudDecode, BaseArtworkIsCockpitSizedWithTheApertureCut) {
  Cockpit(10, 3, 98, {2, 0, 4, 3});
  // Row 0 clears every run, row 1 keeps every run, row 2 alternates.
  const std::vector<uint8_t> mask = {0, 2, 2, 0x80, 4, 1, 1, 2, 1};
  // A mask row is a state byte and then run lengths that add up to the aperture's width, here 4.
  // State 0 with 2 + 2 clears, 0x80 with 4 keeps, and 1 with 1 + 2 + 1 clears, keeps and clears.
  // Columns 8 and 9 lie beyond the picture and stay clear in each row.
  const uint64_t art = Source(vantis_test::PanelVrfFile(
      {{"PANL", "PICTURE", vantis_test::PanelSolidSprite(8, 3, 5)}, {"MASK", "MASK", mask}}));
  ASSERT_EQ(Decode(art, KS_HUD_IMAGE_BASE), "");
  EXPECT_EQ(MaskRows(), (std::vector<std::string>{"##....##..", "########..", "##.##.##.."}));
  EXPECT_EQ(Last().frame.indices[0], 5);
  EXPECT_EQ(Last().frame.indices[9], 0) << "beyond the picture the cockpit is empty";
}

TEST_F(HudDecode, LongMaskRunsByEditionAndWidth) {
  // A zero byte starts a long run. At width 640, 0 n means 256 + n, so 0 255 is 511 and 0 3 is
  // 259. Edition 98 reads a third byte after 0 0: 0 0 0 is 512, and 0 0 at the end of the data is
  // refused with length -1. At width 320, 0 255 is 255 and 0 0 is 256.
  const struct {
    uint16_t width;
    uint8_t edition;
    // An aperture narrower than the screen lets a run pass its end: 0 100 is 356 in an aperture of
    // 300, which edition 98 clips and edition 94 refuses. Edition 94 also reads 0 0 as 256, so the
    // following 0 200, a run of 456, would end at 712 of 640.
    int32_t aperture_width;
    std::vector<uint8_t> mask;  // state 1: the first run clears, the second keeps
    int cleared;                // -1: refused
    const char* error;
  } cases[] = {
      {640, 98, 640, {1, 0, 0, 0, 128}, 512, ""},
      {640, 98, 640, {1, 0, 255, 129}, 511, ""},
      {640, 98, 640, {1, 0, 3, 0, 125}, 259, ""},
      {320, 98, 320, {1, 0, 0, 64}, 256, ""},
      {320, 98, 320, {1, 0, 255, 65}, 255, ""},
      {640, 98, 300, {1, 0, 100}, 300, ""},  // clipped at the row's end
      {640, 94, 640, {1, 0, 0, 0, 200}, -1, "Invalid MASK run at row 0, column 256 (length 456, width 640)"},
      {640, 94, 640, {1, 0, 3, 0, 125}, 259, ""},
      {640, 94, 300, {1, 0, 100}, -1, "Invalid MASK run at row 0, column 0 (length 356, width 300)"},
      {640, 98, 640, {1, 0, 0}, -1, "Invalid MASK run at row 0, column 0 (length -1, width 640)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " " << (int)c.edition << " " << c.aperture_width);
    Cockpit(c.width, 1, c.edition, {0, 0, c.aperture_width, 1});
    const uint64_t art = Source(vantis_test::PanelVrfFile(
        {{"PANL", "PICTURE", SolidRow(c.width, 7)}, {"MASK", "MASK", c.mask}}));
    const std::string error = Decode(art, KS_HUD_IMAGE_BASE);
    EXPECT_EQ(error, c.error);
    if (c.cleared < 0) continue;
    const std::string row = MaskRows().at(0);
    // The picture is solid across the screen, so the first opaque column is the length of the
    // cleared run. In the clipped case it is column 300, where the picture goes on beyond the
    // aperture.
    EXPECT_EQ(row.find('#'), (size_t)c.cleared);
  }
}

TEST_F(HudDecode, BaseArtworkFailures) {
  Cockpit(8, 3, 98, {2, 0, 4, 3});
  const std::vector<uint8_t> picture = vantis_test::PanelSolidSprite(8, 3, 5);
  // State 0 and one run of 4, a full row of the aperture. Given once for an aperture of three
  // rows, it runs out at row 1.
  const std::vector<uint8_t> row = {0, 4};
  const std::vector<uint8_t> three_rows = {0, 4, 0, 4, 0, 4};
  const struct {
    std::vector<PanelResource> resources;
    // The aperture must lie inside the cockpit: x 5 with width 4 would end at column 9 of 8. With
    // a height of 0 no mask row is read, so an empty mask is accepted.
    std::vector<int32_t> aperture;
    std::string error;
  } cases[] = {
      {{{"PANL", "PICTURE", picture}}, {2, 0, 4, 3}, "Missing or duplicate PANL/MASK entry"},
      {{{"PANL", "PICTURE", picture}, {"MASK", "MASK", row}, {"MASK", "MASK", row}}, {2, 0, 4, 3},
       "Missing or duplicate PANL/MASK entry"},
      {{{"PANL", "PICTURE", vantis_test::PanelSolidSprite(9, 3, 5)}, {"MASK", "MASK", three_rows}}, {2, 0, 4, 3},
       "PANL 9x3 exceeds cockpit 8x3"},
      {{{"PANL", "PICTURE", picture}, {"MASK", "MASK", three_rows}}, {5, 0, 4, 3}, "Cockpit aperture 5,0 4x3 exceeds 8x3"},
      {{{"PANL", "PICTURE", picture}, {"MASK", "MASK", three_rows}}, {-1, 0, 4, 3},
       "Cockpit aperture -1,0 4x3 exceeds 8x3"},
      {{{"PANL", "PICTURE", picture}, {"MASK", "MASK", {}}}, {2, 0, 4, 3}, "MASK ends before row 0 of 3"},
      {{{"PANL", "PICTURE", picture}, {"MASK", "MASK", row}}, {2, 0, 4, 3}, "MASK ends before row 1 of 3"},
      {{{"PANL", "PICTURE", picture}, {"MASK", "MASK", {}}}, {2, 0, 4, 0}, ""},  // no aperture rows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Cockpit(8, 3, 98, c.aperture);
    EXPECT_EQ(Decode(Source(vantis_test::PanelVrfFile(c.resources)), KS_HUD_IMAGE_BASE), c.error);
  }
  // Handle 0 and a handle that was never registered give the same error, whatever the image kind.
  EXPECT_EQ(Decode(0, KS_HUD_IMAGE_BASE), "Registered image source is unavailable");
  EXPECT_EQ(Decode(0xDEAD, KS_HUD_IMAGE_SPRITE), "Registered image source is unavailable");
}

TEST_F(HudDecode, PanelSprites) {
  // Record 0: colours 9 and 4 side by side; record 1 an empty record.
  const uint64_t parts = Source(vantis_test::PanelSpriteRecords({{0xFD, 1, 9, 0xFD, 0, 4, 0xFF}, {0xFF}}), "parts.pnl");
  // A bare record number names no transparent colour, so all three pixels are opaque.
  ASSERT_EQ(Decode(parts, KS_HUD_IMAGE_SPRITE, 0), "");
  EXPECT_EQ(MaskRows(), (std::vector<std::string>{"###"}));
  // The key's frame packs the record number with a transparent colour: colour 9 clears the first
  // two pixels and leaves the one of colour 4.
  ASSERT_EQ(Decode(parts, KS_HUD_IMAGE_SPRITE, KsCockpitImages_KeyFrame(0, 9)), "");
  EXPECT_EQ(MaskRows(), (std::vector<std::string>{"..#"})) << "the transparent colour stays clear";
  EXPECT_EQ(Last().frame.indices[2], 4);
  ASSERT_EQ(Decode(parts, KS_HUD_IMAGE_SPRITE, KsCockpitImages_KeyFrame(1, 253)), "");
  EXPECT_EQ(MaskRows(), (std::vector<std::string>{"."})) << "an empty record is one clear pixel";
  // Records count from 0, so 2 is one past the last.
  EXPECT_EQ(Decode(parts, KS_HUD_IMAGE_SPRITE, 2), "PNL frame 2 is absent (decoded 2 records)");
}

TEST_F(HudDecode, FontsGetADropShadowInPlaceOfTheirSecondPlane) {
  Cockpit(640, 480, 98, {0, 0, 0, 0});
  std::vector<uint8_t> font =
      vantis_test::BuildCockpitFont(4, 3, {{3, {"#..", ".#.", "..."}, {"###", "###", "###"}}});
  font.push_back(0x55);  // a partial record at the end is left out
  ASSERT_EQ(Decode(Source(font, "fonts/tiny64.fnt"), KS_HUD_IMAGE_FONT), "");
  const OstrelDecodedFont& f = Last().font;
  ASSERT_EQ(f.glyph_count, 1);
  // Positions are taken relative to the glyph's corner, so the result does not depend on where the
  // atlas places it. The font's own second plane is set everywhere; a single pixel left shows that
  // it was replaced.
  std::vector<std::pair<int, int>> shadow;
  for (int y = 0; y < f.atlas_height; ++y)
    for (int x = 0; x < f.atlas_width; ++x)
      if (f.second_plane[y * f.atlas_width + x]) shadow.push_back({x - f.glyphs[0].x, y - f.glyphs[0].y});
  // Right and down of the pixel at (1, 1) only: the one right and down of
  // (0, 0) lies under the glyph.
  EXPECT_EQ(shadow, (std::vector<std::pair<int, int>>{{2, 2}}));

  Cockpit(320, 200, 98, {0, 0, 0, 0});
  // The shadow would fall one row down, outside a glyph of one row. The file's second plane is
  // set, yet none of it may remain.
  const std::vector<uint8_t> flat = vantis_test::BuildCockpitFont(1, 1, {{2, {"##"}, {"##"}}});
  ASSERT_EQ(Decode(Source(flat, "fonts/tiny.fnt"), KS_HUD_IMAGE_FONT), "");
  const OstrelDecodedFont& g = Last().font;
  for (int i = 0; i < g.atlas_width * g.atlas_height; ++i) ASSERT_EQ(g.second_plane[i], 0) << "a one-row glyph has no shadow";

  const uint8_t one = 1;
  EXPECT_EQ(Decode(Source(std::vector<uint8_t>(1, one), "fonts/bad.fnt"), KS_HUD_IMAGE_FONT), "Font header is truncated");
}

}  // namespace
