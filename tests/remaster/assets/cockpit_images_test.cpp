/*
 * Runs the resident cockpit image cache against a synthetic cockpit and checks what it uploads,
 * when it rebuilds and how it refuses bad input. A snapshot goes through Prepare, which builds
 * atlases and moves a generation counter; Select then makes one view current, and the Image, Atlas
 * and BaseCoverage lookups, which take no snapshot, answer for that view. Most checks read the
 * counter, because an unchanged value shows that a frame released and uploaded nothing. One
 * fixture has Ostrel running for real uploads; the other records message boxes and compares their
 * text.
 */
#include "remaster/assets/cockpit_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/scene/scene_gpu.h"
#include "port/present/cockpit_assets.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "support/cockpit_font_writer.h"
#include "support/cockpit_panel_files.h"
#include "support/ostrel_fixture.h"
#include "support/resident_cockpit.h"

namespace {

using vantis_test::RemasterSettings;

using vantis_test::CockpitRegistry;
constexpr int kParts = CockpitRegistry::kParts;
constexpr uint8_t kPanelColour = CockpitRegistry::kPanelColour;

// Fixture for tests that really upload. The registry registers its sources after the mission has
// begun, and Fill then writes them into a fresh snapshot. Teardown runs the other way round: the
// cockpit images go first, while the render assets and Ostrel they were built from are still up.
class HudAssets : public vantis_test::OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    KsRenderAssets_Init();
    KsRenderAssets_BeginMission(98, 0);
    cockpit.Register();
    snapshot.reset(new KsRenderSnapshot());
    cockpit.Fill(snapshot.get());
  }
  void TearDown() override {
    KsCockpitImages_Shutdown();
    snapshot.reset();
    KsRenderAssets_Shutdown();
    OstrelRunning::TearDown();
  }
  // Prepares `frames` frames; the generation after each.
  std::vector<uint64_t> Frames(int frames) {
    // A failed Prepare is reported but does not stop the loop, so the result has one entry per
    // frame and a mismatch shows at which frame the counter moved.
    std::vector<uint64_t> generations;
    for (int i = 0; i < frames; ++i) {
      EXPECT_TRUE(KsCockpitImages_Prepare(snapshot.get()));
      generations.push_back(KsCockpitImages_Generation());
    }
    return generations;
  }
  // Selects the snapshot's view before asking, so callers need only have prepared it. A null image
  // asks for the parts atlas; the result is null when there is no atlas or it has no page. Tests
  // compare the pointer to see whether the atlas was kept.
  const OstrelTexture* PartsPage() {
    EXPECT_TRUE(KsCockpitImages_Select(snapshot.get()));
    const OstrelRuntimeAtlas* atlas = KsCockpitImages_Atlas(nullptr);
    return atlas && atlas->atlas.page_count ? atlas->pages[0].texture : nullptr;
  }
  CockpitRegistry cockpit;
  std::unique_ptr<KsRenderSnapshot> snapshot;
};

TEST_F(HudAssets, ImagesAreUploadedOncePerMissionAndFoundByKey) {
  EXPECT_EQ(Frames(4), (std::vector<uint64_t>{1, 1, 1, 1})) << "one submitted upload, then nothing";
  ASSERT_TRUE(KsCockpitImages_Select(snapshot.get()));
  const OstrelRuntimeAtlas* parts = KsCockpitImages_Atlas(nullptr);
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->atlas.frame_count, 16);
  for (const KsHudImageKey& key : cockpit.Keys()) {
    SCOPED_TRACE(::testing::Message() << (int)key.kind << " " << std::hex << key.frame);
    const KsHudImage* image = KsCockpitImages_Image(&key);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(KsCockpitImages_Atlas(image), parts);
    // The image's index serves both arrays: ids has one entry per image and rects has four floats,
    // so image 3 has its width at rects[14] and its height at rects[15].
    const uint32_t k = image->atlas_index;
    EXPECT_EQ(parts->atlas.ids[k], (int32_t)k);
    const float* rect = parts->atlas.rects + 4 * k;
    if (key.kind == KS_HUD_IMAGE_FONT) {
      // A font takes twice its own atlas height plus 2 rows: a height of 5 would need 12.
      EXPECT_EQ(rect[2], image->font.atlas_width);
      EXPECT_EQ(rect[3], 2 * image->font.atlas_height + 2);
    } else {
      EXPECT_EQ(rect[2], 2);
      EXPECT_EQ(rect[3], 2);
    }
  }
  // A key that was not requested gives null and is no fatal error, unlike selecting a view that is
  // not resident.
  const KsHudImageKey unknown = {cockpit.parts, KsCockpitImages_KeyFrame(5, 9), KS_HUD_IMAGE_SPRITE};
  EXPECT_EQ(KsCockpitImages_Image(&unknown), nullptr);

  // The view's panel: its own atlas, opaque only below the aperture.
  const KsHudImageKey base = {cockpit.art, 0, KS_HUD_IMAGE_BASE}, framed = {cockpit.art, 1, KS_HUD_IMAGE_BASE};
  const KsHudImage* panel = KsCockpitImages_Image(&base);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(KsCockpitImages_Image(&framed), nullptr);
  const OstrelRuntimeAtlas* panel_atlas = KsCockpitImages_Atlas(panel);
  ASSERT_NE(panel_atlas, nullptr);
  EXPECT_NE(panel_atlas, parts);
  EXPECT_EQ(panel_atlas->atlas.rects[2], 16);
  EXPECT_EQ(panel_atlas->atlas.rects[3], 8);
  const OstrelImageCoverage* coverage = KsCockpitImages_BaseCoverage();
  ASSERT_NE(coverage, nullptr);
  ASSERT_GT(coverage->rect_count, 0u);
  // The panel is 16 x 8 and every rectangle starts at row 4 or lower, so an area of 64 means the
  // bottom four rows are covered in full, provided no rectangles overlap, since an overlap would
  // be counted twice.
  int covered = 0;
  for (uint32_t i = 0; i < coverage->rect_count; ++i) {
    EXPECT_GE(coverage->rects[i].y, 4);
    covered += coverage->rects[i].width * coverage->rects[i].height;
  }
  EXPECT_EQ(covered, 16 * 4);

  // The next mission releases the group (+1) and uploads again once (+1).
  snapshot->mission_serial = 2;
  EXPECT_EQ(Frames(3), (std::vector<uint64_t>{3, 3, 3}));
  EXPECT_NE(PartsPage(), nullptr);
  // Leaving the flight (no edition) releases it again and prepares nothing.
  snapshot->edition_code = 0;
  EXPECT_EQ(Frames(2), (std::vector<uint64_t>{4, 4}));
  // A null snapshot counts as success, and with the group already released the counter stays where
  // it was.
  EXPECT_TRUE(KsCockpitImages_Prepare(nullptr));
  EXPECT_EQ(KsCockpitImages_Generation(), 4u);
}

// A GPU capture shows every atlas page the cockpit uploads (the parts' and
// each view panel's) under the cockpit's name.
TEST_F(HudAssets, TheAtlasPagesCarryTheCockpitsDebugName) {
  // Static because a lambda without captures, which is what converts to a plain function pointer,
  // can still reach it. It outlives the test, hence the clear for repeated runs.
  static std::map<const OstrelTexture*, std::string> names;
  names.clear();
  // Starts as a copy of the real table, so every call but the naming one still reaches the GPU
  // layer.
  OstrelSceneGpu table = *OstrelSceneGpu_Real();
  table.debug_name_texture = [](OstrelTexture* texture, const char* name) { names[texture] = name; };
  OstrelSceneGpu_Set(&table);
  const bool prepared = KsCockpitImages_Prepare(snapshot.get());
  // Taken out before the first assertion: an ASSERT returns early and would leave the scene layer
  // pointing at this function's local table.
  OstrelSceneGpu_Set(nullptr);
  ASSERT_TRUE(prepared);
  ASSERT_TRUE(KsCockpitImages_Select(snapshot.get()));
  // This loop rejects a wrong name on any texture named during Prepare; the page loop below
  // catches a page that got no name at all.
  for (const auto& [texture, name] : names) EXPECT_EQ(name, "Kestra resident cockpit");
  const KsHudImageKey base = {cockpit.art, 0, KS_HUD_IMAGE_BASE};
  for (const OstrelRuntimeAtlas* atlas : {KsCockpitImages_Atlas(nullptr), KsCockpitImages_Atlas(KsCockpitImages_Image(&base))}) {
    ASSERT_NE(atlas, nullptr);
    ASSERT_GT(atlas->atlas.page_count, 0);
    for (int32_t p = 0; p < atlas->atlas.page_count; ++p) EXPECT_EQ(names.count(atlas->pages[p].texture), 1u);
  }
}

// Each palette edit flips the low 24 bits of one entry, so the colour is certain to differ from
// the one the atlas was built with, while the top byte stays as it was.
TEST_F(HudAssets, PaletteChangesRebuildOnlyWhatTheyTouch) {
  RemasterSettings settings;
  ASSERT_TRUE(settings.Load("render:\n  cockpit_undither: false\n"));
  EXPECT_EQ(Frames(1), (std::vector<uint64_t>{1}));
  const OstrelTexture* page = PartsPage();
  // Colour 200 is not used by any opaque pixel: nothing to rebuild.
  snapshot->hud.palette[200] ^= 0x00FFFFFF;
  EXPECT_EQ(Frames(2), (std::vector<uint64_t>{1, 1}));
  EXPECT_EQ(PartsPage(), page);
  // Colour 12 is a sprite's: the parts atlas is built for the new palette.
  snapshot->hud.palette[12] ^= 0x00FFFFFF;
  EXPECT_EQ(Frames(2), (std::vector<uint64_t>{2, 2}));
  EXPECT_NE(PartsPage(), nullptr);
  // So is the panel's colour: its atlas follows.
  snapshot->hud.palette[kPanelColour] ^= 0x00FFFFFF;
  EXPECT_EQ(Frames(1), (std::vector<uint64_t>{3}));
  // The argument is the wanted setting, and the answer is whether the resident group was built
  // with the other one.
  EXPECT_FALSE(KsCockpitImages_UnditherPending(0));
  EXPECT_TRUE(KsCockpitImages_UnditherPending(1)) << "the group was built without undithering";

  // Undithering blends every colour: any palette change rebuilds.
  ASSERT_TRUE(settings.Load("render:\n  cockpit_undither: true\n"));
  snapshot->mission_serial = 2;
  // The new mission costs two steps from 3: the release makes 4 and the upload under the new
  // setting makes 5.
  EXPECT_EQ(Frames(1), (std::vector<uint64_t>{5}));
  EXPECT_FALSE(KsCockpitImages_UnditherPending(1));
  EXPECT_TRUE(KsCockpitImages_UnditherPending(0));
  snapshot->hud.palette[200] ^= 0x00FFFFFF;
  EXPECT_EQ(Frames(2), (std::vector<uint64_t>{6, 6}));
  EXPECT_TRUE(KsCockpitImages_Select(snapshot.get()));
}

TEST_F(HudAssets, OtherEditionsNeverUndither) {
  RemasterSettings settings;
  ASSERT_TRUE(settings.Load("render:\n  cockpit_undither: true\n"));
  CockpitRegistry dos;
  dos.Register(94);
  dos.Fill(snapshot.get());
  // Changed before the first Prepare, so it belongs to the first build and the counter still
  // starts at 1. Entry 13 below changes after that build and does cost a step.
  snapshot->dos_palette[12] ^= 0x00FFFFFF;  // the DOS palette is the one in force
  EXPECT_EQ(Frames(2), (std::vector<uint64_t>{1, 1}));
  EXPECT_FALSE(KsCockpitImages_UnditherPending(1));
  // Neither setting is pending here, whereas a 1998 group reports one of the two.
  EXPECT_FALSE(KsCockpitImages_UnditherPending(0));
  snapshot->hud.palette[12] ^= 0x00FFFFFF;  // not in force in a DOS flight
  snapshot->dos_palette[201] ^= 0x00FFFFFF;  // unused
  EXPECT_EQ(Frames(1), (std::vector<uint64_t>{1}));
  // With undithering enabled, the unused entry 201 left the counter alone but this used one moves
  // it, so rebuilds still follow the colours in use.
  snapshot->dos_palette[13] ^= 0x00FFFFFF;
  EXPECT_EQ(Frames(1), (std::vector<uint64_t>{2}));
}

TEST_F(HudAssets, AnotherApertureOfTheSameArtIsABaseOfTheSameGroup) {
  EXPECT_EQ(Frames(1), (std::vector<uint64_t>{1}));
  const OstrelTexture* page = PartsPage();
  KsCockpitDefinition narrow = cockpit.d;
  narrow.view_rect[3] = 2;  // the current aperture: two rows
  const uint64_t handle = cockpit.Define(narrow);
  // Both handles move together because Prepare handles the snapshot's own cockpit as well as the
  // HUD's.
  snapshot->cockpit = snapshot->hud.cockpit = handle;
  EXPECT_EQ(Frames(2), (std::vector<uint64_t>{2, 2})) << "only the new base is uploaded";
  EXPECT_EQ(PartsPage(), page) << "the same group's parts atlas";
  // The key holds no aperture, so both bases answer to it; PartsPage above has already selected
  // the narrow view.
  const KsHudImageKey base = {cockpit.art, 0, KS_HUD_IMAGE_BASE};
  const KsHudImage* panel = KsCockpitImages_Image(&base);
  ASSERT_NE(panel, nullptr);
  // The mask has 16 bytes a row, so row 1 starts at byte 16 and row 2 at byte 32. Row 2 was still
  // open under the first aperture, which reached down to row 3.
  EXPECT_EQ(panel->frame.mask[1 * 16], 0) << "row 1 is in the aperture";
  EXPECT_EQ(panel->frame.mask[2 * 16], 255) << "row 2 is not any more";
  // Back to the first aperture: both bases are resident.
  snapshot->cockpit = snapshot->hud.cockpit = cockpit.definition;
  EXPECT_EQ(Frames(1), (std::vector<uint64_t>{2}));
  EXPECT_TRUE(KsCockpitImages_Select(snapshot.get()));
}

// Failures, without a GPU: every one is found before anything is uploaded
// (the snapshot's own cockpit handle is left out so that only the HUD's is
// prepared, which requests every image first).
class HudAssetFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    KsRenderAssets_Init();
    KsRenderAssets_BeginMission(98, 0);
    boxes_ = std::make_unique<vantis_test::MessageBoxRecorder>();
    cockpit.Register();
    snapshot.reset(new KsRenderSnapshot());
    cockpit.Fill(snapshot.get());
    snapshot->cockpit = 0;
  }
  void TearDown() override {
    KsCockpitImages_Shutdown();
    KsRenderAssets_Shutdown();
    boxes_.reset();
    vantis_test::ResetOstrelState();
  }
  // Text of the first box, or an empty string when none was shown, so a missing message fails the
  // comparison instead of indexing an empty list.
  std::string Fatal() const { return boxes_->boxes().empty() ? "" : boxes_->boxes()[0].text; }
  // Edits to cockpit.d need this call afterwards: it defines the cockpit anew and points the HUD
  // at the new handle.
  void Redefine() { snapshot->hud.cockpit = cockpit.Define(cockpit.d); }
  CockpitRegistry cockpit;
  std::unique_ptr<KsRenderSnapshot> snapshot;
  std::unique_ptr<vantis_test::MessageBoxRecorder> boxes_;
};

TEST_F(HudAssetFailures, AGaugeNamingABindingWithoutSource) {
  cockpit.d.parts[3] = {};
  // Clearing the binding removed its source; the record is set again because it is the frame
  // number the message must report.
  cockpit.d.parts[3].record = 3;
  Redefine();
  EXPECT_FALSE(KsCockpitImages_Prepare(snapshot.get()));
  EXPECT_EQ(Fatal(), "Unable to prepare cockpit image <unavailable> (kind 0, frame 3):\n\nMissing registered image source");
  EXPECT_EQ(boxes_->boxes()[0].title, "Renderer Error");
}

TEST_F(HudAssetFailures, AGaugeBeyondTheBindings) {
  cockpit.d.element_layouts[4] = 170;
  // The gauge's value is added to its layout's first binding: 170 + 4 = 174, one past the last of
  // the 174 bindings (0 to 173).
  snapshot->hud.widgets[0].values[0] = 4;  // 174
  Redefine();
  EXPECT_FALSE(KsCockpitImages_Prepare(snapshot.get()));
  EXPECT_NE(Fatal().find("during resident cockpit resource preparation"), std::string::npos) << Fatal();
}

TEST_F(HudAssetFailures, CapturedCountsBeyondTheirArrays) {
  snapshot->hud.sprite_count = KS_HUD_SPRITE_CAPACITY + 1;
  EXPECT_FALSE(KsCockpitImages_Prepare(snapshot.get()));
  EXPECT_NE(Fatal().find("resident cockpit resource preparation"), std::string::npos) << Fatal();
}

TEST_F(HudAssetFailures, TheHudDefinitionMustResolve) {
  snapshot->hud.cockpit = cockpit.parts;  // a source, but no cockpit definition
  EXPECT_FALSE(KsCockpitImages_Prepare(snapshot.get()));
  EXPECT_NE(Fatal().find("resident cockpit resource preparation"), std::string::npos) << Fatal();
}

// Nothing has been prepared here, so Select has to fail with its own message and leave both
// lookups null.
TEST_F(HudAssetFailures, SelectingAViewThatIsNotResident) {
  EXPECT_FALSE(KsCockpitImages_Select(snapshot.get()));
  EXPECT_EQ(Fatal(), "The selected cockpit view has no prepared resident artwork.");
  EXPECT_EQ(KsCockpitImages_Atlas(nullptr), nullptr);
  EXPECT_EQ(KsCockpitImages_BaseCoverage(), nullptr);
}

TEST_F(HudAssetFailures, The769thImage) {
  // 174 bindings to distinct records (348 keys) and 2 fonts, 256 captured
  // sprites of further records, 75 gauges with their own transparent colour,
  // and glyphs of 88 more fonts: the 88th is the 769th image.
  std::vector<std::vector<uint8_t>> records(174 + 256, vantis_test::PanelSolidSprite(1, 1, 3));
  // Records 0 to 173 serve the bindings and 174 to 429 the captured sprites, so no sprite repeats
  // a binding's record.
  const std::vector<uint8_t> stream = vantis_test::PanelSpriteRecords(records);
  const uint64_t many =
      KsRenderAssets_RegisterBytes(KS_ASSET_PANEL_ART, 0, "cockpit/many.pnl", 98, stream.data(), stream.size());
  for (uint32_t i = 0; i < KS_COCKPIT_PARTS; ++i) cockpit.d.parts[i] = {many, (uint16_t)i, 1, 1, 0};
  for (uint32_t w = 0; w < KS_HUD_WIDGETS; ++w) {
    cockpit.d.element_layouts[w * 6 + 4] = 0;
    // All gauges show binding 0 and differ only in this byte, which is what makes each of them an
    // image of its own.
    cockpit.d.element_layouts[w * 6 + 5] = (uint8_t)(w + 1);
    snapshot->hud.widgets[w] = {{0, 0, 0, 0, 0, 0}, 1, 1};
  }
  Redefine();
  snapshot->hud.sprite_count = KS_HUD_SPRITE_CAPACITY;
  for (uint32_t i = 0; i < KS_HUD_SPRITE_CAPACITY; ++i) {
    snapshot->hud.sprites[i] = {};
    snapshot->hud.sprites[i].source = many;
    snapshot->hud.sprites[i].record = 174 + i;
  }
  // All 88 fonts share these bytes and differ only in name, so images are counted by registered
  // source, not by content.
  const std::vector<uint8_t> font = vantis_test::BuildCockpitFont(4, 1, {{1, {"#"}, {}}});
  snapshot->hud.glyph_count = 88;
  for (uint32_t i = 0; i < 88; ++i) {
    const std::string name = "fonts/f" + std::to_string(i) + ".fnt";
    snapshot->hud.glyphs[i] = {};
    snapshot->hud.glyphs[i].font =
        KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_FONT, 0, name.c_str(), 98, font.data(), font.size());
  }
  EXPECT_FALSE(KsCockpitImages_Prepare(snapshot.get()));
  // Before the glyph fonts there are 348 + 2 + 256 + 75 = 681 images. Fonts f0 to f86 bring that
  // to 768, which still fits, and f87 is the first one refused.
  EXPECT_EQ(Fatal(), "Unable to prepare cockpit image fonts/f87.fnt (kind 2, frame 0):\n\nResident image capacity exceeded");
}

}  // namespace
