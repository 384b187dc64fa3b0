// The HUD draw routines over a running engine (the draw lists need its white
// texture) with the resident cockpit images stood in for: a table of images
// on one atlas page, frames placed where a test says, served through the
// draw routines' links. A snapshot, a cockpit definition and a draw list of
// the target size go with it, and the list's records read back as quads.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>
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

class HudFixture : public OstrelRunning {
 protected:
  enum { kPage = 256 };
  OstrelInitDesc Desc() override { return TestInitDesc(640, 480); }
  void SetUp() override;
  void TearDown() override;

  // A resident image: a frame of w x h at (x, y) of the atlas page.
  KsHudImage* AddImage(uint64_t source, uint32_t frame, uint8_t kind, int w, int h, float x = 0, float y = 0);
  // A font of glyph_count glyphs from character 32, glyph i at (8i, 0),
  // planes `atlas_height` rows high, its frame at (x, y) of the page.
  KsHudImage* AddFont(uint64_t source, int glyph_count, int atlas_height, float x = 0, float y = 0);
  // A context for the fixture's list and a target of w x h, cockpit at
  // (0, 0) scaled by the layout of the definition's screen size.
  KsHudDrawContext Context(int w = 640, int h = 480);
  std::vector<HudQuad> Quads() const;
  // A target of extent 100 at 100 ahead of a view that looks along +z from
  // the origin (w = z, the centre in the middle of 640 x 480, layout scale
  // 1, near plane 1), on a 640-wide screen of projection scale 256.
  void TargetAhead(KsRenderView* view);

  std::unique_ptr<KsRenderSnapshot> snapshot{new KsRenderSnapshot()};
  std::unique_ptr<KsCockpitDefinition> definition{new KsCockpitDefinition()};
  OstrelDrawList* list = nullptr;
  OstrelTexture* page = nullptr;
  OstrelRuntimeAtlas atlas = {};
  OstrelRuntimeAtlasPage page_record = {};
  OstrelImageCoverage coverage = {};
  std::vector<OstrelCoverageRect> coverage_rects;
  bool coverage_selected = true;
  bool atlas_present = true;
  std::vector<std::tuple<uint64_t, uint32_t, uint8_t>> looked_up;

 private:
  std::map<std::tuple<uint64_t, uint32_t, uint8_t>, std::unique_ptr<KsHudImage>> images_;
  std::vector<std::unique_ptr<OstrelDecodedFontGlyph[]>> glyphs_;
  std::vector<float> rects_;
  static HudFixture* current_;
  static const KsHudImage* Image(const KsHudImageKey* key);
  static const OstrelRuntimeAtlas* Atlas(const KsHudImage* image);
  static const OstrelImageCoverage* Coverage();
};

}  // namespace vantis_test
