/*
 * Builds everything a HUD draw test needs and turns what was drawn back into plain numbers.
 * Artwork and fonts are registered as in-memory files, and their handles go into the cockpit
 * definition. Resident then registers the definition itself and makes its images ready, so it must
 * follow every change to the definition that names an image. Context starts an empty draw list for
 * the draw calls, and HudQuads decodes the records they leave. FrameOf gives the atlas position
 * that a quad's texture coordinates are compared with.
 */
#include "remaster/cockpit/hud_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "port/present/render_assets.h"
#include "remaster/assets/cockpit_images.h"
#include "remaster/cockpit/hud_renderer.h"
#include "support/cockpit_font_writer.h"
#include "support/cockpit_panel_files.h"

namespace vantis_test {

// The base fixture starts the engine first, and the asset store is opened before Font registers
// into it.
void HudFixture::SetUp() {
  OstrelRunning::SetUp();
  KsRenderAssets_Init();
  KsRenderAssets_BeginMission(98, 0);
  list = OstrelDrawList_Create(4096);
  ASSERT_NE(list, nullptr);
  OstrelDrawList_Begin(list, nullptr, 640, 480, 1, nullptr);
  definition->screen_width = 640;
  definition->screen_height = 480;
  definition->edition_code = 98;
  definition->brightness = 256;
  font = Font(16, 7, 8);
  ASSERT_NE(font, 0u);
  definition->tier1_font = definition->tier2_font = font;
  snapshot->edition_code = 98;
  snapshot->mission_serial = 1;
}

// Users go before what they use: the renderer, then the images, then the asset store, with the
// engine last.
void HudFixture::TearDown() {
  KsHudRenderer_Shutdown();
  KsCockpitImages_Shutdown();
  KsRenderAssets_Shutdown();
  OstrelDrawList_Destroy(list);
  OstrelRunning::TearDown();
}

uint64_t HudFixture::SpriteFile(const std::vector<std::vector<uint8_t>>& records) {
  const std::vector<uint8_t> bytes = PanelSpriteRecords(records);
  // The counter is shared by the sprite, panel and font helpers, so each call registers under a
  // name of its own.
  const std::string name = "cockpit/sprites" + std::to_string(files_++) + ".pnl";
  return KsRenderAssets_RegisterBytes(KS_ASSET_PANEL_ART, 0, name.c_str(), 98, bytes.data(), bytes.size());
}

uint64_t HudFixture::PanelArt(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& mask) {
  const std::vector<uint8_t> bytes =
      PanelVrfFile({{"PANL", "PICTURE", picture}, {"MASK", "MASK", mask}, {"PLTT", "COLOURS", PanelPalette()}});
  const std::string name = "cockpit/view" + std::to_string(files_++) + ".vrf";
  return KsRenderAssets_RegisterBytes(KS_ASSET_PANEL_ART, 0, name.c_str(), 98, bytes.data(), bytes.size());
}

uint64_t HudFixture::Font(int glyph_count, uint8_t width, uint8_t height) {
  std::vector<CockpitGlyph> glyphs((size_t)glyph_count);
  for (CockpitGlyph& glyph : glyphs) {
    glyph.width = width;
    glyph.first.assign(height, "#");
  }
  const std::vector<uint8_t> bytes = BuildCockpitFont(4, height, glyphs);
  const std::string name = "fonts/font" + std::to_string(files_++) + ".fnt";
  return KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_FONT, 0, name.c_str(), 98, bytes.data(), bytes.size());
}

// Changes only the definition in memory; the image can be drawn after the next Resident. The index
// is not checked.
void HudFixture::Bind(int index, uint64_t source, uint16_t record) {
  definition->parts[index] = {source, record, 0, 0, 0};
}

bool HudFixture::Resident() {
  snapshot->hud.cockpit = KsRenderAssets_RegisterBytes(KS_ASSET_COCKPIT, 0, "flight/cockpit", definition->edition_code,
                                                       definition.get(), sizeof *definition);
  snapshot->hud_valid = 1;
  if (!snapshot->hud.cockpit) return false;
  // Select runs only when Prepare succeeded. It depends on the palette too: changing an entry the
  // images were prepared with makes a later Select fail.
  return KsCockpitImages_Prepare(snapshot.get()) && KsCockpitImages_Select(snapshot.get());
}

bool HudFixture::PrepareCockpit() {
  // The captured screen and paint are filled in before Resident, and the renderer is prepared
  // last, once the images are selected.
  snapshot->hud.screen_width = 640;
  snapshot->hud.screen_height = 480;
  snapshot->hud.paint_count = 1;
  snapshot->hud.paints[0] = {{0, 0, 640, 480}, 10, 10, 20, 30, 1, 0, 0, 0};
  return Resident() && KsHudRenderer_Prepare(snapshot.get(), nullptr, 640, 480);
}

const KsHudImage* HudFixture::ImageOf(const KsHudImageKey& key) {
  // A missing image fails the test but does not stop it, so the result can be null and callers
  // must allow for that.
  const KsHudImage* image = KsCockpitImages_Image(&key);
  EXPECT_NE(image, nullptr) << "no resident image of " << key.source << " frame " << key.frame;
  return image;
}

HudFrame HudFixture::FrameOf(const KsHudImageKey& key) {
  const KsHudImage* image = ImageOf(key);
  const OstrelRuntimeAtlas* atlas = image ? KsCockpitImages_Atlas(image) : nullptr;
  if (!atlas || image->atlas_index >= (uint32_t)atlas->atlas.frame_count) {
    ADD_FAILURE() << "the image has no atlas frame";
    // A page of 1 x 1 keeps tests that divide by the page size from dividing by zero after the
    // failure.
    return {0, 0, 1, 1};
  }
  const uint32_t k = image->atlas_index;
  // Without a page table every frame is on page 0. Rectangles take four values a frame, so frame 3
  // starts at value 12.
  const OstrelRuntimeAtlasPage& page = atlas->pages[atlas->atlas.pages ? atlas->atlas.pages[k] : 0];
  return {atlas->atlas.rects[4 * k], atlas->atlas.rects[4 * k + 1], (float)page.width, (float)page.height};
}

KsHudDrawContext HudFixture::Context(int w, int h) {
  KsHudDrawContext c = {};
  c.list = list;
  c.snapshot = snapshot.get();
  c.definition = definition.get();
  KsRenderMath_Layout(definition->screen_width, definition->screen_height, (float)w, (float)h, &c.layout);
  // Restarting the list drops the records of earlier draws, so Quads counts only what follows the
  // latest Context.
  OstrelDrawList_Begin(list, nullptr, w, h, 1, nullptr);
  return c;
}

void HudFixture::TargetAhead(KsRenderView* view) {
  *view = {};
  view->scene.rotation[0] = 1.0f;
  // A quarter of pi, 45 degrees either way, whose tangent is 1.
  view->scene.half_angle_x = view->scene.half_angle_y = 0.7853982f;
  view->scene.near_plane = 1.0f;
  view->scene.viewport[2] = 640;
  view->scene.viewport[3] = 480;
  // The 1 at index 14 makes w equal z, so x 50 at depth 100 projects to 0.5.
  view->view_proj[0] = view->view_proj[5] = view->view_proj[14] = 1.0f;
  view->layout_scale[0] = view->layout_scale[1] = 1.0f;
  snapshot->camera.screen_width = 640;
  snapshot->camera.projection_scale = 256;
  KsRenderTarget& t = snapshot->world.target;
  t.present = 1;
  // Extent equals distance, so the projected size is the projection scale itself: 256 x 100 / 100
  // = 256.
  t.z = 100;
  t.extent = 100;
}

std::vector<HudQuad> HudFixture::Quads() const { return HudQuads(list); }

std::vector<HudQuad> HudQuads(const OstrelDrawList* list) {
  std::vector<HudQuad> out;
  if (!list) return out;
  OstrelTexture* white = OstrelDrawList_WhiteTexture();
  for (int32_t i = 0; i < list->count; ++i) {
    const OstrelDrawRecord& r = list->records[i];
    // Cleared first because the four-corner branch sets no texture coordinates; they read as 0
    // there.
    HudQuad q = {};
    q.white = r.texture == white;
    q.depth_tested = r.depth_test != 0;
    if (r.kind == OSTREL_DRAW_KIND_QUAD) {
      OstrelDrawSpriteInstance s;
      std::memcpy(&s, r.payload, sizeof s);
      q.x = s.destination[0], q.y = s.destination[1], q.w = s.destination[2], q.h = s.destination[3];
      q.s0 = s.source[0], q.t0 = s.source[1], q.s1 = s.source[2], q.t1 = s.source[3];
      q.r = s.color[0], q.g = s.color[1], q.b = s.color[2], q.a = s.color[3];
    } else {
      OstrelDrawQuad4Block b;
      std::memcpy(&b, r.payload, sizeof b);
      // The corners may come in any order, so the extremes give the rectangle: x 190 to 222 and y
      // 110 to 111 become 190, 110, 32 x 1. A slanted line yields its bounding box.
      float x0 = b.corners[0][0], x1 = x0, y0 = b.corners[0][1], y1 = y0;
      for (int k = 1; k < 4; ++k) {
        x0 = std::min(x0, b.corners[k][0]), x1 = std::max(x1, b.corners[k][0]);
        y0 = std::min(y0, b.corners[k][1]), y1 = std::max(y1, b.corners[k][1]);
      }
      q.x = x0, q.y = y0, q.w = x1 - x0, q.h = y1 - y0;
      q.r = b.color_a[0], q.g = b.color_a[1], q.b = b.color_a[2], q.a = b.color_a[3];
    }
    out.push_back(q);
  }
  return out;
}

std::vector<uint8_t> HudPanelPicture(const std::vector<int>& widths, uint8_t colour) {
  std::vector<uint8_t> out;
  for (size_t row = 0; row < widths.size(); ++row) {
    // The row break comes before each row but the first, so a row of width 0 adds nothing else and
    // stays transparent.
    if (row) out.push_back(0xFE);
    // A run holds at most 256 pixels, its length stored less one to fit a byte: width 640 becomes
    // runs of 256, 256 and 128, stored as 255, 255 and 127.
    for (int left = widths[row]; left > 0; left -= 256)
      out.insert(out.end(), {0xFD, (uint8_t)(std::min(left, 256) - 1), colour});
  }
  out.push_back(0xFF);
  return out;
}

}  // namespace vantis_test
