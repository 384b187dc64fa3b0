// A small cockpit of the 1998 edition registered with the render asset
// registry, and a snapshot that shows its HUD: enough for the cockpit image
// groups to prepare and upload.
//
// 16 x 8 pixels: six panel sprites (2 x 2 of colours 10..15), two fonts and
// one view whose panel (colour 30) is see-through in its top four rows; the
// HUD draws gauge 0 (binding 2 + level 1, colour 7 transparent), one sprite
// (binding 4 with colour 12 transparent) and a glyph of the first font:
// 6 x 2 + 2 + 2 images.
#pragma once
#include <cstdint>
#include <vector>

#include "port/present/cockpit_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/cockpit_images.h"

namespace vantis_test {

class CockpitRegistry {
 public:
  static constexpr int kParts = 6;
  static constexpr uint8_t kPanelColour = 30;

  // Registers the files and the definition (of `edition`) for the mission
  // the registry has begun.
  void Register(uint8_t edition = 98);
  uint64_t Define(const KsCockpitDefinition& record);
  // A snapshot of mission 1 showing the cockpit's HUD.
  void Fill(KsRenderSnapshot* s) const;
  // Every key the HUD can look up, sprites and fonts.
  std::vector<KsHudImageKey> Keys() const;

  uint64_t parts = 0, fonts[2] = {}, art = 0, definition = 0;
  KsCockpitDefinition d = {};
};

}  // namespace vantis_test
