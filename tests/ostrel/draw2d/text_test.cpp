// Text over font atlases: UTF-8 decoding, glyph choice, measuring, wrapping,
// the sprites a line becomes, and a line drawn from a font file written here
// and read back from lavapipe.
#include "ostrel/draw2d/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/files/vfs.h"
#include "ostrel/platform/core.h"
#include "support/font_atlas_files.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using vantis_test::Near;
using vantis_test::Rgba;

namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<uint32_t> code_points;
};

TEST(TextDecode, MalformedSequencesGiveTheReplacement) {
  const uint32_t R = OSTREL_TEXT_REPLACEMENT;
  const DecodeCase cases[] = {
      {"ascii", "a~", {'a', '~'}},
      {"two bytes", "\xC3\xA9", {0xE9}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}},
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
      {"stray continuation", "\x80" "a", {R, 'a'}},
      {"lead F8", "\xF8" "a", {R, 'a'}},
      {"truncated at the end", "a\xE2\x82", {'a', R}},
      {"continuation missing before ascii", "\xE2" "a", {R, 'a'}},
      {"second continuation missing", "\xE2\x82" "a", {R, 'a'}},
      {"overlong slash", "\xC0\xAF" "a", {R, 'a'}},
      {"overlong three-byte", "\xE0\x80\xAF", {R}},
      {"overlong four-byte", "\xF0\x82\x82\xAC", {R}},
      {"surrogate", "\xED\xA0\x80" "b", {R, 'b'}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {R}},
      {"last code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
  };
  for (const DecodeCase& c : cases) {
    std::vector<uint32_t> decoded;
    int32_t length = (int32_t)c.bytes.size();
    for (int32_t offset = 0; offset < length;) decoded.push_back(OstrelText_DecodeUtf8(c.bytes.data(), length, &offset));
    EXPECT_EQ(decoded, c.code_points) << c.name;
  }
}

// An atlas of block glyphs held in memory (no texture needed to measure).
class TextLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = vantis_test::BlockFont();
    Use(font_, 32);
  }
  void Use(const vantis_test::TestFont& font, uint16_t first) {
    glyphs_ = font.glyphs;
    std::memset(&atlas_, 0, sizeof atlas_);
    atlas_.first = first;
    atlas_.count = (uint16_t)glyphs_.size();
    atlas_.glyphs = glyphs_.data();
    atlas_.line_height = font.line_height;
    atlas_.page_width = font.page_width;
    atlas_.page_height = font.page_height;
    std::memset(&style_, 0, sizeof style_);
    style_.atlas = &atlas_;
    style_.scale = 1;
    for (float& c : style_.color) c = 1;
  }
  // Advance of a character of the block font: width 2 + c % 4, plus 1; space 3.
  static float Adv(char c) { return c == ' ' ? 3.0f : (float)(3 + (unsigned char)c % 4); }
  float Width(const std::string& s) { return OstrelText_MeasureWidth(&style_, s.c_str(), (int32_t)s.size()); }
  std::vector<OstrelTextLine> Wrap(const std::string& s, float max_width, int32_t capacity = 16) {
    std::vector<OstrelTextLine> lines((size_t)capacity);
    int32_t n = OstrelText_Wrap(&style_, s.c_str(), (int32_t)s.size(), max_width, lines.data(), capacity);
    lines.resize((size_t)n);
    return lines;
  }
  vantis_test::TestFont font_;
  std::vector<OstrelFontGlyph> glyphs_;
  OstrelFontAtlas atlas_;
  OstrelTextStyle style_;
};

TEST_F(TextLayout, UnknownCharactersShowAsQuestionMarkOrNothing) {
  EXPECT_FLOAT_EQ(Width("a"), Adv('a'));
  EXPECT_FLOAT_EQ(Width("\xC3\xA9"), Adv('?'));
  EXPECT_FLOAT_EQ(Width("\xC0\xAF"), Adv('?'));
  EXPECT_FLOAT_EQ(OstrelText_MeasureWidth(&style_, "ab", -1), Adv('a') + Adv('b'));
  style_.extra_advance = 0.5f;
  style_.scale = 2;
  EXPECT_FLOAT_EQ(Width("ab"), 2 * Adv('a') + 2 * Adv('b') + 1.0f);
  EXPECT_FLOAT_EQ(OstrelText_LineHeight(&style_), 16);
  // A glyph without advance is skipped, its extra advance too.
  glyphs_['b' - 32].advance = 0;
  EXPECT_FLOAT_EQ(Width("ab"), 2 * Adv('a') + 0.5f);
  // An atlas starting at 64 has no '?': unknown characters take no room.
  vantis_test::TestFont upper = vantis_test::BlockFont(64, 63);
  Use(upper, 64);
  EXPECT_FLOAT_EQ(Width("a\xC3\xA9" "5 a"), 2 * Adv('a'));
  style_.scale = 0;
  EXPECT_FLOAT_EQ(Width("a"), 0);
  EXPECT_FLOAT_EQ(OstrelText_LineHeight(&style_), 0);
  EXPECT_FLOAT_EQ(OstrelText_MeasureWidth(nullptr, "a", 1), 0);
}

TEST_F(TextLayout, WrapsAtSpacesNewlinesAndInsideLongWords) {
  auto line = [](int32_t start, int32_t length, float width) { return OstrelTextLine{start, length, width}; };
  auto same = [](const std::vector<OstrelTextLine>& a, const std::vector<OstrelTextLine>& b) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " lines, want " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].start != b[i].start || a[i].length != b[i].length || a[i].width != b[i].width)
        return ::testing::AssertionFailure() << "line " << i << ": " << a[i].start << "," << a[i].length << ","
                                             << a[i].width;
    return ::testing::AssertionSuccess();
  };
  const float ab = Adv('a') + Adv('b'), cd = Adv('c') + Adv('d');
  EXPECT_TRUE(same(Wrap("a\n", 100), {line(0, 1, Adv('a'))}));
  EXPECT_TRUE(same(Wrap("\n\n", 100), {line(0, 0, 0), line(1, 0, 0)}));
  EXPECT_TRUE(same(Wrap("", 100), {line(0, 0, 0)}));
  // Trailing spaces count in neither length nor width; the next line starts after the run.
  EXPECT_TRUE(same(Wrap("ab   cd", ab + 1), {line(0, 2, ab), line(5, 2, cd)}));
  EXPECT_TRUE(same(Wrap("ab   cd", ab + 9), {line(0, 2, ab), line(5, 2, cd)}));
  EXPECT_TRUE(same(Wrap("ab   cd", ab + 9 + cd), {line(0, 7, ab + 9 + cd)}));
  EXPECT_TRUE(same(Wrap("ab ", 100), {line(0, 2, ab)}));
  // A line may be exactly as wide as the maximum.
  EXPECT_TRUE(same(Wrap("ab", ab), {line(0, 2, ab)}));
  // A word wider than the maximum is cut, each line keeping at least one glyph.
  const float aa = 2 * Adv('a');
  EXPECT_TRUE(same(Wrap("aaaaa", aa), {line(0, 2, aa), line(2, 2, aa), line(4, 1, Adv('a'))}));
  EXPECT_TRUE(same(Wrap("aaa", 1), {line(0, 1, Adv('a')), line(1, 1, Adv('a')), line(2, 1, Adv('a'))}));
  EXPECT_TRUE(same(Wrap("ab aaaaa", aa + 1), {line(0, 2, ab), line(3, 2, aa), line(5, 2, aa), line(7, 1, Adv('a'))}));
  // A multi-byte character is never split.
  EXPECT_TRUE(same(Wrap("\xC3\xA9\xC3\xA9", Adv('?')), {line(0, 2, Adv('?')), line(2, 2, Adv('?'))}));

  vantis_test::LogCapture log;
  EXPECT_TRUE(same(Wrap("a\nb\nc\nd\ne", 100, 2), {line(0, 1, Adv('a')), line(2, 1, Adv('b'))}));
  EXPECT_EQ(log.Count("ostrel.scene: text wrap line cap (2) hit; dropping"), 1);
  std::vector<OstrelTextLine> lines(1);
  EXPECT_EQ(OstrelText_Wrap(&style_, "a", 1, 10, lines.data(), 0), 0);
  EXPECT_EQ(OstrelText_Wrap(&style_, "a", 1, 10, nullptr, 1), 0);
  EXPECT_EQ(OstrelText_Wrap(&style_, nullptr, 4, 10, lines.data(), 1), 1);
}

TEST_F(TextLayout, DrawEmitsOneSpritePerVisibleGlyphWithShadowFirst) {
  OstrelTexture page;
  std::memset(&page, 0, sizeof page);
  atlas_.texture = &page;
  OstrelDrawList* list = OstrelDrawList_Create(64);
  OstrelDrawList_Begin(list, nullptr, 400, 100, 0, nullptr);
  // Centre alignment of a 101-pixel text at x = 200 starts the pen at 149.5;
  // each glyph's x is the running pen rounded.
  const std::string text = std::string(24, 'a') + "b";  // 24 x 4 + 5 pixels
  ASSERT_FLOAT_EQ(Width(text), 101);
  OstrelText_Draw(list, &style_, 200, 10.4f, OSTREL_TEXT_ALIGN_CENTER, text.c_str(), -1, nullptr);
  ASSERT_EQ(list->count, 25);
  for (int i = 0; i < 25; ++i) {
    OstrelDrawSpriteInstance s;
    std::memcpy(&s, list->records[i].payload, sizeof s);
    EXPECT_FLOAT_EQ(s.destination[0], 150.0f + 4.0f * (float)i) << i;
    EXPECT_FLOAT_EQ(s.destination[1], 10);
  }
  // A shadow at half alpha, line height 40 at scale 1: 3 pixels right and down, drawn under the text.
  OstrelDrawList_Begin(list, nullptr, 400, 100, 0, nullptr);
  atlas_.line_height = 40;
  const float shadow[4] = {0.2f, 0.4f, 0.6f, 0.5f};
  std::memcpy(style_.shadow_color, shadow, sizeof shadow);
  style_.color[3] = 0.5f;
  const int32_t clip[4] = {1, 2, 3, 4};
  OstrelText_Draw(list, &style_, 20, 30, OSTREL_TEXT_ALIGN_LEFT, "a b", 3, clip);
  ASSERT_EQ(list->count, 4) << "two glyphs with pixels, twice; the space draws nothing";
  OstrelDrawSpriteInstance s[4];
  for (int i = 0; i < 4; ++i) std::memcpy(&s[i], list->records[i].payload, sizeof s[i]);
  EXPECT_FLOAT_EQ(s[0].destination[0], 23);
  EXPECT_FLOAT_EQ(s[0].destination[1], 33);
  EXPECT_FLOAT_EQ(s[0].color[0], 0.1f);
  EXPECT_FLOAT_EQ(s[0].color[3], 0.5f);
  EXPECT_FLOAT_EQ(s[1].destination[0], 23 + Adv('a') + Adv(' '));
  EXPECT_FLOAT_EQ(s[2].destination[0], 20);
  EXPECT_FLOAT_EQ(s[2].color[0], 0.5f);
  const OstrelFontGlyph& a = glyphs_['a' - 32];
  EXPECT_FLOAT_EQ(s[2].source[0], a.x / 64.0f);
  EXPECT_FLOAT_EQ(s[2].source[3], (float)(a.y + a.height) / (float)font_.page_height);
  EXPECT_FLOAT_EQ(s[2].destination[2], a.width);
  EXPECT_EQ(list->records[2].blend, OSTREL_DRAW_BLEND_PREMULTIPLIED);
  EXPECT_EQ(std::memcmp(list->records[2].clip, clip, sizeof clip), 0);
  EXPECT_EQ(list->records[2].texture, &page);
  // At line height 8 the offset is 1.
  OstrelDrawList_Begin(list, nullptr, 400, 100, 0, nullptr);
  atlas_.line_height = 8;
  OstrelText_Draw(list, &style_, 20, 30, OSTREL_TEXT_ALIGN_RIGHT, "a", 1, nullptr);
  OstrelDrawSpriteInstance shadow_sprite;
  std::memcpy(&shadow_sprite, list->records[0].payload, sizeof shadow_sprite);
  EXPECT_FLOAT_EQ(shadow_sprite.destination[0], 21 - Adv('a'));
  // Nothing without a page or text.
  OstrelDrawList_Begin(list, nullptr, 400, 100, 0, nullptr);
  OstrelText_Draw(list, &style_, 0, 0, 0, "", -1, nullptr);
  atlas_.texture = nullptr;
  OstrelText_Draw(list, &style_, 0, 0, 0, "a", 1, nullptr);
  EXPECT_EQ(list->count, 0);
  OstrelDrawList_Destroy(list);
}

// A line of text from a font file written by the test, loaded through the
// VFS, drawn with a shadow and read back.
class TextReadBack : public vantis_test::OstrelRunning {};

TEST_F(TextReadBack, ALineFromAFontFileShowsItsGlyphsAndShadow) {
  vantis_test::TempDir dir;
  ASSERT_TRUE(vantis_test::WriteFontFiles(dir.path(), "ui", vantis_test::BlockFont()));
  OstrelVfs* vfs = Ostrel_GetVfs();
  ASSERT_EQ(OstrelVfs_SetRoot(vfs, OSTREL_VFS_ROOT_RESOURCE, dir.path().c_str()), 1);
  OstrelFontAtlas atlas;
  std::memset(&atlas, 0, sizeof atlas);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_EQ(OstrelFontAtlas_LoadVfs(&atlas, cb, vfs, OSTREL_VFS_ROOT_RESOURCE, "ui", 64 << 20), 1);
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(64, 32);
  OstrelDrawList* list = OstrelDrawList_Create(0);
  const float black[4] = {0, 0, 0, 1};
  OstrelDrawList_Begin(list, target, 64, 32, 0, black);
  OstrelTextStyle style;
  std::memset(&style, 0, sizeof style);
  style.atlas = &atlas;
  style.scale = 2;  // line height 16: the shadow falls 1 pixel right and down
  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
  std::memcpy(style.color, red, sizeof red);
  std::memcpy(style.shadow_color, blue, sizeof blue);
  // 'a' (97) is 3 wide and advances 4, the space advances 3, 'c' (99) is 5 wide: doubled.
  OstrelText_Draw(list, &style, 4, 4, OSTREL_TEXT_ALIGN_LEFT, "a c", -1, nullptr);
  EXPECT_EQ(list->count, 4);
  OstrelDrawList_Render(list, cb);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  vantis_test::TargetImage image = vantis_test::ReadTarget(target);
  ASSERT_EQ(image.width, 64);
  const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};
  struct Probe {
    int x, y;
    Rgba expected;
    const char* what;
  };
  const Probe probes[] = {
      {4, 4, kRed, "a's top-left"},
      {9, 15, kRed, "a's bottom-right"},
      {10, 16, kBlue, "a's shadow, one pixel past"},
      {3, 4, kBlack, "left of a"},
      {11, 8, kBlack, "right of a's shadow"},
      {15, 8, kBlack, "the space"},
      {18, 4, kRed, "c starts after the advances of a and the space (14 pixels)"},
      {27, 15, kRed, "c's bottom-right (10 wide)"},
      {28, 16, kBlue, "c's shadow corner"},
      {29, 8, kBlack, "right of c and its shadow"},
  };
  for (const Probe& p : probes) EXPECT_TRUE(Near(image.At(p.x, p.y), p.expected, 2)) << p.what;
  OstrelDrawList_Destroy(list);
  Ostrel_DestroyRenderTarget(target);
  OstrelFontAtlas_Release(&atlas);
}

}  // namespace
