// The HUD draw routines over a running engine and the real resident cockpit
// images: a test registers the panel sprite files, panel art and fonts its
// cockpit definition names, and the fixture registers the definition as the
// captured HUD's cockpit and prepares and selects its images, as the driver
// does before the HUD is built. A snapshot, a cockpit definition and a draw
// list of the target size go with it, and the list's records read back as
// quads; where an image lies in its atlas is read from the real atlas.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ostrel/draw2d/draw_list.h"
#include "port/present/cockpit_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/cockpit/hud_draw.h"
#include "support/ostrel_fixture.h"

namespace vantis_test {

// One record of a draw list as the sprite shader reads it.
struct HudQuad {
  bool white;  // a fill (the list's white texture)
  bool depth_tested;
  float x, y, w, h;        // destination in target pixels (a line's quad: its corner extremes)
  float s0, t0, s1, t1;    // texture coordinates
  float r, g, b, a;
};

// The records of any list.
std::vector<HudQuad> HudQuads(const OstrelDrawList* list);

// Where a resident image lies: its frame's corner on its atlas page and the
// page's size, in texels.
struct HudFrame {
  float x, y, page_width, page_height;
};

class HudFixture : public OstrelRunning {
 protected:
  OstrelInitDesc Desc() override { return TestInitDesc(640, 480); }
  void SetUp() override;
  void TearDown() override;

  // Registers a panel sprite file of these records; its handle.
  uint64_t SpriteFile(const std::vector<std::vector<uint8_t>>& records);
  // Registers a panel file: the picture (a sprite record), the aperture's
  // mask (the rows as the panel file writes them) and a palette.
  uint64_t PanelArt(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& mask);
  // Registers a cockpit font for the 640-wide cockpit: `glyph_count` glyphs
  // from character 32, each `width` x `height` with its first column set.
  uint64_t Font(int glyph_count, uint8_t width, uint8_t height);
  // Binds sprite binding `index` of the definition to a record of a file.
  void Bind(int index, uint64_t source, uint16_t record);
  // Registers `definition` as the captured HUD's cockpit, prepares every
  // image it and the capture name and selects them; false when the cockpit
  // images refuse.
  bool Resident();
  // A cockpit of one paint over the whole 640 x 480 screen made resident and
  // prepared by the real HUD renderer, as the driver prepares it before the
  // flight scene draws; true when the renderer is ready to draw it.
  bool PrepareCockpit();
  // The resident image of a key, which must exist, and where it lies.
  const KsHudImage* ImageOf(const KsHudImageKey& key);
  HudFrame FrameOf(const KsHudImageKey& key);
  // A context for the fixture's list and a target of w x h, cockpit at
  // (0, 0) scaled by the layout of the definition's screen size.
  KsHudDrawContext Context(int w = 640, int h = 480);
  std::vector<HudQuad> Quads() const;
  // A target of extent 100 at 100 ahead of a view that looks along +z from
  // the origin (w = z, the centre in the middle of 640 x 480, layout scale
  // 1, near plane 1), on a 640-wide screen of projection scale 256.
  void TargetAhead(KsRenderView* view);

  // The font both tiers of the definition name: 16 glyphs of 7 x 8.
  uint64_t font = 0;
  std::unique_ptr<KsRenderSnapshot> snapshot{new KsRenderSnapshot()};
  std::unique_ptr<KsCockpitDefinition> definition{new KsCockpitDefinition()};
  OstrelDrawList* list = nullptr;

 private:
  int files_ = 0;
};

// A panel picture row by row: each row opaque (in `colour`) from column 0
// for its width; a width of 0 leaves the row transparent.
std::vector<uint8_t> HudPanelPicture(const std::vector<int>& widths, uint8_t colour);

}  // namespace vantis_test
