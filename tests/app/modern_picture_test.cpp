// The modern picture judged against the classic one: a flight paused at one
// moment and read back from the window in classic and in modern output, the
// classic picture the oracle for what the world holds. Its stars have modern
// stars beside them (and the modern stars classic ones); every shape of the
// classic sky (craft, backdrops, the sun) has a modern shape on it; a craft
// keeps the colours of its texture (their mean, or where the classic frame
// samples one texel per pixel their mix) and is lit (its brightness varies
// across it, as the classic craft's does); and none of this changes when the
// ambient occlusion, bloom, multisampling or temporal mode change while the
// flight stays paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "modern_flight_host.h"
#include "port/config/config.h"
#include "port/flight/flight_sim.h"
#include "port/present/render_snapshot.h"
#include "support/config_fixture.h"
#include "support/dos_installation.h"

using namespace modern_flight;

namespace {

// The tolerances of the judgement, each with its reason, for the 1998
// picture (a classic pixel is a window pixel) and the DOS one (a classic
// pixel of the 320 x 200 frame is 2 x 2.4 window pixels).
struct Tolerances {
  // A classic star is a blob of at most this many window pixels.
  size_t classic_star;
  // A modern star: a blob of at most this many (its square is a classic
  // pixel wide, anti-aliased and filtered over its neighbours), and in a
  // temporal upscaling mode (where it is a render pixel of up to 2 x 2
  // window pixels, rebuilt and sharpened over a ring of neighbours).
  size_t modern_star, upscaled_star;
  // How far a star of one picture may lie from a lit pixel of the other.
  double star_reach;
  // How far apart a shape's centres (craft, backdrops, the sun) may lie.
  double shape_reach;
  // A shape's width and height (its box) may differ from the classic
  // shape's by kSizeShare of them and this many window pixels more: the
  // edges' slack (see the tolerances below).
  double size_slack_x, size_slack_y;
  // A shape's lit side is judged where the classic one's lies at least this
  // far from its centroid (nearer, it has no side to speak of).
  double side_reach;
  // Whether the classic craft carry a texture of two or more colours (the
  // 1998 craft); the DOS craft are filled polygons of their model's colours.
  bool textured_craft;
  // The fewest stars and shapes the classic opening shows (fewer means the
  // picture was not read where the flight's opening is).
  int stars, shapes;
  // A DOS bitmap's width and height (a shape of one colour, see
  // DosBitmap) may differ from the classic one's by this many window pixels,
  // whatever its size: no share, and judged under kSideSize too (see kDos).
  double bitmap_slack_x = 0, bitmap_slack_y = 0;
  // Whether the modern picture is drawn in a temporal upscaling mode (set
  // by the judgement, not in the tables below).
  bool upscaled = false;
};
// The 1998 picture. A star of the classic frame is a pixel where its
// projection truncates toward the view's centre (up to one pixel off the
// exact direction); the modern star is a square 1.8 pixels wide round the
// exact direction, moved by up to half a pixel by a temporal mode's jitter:
// three pixels hold both. A shape's centre: the mesh and billboard cover
// the classic shape, a little wider (every component, anti-aliased edges, a
// backdrop's glow counted only above the threshold): within three pixels.
// Upscaled, a star is a blob of up to 4 x 4 pixels and a few more where the
// ring catches a neighbour (up to 21 seen in the performance mode); two
// touching stars or a craft (40 or more) are larger.
// A shape's box: the modern shape's anti-aliased edge counts a pixel on
// each side where the classic shape's edge is cut sharp, or leaves it out
// where the blend stays under kLitLevel, and a bright backdrop's bloom adds
// a pixel of glow round it (seen: the classic 8 x 7 sun 10 x 10): three
// pixels either way. A lit side is judged where it lies a pixel or more off
// the shape's centroid.
constexpr Tolerances k1998 = {1, 6, 24, 3.0, 3.0, 3.0, 3.0, 1.0, true, 100, 3};
// The DOS picture. A classic star is one DOS pixel (2 x 2 or 2 x 3 window
// pixels), two touching stars twice that. The DOS engine builds a star's
// direction from coarse fixed-point steps and truncates its projection
// toward the view's centre, up to one DOS pixel; the modern square is a
// DOS pixel round the exact direction: two DOS pixels across (4 window
// pixels) and down (4.8) hold both. A DOS bitmap is anchored one DOS row
// higher than its direction and its centre cut to whole DOS pixels, and a
// craft's corners truncate toward the centre: a shape's centre lies within
// two DOS rows and a half (6 window pixels) of the modern one. The DOS
// scene draws at the output size in every temporal mode.
// The DOS opening shows two backdrops and the craft ahead.
// A DOS shape's box: the classic shape's edges are whole DOS pixels (2
// window pixels across, 2 or 3 down, and its top and bottom rows blend two
// DOS rows), the modern shape's cut where the projection puts them: a DOS
// pixel and a half across (3 window pixels) and down (4). A lit side is
// judged where it lies a DOS pixel (two window pixels) or more off the
// centroid.
// A DOS craft is drawn wider in the modern picture by the classic engine's
// own rules, not by another size: the DOS projection takes the quotient of
// magnitudes, which truncates every corner toward the view's centre (up to
// a DOS pixel), and its sweep paints a row's span up to the column before
// the right edge's crossing, so a craft's right tip loses a column more.
// The modern mesh is projected exactly. Seen on the 1994 craft ahead: its
// side corners at eye x -80 and +79, depth 3,126, lie at DOS x 153.45 and
// 166.47; the classic engine puts them at 154 and 166 and paints columns
// 154 to 164 (22 window pixels), the modern mesh covers 153.45 to 166.55
// (window pixels 307 to 332, 26): 1.0 DOS pixel truncated and one column,
// 4 window pixels, which the share and the slack hold (5.2 at 22 pixels;
// the 1993 craft 18 against 20). Its height differs by a blended row (26
// against 27).
// A DOS bitmap is painted at the size its image and scale give it (every
// stored row and run of it) in whole DOS pixels, each from the image point
// under the pixel's centre, in both pictures alike: the same DOS pixels, so
// the same width to the window pixel; only the classic frame's window row
// that blends two DOS rows counts a row more at a top or bottom edge: none
// across, one down (seen: the 18 x 17 backdrop 18 x 17 in every setting,
// the 8 x 11 sprite 8 x 10). No share of the size: the modern quad spanning
// the image to the window pixel where the classic frame paints whole DOS
// pixels reads a window pixel or two off (seen: 8 x 9 at 9 x 10, 8 x 11 at
// 10 x 11 multisampled), and the classic drawer's cut of an image's last
// column and row 2 pixels narrower and 2 or 3 lower (seen: 16 x 15 at 18 x
// 17). A bitmap under kSideSize (three DOS pixels) is judged the same way.
constexpr Tolerances kDos = {12, 12, 12, 4.8, 6.0, 3.0, 4.0, 2.0, false, 30, 3, 0.0, 1.0};
// A shape's size: its box's width and height within this share of the
// classic shape's (beyond the edges' slack above). The modern picture draws
// a shape at the classic picture's projection; what may differ is where a
// craft's corner or a bitmap's edge is cut to a pixel, which the slack
// holds. A bitmap drawn square to its direction rather than to the view
// (seen: 22 x 18 window pixels for the classic 16 x 15) is a third larger,
// and a square bitmap left upright where the classic one is turned by 45
// degrees has a box a third smaller than the classic diamond's. The classic
// pictures turn a bitmap by walking its rows along slanted lines, which at
// a small angle shears it more than it turns it; the turned modern square's
// box is a little wider (seen: 20 x 21 against the classic 16 x 20 at some
// 15 degrees, within the share and the DOS slack).
constexpr double kSizeShare = 0.10;
constexpr double kTurnOffset = 0.3;
// A shape's fill of its box may differ by this much: a bitmap turned by 45
// degrees fills half its box, upright all of it, and a square turned so in
// one picture and not in the other differs by 0.4 or more; the edges' cut
// moves the fill of a shape of a dozen pixels by a tenth or so, and of a
// smaller one by more (seen: 0.57 against 0.78 at 7 x 6), so the fill is
// judged on shapes twice kSideSize across.
constexpr double kFillOff = 0.2;
// A lit side: the centroid of a shape's bright pixels (brighter than the
// middle of its darkest and brightest levels) seen from the centroid of all
// of them. The modern lit side must point the same way as the classic one,
// within 60 degrees (its cosine at least this): the same faces are lit in
// both, and only where their edges are cut differs (seen on the DOS craft
// ahead: classic (+4.2, +4.4), modern with the light turned round
// (-3.2, -3.3)).
constexpr double kSideCosine = 0.5;
// A shape narrower than this (window pixels, in either direction) has no lit
// side to tell: a 1998 craft at the opening's distance is three pixels wide
// and its lit edge a pixel, which the modern picture's filtering spreads.
constexpr int kSideSize = 6;
// Stars may hide behind a shape drawn larger in one picture (a backdrop's
// glow, a mesh's full outline where the classic frame leaves parts out at
// its distance), so most, not all, must agree.
constexpr double kStarShare = 0.8;
// A craft's colour: the share of each channel in its mean colour may differ
// by this much (mip filtering, lighting and the tone curve tint it a little;
// a flat fill of another hue moves a share by 0.3 or more).
constexpr double kColourShare = 0.12;
// A craft's texture as a set of colours, judged where the classic frame
// takes one texel per pixel (the 16-bit software mode): there a craft of a
// few dozen pixels hits whichever checker squares its pixel centres land on,
// and its mean leans up to 0.15 toward one colour. The classic craft's two
// commonest hues are its texture's two colours (their mean colours in the
// classic frame). At the opening's distance the modern mesh samples the
// texture's smaller mip levels, which average the checker (seen: 1 to 5 of
// 34 to 45 pixels of a craft near one colour), so its pixels show the mix:
// the modern craft's mean colour, as channel shares, must lie within
// kMixOff of the line between the two colours' shares, and each colour
// must carry at least kMixShare of the mix (the checker's two colours cover
// half the texture each). A flat fill of one colour, or of another hue
// (white, yellow, grey), fails; a flat fill of exactly the mix would pass,
// which at this size cannot be told from the filtered texture.
// The mix is judged in linear light, as the modern picture filters and
// lights it: the craft at the opening lie in their own shade, where the
// classic frame's product of display values keeps the texture's weak green
// at a tenth of the mix, and linear light at a thirtieth (seen: a share of
// 0.03 against the classic's 0.10, beyond kMixOff in display values).
// Every modern pixel of the craft counts: a grey dot drawn over one craft
// (49, 52, 49: the cockpit's gun sight, placed at the view's centre, which
// the classic frame never shows) outweighed the shaded craft's own pixels
// in linear light and moved the mix off the line.
constexpr double kMixOff = 0.06, kMixShare = 0.25;
// Lit: the brightest tenth of a craft's pixels is at least this much
// brighter than its median pixel (a flat fill gives 1; an anti-aliased edge
// only darkens a pixel over the black sky, so the brightest pixels are
// wholly on the craft). At the opening's distance a craft is two or three
// pixels wide, and where the classic frame shows its light is its lit edge.
// Measured on the modern opening's craft (three judged in the Direct3D
// mode, four in the 16-bit one; the modern picture is the same in both)
// under every setting, in the first picture after Tab and after each
// commit: lit, 1.20 to 1.37; the same craft drawn flat (the mesh shading's
// sun and point lights switched off, its ambient alone, which keeps their
// median level: 39 to 41 against 40 to 42), 1.02 to 1.16. So the measure
// lies between. Not against the darkest pixel clear of the edge: the flat
// craft are two pixels wide and have none. With the temporal history
// clipped toward its neighbourhood's centre the first picture after Tab
// keeps one craft at 1.10, and the craft at 356,142 stays at 1.10 under
// every setting.
// The classic craft's own pixels are the oracle where the classic frame
// lights a craft by the sun's cosine as the modern shading does (the
// Direct3D mode: in their shade, 24 to 32, but for their lit edge, up to
// 106); the 16-bit software frame draws a craft at one palette level (180)
// with a highlight on its edge (up to 255), which passes the same measure.
constexpr double kLitRatio = 1.18;
// The same in a temporal upscaling mode, where the picture is rendered below
// the output size and rebuilt from its history: a craft two or three render
// pixels wide then reads as lit or flat by where its pixels fall, not by its
// light. Measured on the 16-bit opening's four craft, lit and drawn flat
// (sun and point lights off, as above), in the first picture after the
// commit, craft by craft: quality mode lit 1.14 to 1.88, flat 1.11 to 1.26;
// balanced lit 1.21 to 1.97, flat 1.05 to 1.91; performance lit 1.12 to
// 1.75, flat 1.06 to 1.88. So no craft alone can be judged there. Together
// (their brightest tenths summed over their medians summed) the quality
// mode's craft read 1.39 lit and 1.15 flat (the native mode's 1.28 and
// 1.07); balanced 1.43 and 1.32, performance 1.31 and 1.33, which no
// measure of this kind tells apart. So the quality mode is judged, on the
// craft together, between its lit and flat readings.
constexpr double kUpscaledLitRatio = 1.27;
// The craft's light level: the Direct3D frame lights a craft's vertex by the
// sun's cosine, as the modern shading does (the texel times the vertex grey
// 48 + 320 x 0.8 x the cosine), so the modern craft's median level lies
// within this factor of the classic craft's. The opening's craft turn their
// shaded side to the player: classic medians 32, modern 37 to 42 (its
// ambient a little above the classic's 48/255); a craft lit from the side
// the classic leaves in shade reads 140 and more.
constexpr double kShadeLevel = 2.0;
// A modern pixel is lit when a channel differs from the sky's (the
// commonest colour: black in the 1998 picture, the palette's space colour in
// the DOS one) by more than this (0..255): the dimmest classic 1998 star is
// grey 66; the DOS star colours lie far off the DOS space colour.
constexpr int kLitLevel = 24;

int Max3(Rgba c) { return std::max({(int)c.r, (int)c.g, (int)c.b}); }
// One display channel (0..255) in linear light.
double Linear(uint8_t v) {
  const double e = v / 255.0;
  return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}
void AddLinear(Rgba c, double rgb[3]) { rgb[0] += Linear(c.r), rgb[1] += Linear(c.g), rgb[2] += Linear(c.b); }
// The DOS picture's light. The classic DOS frame fills a face of a craft
// with one colour of its material's shade ramp, picked by the light on the
// face, and a bitmap (a backdrop) with its own colours; the modern frame
// does the same. So a shape's brightness varies across it exactly where its
// visible faces take different ramp colours: a craft whose visible faces
// share one (a far craft's one-polygon shape, a block seen face on) is one
// level in both pictures, and the classic shape's levels are the oracle,
// not a fixed spread. Every classic shape with pixels clear of its edge
// (all eight neighbours on it) is judged, craft and backdrops alike, on
// those pixels only: the classic frame's window rows blend two DOS rows at
// a shape's top and bottom (seen: 191, 200, 208 and 215 round a fill of
// 182 over a sky of 223, which read as four levels of light), and the
// multisampled modern frame blends its edges with the sky the same way.
// Each level holding at least kDosLevelShare of one picture's inner pixels
// must lie within kDosLevel of a level of the other's: the palette colour
// reaches the window through the half-float target and back (seen: the
// same level exactly), and the share leaves out a star or marking pixel on
// the shape. A shape of one level where the classic one shows two, or of
// another brightness (seen: the mesh's colour halved reads 6 against the
// classic craft's 12), fails. The DOS flights' craft are lit (their faces
// take their material's shade ramp by the light on them), so that the craft
// ahead shows a face in the light beside faces in shade (seen: 215 and 174;
// multisampled, a few pixels blend the two, well under a tenth), and a
// wrong ramp column fails (seen: a column darker read 227, the light halved
// 239, the mesh shader's former column of 7.5 (1 - d) 166 for the faces in
// shade).
constexpr int kDosLevel = 3;
constexpr double kDosLevelShare = 0.1;
// Whether a shape's pixel is clear of its edge: all eight neighbours on it.
bool Clear(const Blob& blob, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (!blob.pixels.count({x + dx, y + dy})) return false;
  return true;
}
// The levels (Max3) of a shape's inner pixels, each with its pixel count.
std::map<int, int> InnerLevels(const vantis_test::WindowImage& image, const Blob& blob, int* inner) {
  std::map<int, int> levels;
  *inner = 0;
  for (const auto& [x, y] : blob.pixels) {
    if (Clear(blob, x, y)) ++levels[Max3(image.At(x, y))], ++*inner;
  }
  return levels;
}
// Whether every level holding kDosLevelShare of `from`'s inner pixels has a
// level of `to` within kDosLevel.
bool LevelsIn(const std::map<int, int>& from, int from_count, const std::map<int, int>& to) {
  if (from.empty() || to.empty()) return false;
  for (const auto& [level, count] : from) {
    if (count < kDosLevelShare * from_count) continue;
    bool near = false;
    for (const auto& [other, n] : to) near = near || std::abs(other - level) <= kDosLevel;
    if (!near) return false;
  }
  return true;
}
// Whether a classic DOS shape is a bitmap: one colour (every bitmap of the
// DOS flights' installation is drawn in one colour code), where a lit craft
// takes its faces' shade ramp. Its inner pixels are of one level (a tenth
// may differ: a star beside it); a shape with no inner pixel, under three
// DOS pixels across, counts as one too (a far craft's one polygon is one
// colour as well, and its size is cut like a bitmap's).
bool DosBitmap(const vantis_test::WindowImage& image, const Blob& blob) {
  int inner = 0, most = 0;
  for (const auto& [level, count] : InnerLevels(image, blob, &inner)) most = std::max(most, count);
  return inner == 0 || most >= 0.9 * inner;
}
std::string LevelList(const std::map<int, int>& levels) {
  std::string out;
  for (const auto& [level, count] : levels) out += " " + std::to_string(level) + "x" + std::to_string(count);
  return out;
}

// 0 red, 1 blue, 2 green, 3 neither (grey, yellow, white).
int Hue(Rgba c) {
  const int r = c.r, g = c.g, b = c.b;
  if (r > 1.4 * std::max(g, b)) return 0;
  if (b > 1.4 * std::max(r, g)) return 1;
  if (g > 1.4 * std::max(r, b)) return 2;
  return 3;
}

// A colour's channel shares (each channel over their sum).
struct Shares {
  double c[3] = {};
};
Shares SharesOf(const double rgb[3]) {
  Shares s;
  const double sum = rgb[0] + rgb[1] + rgb[2];
  for (int k = 0; k < 3 && sum > 0; ++k) s.c[k] = rgb[k] / sum;
  return s;
}
// Where `x` lies along the segment from `a` to `b` (0 at a, 1 at b, clamped)
// and how far it lies off the segment there.
void AlongSegment(const Shares& x, const Shares& a, const Shares& b, double* along, double* off) {
  double ab = 0, ax = 0;
  for (int k = 0; k < 3; ++k) ab += (b.c[k] - a.c[k]) * (b.c[k] - a.c[k]), ax += (x.c[k] - a.c[k]) * (b.c[k] - a.c[k]);
  *along = ab > 0 ? std::clamp(ax / ab, 0.0, 1.0) : 0.0;
  double d = 0;
  for (int k = 0; k < 3; ++k) {
    const double e = x.c[k] - (a.c[k] + *along * (b.c[k] - a.c[k]));
    d += e * e;
  }
  *off = std::sqrt(d);
}

struct Dot {
  double x, y;
};

struct Judgement {
  int classic_stars = 0, classic_matched = 0;
  int modern_stars = 0, modern_matched = 0;
  int shapes = 0, shapes_matched = 0, shapes_sized = 0, sides = 0, sides_agreeing = 0;
  int craft = 0, craft_coloured = 0, craft_mixed = 0, craft_lit = 0, classic_lit = 0, craft_shaded = 0;
  // The modern craft's brightest tenths and medians summed (kUpscaledLitRatio).
  double bright_sum = 0, median_sum = 0;
  std::string detail;
};

// The blobs of lit pixels in the view's box, 8-connected: in the classic
// picture every pixel of another colour than its sky (the commonest one), in
// the modern one a pixel whose channels differ from the sky's by more than
// kLitLevel (the modern sky is filtered and tone-mapped, not one exact
// colour round every star).
std::vector<Blob> Blobs(const vantis_test::WindowImage& image, const int box[4], bool classic, Rgba* sky_out) {
  std::map<uint32_t, int> counts;
  for (int y = box[2]; y < box[3]; ++y)
    for (int x = box[0]; x < box[1]; ++x) {
      const Rgba c = image.At(x, y);
      ++counts[(uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b];
    }
  const uint32_t commonest =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
          ->first;
  const Rgba sky = {(uint8_t)(commonest >> 16), (uint8_t)(commonest >> 8), (uint8_t)commonest, 255};
  *sky_out = sky;
  Pixels lit;
  for (int y = box[2]; y < box[3]; ++y)
    for (int x = box[0]; x < box[1]; ++x) {
      const Rgba c = image.At(x, y);
      const int off = std::max({std::abs(c.r - sky.r), std::abs(c.g - sky.g), std::abs(c.b - sky.b)});
      if (classic ? off > 0 : off > kLitLevel) lit.insert({x, y});
    }
  return GroupBlobs(lit, box);
}

bool Near(const std::vector<Dot>& dots, double x, double y, double reach) {
  for (const Dot& d : dots)
    if (std::hypot(d.x - x, d.y - y) <= reach) return true;
  return false;
}

// A craft's light (kLitRatio): its median pixel and the brightest tenth of
// its pixels.
struct Light {
  double median = 0, bright = 0;
  bool Lit(double ratio = kLitRatio) const { return median > 0 && bright >= ratio * median; }
};
Light LightOf(const vantis_test::WindowImage& image, const Blob& blob) {
  std::vector<int> all;
  for (const auto& [x, y] : blob.pixels) all.push_back(Max3(image.At(x, y)));
  Light light;
  if (all.empty()) return light;
  std::sort(all.begin(), all.end());
  light.median = all[all.size() / 2];
  light.bright = all[all.size() * 9 / 10];
  return light;
}

// A shape's box: its width and height in window pixels.
struct Box {
  int width = 0, height = 0, pixels = 0;
  // Where its top row lies across it: the top row's middle seen from the
  // centroid, in halves of the box's width (kTurnOffset).
  double top = 0;
};
// Only the pixels that differ from the sky by more than a quarter of what
// the shape's brightest pixel does (and by more than kLitLevel) count, in
// both pictures alike: a backdrop's faint rim, the Direct3D frame's
// filtered edge and the modern picture's bloom would otherwise count in one
// picture and not the other. (Not half: a craft in its shade with a lit
// edge, 32 against 106 in the Direct3D frame, would shrink to its edge.)
int OffSky(Rgba c, Rgba sky) { return std::max({std::abs(c.r - sky.r), std::abs(c.g - sky.g), std::abs(c.b - sky.b)}); }
Box BoxOf(const vantis_test::WindowImage& image, const Blob& blob, Rgba sky) {
  int peak = 0;
  for (const auto& [x, y] : blob.pixels) peak = std::max(peak, OffSky(image.At(x, y), sky));
  const int level = std::max(kLitLevel, peak / 4);
  int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1, pixels = 0;
  for (const auto& [x, y] : blob.pixels) {
    if (OffSky(image.At(x, y), sky) <= level) continue;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    ++pixels;
  }
  if (x1 < 0) return Box{};
  double all_x = 0, top_x = 0;
  int top = 0;
  for (const auto& [x, y] : blob.pixels) {
    if (OffSky(image.At(x, y), sky) <= level) continue;
    all_x += x;
    if (y == y0) top_x += x, ++top;
  }
  const double half = (x1 - x0 + 1) / 2.0;
  return Box{x1 - x0 + 1, y1 - y0 + 1, pixels, (top_x / top - all_x / pixels) / half};
}
bool SizeAgrees(double classic, double modern, double share, double slack) {
  return std::fabs(modern - classic) <= share * classic + slack;
}
// A shape's size and turn: its box's width and height within kSizeShare of
// the classic shape's and the edges' slack. The box tells a turn too: a
// square turned by 45 degrees has a box 41% wider and taller than the same
// square upright. (Not its area: a bitmap's dark texels fall under
// kLitLevel in the classic picture and are filtered over it in the modern
// one, seen: 240 pixels against 411 for boxes of 22 x 21 and 23 x 23.)
// A turn's sense: a bitmap turned by a small angle either way has its top
// row off its middle, to the side it turns to; upright (or turned by 45
// degrees, where the box tells) its top row's middle lies over the centroid.
// Where the classic shape's lies kTurnOffset or more off it (a turn to see,
// seen: -0.62 on the DOS backdrop turned by some 15 degrees, the modern one
// -0.63), the modern shape's must lie off it to the same side, by half that
// at least (upright, it reads 0).
bool TurnAgrees(const Box& classic, const Box& modern) {
  // A shape a few pixels across has no turn to tell (kSideSize).
  if (std::min(classic.width, classic.height) < kSideSize) return true;
  return std::fabs(classic.top) < kTurnOffset || (classic.top * modern.top > 0 && std::fabs(modern.top) >= kTurnOffset / 2);
}
bool ShapeAgrees(const Box& classic, const Box& modern, const Tolerances& t, bool dos_bitmap) {
  if (dos_bitmap)
    return SizeAgrees(classic.width, modern.width, 0.0, t.bitmap_slack_x) &&
           SizeAgrees(classic.height, modern.height, 0.0, t.bitmap_slack_y) && TurnAgrees(classic, modern);
  // A shape a few pixels across (kSideSize) has no size to tell beyond the
  // slack (seen: a 1998 bitmap 4 x 3 pixels in the Direct3D frame, 7 x 6 in
  // the software frames, 6 x 7 in the modern picture).
  if (std::min(classic.width, classic.height) < kSideSize) return true;
  // How much of its box a shape fills: a square about 1, turned by 45
  // degrees a half (kFillOff).
  const auto fill = [](const Box& b) { return b.pixels / (double)(b.width * b.height); };
  if (std::min(classic.width, classic.height) >= 2 * kSideSize && std::fabs(fill(classic) - fill(modern)) > kFillOff)
    return false;
  return SizeAgrees(classic.width, modern.width, kSizeShare, t.size_slack_x) &&
         SizeAgrees(classic.height, modern.height, kSizeShare, t.size_slack_y) && TurnAgrees(classic, modern);
}
// A shape's lit side (kSideCosine): from the centroid of its pixels to the
// centroid of those brighter than the middle of its darkest and brightest
// levels; `inner` takes only the pixels clear of its edge (the DOS frames'
// edges blend with the sky). False when the shape is of one level.
bool LitSide(const vantis_test::WindowImage& image, const Blob& blob, bool inner, Dot* side) {
  std::vector<std::pair<std::pair<int, int>, int>> judged;
  int low = 255, high = 0;
  for (const auto& [x, y] : blob.pixels) {
    if (inner && !Clear(blob, x, y)) continue;
    const int level = Max3(image.At(x, y));
    judged.push_back({{x, y}, level});
    low = std::min(low, level), high = std::max(high, level);
  }
  if (judged.empty() || high - low <= 2 * kDosLevel) return false;
  double all_x = 0, all_y = 0, lit_x = 0, lit_y = 0;
  int lit = 0;
  for (const auto& [at, level] : judged) {
    all_x += at.first, all_y += at.second;
    if (2 * level > low + high) lit_x += at.first, lit_y += at.second, ++lit;
  }
  *side = {lit_x / lit - all_x / (double)judged.size(), lit_y / lit - all_y / (double)judged.size()};
  return true;
}

// Judges the modern picture against the classic one in the box. Stars are
// the blobs no larger than the tolerances' star sizes (in the 1998 picture a
// classic star is a lone pixel, a modern one up to six: a square of 1.8
// pixels covers up to four); larger blobs are shapes (in the classic
// picture three pixels or more).
Judgement Judge(const vantis_test::WindowImage& classic, const vantis_test::WindowImage& modern, const int box[4],
                const Tolerances& t) {
  Judgement j;
  Rgba old_sky = {}, new_sky = {};
  const std::vector<Blob> old_blobs = Blobs(classic, box, true, &old_sky), new_blobs = Blobs(modern, box, false, &new_sky);
  std::vector<Dot> old_stars, new_stars, old_all, new_all;
  std::vector<const Blob*> old_shapes, new_shapes;
  for (const Blob& b : old_blobs) {
    for (const auto& [x, y] : b.pixels) old_all.push_back({(double)x, (double)y});
    if (b.pixels.size() <= t.classic_star) old_stars.push_back({b.x, b.y});
    else if (b.pixels.size() >= 3) old_shapes.push_back(&b);
  }
  for (const Blob& b : new_blobs) {
    for (const auto& [x, y] : b.pixels) new_all.push_back({(double)x, (double)y});
    if (b.pixels.size() <= t.modern_star) new_stars.push_back({b.x, b.y});
    else new_shapes.push_back(&b);
  }
  j.classic_stars = (int)old_stars.size();
  for (const Dot& s : old_stars) j.classic_matched += Near(new_all, s.x, s.y, t.star_reach);
  j.modern_stars = (int)new_stars.size();
  for (const Dot& s : new_stars) j.modern_matched += Near(old_all, s.x, s.y, t.star_reach);

  char line[512];
  for (const Blob* b : old_shapes) {
    ++j.shapes;
    const Blob* match = nullptr;
    for (const Blob* m : new_shapes)
      if (std::hypot(m->x - b->x, m->y - b->y) <= t.shape_reach) match = m;
    // In an upscaling mode a far craft without its hidden parts may cover
    // no more pixels than an upscaled star: any modern blob on the shape's
    // centre stands for it.
    for (const Blob& m : new_blobs)
      if (!match && std::hypot(m.x - b->x, m.y - b->y) <= t.shape_reach) match = &m;
    j.shapes_matched += match != nullptr;
    if (!match) {
      std::snprintf(line, sizeof line, "shape at %.0f,%.0f (%zu pixels): no modern shape\n", b->x, b->y,
                    b->pixels.size());
      j.detail += line;
    }
    if (match) {
      // Its size and its lit side: the classic shape's are the oracle.
      const Box old_box = BoxOf(classic, *b, old_sky), new_box = BoxOf(modern, *match, new_sky);
      // A shape cut by the box's edge is cut where each picture clips it.
      bool edge = false;
      for (const Blob* shape : {b, match})
        for (const auto& [x, y] : shape->pixels)
          edge = edge || x <= box[0] || x >= box[1] - 1 || y <= box[2] || y >= box[3] - 1;
      const bool bitmap = !t.textured_craft && DosBitmap(classic, *b);
      const bool sized = edge || ShapeAgrees(old_box, new_box, t, bitmap);
      j.shapes_sized += sized;
      Dot old_side = {0, 0}, new_side = {0, 0};
      const bool inner = !t.textured_craft;
      std::string side_text = "no side";
      // A 1998 craft of two texture colours at the opening's distance is two
      // or three pixels wide, and its brightest pixels are its texture's
      // brighter colour wherever its pixel centres land: it has no lit side
      // to tell (its light is judged by kLitRatio and kShadeLevel).
      int hues[4] = {};
      for (const auto& [x, y] : b->pixels) ++hues[Hue(classic.At(x, y))];
      int colours = 0;
      for (int h = 0; h < 3; ++h) colours += hues[h] * 4 >= (int)b->pixels.size();
      if (t.textured_craft && colours >= 2) side_text = "a textured craft";
      else if (std::min(old_box.width, old_box.height) < kSideSize) side_text = "too small for a side";
      else if (LitSide(classic, *b, inner, &old_side) && std::hypot(old_side.x, old_side.y) >= t.side_reach) {
        ++j.sides;
        const bool seen = LitSide(modern, *match, inner, &new_side);
        const double lengths = std::hypot(old_side.x, old_side.y) * std::hypot(new_side.x, new_side.y);
        const bool agree = seen && lengths > 0 &&
                           (old_side.x * new_side.x + old_side.y * new_side.y) >= kSideCosine * lengths;
        j.sides_agreeing += agree;
        char text[96];
        std::snprintf(text, sizeof text, "lit side classic (%+.1f, %+.1f), modern (%+.1f, %+.1f)%s", old_side.x,
                      old_side.y, new_side.x, new_side.y, agree ? "" : " DISAGREE");
        side_text = text;
      }
      std::snprintf(line, sizeof line,
                    "%s at %.0f,%.0f: box classic %dx%d (top %+.2f, %d pixels), modern %dx%d (top %+.2f, %d "
                    "pixels)%s; %s\n",
                    bitmap ? "DOS bitmap" : "shape", b->x, b->y, old_box.width, old_box.height, old_box.top, old_box.pixels, new_box.width,
                    new_box.height, new_box.top, new_box.pixels, sized ? "" : " DIFFERS", side_text.c_str());
      j.detail += line;
    }
    if (!t.textured_craft) {
      // A DOS shape's light (kDosLevel): the classic shape's inner levels
      // are the oracle for the modern shape's.
      if (!match) continue;
      int old_inner = 0, new_inner = 0;
      const std::map<int, int> old_levels = InnerLevels(classic, *b, &old_inner),
                               new_levels = InnerLevels(modern, *match, &new_inner);
      if (old_levels.empty()) continue;
      ++j.craft;
      j.craft_lit += LevelsIn(old_levels, old_inner, new_levels) && LevelsIn(new_levels, new_inner, old_levels);
      std::snprintf(line, sizeof line, "DOS shape at %.0f,%.0f: inner levels classic%s, modern%s\n", b->x, b->y,
                    LevelList(old_levels).c_str(), LevelList(new_levels).c_str());
      j.detail += line;
      continue;
    }
    // A craft: a shape of two or more texture colours in the classic frame.
    int old_hues[4] = {};
    for (const auto& [x, y] : b->pixels) ++old_hues[Hue(classic.At(x, y))];
    int dominant = 0, hue_a = -1, hue_b = -1;
    for (int h = 0; h < 3; ++h)
      if (old_hues[h] * 4 >= (int)b->pixels.size()) {
        ++dominant;
        (hue_a < 0 ? hue_a : hue_b) = h;
      }
    if (dominant < 2) continue;
    ++j.craft;
    if (!match) continue;
    // At this distance a texel of the classic frame is a pixel or more, where
    // the mesh's texture is filtered (its smaller mip levels average the
    // texels): the craft's mean colour, as shares of its three channels,
    // must be the classic craft's.
    // The texture's two colours: the classic craft's mean colour of each of
    // its two commonest hues. The mix is judged in linear light (its means
    // and colours there), the mean colour in display values.
    double old_mean[3] = {}, new_mean[3] = {}, old_light[3] = {}, new_light[3] = {};
    double colour_a[3] = {}, colour_b[3] = {};
    for (const auto& [x, y] : b->pixels) {
      const Rgba c = classic.At(x, y);
      old_mean[0] += c.r, old_mean[1] += c.g, old_mean[2] += c.b;
      AddLinear(c, old_light);
      const int h = Hue(c);
      if (h == hue_a || h == hue_b) AddLinear(c, h == hue_a ? colour_a : colour_b);
    }
    for (const auto& [x, y] : match->pixels) {
      const Rgba c = modern.At(x, y);
      new_mean[0] += c.r, new_mean[1] += c.g, new_mean[2] += c.b;
      AddLinear(c, new_light);
    }
    const Shares shares_a = SharesOf(colour_a), shares_b = SharesOf(colour_b);
    const double old_sum = old_mean[0] + old_mean[1] + old_mean[2], new_sum = new_mean[0] + new_mean[1] + new_mean[2];
    bool coloured = old_sum > 0 && new_sum > 0;
    for (int k = 0; k < 3 && coloured; ++k)
      coloured = std::fabs(old_mean[k] / old_sum - new_mean[k] / new_sum) <= kColourShare;
    j.craft_coloured += coloured;
    double along = 0, off = 0, old_along = 0, old_off = 0;
    AlongSegment(SharesOf(new_light), shares_a, shares_b, &along, &off);
    AlongSegment(SharesOf(old_light), shares_a, shares_b, &old_along, &old_off);
    j.craft_mixed += off <= kMixOff && along >= kMixShare && along <= 1.0 - kMixShare;
    const Light old_lit = LightOf(classic, *b), new_lit = LightOf(modern, *match);
    j.classic_lit += old_lit.Lit();
    j.craft_lit += new_lit.Lit();
    j.bright_sum += new_lit.bright, j.median_sum += new_lit.median;
    const double old_level = old_lit.median, new_level = new_lit.median;
    j.craft_shaded += old_level > 0 && new_level <= kShadeLevel * old_level && new_level * kShadeLevel >= old_level;
    std::snprintf(line, sizeof line,
                  "craft at %.0f,%.0f: classic shares %.2f %.2f %.2f, modern %.2f %.2f %.2f; texture colours "
                  "(linear) %.2f %.2f %.2f and %.2f %.2f %.2f, mixed classic %.2f (off %.3f), modern %.2f (off "
                  "%.3f); light (median..brightest tenth) classic %.0f..%.0f, modern %.0f..%.0f\n",
                  b->x, b->y, old_mean[0] / old_sum, old_mean[1] / old_sum, old_mean[2] / old_sum, new_mean[0] / new_sum,
                  new_mean[1] / new_sum, new_mean[2] / new_sum, shares_a.c[0], shares_a.c[1], shares_a.c[2],
                  shares_b.c[0], shares_b.c[1], shares_b.c[2], old_along, old_off, along, off, old_level,
                  old_lit.bright, new_level, new_lit.bright);
    j.detail += line;
  }
  std::snprintf(line, sizeof line,
                "stars: %d/%d classic with a modern one, %d/%d modern with a classic one; shapes %d/%d (sized %d, "
                "lit sides %d/%d); craft %d, coloured %d, mixed %d, lit %d (classic %d; together %.2f), shaded as "
                "the classic %d\n",
                j.classic_matched, j.classic_stars, j.modern_matched, j.modern_stars, j.shapes_matched, j.shapes,
                j.shapes_sized, j.sides_agreeing, j.sides, j.craft, j.craft_coloured, j.craft_mixed, j.craft_lit,
                j.classic_lit, j.median_sum > 0 ? j.bright_sum / j.median_sum : 0.0, j.craft_shaded);
  j.detail += line;
  return j;
}

// What is judged of the craft beyond their place: the mean colour of their
// texture, their colour as the mix of the texture's two colours, their light
// and, where the classic frame lights a craft by the sun's cosine as the
// modern shading does, their light level (kShadeLevel).
struct CraftJudged {
  bool mean_colour, colour_mix, lit, shade_level = false;
  // Every shape's size and lit side (kSizeShare, kSideCosine).
  bool shape = false;
};

void ExpectAgree(const Judgement& j, const std::string& what, const Tolerances& t, CraftJudged judged) {
  SCOPED_TRACE(what + "\n" + j.detail);
  EXPECT_GE(j.classic_stars, t.stars) << "the classic sky's stars";
  EXPECT_GE(j.classic_matched, kStarShare * j.classic_stars) << "classic stars without a modern one";
  EXPECT_GE(j.modern_stars, kStarShare * j.classic_stars) << "too few modern stars";
  EXPECT_GE(j.modern_matched, kStarShare * j.modern_stars) << "modern stars where the classic sky has none";
  EXPECT_GE(j.shapes, t.shapes) << "the classic sky's craft and backdrops";
  EXPECT_EQ(j.shapes_matched, j.shapes) << "classic shapes without a modern one";
  if (judged.shape) {
    EXPECT_EQ(j.shapes_sized, j.shapes) << "modern shapes of another size or turn than the classic ones";
    EXPECT_EQ(j.sides_agreeing, j.sides) << "modern shapes lit on another side than the classic ones";
  }
  if (!t.textured_craft) {
    if (judged.lit) {
      EXPECT_GE(j.craft, t.shapes) << "classic DOS shapes with pixels clear of their edge";
      EXPECT_EQ(j.craft_lit, j.craft) << "modern DOS shapes not lit as the classic ones";
    }
    return;
  }
  if (judged.mean_colour || judged.colour_mix || judged.lit || judged.shade_level) {
    EXPECT_GE(j.craft, 1) << "a textured craft in the classic frame";
  }
  if (judged.mean_colour) {
    EXPECT_EQ(j.craft_coloured, j.craft) << "modern craft without their texture's mean colour";
  }
  if (judged.colour_mix) {
    EXPECT_EQ(j.craft_mixed, j.craft) << "modern craft whose colour is not the mix of their texture's colours";
  }
  if (judged.lit) {
    EXPECT_EQ(j.classic_lit, j.craft) << "classic craft of one flat brightness: the measure does not hold there";
    if (t.upscaled) {
      EXPECT_GE(j.bright_sum, kUpscaledLitRatio * j.median_sum) << "modern craft of one flat brightness, together";
    } else {
      EXPECT_EQ(j.craft_lit, j.craft) << "modern craft of one flat brightness";
    }
  }
  if (judged.shade_level) {
    EXPECT_EQ(j.craft_shaded, j.craft) << "modern craft lit otherwise than the classic craft";
  }
}

// The cockpit judged pixel by pixel: a pixel of one picture agrees when the
// other holds a pixel of its colour (each channel within kCockpitLevel)
// within the reach. The 1998 cockpit is drawn one classic pixel to one
// window pixel, so a pixel's reach is its eight neighbours (the modern
// panel image is filtered at its edges); a DOS cockpit pixel is 2 x 2.4
// window pixels whose edges the modern picture filters, so two pixels.
// The classic DOS frame's window rows are 2.4 to a DOS row: a window row
// that straddles two DOS rows shows a blend of the two, where the modern
// cockpit draws each DOS row sharp. So in the DOS picture a pixel also
// agrees when each channel lies between (within kCockpitLevel) those of two
// pixels of one column of the other picture within the reach: a blend of
// the rows above and below, never a colour of its own.
// kCockpitLevel: the modern cockpit's colours pass through the linear
// colour space and back (a step or two per channel) and its panel image is
// filtered; a wrong instrument colour (the palette's white for the classic
// light blue) differs by 50 or more.
constexpr int kCockpitLevel = 24;
// A coloured pixel: its channels spread by more than this (the cockpits'
// panels, glyphs and stars are grey; their coloured instruments are not).
constexpr int kColourSpread = 60;
// Of the coloured pixels of each picture this share must agree (a margin
// kept from when every synthetic instrument sat at one place and drew over
// the others; with the instruments apart all of them agree).
constexpr double kCockpitShare = 0.8;
// Of all the cockpit's pixels this many may disagree: the rows above the
// 1998 view hold a few stars, which the modern sky places up to a pixel
// or two off the classic ones.
constexpr int kCockpitStrays = 32;

struct CockpitJudgement {
  int classic = 0, classic_agreeing = 0, modern = 0, modern_agreeing = 0;
  std::string detail;
};

// Whether each channel of `c` lies between those of `a` and `b`, within
// kCockpitLevel.
bool Between(Rgba c, Rgba a, Rgba b) {
  const int cs[3] = {c.r, c.g, c.b}, as[3] = {a.r, a.g, a.b}, bs[3] = {b.r, b.g, b.b};
  for (int k = 0; k < 3; ++k)
    if (cs[k] < std::min(as[k], bs[k]) - kCockpitLevel || cs[k] > std::max(as[k], bs[k]) + kCockpitLevel) return false;
  return true;
}

// Judges the pixels of `rows` (pairs of first and end rows) of one picture
// against the other; only the coloured ones when `coloured`; with
// `blended_rows`, a pixel between two of one column agrees too (the DOS
// frame's scale, above).
void JudgeCockpitPixels(const vantis_test::WindowImage& from, const vantis_test::WindowImage& to,
                        const std::vector<std::pair<int, int>>& rows, int reach, bool coloured, bool blended_rows,
                        int* judged, int* agreeing, std::string* detail) {
  std::map<std::pair<int, int>, int> where;
  for (const auto& [top, bottom] : rows)
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < from.width; ++x) {
        const Rgba c = from.At(x, y);
        if (coloured && Max3(c) - std::min({(int)c.r, (int)c.g, (int)c.b}) <= kColourSpread) continue;
        ++*judged;
        bool agrees = false;
        for (int dy = -reach; dy <= reach && !agrees; ++dy)
          for (int dx = -reach; dx <= reach && !agrees; ++dx) {
            const int u = x + dx, v = y + dy;
            if (u < 0 || u >= to.width || v < top || v >= bottom) continue;
            const Rgba d = to.At(u, v);
            agrees = std::max({std::abs(c.r - d.r), std::abs(c.g - d.g), std::abs(c.b - d.b)}) <= kCockpitLevel;
          }
        for (int dx = -reach; dx <= reach && blended_rows && !agrees; ++dx)
          for (int dy = -reach; dy < reach && !agrees; ++dy)
            for (int ey = dy + 1; ey <= reach && !agrees; ++ey) {
              const int u = x + dx, v = y + dy, w = y + ey;
              if (u < 0 || u >= to.width || v < top || w >= bottom) continue;
              agrees = Between(c, to.At(u, v), to.At(u, w));
            }
        if (agrees) ++*agreeing;
        else ++where[{x / 32 * 32, y / 12 * 12}];
      }
  char line[96];
  for (const auto& [cell, count] : where) {
    std::snprintf(line, sizeof line, " %d at %d,%d;", count, cell.first, cell.second);
    *detail += line;
  }
  *detail += "\n";
}

CockpitJudgement JudgeCockpit(const vantis_test::WindowImage& classic, const vantis_test::WindowImage& modern,
                              const std::vector<std::pair<int, int>>& rows, int reach, bool coloured,
                              bool blended_rows) {
  CockpitJudgement j;
  j.detail = "classic pixels without a modern one:";
  JudgeCockpitPixels(classic, modern, rows, reach, coloured, blended_rows, &j.classic, &j.classic_agreeing, &j.detail);
  j.detail += "modern pixels without a classic one:";
  JudgeCockpitPixels(modern, classic, rows, reach, coloured, blended_rows, &j.modern, &j.modern_agreeing, &j.detail);
  return j;
}

// The settings a player may change, each applied to the paused flight on
// top of the base, through the configuration's commit as the settings
// overlay does. The shipped settings come first: a commit that changes
// nothing leaves the picture as it is, so theirs is the first modern
// picture after Tab.
// Each setting costs the sanitizer build some twenty seconds of the
// software GPU's time: that build judges the shipped settings and the one
// whose change once turned the craft's hue, the release build every one.
const char* const kVariants[][2] = {
    {"shipped settings", ""},
    {"no ambient occlusion", "render:\n  ssao:\n    quality: 0\n"},
#if !defined(__SANITIZE_ADDRESS__)
    {"no bloom", "bloom:\n  intensity: 0.0\n"},
    {"no multisampling", "render:\n  msaa_samples: 1\n"},
    {"temporal mode native_aa", "render:\n  temporal_upscaling:\n    mode: \"native_aa\"\n"},
#endif
};
// The DOS scene's own setting (its multisampling; it has no ambient
// occlusion, bloom or temporal mode, and the 1998 scene's multisampling is
// not its own), and one of the 1998 scene's that must leave it as it is.
const char* const kDosVariants[][2] = {
    {"shipped settings", ""},
    {"DOS multisampling 4", "render:\n  dos:\n    msaa_samples: 4\n"},
    {"no ambient occlusion", "render:\n  ssao:\n    quality: 0\n"},
};
// The temporal upscaling modes, which render below the output size: the
// stars must stay (each drawn at least a render pixel wide).
// The sanitizer build judges the mode that renders smallest.
const char* const kUpscaledVariants[][2] = {
#if !defined(__SANITIZE_ADDRESS__)
    {"temporal mode quality", "render:\n  temporal_upscaling:\n    mode: \"quality\"\n"},
#endif
    {"temporal mode performance", "render:\n  temporal_upscaling:\n    mode: \"performance\"\n"},
};

// The upscaling mode the craft's light is judged in (kUpscaledLitRatio).
const char* const kLitUpscaledVariants[][2] = {
    {"temporal mode quality", "render:\n  temporal_upscaling:\n    mode: \"quality\"\n"},
};

class ModernPictureHost : public ModernFlight {
 protected:
  // What every variant's configuration starts from (the flight's edition),
  // and the tolerances of the flight's picture.
  virtual std::string BaseConfig() const { return ""; }
  virtual const Tolerances& Tolerate() const { return k1998; }
  // What the player does in the classic picture before the pause.
  virtual void BeforePause() {}
  // Reads the classic picture of the flight's opening, paused, from the
  // window, then fades the modern picture of the same moment fully in.
  void PausedClassic(vantis_test::WindowImage* classic) {
    // Classic output from the flight's start, so that the classic picture
    // shows the opening with the opponents ahead; a paused flight draws no
    // new classic frame.
    ASSERT_TRUE(RunUntil([] { return Status().flight_view == 1 && Status().blend_value > 0.0f; }, 300))
        << Describe(Status());
    Tap(SDL_SCANCODE_TAB);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(RunUntilPlayerControl(300)) << "the flight never reached the player";
    for (int frame = 0; frame < 4; ++frame) ASSERT_EQ(RunHostFrame(), 1);
    ASSERT_EQ(Status().modern_requested, 0) << Describe(Status());
    ASSERT_TRUE(BlendTo(0.0f, 120)) << Describe(Status());
    BeforePause();
    if (HasFatalFailure()) return;
    Tap(SDL_SCANCODE_P);
    if (HasFatalFailure()) return;
    ASSERT_EQ(KsFlightSim_IsPaused(), 1);
    std::string why;
    bool skip = false;
    if (!SettledWindow(classic, &why, &skip)) {
      if (skip) GTEST_SKIP() << why;
      FAIL() << "the classic picture does not settle; " << why;
    }
    Tap(SDL_SCANCODE_TAB);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PausedBlendTo(1.0f, 40)) << Describe(Status());
  }
  // The classic picture of the flight's opening, paused, then the modern
  // one of the same moment under every variant, each judged.
  template <size_t N>
  void JudgeOpening(const int box[4], const char* const (&variants)[N][2], CraftJudged judged,
                    bool upscaled = false) {
    Tolerances t = Tolerate();
    if (upscaled) t.modern_star = t.upscaled_star, t.upscaled = true;
    vantis_test::WindowImage classic, modern;
    PausedClassic(&classic);
    if (HasFatalFailure() || IsSkipped()) return;
    for (const auto& variant : variants) {
      const std::string doc = "version: 1\n" + BaseConfig() + variant[1];
      vantis_test::ConfigDoc user = vantis_test::ParseYaml(doc.c_str());
      ASSERT_TRUE(user) << doc;
      char message[512] = "";
      ASSERT_EQ(KsConfig_UpdateUser(user.get(), 0, message, sizeof message), 1) << message;
      // A temporal mode keeps jittering a paused picture: it is read once
      // its history has filled (16 frames) rather than once it stands still.
      for (int frame = 0; frame < 16; ++frame) ASSERT_EQ(RunHostFrame(), 1);
      std::string why;
      bool skip = false;
      ASSERT_TRUE(vantis_test::ReadWindow(g_ostrel.window.window, &modern, &why, &skip)) << why;
      ASSERT_EQ(Status().blend_value, 1.0f) << variant[0];
      ASSERT_EQ(KsFlightSim_IsPaused(), 1);
      const Judgement j = Judge(classic, modern, box, t);
      std::printf("%s: %s", variant[0], j.detail.c_str());
      ExpectAgree(j, variant[0], t, judged);
    }
  }
};

// The view above the cockpit, below the top-left instrument box.
const int kViewBox[4] = {0, 640, 12, 296};
// The DOS frame's view above its panel (the view's 150 DOS rows end at
// window row 360).
const int kDosViewBox[4] = {0, 640, 0, 350};

// The flights judged: the 1998 flight in the 16-bit software mode and in
// the Direct3D mode (the parameter is the display mode), and the 1994 and
// 1993 DOS flights, which draw at 320 x 200 whatever the mode, named by their
// year (no display mode has the number 93 or 94).
constexpr uint16_t kDos94 = 94, kDos93 = 93;
constexpr int16_t kDosAhead = 85;
class ModernPicture : public ModernPictureHost, public ::testing::WithParamInterface<uint16_t> {
 protected:
  bool Dos() const { return GetParam() == kDos94 || GetParam() == kDos93; }
  // The DOS flights' opponents 21,760 ahead (the usual 51,200 leaves them
  // some 32,000 away at the moment read, too small for a pixel clear of
  // its edge), so that the craft ahead, drawn by the DOS mesh path, has
  // inner pixels and its light is judged. The 1998 flight's opponents 34,560 ahead, some 30,000 away at the
  // moment read, where the
  // Direct3D frame shows three of them in both texture colours, so that
  // their colours and light are judged. The filtered frame is particular
  // about the distance: at 21,000 and at 32,000 it showed none in two
  // colours, at 26,000 one, and from 34,000 on most modern craft's lit edge
  // fell within a pixel.
  void StartFlight() override {
    if (!Dos()) {
      Start(GetParam(), NearOpponentsMission(135), "");
      return;
    }
    const bool edition93 = GetParam() == kDos93;
    // Lit craft, so that the craft ahead shows its shade ramp (kDosLevel).
    installation_ = vantis_test::DosFlightInstallation(edition93, NearOpponentsMission(kDosAhead), true);
    Start(KS_FLIGHT_MODE_640x480x16, NearOpponentsMission(kDosAhead), "version: 1\n" + BaseConfig(),
          edition93 ? nullptr : &installation_, edition93 ? &installation_ : nullptr);
  }
  std::string BaseConfig() const override {
    if (!Dos()) return "";
    return std::string("flight:\n  version: \"") + (GetParam() == kDos93 ? "ks93" : "ks94") + "\"\n";
  }
  const Tolerances& Tolerate() const override { return Dos() ? kDos : k1998; }
  const int* ViewBox() const { return Dos() ? kDosViewBox : kViewBox; }
  vantis_test::FileTree installation_;
};

// The cockpit of the same paused moment: the classic picture the oracle
// for what its instruments show. The 1998 cockpit lies above the view (the
// top-left instrument box) and below it; the DOS one below the view's 150
// rows (window row 360).
class ModernCockpit : public ModernPicture {
 protected:
  std::vector<std::pair<int, int>> CockpitRows() const {
    if (Dos()) return {{360, 480}};
    return {{0, kViewBox[2]}, {kViewBox[3], 480}};
  }
  int Reach() const { return Dos() ? 2 : 1; }
  // The paused classic picture and the modern one of the same moment, the
  // cockpit judged: only its coloured pixels, of which a share must agree,
  // or every pixel but a few strays.
  // The two pictures read stay in `classic_` and `modern_`.
  void JudgePausedCockpit(bool coloured) {
    vantis_test::WindowImage& classic = classic_;
    vantis_test::WindowImage& modern = modern_;
    PausedClassic(&classic);
    if (HasFatalFailure() || IsSkipped()) return;
    for (int frame = 0; frame < 16; ++frame) ASSERT_EQ(RunHostFrame(), 1);
    std::string why;
    bool skip = false;
    ASSERT_TRUE(vantis_test::ReadWindow(g_ostrel.window.window, &modern, &why, &skip)) << why;
    ASSERT_EQ(KsFlightSim_IsPaused(), 1);
    const CockpitJudgement j = JudgeCockpit(classic, modern, CockpitRows(), Reach(), coloured, Dos());
    SCOPED_TRACE(j.detail);
    std::printf("cockpit: %d/%d classic, %d/%d modern pixels agree\n%s", j.classic_agreeing, j.classic,
                j.modern_agreeing, j.modern, j.detail.c_str());
    const auto enough = [coloured](int agreeing, int judged) {
      return coloured ? agreeing >= kCockpitShare * judged : judged - agreeing <= kCockpitStrays;
    };
    EXPECT_TRUE(enough(j.classic_agreeing, j.classic)) << "classic cockpit pixels the modern cockpit lacks";
    EXPECT_TRUE(enough(j.modern_agreeing, j.modern)) << "modern cockpit pixels the classic cockpit lacks";
    if (coloured && !Dos()) {
      EXPECT_GT(j.classic, 0) << "the classic cockpit shows no coloured instrument";
    }
  }
  vantis_test::WindowImage classic_, modern_;
};
// The cockpit in every flight of the picture test.
class ModernCockpitEveryMode : public ModernCockpit {};

// The flight's opening seen after the player has turned the craft up and to
// the left for half a second: the camera's axes no longer lie along the
// world's, so the classic picture turns its backdrops by the camera's roll.
class ModernPictureTurned : public ModernPicture {
 protected:
  // The turn takes the craft ahead out of the view: a backdrop or more
  // stays in it.
  // The classic pictures walk a bitmap turned by a small angle along
  // slanted rows, which shears it where the modern picture turns it: the
  // modern box is up to two pixels wider and taller.
  const Tolerances& Tolerate() const override {
    turned_ = ModernPicture::Tolerate();
    turned_.shapes = 1;
    turned_.size_slack_x += 2, turned_.size_slack_y += 2;
    // A turned DOS bitmap: the classic drawer turns the image stretched by
    // 282 / 256 and squeezes the turned rows by 233 / 256, the modern quad
    // is turned plainly; they part by a tenth of the image's extent at most,
    // a DOS pixel across and down (seen: the classic backdrop 20 x 23 at
    // some 15 degrees, the modern one 20 x 21).
    turned_.bitmap_slack_x += 2, turned_.bitmap_slack_y += 2;
    return turned_;
  }
  mutable Tolerances turned_ = {};
  void BeforePause() override {
    vantis_test::PushKeyEvent(SDL_SCANCODE_UP, true);
    vantis_test::PushKeyEvent(SDL_SCANCODE_LEFT, true);
    for (int frame = 0; frame < 6; ++frame) ASSERT_EQ(RunHostFrame(), 1);
    vantis_test::PushKeyEvent(SDL_SCANCODE_UP, false);
    vantis_test::PushKeyEvent(SDL_SCANCODE_LEFT, false);
    for (int frame = 0; frame < 4; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  }
};

// The flights over the installation `tools/run.sh --demo 1998` plays: its
// cockpit (panel, lamps and bars) and its craft's liveries (hull panels,
// seams, stripes and their smaller texture levels), as a player of the demo
// sees them.
class ModernPictureDemo : public ModernCockpit {
 protected:
  void StartFlight() override {
    playable_ = true;
    ModernCockpit::StartFlight();
  }
};

// The demo's flight with its opponents 17,920 ahead, some 13,000 away at
// the moment read: the craft ahead cover a hundred pixels or more each,
// where a craft's livery can be told by its colours (at the opening's
// distance it is three pixels wide), and the classic frame still draws them
// from the texture's smaller levels (at 6,000 it draws from the largest,
// where a fault in the smaller levels does not show).
constexpr int16_t kDemoNearAhead = 70;
class ModernPictureDemoNear : public ModernPictureDemo {
 protected:
  void StartFlight() override {
    playable_ = true;
    Start(GetParam(), NearOpponentsMission(kDemoNearAhead), "");
  }
};

// A colour's hue as one of six sectors of the colour circle (0 red,
// 1 yellow, 2 green, 3 cyan, 4 blue, 5 magenta), or -1 for a grey (its
// channels spread by less than kHueSpread, or too dark to tell).
constexpr int kHueSpread = 24;
int HueSector(Rgba c) {
  const int r = c.r, g = c.g, b = c.b;
  const int high = std::max({r, g, b}), low = std::min({r, g, b}), spread = high - low;
  if (spread < kHueSpread) return -1;
  double h = high == r ? (double)(g - b) / spread : high == g ? 2.0 + (double)(b - r) / spread : 4.0 + (double)(r - g) / spread;
  if (h < 0) h += 6.0;
  return (int)std::lround(h) % 6;
}
const char* const kSectorNames[6] = {"red", "yellow", "green", "cyan", "blue", "magenta"};

// A craft's hues: its coloured pixels counted by sector, and the commonest.
struct Hues {
  int sectors[6] = {};
  int coloured = 0;
  int Dominant() const { return (int)(std::max_element(sectors, sectors + 6) - sectors); }
  double Share(int sector) const { return coloured ? (double)sectors[sector] / coloured : 0.0; }
};
Hues HuesOf(const vantis_test::WindowImage& image, const Blob& blob) {
  Hues h;
  for (const auto& [x, y] : blob.pixels) {
    const int sector = HueSector(image.At(x, y));
    if (sector >= 0) ++h.sectors[sector], ++h.coloured;
  }
  return h;
}
std::string HueList(const Hues& h) {
  std::string out;
  for (int k = 0; k < 6; ++k)
    if (h.sectors[k]) out += " " + std::string(kSectorNames[k]) + " " + std::to_string(h.sectors[k]);
  return out;
}
// A craft near enough to read its livery: this many classic pixels or more.
constexpr size_t kLiveryPixels = 100;
// The demo's craft near by, judged as the 16-bit opening's craft are
// (kMixOff): the classic frame takes one texel a pixel, so a craft shows its
// checker's two colours square by square (the two commonest hues of its
// coloured pixels), where the modern mesh filters the texture and shows
// their mix. The modern craft's mean colour in linear light must lie within
// kMixOff of the line between the two colours' shares, at the classic
// craft's area share of the second colour within kLiveryAreaOff: the place
// along the line in shares weighs a colour by its brightness (the checker's
// dark blue, a fifth of the yellow's sum, stands at 0.16 of a half-and-half
// mix), so it is turned back into the area share before it is judged.
// Filtering and light move it a little (seen: 0.53 against the classic
// squares' 0.48, 0.55 against 0.46); a craft of one colour, or of another
// mix, fails.
constexpr double kLiveryAreaOff = 0.15;
// The near craft's mean colour in display values, squares and seams
// together, as channel shares: within this of the classic craft's. The
// classic frame shows the squares' colours where the modern mesh mixes
// them in linear light, which leans the mix toward the brighter yellow
// (seen: 0.05 to 0.07 in the blue share); a craft whose classic squares give
// way to the blue-grey seams, as where the smaller levels were made of the
// largest one's every second, fourth... texel, moves the classic mean by
// 0.05 more (seen: 0.11 to 0.13).
constexpr double kLiveryShare = 0.10;

}  // namespace

// The coloured instruments (the 1998 throttle bar) have the colours the
// classic cockpit shows them in.
TEST_P(ModernCockpit, TheInstrumentsHaveTheClassicColours) { JudgePausedCockpit(true); }

// Every pixel of the cockpit, panel, instruments, message band and the
// few stars above the 1998 view, agrees with the classic one but a few
// strays. It fails where the DOS flight's forward panel draws its throttle
// through the 1998 gauge, into a surface a DOS flight never shows: the
// classic DOS cockpit then has no throttle while the modern one has it.
// The cockpit drawing that lies in the view's open area (the synthetic
// cockpit's gun sight at the view's centre) never shows in the classic
// picture: the 16-bit frame draws the view over it and the Direct3D mode
// copies the cockpit only outside the view's open mask. The modern cockpit
// leaves it out too, which the sky's judgement sees (a dot of it stood on
// the craft ahead).
TEST_P(ModernCockpitEveryMode, EveryCockpitPixelAgreesWithTheClassicOne) { JudgePausedCockpit(false); }

// The craft's mean colour is judged where the classic frame filters its
// textures as the mesh does: the Direct3D mode. The 16-bit software frame
// takes one texel per pixel, and a craft of a few dozen pixels over a
// checker of texel-sized squares reads as much as 0.15 toward one colour
// or the other (the two wing craft of one formation differ that much),
// beyond the colour tolerance; there the modern craft's colour is judged as
// the mix of the classic texture's two colours.
TEST_P(ModernPicture, TheModernSkyHoldsTheClassicStarsCraftAndBackdrops) {
  if (Dos())
    JudgeOpening(ViewBox(), kDosVariants, {false, false, true, false, true});
  else if (GetParam() == KS_FLIGHT_MODE_640x480)
    // The 8-bit frame draws every shape in the flight palette's colours,
    // where a backdrop reads as two texture colours: there only the shapes'
    // place, size and lit side are judged.
    JudgeOpening(ViewBox(), kVariants, {false, false, false, false, true});
  else
    JudgeOpening(ViewBox(), kVariants,
                 {GetParam() == KS_FLIGHT_MODE_DIRECT3D, GetParam() != KS_FLIGHT_MODE_DIRECT3D, false, false, true});
}

// The craft's light. The opening's craft turn their shaded side to the
// player, lit only along one edge, in both pictures. Judged from the first
// modern picture after the paused flight's Tab on (the shipped settings),
// then after each commit of a changed setting, which restarts the temporal
// history at another jitter phase: the history must rest on the same level
// whichever phase it started at. It fails where the mesh conversion keeps
// in file order the triangles of faces wound the other way round their
// normal than the files wind theirs (the tests' craft): the scene then culls
// the craft's near half and draws the inside of its far half, which faces
// the sun, a craft of one bright level where the classic craft lies in its
// shade. It fails too where the temporal history clips toward its
// neighbourhood's centre: the first picture after Tab keeps one craft's lit
// edge flat (see kLitRatio).
// The modern picture is the same in both modes; the classic frame differs.
// The Direct3D frame lights a vertex by the sun's cosine as the modern
// shading does, so there the modern craft's light level is judged against
// the classic one's too (kShadeLevel); the 16-bit software frame draws a
// craft at one palette level with a highlight on its edge, an oracle for
// the craft being lit but not for its level.
// The sanitizer build adds nothing to a picture the shaders draw, and each
// flight costs it minutes on the software GPU: the release build judges it.
TEST_P(ModernPicture, TheModernCraftAreLit) {
  if (Dos()) GTEST_SKIP() << "the DOS craft's light is judged in the sky's test, on the same flight";
  if (GetParam() == KS_FLIGHT_MODE_640x480) GTEST_SKIP() << "the 8-bit frame's shapes are judged by their shape";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "judged in the release build";
#endif
  JudgeOpening(ViewBox(), kVariants, {false, false, true, GetParam() == KS_FLIGHT_MODE_DIRECT3D});
}

// The demo installation's flight: its sky's shapes (the craft in their
// liveries, the backdrops) keep the classic ones' place, size and lit side,
// with nothing of the cockpit standing in the view. (Its cockpit is judged
// on the flight with its craft near, ModernPictureDemoNear.)
TEST_P(ModernPictureDemo, TheDemoFlightsSkyIsTheClassicOne) {
  JudgeOpening(ViewBox(), kVariants, {false, false, false, false, true});
}
// The demo's craft seen near (ModernPictureDemoNear), each big enough to
// read its livery: where a classic craft lies, the modern picture's pixels
// have the classic craft's mean colour (kLiveryShare) and show the mix of
// the two colours of its squares in the classic picture, in the share the
// classic squares show them (kMixOff, kLiveryAreaOff), as a player reads a
// craft's colours. It fails where the demo's smaller texture levels are the
// largest one's every second, fourth... texel, which land on the blue-grey
// seams (the classic craft turn blue-grey, the modern mesh, which makes its
// own levels, stays the checker's mix), and where the mesh's texture
// colours reach the shading in another channel order (the modern craft turn
// cyan and blue). And every pixel of the cockpit agrees with the classic
// one.
TEST_P(ModernPictureDemoNear, TheDemoFlightsCockpitAndCraftAreTheClassicOnes) {
  JudgePausedCockpit(false);
  if (HasFatalFailure() || IsSkipped()) return;
  Rgba old_sky = {};
  // The view above the demo's lamp plates (which stand in its lower left and
  // are judged with the cockpit).
  const int box[4] = {0, 640, kViewBox[2], 256};
  const std::vector<Blob> old_blobs = Blobs(classic_, box, true, &old_sky);
  int judged = 0;
  for (const Blob& b : old_blobs) {
    if (b.pixels.size() < kLiveryPixels) continue;
    const Hues old_hues = HuesOf(classic_, b);
    // A grey shape or one of a single hue (a backdrop, the sun) is not a
    // craft in its livery.
    if (old_hues.coloured < (int)b.pixels.size() / 2 || old_hues.Share(old_hues.Dominant()) > 0.9) continue;
    ++judged;
    // The modern picture's pixels where the classic craft lies: the two
    // pictures place a craft alike (judged with the opening's craft), and
    // the modern craft's shaded side may fall under the sky's threshold.
    const Hues new_hues = HuesOf(modern_, b);
    // The texture's two colours: the classic craft's mean (in linear light)
    // of its two commonest hues.
    int first = old_hues.Dominant(), second = first == 0 ? 1 : 0;
    for (int k = 0; k < 6; ++k)
      if (k != first && old_hues.sectors[k] > old_hues.sectors[second]) second = k;
    double colour_a[3] = {}, colour_b[3] = {}, mix[3] = {};
    for (const auto& [x, y] : b.pixels) {
      const Rgba c = classic_.At(x, y);
      const int sector = HueSector(c);
      if (sector == first) AddLinear(c, colour_a);
      if (sector == second) AddLinear(c, colour_b);
    }
    for (const auto& [x, y] : b.pixels) AddLinear(modern_.At(x, y), mix);
    const double sum_a = (colour_a[0] + colour_a[1] + colour_a[2]) / std::max(1, old_hues.sectors[first]);
    const double sum_b = (colour_b[0] + colour_b[1] + colour_b[2]) / std::max(1, old_hues.sectors[second]);
    double along = 0, off = 0;
    AlongSegment(SharesOf(mix), SharesOf(colour_a), SharesOf(colour_b), &along, &off);
    // The area share of the second colour whose mix has `along` in shares.
    const double weighed = along * sum_a + (1.0 - along) * sum_b;
    const double area = weighed > 0 ? along * sum_a / weighed : 0.0;
    const double classic_area =
        (double)old_hues.sectors[second] / std::max(1, old_hues.sectors[first] + old_hues.sectors[second]);
    // The mean colour in display values, as channel shares (kColourShare):
    // the craft's squares and seams together, as the player sees the craft.
    double old_mean[3] = {}, new_mean[3] = {};
    for (const auto& [x, y] : b.pixels) {
      const Rgba c = classic_.At(x, y), d = modern_.At(x, y);
      old_mean[0] += c.r, old_mean[1] += c.g, old_mean[2] += c.b;
      new_mean[0] += d.r, new_mean[1] += d.g, new_mean[2] += d.b;
    }
    const Shares old_shares = SharesOf(old_mean), new_shares = SharesOf(new_mean);
    std::printf("craft at %.0f,%.0f (%zu pixels): classic%s, modern%s; modern mix of %s and %s: %.2f of the area (%.2f "
                "in shares, classic %.2f), off %.3f; mean shares classic %.2f %.2f %.2f, modern %.2f %.2f %.2f\n",
                b.x, b.y, b.pixels.size(), HueList(old_hues).c_str(), HueList(new_hues).c_str(), kSectorNames[first],
                kSectorNames[second], area, along, classic_area, off, old_shares.c[0], old_shares.c[1],
                old_shares.c[2], new_shares.c[0], new_shares.c[1], new_shares.c[2]);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(new_shares.c[k], old_shares.c[k], kLiveryShare)
          << "channel " << k << " of the modern craft's mean colour at " << b.x << ", " << b.y;
    EXPECT_LE(off, kMixOff) << "the modern craft at " << b.x << ", " << b.y << " is not a mix of the classic one's "
                            << kSectorNames[first] << " and " << kSectorNames[second] << ":" << HueList(new_hues);
    EXPECT_NEAR(area, classic_area, kLiveryAreaOff)
        << "the modern craft at " << b.x << ", " << b.y << " is not the classic one's mix of " << kSectorNames[first]
        << " and " << kSectorNames[second];
  }
  EXPECT_GE(judged, 1) << "a demo craft near enough to read its livery";
}

// The craft's light in a temporal upscaling mode (the picture rendered
// below the output size and rebuilt from its history).
TEST_P(ModernPicture, TheModernCraftAreLitWhenUpscaled) {
  if (Dos()) GTEST_SKIP() << "the DOS scene draws at the output size in every temporal mode";
  if (GetParam() == KS_FLIGHT_MODE_640x480) GTEST_SKIP() << "the 8-bit frame's shapes are judged by their shape";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "judged in the release build";
#endif
  JudgeOpening(ViewBox(), kLitUpscaledVariants, {false, false, true, GetParam() == KS_FLIGHT_MODE_DIRECT3D}, true);
}

// With the craft turned, the backdrops (and the craft) keep the classic
// ones' place, size, turn and lit side.
TEST_P(ModernPictureTurned, TheTurnedSkysShapesAreTheClassicOnes) {
  JudgeOpening(ViewBox(), kDosVariants, {false, false, false, false, true});
}

// In a DOS flight the temporal modes leave the picture as it is: its stars,
// and every shape's size and lit side (the DOS bitmaps' whole DOS pixels).
TEST_P(ModernPicture, AnUpscalingModeKeepsTheClassicStars) {
  JudgeOpening(ViewBox(), kUpscaledVariants, {false, false, false, false, Dos()}, true);
}

static std::string ParamName(const ::testing::TestParamInfo<uint16_t>& info) {
  switch (info.param) {
    case KS_FLIGHT_MODE_DIRECT3D: return "Direct3D";
    case kDos94: return "Kestra1994";
    case kDos93: return "Kestra1993";
    case KS_FLIGHT_MODE_640x480: return "Software8";
    default: return "Software16";
  }
}

// Each flight and its settings take the sanitizer build minutes on the
// software GPU: that build flies the 16-bit software mode and the 1994 DOS
// flight, the release build every mode and both DOS editions (the craft's
// colours are judged in the Direct3D mode, so there).
#if defined(__SANITIZE_ADDRESS__)
INSTANTIATE_TEST_SUITE_P(Modes, ModernPicture, ::testing::Values(KS_FLIGHT_MODE_640x480x16), ParamName);
INSTANTIATE_TEST_SUITE_P(DosEditions, ModernPicture, ::testing::Values(kDos94), ParamName);
#else
INSTANTIATE_TEST_SUITE_P(Modes, ModernPicture,
                         ::testing::Values(KS_FLIGHT_MODE_640x480, KS_FLIGHT_MODE_640x480x16, KS_FLIGHT_MODE_DIRECT3D),
                         ParamName);
INSTANTIATE_TEST_SUITE_P(DosEditions, ModernPicture, ::testing::Values(kDos94, kDos93), ParamName);
#endif

// The coloured instruments in the 1998 software cockpit (the DOS cockpits'
// instruments are drawn in the palette's greys, judged with every pixel).
// Every pixel: the sanitizer build flies the 1994 flight (the cheapest, and
// the one a fault was found in), the release build every mode.
INSTANTIATE_TEST_SUITE_P(Modes, ModernCockpit, ::testing::Values(KS_FLIGHT_MODE_640x480x16), ParamName);
INSTANTIATE_TEST_SUITE_P(Modes, ModernPictureDemo, ::testing::Values(KS_FLIGHT_MODE_640x480x16), ParamName);
INSTANTIATE_TEST_SUITE_P(Modes, ModernPictureDemoNear, ::testing::Values(KS_FLIGHT_MODE_640x480x16), ParamName);
#if defined(__SANITIZE_ADDRESS__)
INSTANTIATE_TEST_SUITE_P(Modes, ModernPictureTurned, ::testing::Values(kDos94), ParamName);
#else
INSTANTIATE_TEST_SUITE_P(Modes, ModernPictureTurned, ::testing::Values(KS_FLIGHT_MODE_640x480x16, kDos94), ParamName);
#endif
#if defined(__SANITIZE_ADDRESS__)
INSTANTIATE_TEST_SUITE_P(Modes, ModernCockpitEveryMode, ::testing::Values(kDos94), ParamName);
#else
INSTANTIATE_TEST_SUITE_P(Modes, ModernCockpitEveryMode,
                         ::testing::Values(KS_FLIGHT_MODE_640x480x16, KS_FLIGHT_MODE_DIRECT3D, kDos94), ParamName);
#endif
