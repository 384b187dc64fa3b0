#include "remaster/cockpit/hud_fixture.h"

#include <algorithm>
#include <cstring>

namespace vantis_test {

HudFixture* HudFixture::current_ = nullptr;

void HudFixture::SetUp() {
  OstrelRunning::SetUp();
  current_ = this;
  OstrelTextureDesc desc = {kPage, kPage, 1, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED, 0};
  page = Ostrel_CreateTexture(&desc);
  ASSERT_NE(page, nullptr);
  page_record = {page, kPage, kPage};
  atlas.pages = &page_record;
  atlas.atlas.page_count = 1;
  list = OstrelDrawList_Create(4096);
  ASSERT_NE(list, nullptr);
  OstrelDrawList_Begin(list, nullptr, 640, 480, 1, nullptr);
  definition->screen_width = 640;
  definition->screen_height = 480;
  definition->edition_code = 98;
  snapshot->edition_code = 98;
  KsHudDrawLinks links = {};
  links.image = Image;
  links.atlas = Atlas;
  links.base_coverage = Coverage;
  KsHudDraw_SetLinks(&links);
}

void HudFixture::TearDown() {
  KsHudDraw_SetLinks(nullptr);
  OstrelDrawList_Destroy(list);
  Ostrel_DestroyTexture(page);
  current_ = nullptr;
  OstrelRunning::TearDown();
}

KsHudImage* HudFixture::AddImage(uint64_t source, uint32_t frame, uint8_t kind, int w, int h, float x, float y) {
  auto image = std::make_unique<KsHudImage>();
  image->key = {source, frame, kind};
  image->frame.width = (uint16_t)w;
  image->frame.height = (uint16_t)h;
  image->atlas_index = (uint32_t)(rects_.size() / 4);
  rects_.insert(rects_.end(), {x, y, (float)w, (float)h});
  atlas.atlas.rects = rects_.data();
  atlas.atlas.frame_count = (int32_t)(rects_.size() / 4);
  KsHudImage* out = image.get();
  images_[std::make_tuple(source, frame, kind)] = std::move(image);
  return out;
}

KsHudImage* HudFixture::AddFont(uint64_t source, int glyph_count, int atlas_height, float x, float y) {
  KsHudImage* image = AddImage(source, 0, 2, 8 * glyph_count, 2 * atlas_height + 2, x, y);
  glyphs_.emplace_back(new OstrelDecodedFontGlyph[glyph_count]());
  for (int i = 0; i < glyph_count; ++i) glyphs_.back()[i] = {(uint16_t)(8 * i), 0, 8, (uint16_t)atlas_height, 7, 0};
  image->font.glyphs = glyphs_.back().get();
  image->font.glyph_count = (uint16_t)glyph_count;
  image->font.first_char = 32;
  image->font.atlas_width = (uint16_t)(8 * glyph_count);
  image->font.atlas_height = (uint16_t)atlas_height;
  return image;
}

KsHudDrawContext HudFixture::Context(int w, int h) {
  KsHudDrawContext c = {};
  c.list = list;
  c.snapshot = snapshot.get();
  c.definition = definition.get();
  KsRenderMath_Layout(definition->screen_width, definition->screen_height, (float)w, (float)h, &c.layout);
  OstrelDrawList_Begin(list, nullptr, w, h, 1, nullptr);
  return c;
}

void HudFixture::TargetAhead(KsRenderView* view) {
  *view = {};
  view->scene.rotation[0] = 1.0f;
  view->scene.half_angle_x = view->scene.half_angle_y = 0.7853982f;
  view->scene.near_plane = 1.0f;
  view->scene.viewport[2] = 640;
  view->scene.viewport[3] = 480;
  view->view_proj[0] = view->view_proj[5] = view->view_proj[14] = 1.0f;
  view->layout_scale[0] = view->layout_scale[1] = 1.0f;
  snapshot->camera.screen_width = 640;
  snapshot->camera.projection_scale = 256;
  KsRenderTarget& t = snapshot->world.target;
  t.present = 1;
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

const KsHudImage* HudFixture::Image(const KsHudImageKey* key) {
  current_->looked_up.emplace_back(key->source, key->frame, key->kind);
  auto it = current_->images_.find(std::make_tuple(key->source, key->frame, key->kind));
  return it == current_->images_.end() ? nullptr : it->second.get();
}

const OstrelRuntimeAtlas* HudFixture::Atlas(const KsHudImage*) {
  return current_->atlas_present ? &current_->atlas : nullptr;
}

const OstrelImageCoverage* HudFixture::Coverage() {
  if (!current_->coverage_selected) return nullptr;
  current_->coverage.rects = current_->coverage_rects.data();
  current_->coverage.rect_count = (uint32_t)current_->coverage_rects.size();
  return &current_->coverage;
}

}  // namespace vantis_test
