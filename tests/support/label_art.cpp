#include "support/label_art.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/varnel_images.h"

// The TrueType rasteriser of Debian's libstb-dev, kept private to this file.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#ifndef VANTIS_LABEL_FONT_TTF
#define VANTIS_LABEL_FONT_TTF "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace vantis_test {

namespace {

struct Font {
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  bool ready = false;
};

const Font& LoadFont() {
  static Font font;
  static bool tried = false;
  if (tried) return font;
  tried = true;
  FILE* file = std::fopen(ArtFontPath(), "rb");
  if (!file) return font;
  unsigned char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) font.bytes.insert(font.bytes.end(), chunk, chunk + got);
  std::fclose(file);
  font.ready = !font.bytes.empty() &&
               stbtt_InitFont(&font.info, font.bytes.data(), stbtt_GetFontOffsetForIndex(font.bytes.data(), 0)) != 0;
  return font;
}

// Coverage of a line of text at a pixel height: width x height bytes, the
// baseline at `ascent`.
struct Coverage {
  int width = 0, height = 0;
  std::vector<uint8_t> values;
};

Coverage RenderLine(const Font& font, const std::string& text, float pixel_height, int cell_height) {
  Coverage out;
  const float scale = stbtt_ScaleForPixelHeight(&font.info, pixel_height);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &gap);
  const int baseline = (int)(ascent * scale + 0.5f);
  float pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font.info, (unsigned char)text[i], &advance, &bearing);
    pen += advance * scale;
    if (i + 1 < text.size())
      pen += scale * (float)stbtt_GetCodepointKernAdvance(&font.info, (unsigned char)text[i], (unsigned char)text[i + 1]);
  }
  out.width = (int)pen + 2;
  out.height = cell_height;
  out.values.assign((size_t)out.width * (size_t)out.height, 0);
  pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = (unsigned char)text[i];
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font.info, c, &advance, &bearing);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&font.info, c, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
      std::vector<uint8_t> glyph((size_t)w * (size_t)h);
      stbtt_MakeCodepointBitmap(&font.info, glyph.data(), w, h, w, scale, scale, c);
      const int ox = (int)pen + x0, oy = baseline + y0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int px = ox + x, py = oy + y;
          if (px < 0 || py < 0 || px >= out.width || py >= out.height) continue;
          uint8_t& v = out.values[(size_t)py * (size_t)out.width + (size_t)px];
          v = std::max(v, glyph[(size_t)y * (size_t)w + (size_t)x]);
        }
    }
    pen += advance * scale;
    if (i + 1 < text.size())
      pen += scale * (float)stbtt_GetCodepointKernAdvance(&font.info, c, (unsigned char)text[i + 1]);
  }
  return out;
}

// Ink where the coverage reaches this much: a little under half, so that
// the thin strokes of small letters stay whole in one-bit fonts; the labels
// take fainter coverage still, so that the stems of small names (the "i"
// and "l" of the DOS screens' 10-pixel names) are not lost.
constexpr uint8_t kInk = 100;
constexpr uint8_t kLabelInk = 64;

}  // namespace

const char* ArtFontPath() { return VANTIS_LABEL_FONT_TTF; }

const std::vector<ArtColour>& ArtPalette() {
  static const std::vector<ArtColour> palette = [] {
    std::vector<ArtColour> p(256);
    // 1-14: the fixtures' small pictures keep distinct colours; 15, 17-22,
    // 26 and 29-31 are the light tones the screens print their names in,
    // over 16 (black).
    static const ArtColour kBasic[16] = {{0, 0, 0},       {40, 60, 120},   {60, 120, 60},   {60, 120, 140},
                                         {140, 50, 40},   {110, 70, 130},  {150, 110, 50},  {170, 170, 180},
                                         {90, 90, 100},   {80, 110, 220},  {90, 210, 90},   {90, 200, 220},
                                         {220, 80, 60},   {200, 110, 220}, {240, 220, 90},  {235, 235, 245}};
    for (int i = 0; i < 16; ++i) p[(size_t)i] = kBasic[i];
    static const ArtColour kLight[4] = {{240, 240, 250}, {255, 210, 120}, {150, 230, 255}, {190, 255, 170}};
    for (int i = 17; i < 32; ++i) p[(size_t)i] = kLight[i % 4];
    // The boxes the screens paint and print light text on are dark: 23-25
    // the dark steel of their panels (the film room's panel, the pages);
    // 27 the band across the top of the pilot log's and the debriefing's
    // pages, printed on in yellow (14); 28 the selected row of the damage
    // report. (18 is light here: the 1998 pilot card prints the pilot's name
    // in it; the DOS shell's palette darkens it, see DosArtPalette.)
    p[23] = {40, 48, 64};
    p[24] = {56, 64, 84};
    p[25] = {72, 80, 100};
    p[27] = {30, 52, 96};
    p[28] = {44, 70, 118};
    auto ramp = [&p](int first, int steps, ArtColour from, ArtColour to) {
      for (int k = 0; k < steps; ++k) {
        auto mix = [&](uint8_t a, uint8_t b) { return (uint8_t)(a + (b - a) * k / (steps - 1)); };
        p[(size_t)(first + k)] = {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue)};
      }
    };
    ramp(kArtSpaceRamp, 16, {0, 0, 4}, {18, 26, 70});
    ramp(kArtMetalRamp, 32, {20, 24, 32}, {200, 208, 220});
    // The screens print with step 6 of the metal ramp (38) on black: the
    // name being typed at registration, a pressed button's name. It stays a
    // steel tone (the bevels' shadow side is 38 as well), light enough to
    // read on black.
    p[38] = {128, 136, 154};
    ramp(kArtAmberRamp, 16, {60, 30, 0}, {255, 200, 80});
    ramp(kArtCyanRamp, 16, {0, 40, 50}, {120, 240, 255});
    ramp(kArtRedRamp, 16, {50, 0, 0}, {255, 90, 70});
    ramp(kArtGreenRamp, 16, {0, 40, 10}, {110, 255, 120});
    // The title crawl's rows: a pale steel far up the screen brightening to
    // a warm white in front, so that the nearest rows are the clearest.
    ramp(kArtCrawlRamp, 80, {44, 50, 70}, {255, 244, 214});
    // The rest alternates steel and hull tones, so that any index a
    // fixture picture uses reads as part of a ship.
    for (int i = 224; i < 254; ++i) {
      const int k = (i - 224) % 15;
      p[(size_t)i] = (i / 15) % 2 ? ArtColour{(uint8_t)(40 + 8 * k), (uint8_t)(44 + 8 * k), (uint8_t)(60 + 8 * k)}
                                  : ArtColour{(uint8_t)(50 + 6 * k), (uint8_t)(60 + 6 * k), (uint8_t)(50 + 4 * k)};
    }
    p[kArtStar] = {230, 230, 255};
    p[kArtWhite] = {255, 255, 255};
    return p;
  }();
  return palette;
}

const std::vector<ArtColour>& DosArtPalette() {
  static const std::vector<ArtColour> palette = [] {
    std::vector<ArtColour> p = ArtPalette();
    p[18] = {18, 44, 60};
    return p;
  }();
  return palette;
}

Canvas::Canvas(int width, int height, uint8_t fill)
    : width_(width), height_(height), pixels_((size_t)width * (size_t)height, fill) {}

void Canvas::Set(int x, int y, uint8_t colour) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[(size_t)y * (size_t)width_ + (size_t)x] = colour;
}

void Canvas::Fill(int left, int top, int right, int bottom, uint8_t colour) {
  for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y)
    for (int x = std::max(left, 0); x < std::min(right, width_); ++x) pixels_[(size_t)y * (size_t)width_ + (size_t)x] = colour;
}

void Canvas::Ramp(int left, int top, int right, int bottom, uint8_t first, int steps) {
  const int h = std::max(bottom - top, 1);
  for (int y = top; y < bottom; ++y) Fill(left, y, right, y + 1, (uint8_t)(first + (y - top) * steps / h));
}

void Canvas::Stars(int left, int top, int right, int bottom, int count, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int i = 0; i < count; ++i) {
    const int x = left + (int)(next() % (uint32_t)std::max(right - left, 1));
    const int y = top + (int)(next() % (uint32_t)std::max(bottom - top, 1));
    Set(x, y, next() % 4 ? kArtStar : kArtWhite);
  }
}

void Canvas::Plate(int left, int top, int right, int bottom, uint8_t face) {
  Fill(left, top, right, bottom, face);
  Fill(left, top, right, top + 2, kArtMetalRamp + 28);
  Fill(left, top, left + 2, bottom, kArtMetalRamp + 24);
  Fill(left, bottom - 2, right, bottom, kArtMetalRamp + 4);
  Fill(right - 2, top, right, bottom, kArtMetalRamp + 6);
  // Rivets in the corners, where the plate is large enough to show them.
  if (right - left > 24 && bottom - top > 16)
    for (int x : {left + 5, right - 6})
      for (int y : {top + 5, bottom - 6}) Fill(x, y, x + 2, y + 2, kArtMetalRamp + 30);
}

bool Canvas::Label(int left, int top, int right, int bottom, const std::string& text, int size, uint8_t ink) {
  const Font& font = LoadFont();
  if (!font.ready) return false;
  Coverage line;
  for (int s = size; s >= 8; --s) {
    line = RenderLine(font, text, (float)s, s + 2);
    if (line.width <= right - left - 4 || s == 8) break;
  }
  const int x0 = left + (right - left - line.width) / 2, y0 = top + (bottom - top - line.height) / 2;
  for (int pass = 0; pass < 2; ++pass)
    for (int y = 0; y < line.height; ++y)
      for (int x = 0; x < line.width; ++x)
        if (line.values[(size_t)y * (size_t)line.width + (size_t)x] >= kLabelInk)
          Set(x0 + x + (pass ? 0 : 1), y0 + y + (pass ? 0 : 1), pass ? ink : (uint8_t)kArtSpace);
  return true;
}

bool Canvas::NamedPlate(int left, int top, int right, int bottom, const std::string& name, uint8_t face) {
  Plate(left, top, right, bottom, face);
  const int size = std::clamp((bottom - top) / 3, 10, 18);
  return Label(left, top, right, bottom, name, size, kArtWhite);
}

std::vector<uint8_t> Canvas::Delt(int16_t left, int16_t top, int clear) const {
  DeltWriter writer(left, top, (int16_t)(left + width_ - 1), (int16_t)(top + height_ - 1));
  for (int y = 0; y < height_; ++y) {
    int x = 0;
    while (x < width_) {
      if (clear >= 0 && At(x, y) == clear) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width_ && (clear < 0 || At(x, y) != clear)) ++x;
      std::vector<uint8_t> stretch(pixels_.begin() + (long)y * width_ + start, pixels_.begin() + (long)y * width_ + x);
      writer.Runs((int16_t)(left + start), (int16_t)(top + y), stretch);
    }
  }
  return writer.Build();
}

std::vector<ArtGlyph> ArtGlyphs(int height, bool bold) {
  std::vector<ArtGlyph> glyphs;
  const Font& font = LoadFont();
  if (!font.ready) return glyphs;
  // Fitted so that capitals and descenders stay inside the cell: the
  // font's own em is taller than its letters. A bold small font is drawn
  // larger and bolder, its capitals from the cell's top row: fitted the
  // same way, 8 rows gave letters five rows tall with broken strokes, and
  // two of the rows stayed empty.
  const bool smallest = bold;
  const float pixel_height = (float)height * (smallest ? 1.2f : 1.1f);
  const int cell = smallest ? 2 * height : height;
  const uint8_t ink = smallest ? kLabelInk : kInk;
  auto inked = [ink](const Coverage& line, int y) {
    for (int x = 0; x < line.width; ++x)
      if (line.values[(size_t)y * (size_t)line.width + (size_t)x] >= ink) return true;
    return false;
  };
  int top = 0;
  if (smallest) {
    const Coverage capital = RenderLine(font, "H", pixel_height, cell);
    while (top + height < cell && !inked(capital, top)) ++top;
  }
  for (int c = 32; c < 127; ++c) {
    const Coverage line = RenderLine(font, std::string(1, (char)c), pixel_height, cell);
    ArtGlyph glyph;
    glyph.width = std::max(line.width - 1, c == ' ' ? std::max(height / 3, 2) : 1);
    for (int y = top; y < top + height; ++y) {
      std::string row;
      for (int x = 0; x < glyph.width; ++x)
        row += x < line.width && line.values[(size_t)y * (size_t)line.width + (size_t)x] >= ink ? '#' : '.';
      glyph.rows.push_back(row);
    }
    glyphs.push_back(glyph);
  }
  return glyphs;
}

}  // namespace vantis_test
