/*
 * Registers a tiny cockpit's sprites, fonts and panel, then a definition that refers to them by
 * the handles the registry returned. Fill and Keys reuse those stored handles, so Register has to
 * run first. The sprite, colour and binding numbers in Fill and Keys mirror those set in Register
 * and must change together with them.
 */
#include "support/resident_cockpit.h"

#include <cstring>

#include "port/present/render_assets.h"
#include "support/cockpit_font_writer.h"
#include "support/cockpit_panel_files.h"

namespace vantis_test {

namespace {

uint64_t Bytes(uint32_t kind, const char* name, const std::vector<uint8_t>& bytes, uint8_t edition) {
  return KsRenderAssets_RegisterBytes(kind, 0, name, edition, bytes.data(), bytes.size());
}

}  // namespace

void CockpitRegistry::Register(uint8_t edition) {
  std::vector<std::vector<uint8_t>> records;
  for (int i = 0; i < kParts; ++i) records.push_back(PanelSolidSprite(2, 2, (uint8_t)(10 + i)));
  parts = Bytes(KS_ASSET_PANEL_ART, "cockpit/parts.pnl", PanelSpriteRecords(records), edition);
  // One set of font bytes serves both names.
  const std::vector<uint8_t> font = BuildCockpitFont(4, 2, {{3, {"#.#", ".#."}, {}}});
  fonts[0] = Bytes(KS_ASSET_FLIGHT_FONT, "fonts/tiny64.fnt", font, edition);
  fonts[1] = Bytes(KS_ASSET_FLIGHT_FONT, "fonts/micro64.fnt", font, edition);
  const std::vector<uint8_t> open_row = {1, 16};
  art = Bytes(KS_ASSET_PANEL_ART, "cockpit/viewf.vrf", PanelFile(PanelSolidSprite(16, 8, kPanelColour), 4, open_row),
              edition);
  // Cleared first, so a repeated Register keeps nothing from earlier changes to d.
  d = {};
  d.panel_art = art;
  d.tier1_font = fonts[0];
  d.tier2_font = fonts[1];
  // All parts share one file handle and differ only in their record number.
  for (int i = 0; i < kParts; ++i) d.parts[i] = {parts, (uint16_t)i, 2, 2, 0};
  d.element_layouts[4] = 2;  // gauge 0: first binding 2, transparent colour 7
  d.element_layouts[5] = 7;
  d.views[0].art = art;
  const int32_t aperture[4] = {0, 0, 16, 4};
  std::memcpy(d.views[0].rect, aperture, sizeof aperture);
  std::memcpy(d.view_rect, aperture, sizeof aperture);
  // Opaque greys rising by 3 a step: entry 2 is 0xFF060606.
  for (uint32_t i = 0; i < KS_COCKPIT_VIEW_COLOURS; ++i) d.views[0].colours[i] = 0xFF000000u | i * 0x030303u;
  d.screen_width = 16;
  d.screen_height = 8;
  d.edition_code = edition;
  d.brightness = 256;
  // Red rises while green falls, so every entry differs: entry 10 is 0xFF0AF528.
  for (uint32_t i = 0; i < 256; ++i) d.palette[i] = 0xFF000000u | i << 16 | (255 - i) << 8 | 40;
  definition = Define(d);
}

// Registers the record's own bytes under its own edition code. Neither d nor definition is updated
// here, so a caller registering a variant must keep the returned handle.
uint64_t CockpitRegistry::Define(const KsCockpitDefinition& record) {
  return KsRenderAssets_RegisterBytes(KS_ASSET_COCKPIT, 0, "flight/cockpit", record.edition_code, &record,
                                      sizeof record);
}

// Writes only the fields listed, leaving the rest of the snapshot as the caller had it.
void CockpitRegistry::Fill(KsRenderSnapshot* s) const {
  s->mission_serial = 1;
  s->edition_code = d.edition_code;
  s->cockpit = definition;
  s->hud.cockpit = definition;
  s->hud_valid = 1;
  std::memcpy(s->hud.palette, d.palette, sizeof d.palette);
  std::memcpy(s->dos_palette, d.palette, sizeof d.palette);
  s->hud.widgets[0] = {{1, 0, 0, 0, 0, 0}, 1, 1};
  s->hud.sprite_count = 1;
  s->hud.sprites[0] = {};
  s->hud.sprites[0].source = parts;
  s->hud.sprites[0].record = 4;
  s->hud.sprites[0].marker = 12;
  s->hud.glyph_count = 1;
  s->hud.glyphs[0] = {};
  s->hud.glyphs[0].font = fonts[0];
}

std::vector<KsHudImageKey> CockpitRegistry::Keys() const {
  std::vector<KsHudImageKey> keys;
  // Each part is listed with colour 0 and with 253, making 12 keys; the two fonts and the two
  // special cases below bring the total to 16.
  for (int i = 0; i < kParts; ++i) {
    keys.push_back({parts, KsCockpitImages_KeyFrame(i, 0), KS_HUD_IMAGE_SPRITE});
    keys.push_back({parts, KsCockpitImages_KeyFrame(i, 253), KS_HUD_IMAGE_SPRITE});
  }
  keys.push_back({fonts[0], 0, KS_HUD_IMAGE_FONT});
  keys.push_back({fonts[1], 0, KS_HUD_IMAGE_FONT});
  // Gauge 0 at level 1 lands on part 2 + 1 = 3 with its transparent colour 7; the next key matches
  // the record 4 and marker 12 that Fill gives the sprite.
  keys.push_back({parts, KsCockpitImages_KeyFrame(3, 7), KS_HUD_IMAGE_SPRITE});
  keys.push_back({parts, KsCockpitImages_KeyFrame(4, 12), KS_HUD_IMAGE_SPRITE});
  return keys;
}

}  // namespace vantis_test
