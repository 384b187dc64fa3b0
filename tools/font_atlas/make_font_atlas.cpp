// Builds the UI font atlas at build time from a TrueType font: a TFNT
// metrics file (24-byte header, one 10-byte entry per glyph, little-endian)
// and a PNG page of white glyphs, premultiplied by their coverage, for the code
// points 32 .. 255 (the C1 controls 127 .. 159 are absent, advance 0).
// usage: make_font_atlas FONT.ttf PIXEL_HEIGHT OUT_BASE  (writes OUT_BASE.fnt, OUT_BASE.png)
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Five 16-bit fields make up the 10-byte metrics entry; they are written one by one in this order.
struct Glyph {
  uint16_t x, y, width, height, advance;
};

// Appends the low byte first, whatever the byte order of the build machine. Bits above the
// sixteenth are dropped.
void U16(std::vector<uint8_t>& out, unsigned value) {
  out.push_back((uint8_t)(value & 0xff));
  out.push_back((uint8_t)(value >> 8));
}

// Appends to what the vector already holds, and reports an empty file as a failure just like one
// that cannot be opened.
bool ReadFile(const char* path, std::vector<uint8_t>* out) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) out->insert(out->end(), buffer, buffer + got);
  std::fclose(file);
  return !out->empty();
}

}  // namespace

// Works in two passes: the first lays out the cells and so fixes the page height, the second draws
// into a page of that size. Returns 2 for bad arguments and 1 when a file cannot be used.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_font_atlas FONT.ttf PIXEL_HEIGHT OUT_BASE\n");
    return 2;
  }
  std::vector<uint8_t> ttf;
  if (!ReadFile(argv[1], &ttf)) {
    std::fprintf(stderr, "make_font_atlas: cannot read %s\n", argv[1]);
    return 1;
  }
  stbtt_fontinfo font;
  if (!stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    std::fprintf(stderr, "make_font_atlas: %s is not a TrueType font\n", argv[1]);
    return 1;
  }
  const int pixel_height = std::atoi(argv[2]);
  // Text that is not a number becomes 0 in atoi and is refused here too.
  if (pixel_height < 8 || pixel_height > 128) {
    std::fprintf(stderr, "make_font_atlas: pixel height %s out of range\n", argv[2]);
    return 2;
  }
  const float scale = stbtt_ScaleForPixelHeight(&font, (float)pixel_height);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
  // The descent is negative below the baseline, hence the sign change. Both parts round up: 14.2
  // above and 3.6 below give a baseline of 15 and a line of 19.
  const int baseline = (int)std::ceil(ascent * scale);
  const int line_height = baseline + (int)std::ceil(-descent * scale);

  // Each glyph occupies a cell as tall as the line, so a glyph's box is its
  // place on the line: the text code draws the cell at the pen position.
  const unsigned first = 32, count = 224;
  const int page_width = 1024, pad = 1;
  std::vector<Glyph> glyphs(count);
  std::vector<uint8_t> alpha;
  int x = pad, y = pad, page_height = 0;
  struct Cell {
    int codepoint, x, y, width, x0, y0;
  };
  std::vector<Cell> cells;
  for (unsigned i = 0; i < count; ++i) {
    int c = (int)(first + i);
    // Skipped code points keep their zeroed entry, so the table can be indexed by code point minus
    // 32; 'A' (65) is entry 33.
    if (c >= 127 && c < 160) continue;
    int index = stbtt_FindGlyphIndex(&font, c);
    // Index 0 means the font has no such glyph. Space is let through because it needs an advance
    // even without a picture.
    if (index == 0 && c != ' ') continue;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&font, index, &advance, &bearing);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&font, index, scale, scale, &x0, &y0, &x1, &y1);
    // The cell widens to the left when the glyph starts before the pen. With x0 = -2, x1 = 9 and a
    // rounded advance of 8, the width is 9 + 2 = 11.
    int left = x0 < 0 ? x0 : 0;
    int width = std::max(x1, (int)std::lround(advance * scale)) - left;
    if (width < 1) width = 1;
    // Keeps a free column at the right edge: at x = 1000 a width of 23 still fits, while 24 starts
    // a new row.
    if (x + width + pad > page_width) {
      x = pad;
      y += line_height + pad;
    }
    cells.push_back({c, x, y, width, left, 0});
    // The advance is at least 1, so 0 in the table marks only an absent glyph.
    glyphs[i] = {(uint16_t)x, (uint16_t)y, (uint16_t)width, (uint16_t)line_height,
                 (uint16_t)std::max(1L, std::lround(advance * scale))};
    x += width + pad;
  }
  page_height = y + line_height + pad;
  std::vector<uint8_t> rgba((size_t)page_width * page_height * 4, 0);
  std::vector<uint8_t> coverage;
  for (const Cell& cell : cells) {
    int index = stbtt_FindGlyphIndex(&font, cell.codepoint);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&font, index, scale, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    // A glyph without pixels, such as a space, keeps its cell and metrics.
    if (w <= 0 || h <= 0) continue;
    coverage.assign((size_t)w * h, 0);
    stbtt_MakeGlyphBitmap(&font, coverage.data(), w, h, w, scale, scale, index);
    for (int py = 0; py < h; ++py) {
      // y0 counts from the baseline and is negative above it: with baseline 15 and y0 = -11 the
      // first row lands on row 4 of the cell. Pixels outside the cell are dropped so that they
      // cannot mark a neighbour.
      int ty = cell.y + baseline + y0 + py;
      if (ty < cell.y || ty >= cell.y + line_height) continue;
      for (int px = 0; px < w; ++px) {
        int tx = cell.x + (x0 - cell.x0) + px;
        if (tx < cell.x || tx >= cell.x + cell.width) continue;
        uint8_t a = coverage[(size_t)py * w + px];
        uint8_t* p = &rgba[((size_t)ty * page_width + tx) * 4];
        p[0] = p[1] = p[2] = p[3] = a;  // white, premultiplied
      }
    }
  }

  // The 4-byte tag and ten 16-bit values make the 24-byte header; the two zeros at the end fill it
  // up.
  std::vector<uint8_t> metrics = {'T', 'F', 'N', 'T'};
  U16(metrics, 2);
  U16(metrics, first);
  U16(metrics, count);
  U16(metrics, (unsigned)page_width);
  U16(metrics, (unsigned)page_height);
  U16(metrics, (unsigned)pixel_height);
  U16(metrics, (unsigned)line_height);
  U16(metrics, (unsigned)baseline);
  U16(metrics, 0);
  U16(metrics, 0);
  for (const Glyph& g : glyphs) {
    U16(metrics, g.x);
    U16(metrics, g.y);
    U16(metrics, g.width);
    U16(metrics, g.height);
    U16(metrics, g.advance);
  }
  std::string base = argv[3];
  FILE* out = std::fopen((base + ".fnt").c_str(), "wb");
  // The close is checked as well, since buffered bytes may fail to reach the disk only then.
  if (!out || std::fwrite(metrics.data(), 1, metrics.size(), out) != metrics.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "make_font_atlas: cannot write %s.fnt\n", base.c_str());
    return 1;
  }
  if (!stbi_write_png((base + ".png").c_str(), page_width, page_height, 4, rgba.data(), page_width * 4)) {
    std::fprintf(stderr, "make_font_atlas: cannot write %s.png\n", base.c_str());
    return 1;
  }
  return 0;
}
