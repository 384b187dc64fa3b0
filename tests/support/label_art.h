// Pictures for the synthetic installations a person plays by hand: 8-bit
// canvases of palette indexes with a space-and-metal palette, names written
// in DejaVu Sans (Debian's fonts-dejavu-core, read at run time), and the
// framework's and the cockpit's bitmap fonts drawn from the same font.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

// The palette of the playable screens (256 colours, 8-bit components):
// index 0 is black space; 1-14 keep distinct colours for the fixtures'
// small pictures; 15, 17-22, 26 and 29-31 are light, 16 black, for the
// names and shadows the screens print; 23-25, 27 and 28 are the dark boxes
// the screens print on (the pages, the pilot log's and debriefing's header
// band, the selected row);
// 96-175 is the title crawl's ramp (the crawl colours each row by its
// height on the screen, dim far away, bright near); the other ramps are
// what the pictures are painted with.
enum : uint8_t {
  kArtSpace = 0,
  kArtMetalRamp = 32,   // 32 steps from dark to light grey-blue: hulls and panels
  kArtAmberRamp = 64,   // 16 steps of amber: lamps and highlighted names
  kArtCyanRamp = 80,    // 16 steps of cyan: screens and markings
  kArtCrawlRamp = 96,   // 80 steps from dim to bright: the title crawl's rows
  kArtRedRamp = 176,    // 16 steps of red: warnings
  kArtGreenRamp = 192,  // 16 steps of green: ready lamps
  kArtSpaceRamp = 208,  // 16 steps from black to deep blue: the sky
  kArtWhite = 255,      // names and text
  kArtStar = 254,
};
// The palette as PLTT colours (index, red, green, blue for every index).
struct ArtColour {
  uint8_t red, green, blue;
};
const std::vector<ArtColour>& ArtPalette();
// The same for the DOS front end, whose screens print on 18 (the in-flight
// screen's craft details, in the light greys 50-62 and yellow): dark there.
const std::vector<ArtColour>& DosArtPalette();

class Canvas {
 public:
  Canvas(int width, int height, uint8_t fill);
  int width() const { return width_; }
  int height() const { return height_; }
  uint8_t At(int x, int y) const { return pixels_[(size_t)y * (size_t)width_ + (size_t)x]; }
  void Set(int x, int y, uint8_t colour);
  // Rectangles are [left, right) x [top, bottom), clipped to the canvas.
  void Fill(int left, int top, int right, int bottom, uint8_t colour);
  // A vertical ramp of `steps` palette entries from `first` down the rectangle.
  void Ramp(int left, int top, int right, int bottom, uint8_t first, int steps);
  // Scattered stars over the rectangle, the same for the same seed.
  void Stars(int left, int top, int right, int bottom, int count, uint32_t seed);
  // A metal plate: a lit upper and shaded lower bevel round a face.
  void Plate(int left, int top, int right, int bottom, uint8_t face);
  // Writes `text` in DejaVu Sans `size` pixels tall, centred in the
  // rectangle, with a dark shadow one pixel down and right; a text too
  // wide for the rectangle is drawn smaller. False when the font cannot
  // be read.
  bool Label(int left, int top, int right, int bottom, const std::string& text, int size, uint8_t ink);
  // A named hot spot: a plate round the rectangle with its name on it.
  bool NamedPlate(int left, int top, int right, int bottom, const std::string& name, uint8_t face);
  // The canvas as a DELT image placed at (left, top), run-encoded, pixels of
  // `clear` left out (-1: every pixel stored).
  std::vector<uint8_t> Delt(int16_t left, int16_t top, int clear = -1) const;
  const std::vector<uint8_t>& pixels() const { return pixels_; }

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
};

// A glyph of the font: its advance and its rows ('#' ink, '.' clear), the
// baseline at row `ascent` of a cell `height` rows tall.
struct ArtGlyph {
  int width = 0;
  std::vector<std::string> rows;
};
// The printable ASCII characters (32 to 126) of DejaVu Sans fitted to cells
// `height` rows tall; empty when the font cannot be read. `bold` draws them
// larger, with fuller strokes and no empty rows above the capitals, as a
// small font (8 rows) needs to read.
std::vector<ArtGlyph> ArtGlyphs(int height, bool bold = false);

// The font file the labels are drawn from (the build's UI font).
const char* ArtFontPath();

}  // namespace vantis_test
