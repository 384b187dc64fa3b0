#include "support/playable_installation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "game98/render/model_texture.h"
#include "game98/sound/soundext.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/fscript.h"
#include "support/audio_files.h"
#include "support/blast_archive.h"
#include "support/briefing_file.h"
#include "support/byte_builder.h"
#include "support/cockpit_font_writer.h"
#include "support/cockpit_panel_files.h"
#include "support/dos_frontend_libraries.h"
#include "support/flight_installation.h"
#include "support/label_art.h"
#include "support/midi_sound_writer.h"
#include "support/music_archive.h"
#include "support/text_resource.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "support/voc_writer.h"
#include "support/vrf_writer.h"
#include "support/wave_images.h"

namespace vantis_test {

// The concourse's hot spots in the order its screen checks them (the first
// that holds the pointer wins): the three upper doors, the tech room's and
// the film room's doors below, registration, and the tour desk, which lies
// under the third door's lower edge and takes the clicks there while no
// tour is under way. Names as the concourse titles them.
const NamedSpot kConcourseSpots[7] = {
    {{39, 132, 137, 195}, "Pilot Proving Ground", {}},
    {{247, 125, 368, 188}, "Historical Combat", {}},
    {{478, 128, 564, 204}, "Continue Tour", {478, 128, 564, 172}},
    {{136, 269, 155, 313}, "Tech Room", {96, 314, 196, 334}},
    {{466, 270, 482, 308}, "Film Room", {424, 309, 524, 329}},
    {{580, 332, 622, 400}, "Register", {560, 401, 640, 421}},
    {{470, 176, 523, 206}, "Tour Desk", {400, 207, 478, 227}},
};

// Pilot registration's inputs as its screen allocates them. The pilot
// card, the list and the name field are written on by the screen: their
// names stand beside them.
const NamedSpot kRegistrationSpots[9] = {
    {{0, 127, 170, 400}, "To the Concourse", {}},
    {{425, 180, 540, 370}, "Pilots", {425, 160, 540, 180}},
    {{431, 388, 464, 421}, "Next", {}},
    {{464, 388, 522, 421}, "Page", {}},
    {{522, 389, 557, 421}, "Back", {}},
    {{436, 430, 543, 453}, "Pilot name", {436, 455, 543, 475}},
    {{282, 186, 381, 373}, "Pilot card", {282, 166, 381, 186}},
    {{258, 387, 344, 419}, "Merits", {}},
    {{346, 389, 385, 421}, "Log", {}},
};

// The DOS concourse's hot spots on its 320 x 200 picture: the doors in the
// 1998 concourse's order, the tour desk (which, while a tour is under way,
// gives the door beside it the right part of its place) and registration.
const NamedSpot kDosConcourseSpots[7] = {
    {{10, 22, 74, 80}, "Proving Ground", {}},
    {{102, 36, 190, 78}, "Historical Combat", {}},
    {{256, 24, 294, 86}, "Tour", {256, 74, 294, 86}},
    {{226, 24, 256, 86}, "Tour Desk", {226, 12, 294, 23}},
    {{32, 98, 110, 144}, "Tech Room", {}},
    {{188, 98, 266, 144}, "Film Room", {}},
    {{270, 138, 320, 200}, "Register", {}},
};

// DOS pilot registration's inputs on its 320 x 200 picture.
const NamedSpot kDosRegistrationSpots[7] = {
    {{0, 42, 34, 182}, "Concourse", {0, 30, 64, 41}},
    {{111, 94, 185, 166}, "Pilots", {111, 84, 185, 94}},
    {{109, 168, 123, 184}, "<", {}},
    {{168, 168, 182, 184}, ">", {}},
    {{118, 185, 178, 194}, "Name", {84, 185, 117, 195}},
    {{207, 93, 279, 194}, "Pilot card", {207, 83, 279, 93}},
    {{124, 169, 167, 183}, "Page", {}},
};

// The rooms' doors and buttons as their screens place them on the 640 x 480
// picture (in the rooms' code as top, left, bottom, right), named by what
// they do; the rooms write their own texts and lists elsewhere. A button
// whose name the room prints on it itself (the briefing's medal case and
// pilot log, which trade places with the mission choice's buttons) is a
// bare plate: a name of ours under the room's would be two names, and
// once the wrong one.
const NamedSpot kCombatRoomSpots[kCombatRoomSpotCount] = {
    {{0, 134, 89, 420}, "Concourse", {}},      {{529, 134, 640, 420}, "Briefing", {}},
    {{149, 381, 212, 426}, "< Craft", {}},     {{433, 381, 494, 425}, "Craft >", {}},
    {{136, 440, 203, 479}, "< Mission", {}},   {{441, 440, 508, 479}, "Mission >", {}},
};
const NamedSpot kBriefingRoomSpots[kBriefingRoomSpotCount] = {
    {{0, 100, 100, 350}, "Combat Room", {}}, {{534, 100, 640, 350}, "Launch", {}},
    {{269, 363, 294, 388}, "<<", {}},        {{301, 362, 350, 388}, "Stop", {}},
    {{356, 362, 379, 388}, ">", {}},         {{223, 387, 261, 416}, "<", {}},
    {{397, 387, 435, 416}, ">", {}},         {{337, 411, 399, 439}, "", {}},
    {{259, 411, 335, 439}, "", {}},
};
const NamedSpot kDebriefingSpots[4] = {
    {{0, 185, 87, 287}, "Leave", {}},   {{115, 195, 200, 290}, "Fly Again", {}},
    {{328, 366, 369, 404}, "<", {}},    {{504, 366, 543, 404}, ">", {}},
};
const NamedSpot kTourDeskSpots[4] = {
    {{0, 0, 60, 480}, "Concourse", {0, 220, 60, 250}}, {{400, 0, 640, 480}, "Tours", {400, 100, 640, 140}},
    {{125, 444, 163, 479}, "<", {}},                   {{297, 444, 332, 479}, ">", {}},
};
const NamedSpot kTrainingRoomSpots[] = {
    {{0, 132, 117, 370}, "Concourse", {}}, {{518, 132, 640, 480}, "Launch", {}},
    {{87, 378, 151, 422}, "< Craft", {}},  {{372, 378, 436, 423}, "Craft >", {}},
    {{67, 436, 139, 479}, "< Level", {}},  {{378, 435, 447, 479}, "Level >", {}},
};
const NamedSpot kTechRoomSpots[] = {
    {{0, 45, 135, 435}, "Concourse", {}}, {{525, 45, 640, 435}, "Film Room", {}},
    {{195, 402, 239, 437}, "< Craft", {}}, {{447, 402, 490, 437}, "Craft >", {}},
    {{195, 437, 239, 469}, "< Page", {}},  {{447, 437, 491, 469}, "Page >", {}},
};
// The film room's panel: the list of films, its page arrows and the four
// buttons under it (the first plays the chosen film).
const NamedSpot kFilmRoomSpots[] = {
    {{148, 52, 492, 182}, "Films", {148, 36, 492, 52}}, {{148, 192, 176, 224}, "<", {}},
    {{464, 192, 492, 224}, ">", {}},                   {{148, 260, 316, 288}, "Play Film", {}},
    {{324, 260, 492, 288}, "Exit", {}},                {{148, 228, 316, 256}, "Delete Film", {}},
    {{324, 228, 492, 256}, "Last Film", {}},
};

// The pilot log's page, which it writes on (the arrows and the exit under it
// are drawn with their names by the log).
const NamedSpot kPilotLogSpots[] = {{{28, 14, 610, 430}, nullptr, {}}};
// The in-flight screen's controls that its code does not draw (it prints
// its title and the selection between the arrows itself, and paints its
// panel over the picture), and the map it draws on.
const NamedSpot kInflightSpots[] = {
    {{25, 71, 446, 398}, nullptr, {}}, {{505, 450, 625, 470}, "Exit", {}}, {{95, 10, 115, 30}, "<", {}},
    {{385, 10, 405, 30}, ">", {}},     {{95, 447, 115, 467}, "<", {}},     {{385, 447, 405, 467}, ">", {}},
};
// The medal case names itself beside its two buttons (which carry their
// own names).
const NamedSpot kMedalCaseSpots[] = {{{20, 0, 340, 32}, "Medal Case", {}}};

const char* const kPlayableTours[3] = {"Outer Lanes", "Convoy Watch", "Deep Strike"};
const char* const kTourCrawlTitles[3] = {"THE FIRST TOUR", "THE SECOND TOUR", "THE THIRD TOUR"};

// The films of the governor (whose lines share one library), the
// explosion, the ice planet and the arrival.
const std::vector<SpeakingFilm98> kSpeakingFilms98 = {
    {422, "gov3_s", "GV2SPCH.VRF", 10, {"pelmur0", "pelmur1", "pelmur2"}},
    {423, "gov4_f", "GV2SPCH.VRF", 13, {"malvek1", "malvek2"}},
    {430, "boom1_f", "DMSPCH.VRF", 10, {"concord1", "concord2"}},
    {501, "skarn2_f", "SKSPCH.VRF", 10, {"quarro1", "quarro2"}},
    {502, "skarn3_f", "SKSPCH.VRF", 10, {"irisa1", "general1", "irisa2", "general2"}},
    {511, "dint2_f", "DISPCH.VRF", 10, {"jarin1", "tesmar", "jarin2"}},
};

// The DOS combat room (320 x 200): its doors, and the rows of its choice
// panel (the panel's arrows are drawn by the room over its picture; the
// rows' names stand beside them).
const NamedSpot kDosCombatRoomSpots[5] = {
    {{0, 42, 34, 182}, "Concourse", {0, 30, 64, 41}},
    {{286, 42, 320, 182}, "Briefing", {256, 30, 320, 41}},
    {{4, 154, 46, 168}, "Craft", {}},
    {{4, 178, 46, 192}, "Mission", {}},
    // The text screen round the monitor the room types the mission on
    // (80 to 239 across, 33 to 134 down): the typed lines were centred on
    // it and ran past a smaller screen onto the sky.
    {{78, 31, 241, 136}, nullptr, {}},
};

// The DOS briefing's doors (its buttons carry their own names) and the
// DOS debriefing's doors.
const NamedSpot kDosBriefingSpots[2] = {
    {{0, 24, 20, 146}, "Combat Room", {0, 148, 70, 159}},  // named below it, clear of the map
    {{300, 24, 320, 146}, "Launch", {270, 148, 320, 159}},
};
const NamedSpot kDosDebriefingSpots[2] = {
    {{236, 38, 278, 136}, "Leave", {226, 26, 288, 37}},
    {{300, 38, 320, 136}, "Fly Again", {270, 140, 320, 151}},
};
// The DOS pilot selection's hot spots beside the panels it draws (the
// upper left door back to the briefing, the pilot log and the medal case
// below it, the launch door on the right).
const NamedSpot kDosPilotSelectionSpots[4] = {
    {{0, 0, 64, 98}, "Briefing", {}},
    {{0, 98, 64, 120}, "Pilot Log", {}},
    {{0, 120, 64, 200}, "Medals", {}},
    {{260, 56, 320, 200}, "Launch", {}},
};
// The DOS pilot log's page and the DOS in-flight screen's map and panel,
// which their code writes on (their buttons carry their own names).
const NamedSpot kDosPilotLogSpots[] = {{{14, 6, 306, 180}, nullptr, {}}};
const NamedSpot kDosInflightSpots[] = {{{12, 29, 224, 167}, nullptr, {}}, {{244, 29, 317, 167}, nullptr, {}}};
// The DOS tour desk: the concourse door on the left edge; the right edge is
// the sliding door to the tours, painted on its own pictures.
const NamedSpot kDosTourDeskSpots[] = {{{0, 0, 30, 200}, "Concourse", {0, 14, 70, 25}}};
// The DOS tech room: its doors back to the concourse and on to the film
// room (their names clear of the hologram's band, which the room paints
// over), and the control panel and the band, which the room writes and
// draws on.
const NamedSpot kDosTechRoomSpots[4] = {
    {{0, 54, 62, 164}, "Concourse", {0, 102, 54, 114}},
    {{256, 40, 320, 200}, "Film Room", {262, 102, 320, 114}},
    {{94, 163, 222, 197}, nullptr, {}},
    {{56, 40, 260, 156}, nullptr, {}},
};
// The DOS proving ground: the door back to the concourse, the launch door
// into the course, and the monitor and the navigation panel, which the
// room draws on.
const NamedSpot kDosTrainingRoomSpots[4] = {
    {{0, 24, 46, 146}, "Concourse", {0, 12, 70, 23}},
    {{274, 24, 320, 146}, "Launch", {250, 12, 320, 23}},
    {{74, 19, 246, 127}, nullptr, {}},
    {{38, 152, 206, 198}, nullptr, {}},
};
// The DOS cockpit's instruments below the forward view (320 x 200): the
// fore and aft radar scopes, the laser bank, the target display and the
// shield bank, each with its name above it.
const DosSideView kDosSideViews[2] = {{"CP/KESTRAL.VRF", "Left forward", {0, 0, 320, 100}, {90, 140, 230, 160}},
                                     {"CP/KESTRAR.VRF", "Left shoulder", {60, 10, 260, 130}, {90, 150, 230, 170}}};

const NamedSpot kDosCockpitGauges[5] = {
    {{10, 143, 59, 189}, "FORE", {10, 134, 58, 144}},     {{62, 146, 122, 189}, "LASERS", {62, 134, 122, 144}},
    {{125, 141, 195, 189}, "TARGET", {126, 132, 194, 141}}, {{198, 146, 256, 189}, "SHIELDS", {198, 134, 258, 144}},
    {{262, 143, 311, 189}, "AFT", {262, 134, 310, 144}},
};
// The DOS film room's list and buttons are drawn with their names by the
// room: only its name stands above them. The DOS medal case names itself
// beside its two buttons, which carry their own names.
const NamedSpot kDosFilmRoomSpots[1] = {{{85, 1, 235, 12}, "Film Room", {}}};
const NamedSpot kDosMedalCaseSpots[1] = {{{4, 0, 176, 16}, "Medal Case", {}}};

namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

uint32_t U32At(const std::string& bytes, size_t at) {
  return (uint32_t)(uint8_t)bytes[at] | (uint32_t)(uint8_t)bytes[at + 1] << 8 | (uint32_t)(uint8_t)bytes[at + 2] << 16 |
         (uint32_t)(uint8_t)bytes[at + 3] << 24;
}

// The palette "standard" of a shell library (the DOS front end's `dos`).
std::vector<uint8_t> ArtPaletteResource(bool dos) {
  PlttBuilder palette(0, 255);
  for (const ArtColour& c : dos ? DosArtPalette() : ArtPalette()) palette.Colour(c.red, c.green, c.blue);
  return palette.Build();
}

// A framework font `height` rows tall of the characters 32 to 126 (`bold`:
// see ArtGlyphs).
std::vector<uint8_t> ArtFont(int height, bool bold = false) {
  std::vector<FontGlyph> glyphs;
  for (const ArtGlyph& g : ArtGlyphs(height, bold)) {
    FontGlyph glyph;
    glyph.width = (uint8_t)g.width;
    glyph.rows = g.rows;
    glyphs.push_back(glyph);
  }
  return BuildFont(32, 24, (uint16_t)height, glyphs);
}

// A cockpit font of the characters 32 to 127 (the last one blank), its
// letters `letters` rows tall (the whole `height` when 0) and `top` rows down
// in cells `height` rows tall.
std::string ArtCockpitFont(int height, int letters = 0, int top = 0) {
  std::vector<CockpitGlyph> glyphs;
  for (const ArtGlyph& g : ArtGlyphs(letters ? letters : height)) {
    CockpitGlyph glyph;
    glyph.width = (uint8_t)(g.width + 1);
    glyph.first.assign((size_t)top, std::string());
    glyph.first.insert(glyph.first.end(), g.rows.begin(), g.rows.end());
    glyphs.push_back(glyph);
  }
  glyphs.push_back(CockpitGlyph{(uint8_t)(height / 2), {}, {}, -1});
  return Text(BuildCockpitFont(4, (uint8_t)height, glyphs));
}

// A flight palette pack: the 192 colours of indices 64 to 255 in 6-bit
// components, twelve ramps of sixteen shades (the flights shade their
// faces along runs of sixteen) of greys, steels, hull tones and lamp
// colours, with the flight's sky (`sky`) black and `deck` a dark grey.
std::string FlightPalette(int sky, int deck) {
  static const ArtColour kRamps[12] = {{200, 200, 210}, {150, 170, 210}, {170, 180, 190}, {200, 180, 140},
                                       {220, 80, 60},   {90, 200, 110},  {100, 210, 230}, {240, 190, 90},
                                       {160, 150, 190}, {220, 220, 230}, {120, 140, 170}, {250, 250, 255}};
  std::string pack;
  for (int i = 64; i < 256; ++i) {
    const ArtColour& top = kRamps[(i - 64) / 16];
    const int step = (i - 64) % 16;
    ArtColour c = {(uint8_t)(top.red * (step + 1) / 16), (uint8_t)(top.green * (step + 1) / 16),
                   (uint8_t)(top.blue * (step + 1) / 16)};
    if (i == sky) c = {0, 0, 8};
    if (i == deck) c = {36, 38, 44};
    for (uint8_t component : {c.red, c.green, c.blue}) pack.push_back((char)(component >> 2));
  }
  return pack;
}

// The 1998 cockpit's panel: the picture below the forward view (rows 300
// to 454 of 640 x 455, in the panel file's runs) with the faces of its
// instruments named, and the places the cockpit draws its instruments at
// (the layout's elements: the radars' centres, the target display, the
// laser and shield lamps, the throttle, speed and clock). The panel's own
// 64 colours hold what the flight draws with, as the DOS cockpit's do: 0
// the readouts' background, 2, 5 and 8 the mission objects' blips and the
// cockpit's white text, 7 the target bracket, 25 the message band, 29 the
// target display's and the recording field's background, 31 the band's top
// line, 33 the scopes' face (a blip is drawn only where the face shows, and
// erased to it), and 48 to 63 four ramps of four for the blips, the target
// display's coloured text and the throttle's columns, each light enough to
// read on 29.
enum : uint8_t {
  kPanelBlack = 0,  // also the picture's transparent colour
  kPanelGlass = 1,
  kPanelText = 2,
  kPanelBracket = 7,
  kPanelSteel = 9,  // 9 .. 24: dark to light steel
  kPanelBand = 25,
  kPanelReadout = 29,
  kPanelRim = 31,
  kPanelScopeRing = 32,
  kPanelScope = 33,
  kPanelScopeGrid = 36,
  kPanelAmber = 40,  // 40 .. 47
  kPanelRed = 48,
  kPanelYellow = 52,
  kPanelCyan = 56,
  kPanelGreen = 60,
};

// A ramp of `steps` colours from `from` to `to` at `first` of `p`.
void PaletteRamp(std::vector<ArtColour>* p, int first, int steps, ArtColour from, ArtColour to) {
  for (int k = 0; k < steps; ++k) {
    auto mix = [&](uint8_t a, uint8_t b) { return (uint8_t)(a + (b - a) * k / (steps - 1)); };
    (*p)[(size_t)(first + k)] = {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue)};
  }
}

// A cockpit panel file's palette of 64 colours (its first and last index,
// then the colours).
std::vector<uint8_t> PanelColours(const std::vector<ArtColour>& p) {
  std::vector<uint8_t> out = {0, 63};
  for (const ArtColour& c : p) out.insert(out.end(), {c.red, c.green, c.blue});
  return out;
}

std::vector<uint8_t> CockpitPalette() {
  std::vector<ArtColour> p(64, ArtColour{0, 0, 0});
  p[kPanelGlass] = {14, 18, 26};
  p[kPanelText] = {250, 245, 225}, p[5] = {200, 195, 170}, p[8] = {150, 145, 125};
  p[3] = {56, 18, 14}, p[4] = {14, 48, 20}, p[6] = {12, 40, 52};
  p[kPanelBracket] = {255, 255, 255};
  PaletteRamp(&p, kPanelSteel, 16, {28, 32, 42}, {178, 186, 204});
  p[kPanelBand] = {18, 22, 32};
  p[kPanelReadout] = {12, 20, 30};
  p[30] = {200, 208, 224}, p[kPanelRim] = {226, 232, 244};
  p[kPanelScopeRing] = {110, 235, 130};
  PaletteRamp(&p, kPanelScope, 7, {8, 58, 28}, {70, 170, 90});
  PaletteRamp(&p, kPanelAmber, 8, {90, 52, 0}, {255, 196, 70});
  PaletteRamp(&p, kPanelRed, 4, {235, 95, 80}, {255, 160, 140});
  PaletteRamp(&p, kPanelYellow, 4, {225, 185, 60}, {255, 240, 140});
  PaletteRamp(&p, kPanelCyan, 4, {90, 205, 235}, {175, 245, 255});
  PaletteRamp(&p, kPanelGreen, 4, {90, 215, 110}, {175, 255, 185});
  return PanelColours(p);
}

// The instruments' faces. The target display's face is the box the
// cockpit clears to 29 and writes the target in: the layout record's
// 132 x 106 from the display's corner (element 2), inside a frame of two
// pixels; the lamps' banks sit under it, the speed and the clock beside it.
struct Gauge {
  int left, top, right, bottom;
  const char* name;
  bool scope;  // a round radar scope rather than a flat screen
};
constexpr int kTargetLeft = kCockpitTargetDisplay98.left, kTargetTop = kCockpitTargetDisplay98.top;  // element 2
const Gauge kCockpitGauges[] = {
    {kCockpitScopes98[0].left, kCockpitScopes98[0].top, kCockpitScopes98[0].right, kCockpitScopes98[0].bottom, "FORE", true},
    {kCockpitScopes98[1].left, kCockpitScopes98[1].top, kCockpitScopes98[1].right, kCockpitScopes98[1].bottom, "AFT", true},
    {kTargetLeft, kTargetTop, kCockpitTargetDisplay98.right, kCockpitTargetDisplay98.bottom, "TARGET", false},
    {190, 416, 300, 452, "LASERS", false},
    {340, 416, 450, 452, "SHIELDS", false},
    {8, 310, 34, 446, "THR", false},
    {606, 310, 632, 446, "HULL", false},
    {188, 318, 244, 406, "SPEED", false},
    {396, 318, 452, 406, "CLOCK", false},
};

// The instruments where the demo's panel paints their faces (the other
// elements stay where PlaceCockpitInstruments puts them): the target
// display at its face's corner, the lamps' banks under it, the speed, its
// limit and the clock on their screens beside it, the lock and damage lamps
// under the clock.
void PlaceDemoInstruments(CockpitIntFile* definition) {
  // Rows of like elements: the first, how many, the first's x, the step to
  // the next, and the row's y.
  static const struct {
    int first, count, x, step, y;
  } kRows[] = {
      {3, 4, 196, 26, 420},  {7, 4, 196, 26, 426},  {38, 4, 196, 26, 432},  // laser charge, readiness, fire set
      {42, 4, 196, 26, 438},                                               // laser on target
      {11, 2, 306, 14, 420}, {13, 2, 306, 14, 428},                        // warheads and their counts
      {15, 4, 346, 26, 420}, {19, 1, 346, 0, 428},                         // shields and their setting
      {21, 1, 202, 0, 330},  {27, 1, 202, 0, 350},                         // speed and its limit
      {32, 1, 402, 0, 330},  {23, 4, 402, 10, 360}, {36, 1, 402, 0, 372},  // clock, lock warning, critical damage
  };
  definition->layouts[2] = {(int16_t)kTargetLeft, (int16_t)kTargetTop, 0, 0};
  for (const auto& row : kRows)
    for (int i = 0; i < row.count; ++i)
      definition->layouts[row.first + i] = {(int16_t)(row.x + row.step * i), (int16_t)row.y, 0, 0};
}

// The plates the cockpit stands on inside the view (left, top, right,
// bottom): the cockpit shows in the view only where its mask covers the
// view, and there the panel picture paints a small steel plate, rimmed.
// The gun sight (element 37, a lamp at 320, 150) stands on the first; the
// three power bars (elements 28-30 at 40, 52 and 64, rising from the
// panel's edge at 300) on the second.
struct ViewPlate {
  int left, top, right, bottom;
};
constexpr ViewPlate kViewPlates[] = {{314, 146, 334, 158}, {36, 262, 78, 300}};

// The plate on a row of the view, or null (no two plates share a row).
const ViewPlate* PlateOnRow(int row) {
  for (const ViewPlate& plate : kViewPlates)
    if (row >= plate.top && row < plate.bottom) return &plate;
  return nullptr;
}

// A mask run's length: 0 for each 256 it holds, then the rest.
void PutMaskRun(std::vector<uint8_t>* mask, int length) {
  for (; length >= 256; length -= 256) mask->push_back(0);
  mask->push_back((uint8_t)length);
}

// The forward view's mask: the view open but for the plates.
std::vector<uint8_t> CockpitViewMask() {
  std::vector<uint8_t> mask;
  for (int row = 0; row < 300; ++row) {
    mask.push_back(1);
    const ViewPlate* plate = PlateOnRow(row);
    if (!plate) {
      PutMaskRun(&mask, 640);  // one open run
      continue;
    }
    // Open to the plate, covered over it, open after it.
    PutMaskRun(&mask, plate->left);
    PutMaskRun(&mask, plate->right - plate->left);
    PutMaskRun(&mask, 640 - plate->right);
  }
  return mask;
}

bool CockpitPanelPicture(std::vector<uint8_t>* picture) {
  Canvas panel(640, 155, kPanelSteel + 4);
  panel.Fill(0, 0, 640, 3, kPanelSteel + 13);
  for (int x = 0; x < 640; x += 64) panel.Fill(x, 4, x + 1, 155, kPanelSteel + 1);
  for (const Gauge& g : kCockpitGauges) {
    const int l = g.left, t = g.top - 300, r = g.right, b = g.bottom - 300;
    panel.Fill(l - 2, t - 2, r + 2, b + 2, kPanelSteel + 10);
    if (g.scope) {
      const int cx = (l + r) / 2, cy = (t + b) / 2, radius = std::min(r - l, b - t) / 2;
      for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
          const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
          if (d <= radius * radius) panel.Set(x, y, d >= (radius - 2) * (radius - 2) ? kPanelScopeRing : kPanelScope);
        }
      // The cross of grid lines stops short of the middle: a blip is drawn
      // only on the face, and the craft far ahead or behind gather there.
      for (int side : {-1, 1}) {
        panel.Fill(side < 0 ? cx - radius + 4 : cx + 9, cy, side < 0 ? cx - 8 : cx + radius - 4, cy + 1, kPanelScopeGrid);
        panel.Fill(cx, side < 0 ? cy - radius + 4 : cy + 9, cx + 1, side < 0 ? cy - 8 : cy + radius - 4, kPanelScopeGrid);
      }
    } else {
      panel.Fill(l, t, r, b, g.top == kTargetTop ? kPanelReadout : kPanelGlass);
    }
    // The target display names itself in the middle of its face until a
    // target is written there; the others at their foot.
    const int label_top = g.top == kTargetTop ? (t + b) / 2 - 7 : b - 14;
    if (!panel.Label(l, label_top, r, label_top + 14, g.name, 10, kPanelAmber + 7)) return false;
  }
  // The runs: 0xFD, count - 1, colour; rows apart by 0xFE; the view's rows
  // above the panel are empty (the open view) but for the plates
  // (kViewPlates), which the view mask covers too.
  picture->clear();
  for (int row = 0; row < 455; ++row) {
    if (row) picture->push_back(0xFE);
    if (const ViewPlate* plate = PlateOnRow(row)) {
      const int edge = row == plate->top || row == plate->bottom - 1;
      for (int open = plate->left; open > 0; open -= 256)
        picture->insert(picture->end(), {0xFD, (uint8_t)(std::min(open, 256) - 1), 0});
      picture->insert(picture->end(), {0xFD, (uint8_t)(plate->right - plate->left - 1),
                                       (uint8_t)(edge ? kPanelSteel + 12 : kPanelSteel + 7)});
      continue;
    }
    if (row < 300) continue;
    int x = 0;
    while (x < 640) {
      const uint8_t colour = panel.At(x, row - 300);
      int n = 1;
      while (x + n < 640 && n < 256 && panel.At(x + n, row - 300) == colour) ++n;
      picture->insert(picture->end(), {0xFD, (uint8_t)(n - 1), colour});
      x += n;
    }
  }
  picture->push_back(0xFF);
  return true;
}

// Our own short song: eight bars at 120 beats a minute, a melody of eighth
// notes on a pentatonic scale over a bass note a bar; `seed` picks the
// melody's turns, so that each room's song is its own.
struct SongNote {
  int note, start, length;  // MIDI note, start and length in eighths
  bool bass;
};
std::vector<SongNote> Song(uint32_t seed) {
  static const int kScale[5] = {0, 2, 4, 7, 9};
  static const int kBass[4] = {0, 5, 7, 3};
  std::vector<SongNote> notes;
  uint32_t state = seed * 2654435761u + 7;
  int degree = 5;
  for (int eighth = 0; eighth < 64; ++eighth) {
    state = state * 1664525u + 1013904223u;
    degree = std::clamp(degree + (int)((state >> 12) % 5) - 2, 0, 9);
    if ((state >> 20) % 7 == 0) continue;  // a rest
    notes.push_back({60 + 12 * (degree / 5) + kScale[degree % 5], eighth, 1, false});
  }
  for (int bar = 0; bar < 8; ++bar) notes.push_back({36 + kBass[bar % 4], bar * 8, 8, true});
  return notes;
}

// The song in the music system's sound format (a container of `tag`
// holding one track): strings on channel 0, bass on channel 1. Each bar
// ends on the game markers 1 and 2, the points where the screens hand one
// song over to the next (registration's song to the concourse's march, say):
// without them a queued hand-over would wait for ever. The track holds
// `bars` bars from bar `first_bar` of the song, which repeats its eight
// bars for as long as that asks (no note of the song crosses a bar).
std::vector<uint8_t> SongMidi(uint32_t seed, const std::string& tag, int first_bar = 0, int bars = 8,
                              const std::vector<uint8_t>& markers = {1, 2}) {
  enum Kind { kOff, kMarkers, kOn };
  struct Event {
    int tick, channel, note;
    Kind kind;
  };
  std::vector<Event> events;
  constexpr int kEighth = 240;
  const std::vector<SongNote> song = Song(seed);
  for (int bar = 0; bar < bars; ++bar) {
    const int source = (first_bar + bar) % 8;
    for (const SongNote& n : song) {
      if (n.start / 8 != source) continue;
      const int start = bar * 8 + n.start % 8;
      const int channel = n.bass ? 1 : 0;
      events.push_back({start * kEighth, channel, n.note, kOn});
      events.push_back({(start + n.length) * kEighth - 10, channel, n.note, kOff});
    }
  }
  for (int bar = 1; bar <= bars; ++bar) events.push_back({bar * 8 * kEighth - 5, 0, 0, kMarkers});
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.kind < b.kind;
  });
  MidiTrackWriter track;
  track.Tempo(0, 500000).Program(0, 0, 48).Program(0, 1, 33);
  // A note's end is a note-on of velocity 0, and a message of the same
  // status as the one before leaves its status out (the songs stay small).
  int now = 0, status = -1;
  for (const Event& e : events) {
    const uint32_t delta = (uint32_t)(e.tick - now);
    now = e.tick;
    if (e.kind == kMarkers) {
      track.GameMarkers(delta, markers);
      status = -1;
      continue;
    }
    const uint8_t velocity = e.kind == kOff ? 0 : e.channel ? 90 : 100;
    if (status == (0x90 | e.channel)) track.Running(delta, {(uint8_t)e.note, velocity});
    else track.NoteOn(delta, e.channel, e.note, velocity);
    status = 0x90 | e.channel;
  }
  track.EndOfTrack(kEighth);
  return MidiContainer(tag, {track.Bytes()});
}

// The song played at `rate`: each note a soft tone with its overtone, dying
// away; the melody and the bass apart, so that a recording can pan them.
struct SongVoices {
  std::vector<float> melody, bass;
};
// Only the first `bars` bars are played (the films' short recordings).
SongVoices PlaySong(uint32_t seed, int rate, int bars = 8) {
  const int eighth = rate / 4;
  SongVoices voices;
  voices.melody.assign((size_t)(bars * 8 * eighth + rate / 2), 0.0f);
  voices.bass = voices.melody;
  for (const SongNote& n : Song(seed)) {
    if (n.start >= bars * 8) continue;
    const double frequency = 440.0 * std::pow(2.0, (n.note - 69) / 12.0);
    const int length = std::min(n.length, bars * 8 - n.start) * eighth;
    std::vector<float>& voice = n.bass ? voices.bass : voices.melody;
    for (int i = 0; i < length; ++i) {
      const double t = (double)i / rate;
      const double fade = std::exp(-3.0 * i / length) * std::min(1.0, i / (80.0 * rate / 11025));
      const double wave = std::sin(2 * M_PI * frequency * t) + 0.3 * std::sin(4 * M_PI * frequency * t);
      voice[(size_t)(n.start * eighth + i)] += (float)((n.bass ? 0.25 : 0.3) * fade * wave);
    }
  }
  return voices;
}

// The same song recorded: 8-bit mono PCM at 11,025 Hz.
std::string SongWave(uint32_t seed, int bars = 8) {
  const SongVoices song = PlaySong(seed, 11025, bars);
  std::vector<uint8_t> samples(song.melody.size());
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = (uint8_t)std::clamp(128.0f + 100.0f * (song.melody[i] + song.bass[i]), 0.0f, 255.0f);
  return Text(PcmWave(1, 11025, 8, samples));
}

// The 1998 flight's CD music, by track: the flight's own track, which it
// plays again each time it ends, and the tracks of a mission won and of a
// mission lost.
constexpr int kSoundtrackTracks[3] = {2, 3, 7};
constexpr int kSoundtrackRate = 22050;

// Songs of our own as the soundtrack's Ogg tracks (16-bit stereo, the
// melody a little to the right and the bass to the left), encoded once per
// run. Without ffmpeg there is no soundtrack, and the installation is not
// written: a 1998 flight in the edition's own arrangement would be silent.
bool AddSoundtrackSongs(FileTree* tree, std::string* error) {
  static std::vector<std::string> encoded;
  if (encoded.empty()) {
    std::vector<std::vector<int16_t>> recordings;
    for (uint32_t seed = 300; seed < 300 + std::size(kSoundtrackTracks); ++seed) {
      const SongVoices song = PlaySong(seed, kSoundtrackRate);
      std::vector<int16_t>& frames = recordings.emplace_back();
      for (size_t i = 0; i < song.melody.size(); ++i) {
        const float left = 0.7f * song.melody[i] + song.bass[i], right = song.melody[i] + 0.7f * song.bass[i];
        for (float sample : {left, right})
          frames.push_back((int16_t)std::clamp(24000.0f * sample, -32767.0f, 32767.0f));
      }
    }
    std::vector<std::string> oggs;
    if (!EncodeOggRecordings(recordings, kSoundtrackRate, &oggs, error)) return false;
    encoded = std::move(oggs);
  }
  for (size_t i = 0; i < std::size(kSoundtrackTracks); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MUSIC/Track%02d.ogg", kSoundtrackTracks[i]);
    tree->Put(name, encoded[i]);
  }
  return true;
}

// The music libraries the front ends and their films open, and the songs
// each holds (by the names the screens ask for), in each of the music
// system's three arrangements.
const struct {
  const char* library;
  const char* songs[2];
} kMusicLibraries[] = {
    {"RGMUSIC.VRF", {"security", nullptr}}, {"MMMUSIC.VRF", {"halmarch", nullptr}},
    {"TDMUSIC.VRF", {"tourdesk", nullptr}}, {"BPMUSIC.VRF", {"waiting", nullptr}},
    {"CBMUSIC.VRF", {"mission", nullptr}},  {"TRMUSIC.VRF", {"concord", nullptr}},
    {"PLMUSIC.VRF", {"adrift", nullptr}},   {"BFMUSIC.VRF", {"patrol", "wrkmarch"}},
    {"IFMUSIC.VRF", {"patrol", nullptr}},   {"UNMUSIC.VRF", {"uniform", nullptr}},
    {"INMUSIC.VRF", {"inattack", nullptr}}, {"LGMUSIC.VRF", {"logo", nullptr}},
    {"HR1MUSIC.VRF", {"hangar", nullptr}},  {"HR2MUSIC.VRF", {"launch", nullptr}},
    {"LDMUSIC.VRF", {"swirls", nullptr}},
    {"TLMUSIC.VRF", {"farlight", "kludge"}},
};

// The songs the screens and films start at a bar of their own, each as
// long as the furthest bar they start it at, and one bar more: shorter, the
// music system refuses the position with an error in the log. (The bars
// are the front ends' own: the opening's attack music from its 176th bar,
// the hangars' music from its 96th and the launch music from its 70th, the
// combat room's "mission" from its 33rd, the march from its 32nd, the
// landing's music from its 24th, the proving ground's from its 13th.) The
// other songs keep their eight bars; the title's closing song, which the
// title waits to hear end before the opening goes on, is a bar.
const struct {
  const char* song;
  int bars;
} kSongLengths[] = {{"inattack", 177}, {"hangar", 97}, {"launch", 71}, {"mission", 34},
                    {"halmarch", 33},  {"swirls", 25}, {"concord", 14}, {"kludge", 1}};

int SongBars(const char* song) {
  for (const auto& length : kSongLengths)
    if (std::strcmp(length.song, song) == 0) return length.bars;
  return 8;
}

void AddMusic(FileTree* tree, const std::string& resources) {
  uint32_t seed = 1;
  for (const auto& entry : kMusicLibraries) {
    VrfWriter library;
    for (const char* song : entry.songs) {
      if (!song) continue;
      static const char* const kKinds[3][2] = {{"GMID", "GMD "}, {"ADLB", "ADL "}, {"RLND", "ROL "}};
      const int bars = SongBars(song);
      for (const auto& kind : kKinds) library.Add(kind[0], song, SongMidi(seed, kind[1], 0, bars));
      ++seed;
    }
    tree->Put(resources + entry.library, Text(library.Build()));
  }
}

// The flight music's catalogues, one per arrangement (the flight loads the
// one of the music system's arrangement, and only a complete one): every cue
// the flight's music script names, padded with cues of our own names to the
// catalogue's size, each one bar of our songs that ends on marker 1, where
// the script hands over to the next cue it chooses.
void AddFlightMusic(FileTree* tree) {
  const std::vector<std::string> cues = FlightScriptCues(KS_FLIGHT_MUSIC_CUES);
  static const char* const kCatalogues[3][3] = {
      {"RESOURCE/GMIDI.VRF", "GMID", "GMD "}, {"RESOURCE/ADLIB.VRF", "ADLB", "ADL "}, {"RESOURCE/ROLAND.VRF", "RLND", "ROL "}};
  for (const auto& catalogue : kCatalogues) {
    std::vector<MusicArchiveEntry> entries;
    for (size_t i = 0; i < cues.size(); ++i)
      entries.push_back({catalogue[1], cues[i], SongMidi(200 + (uint32_t)i / 8, catalogue[2], (int)(i % 8), 1, {1})});
    tree->Put(catalogue[0], Text(MusicArchive(entries)));
  }
}

// The 1998 craft's liveries, one per craft type (mission types 1 to 9,
// lines 0 to 8 of the first species list): the two colours of the checker,
// the colour of the markings and the number of stripes, as 5-bit red,
// green and blue. The first is the tests' red and blue checker (which the
// modern picture's judgements of the craft read as its colours).
struct CraftLivery {
  int a[3], b[3], mark[3];
  int stripes;
};
const CraftLivery kCraftLiveries[9] = {
    {{31, 4, 4}, {4, 4, 31}, {30, 28, 16}, 1},   {{4, 24, 6}, {18, 18, 20}, {31, 31, 31}, 2},
    {{31, 16, 2}, {6, 6, 7}, {4, 28, 30}, 3},    {{20, 4, 28}, {24, 24, 26}, {31, 28, 4}, 1},
    {{30, 26, 4}, {3, 5, 16}, {28, 4, 4}, 2},    {{28, 28, 28}, {26, 3, 3}, {2, 2, 2}, 3},
    {{3, 22, 22}, {16, 9, 4}, {31, 18, 2}, 1},   {{31, 12, 20}, {2, 3, 12}, {31, 31, 31}, 2},
    {{20, 20, 10}, {10, 14, 4}, {28, 4, 4}, 3},
};

// A craft's skin with hull panels and markings in its livery: the checker
// of the tests' craft in the livery's colours, every square's upper and
// left edge a dark seam (entry 3), the livery's stripes with rivets across
// the hull and a chevron on the nose squares (entry 4). Each smaller level
// of the chain keeps the tests' checker at its own scale (the game's
// smaller levels are the largest one reduced, and at a distance a craft is
// drawn from them); the seams on the largest and the stripes on the two
// largest, where they stay a line a texel wide (seams a texel wide on the
// second would cover twice their share). (The smaller levels were once the largest
// sampled every second, fourth, eighth... texel, which lands on the seams:
// far craft showed the seams' blue-grey alone where the modern picture,
// which filters the largest level, showed the checker's mix.)
void PanelledCraftSkin(OptTextureSpec* skin, const CraftLivery& livery) {
  const int side = skin->width;
  size_t at = 0;
  for (int level = side, step = 1; level >= 1; level /= 2, step *= 2) {
    const int square = 8 / step;  // the checker's square, in this level's texels
    for (int y = 0; y < level; ++y)
      for (int x = 0; x < level; ++x) {
        uint8_t& texel = skin->pixels[at++];
        if (square < 4) continue;
        if (step == 1 && (y % square == 0 || x % square == 0)) texel = 3;
        for (int stripe = 0; stripe < livery.stripes; ++stripe)
          if (y == (side / 2 - 1 + 4 * stripe) / step && (step > 1 || x % 4 != 1)) texel = 4;  // rivets
        if (step == 1 && y < 8 && std::abs(x - side / 2) == 7 - y) texel = 4;  // the chevron
      }
  }
  // Entries 1 to 4 over the sixteen light levels: the checker, a dark
  // steel and the markings, shaded as the tests' checker is.
  for (int level = 0; level < 16; ++level) {
    auto colour = [level](const int c[3]) {
      return (uint16_t)(ModelTexture_ShadeComponent(c[0], level) << 11 | ModelTexture_ShadeComponent(c[1], level) << 6 |
                        ModelTexture_ShadeComponent(c[2], level));
    };
    static const int kSeam[3] = {6, 6, 8};
    const uint16_t entries[4] = {colour(livery.a), colour(livery.b), colour(kSeam), colour(livery.mark)};
    const size_t colours = 4096 + (size_t)level * 512;
    for (int e = 0; e < 4; ++e) {
      skin->palette[colours + 2 + 2 * e] = (uint8_t)entries[e];
      skin->palette[colours + 3 + 2 * e] = (uint8_t)(entries[e] >> 8);
    }
  }
}

// The craft of the first species list, each type in its own livery: the
// list's lines 0 to 8 name CRAFT.OPT (the first type, as the tests' lists
// do) and CRAFT2.OPT to CRAFT9.OPT.
void AddCraftLiveries(FileTree* tree) {
  if (!tree->Has("IVFILES/CRAFT.OPT")) return;
  for (int type = 0; type < 9; ++type) {
    OptModelSpec craft = FighterModel();
    PanelledCraftSkin(&craft.textures[0].texture, kCraftLiveries[type]);
    tree->Put(type ? "IVFILES/CRAFT" + std::to_string(type + 1) + ".OPT" : std::string("IVFILES/CRAFT.OPT"),
              Text(OptWriteOptimized(craft)));
  }
  for (const char* width : {"320", "640"}) {
    const std::string path = std::string("IVFILES/SPEC") + width + ".LST";
    if (!tree->Has(path)) continue;
    const std::string& list = tree->Get(path);
    std::string out;
    size_t start = 0;
    for (int line = 0; start < list.size(); ++line) {
      size_t end = list.find("\r\n", start);
      end = end == std::string::npos ? list.size() : end + 2;
      if (line >= 1 && line <= 8) out += "ivfiles\\CRAFT" + std::to_string(line + 1) + ".OPT\r\n";
      else out += list.substr(start, end - start);
      start = end;
    }
    tree->Put(path, out);
  }
}

// A full-screen backdrop: deep space with stars above, a metal deck below
// from 5/8 of the height.
Canvas Backdrop(int width, int height, uint32_t seed) {
  Canvas canvas(width, height, kArtSpace);
  const int deck = height * 5 / 8;
  canvas.Ramp(0, 0, width, deck, kArtSpaceRamp, 16);
  canvas.Stars(0, 0, width, deck, width * deck / 880, seed);
  canvas.Ramp(0, deck, width, height, kArtMetalRamp + 6, 10);
  for (int x = 0; x < width; x += width / 8) canvas.Fill(x, deck, x + 2, height, kArtMetalRamp + 2);
  canvas.Fill(0, deck - 2, width, deck + 2, kArtAmberRamp + 10);
  return canvas;
}

bool FontMissing(std::string* error) {
  *error = std::string("cannot read the label font ") + ArtFontPath();
  return false;
}

// Plates for the spots with their names; `large` is the tallest name in
// pixels.
// The library with its DELT resource `from` named `to` (at most 8
// characters), and the film `film`'s object of that picture too (the
// film's object names are 8 bytes, padded with zeros).
std::string RenameFilmDelt(const std::string& library, const char* film, const char* from, const char* to) {
  auto field = [](const char* name) {
    std::string tagged = "DELT" + std::string(name);
    tagged.resize(12, '\0');
    return tagged;
  };
  VrfWriter writer;
  for (VrfEntry entry : VrfEntries(library)) {
    if (entry.type == "DELT" && entry.name == from) entry.name = to;
    if (entry.type == "FILM" && entry.name == film)
      for (size_t at = entry.data.find(field(from)); at != std::string::npos; at = entry.data.find(field(from), at))
        entry.data.replace(at, 12, field(to));
    writer.Add(entry.type.c_str(), entry.name, entry.data.data(), entry.data.size());
  }
  return Text(writer.Build());
}

bool DrawSpots(Canvas* canvas, const NamedSpot* spots, int count, int large, std::string* error) {
  for (int i = 0; i < count; ++i) {
    const NamedSpot& s = spots[i];
    if (!s.name) {  // a dark screen the screen's code writes on
      canvas->Fill(s.spot.left, s.spot.top, s.spot.right, s.spot.bottom, kArtCyanRamp + 6);
      canvas->Fill(s.spot.left + 1, s.spot.top + 1, s.spot.right - 1, s.spot.bottom - 1, kArtCyanRamp + 1);
      continue;
    }
    canvas->Plate(s.spot.left, s.spot.top, s.spot.right, s.spot.bottom, kArtMetalRamp + 12);
    const bool beside = s.label.right > s.label.left;
    const SpotRect& at = beside ? s.label : s.spot;
    if (beside) canvas->Fill(at.left, at.top, at.right, at.bottom, kArtMetalRamp + 4);
    const int size = std::max(8, std::min(large, (at.bottom - at.top) * 2 / 3 + 2));
    if (s.name[0] && !canvas->Label(at.left, at.top, at.right, at.bottom, s.name, size, kArtWhite)) return FontMissing(error);
  }
  return true;
}

// A screen's backdrop (640 x 480, or the DOS screens' 320 x 200) with its
// title across the top and its spots named. Screens that print their own
// title there (or cover the top with a panel) have none (`title` null).
bool Screen(bool dos, const char* title, const NamedSpot* spots, int count, uint32_t seed,
            std::vector<uint8_t>* delt, std::string* error, const SpotRect& title_at = {}) {
  const int width = dos ? 320 : 640, height = dos ? 200 : 480;
  Canvas canvas = Backdrop(width, height, seed);
  // The title plate across the top, or where the room leaves it in sight.
  const bool placed = title_at.right > title_at.left;
  const int left = placed ? title_at.left : width * 17 / 64, right = placed ? title_at.right : width - left;
  const int top = placed ? title_at.top : dos ? 1 : 6, bottom = placed ? title_at.bottom : dos ? 12 : 40;
  if (title) {
    canvas.Plate(left, top, right, bottom, kArtMetalRamp + 8);
    if (!canvas.Label(left, top, right, bottom, title, dos ? 10 : 22, kArtAmberRamp + 15)) return FontMissing(error);
  }
  if (!DrawSpots(&canvas, spots, count, dos ? 10 : 18, error)) return false;
  *delt = canvas.Delt(0, 0);
  return true;
}

// The shell library of either edition with the palette and the fonts.
// A text the library holds replaced; a library without it is left alone.
std::string ReplaceHeldText(const std::string& library, const char* name, const std::vector<uint8_t>& text) {
  for (const VrfEntry& entry : VrfEntries(library))
    if (entry.type == "TEXT" && entry.name == name) return ReplaceVrfResource(library, "TEXT", name, text);
  return library;
}

// The tours' names, for the three tours every copy installs.
const std::vector<std::string> kTourNames(std::begin(kPlayableTours), std::end(kPlayableTours));

// The tour desk's texts (the shell library's and, in the 1998 edition, the
// mission library's "tours"): the tours' names, the titles of the sixteen
// tour films it replays, then a description of each tour and of each film.
std::vector<uint8_t> TourTexts() {
  std::vector<std::vector<std::string>> paragraphs = {kTourNames, {}};
  for (int film = 0; film < 16; ++film) paragraphs[1].push_back("Tour Film " + std::to_string(film + 1));
  // Three lines each: the desk writes a line every 20 rows from 3 below its
  // text box's top, and the box (70 rows) holds three; a fourth line fell
  // below it.
  for (const std::string& tour : kTourNames) paragraphs.push_back({"The tour of the", tour, "in operations of our own"});
  for (int film = 0; film < 16; ++film) paragraphs.push_back({"A film of the tours", "number " + std::to_string(film + 1)});
  return BuildTextResource(paragraphs);
}

std::vector<uint8_t> DosShellFont(int height);

bool PlayableShell(FileTree* tree, const std::string& path, bool dos, std::string* error) {
  if (!tree->Has(path)) return true;
  std::string shell = ReplaceVrfResource(tree->Get(path), "PLTT", "standard", ArtPaletteResource(dos));
  for (int height : {8, 6, 12, 18}) {
    if (dos && height > 8) continue;
    // The 1998 shell's smallest font (font 0: the desk's tour title, the
    // pilot card's labels, the in-flight details) in bold, so that it reads;
    // the DOS shell's two fonts are pixel fonts (DosShellFont).
    std::vector<uint8_t> font = dos ? DosShellFont(height) : ArtFont(height, height == 8);
    if (font.size() < 16) return FontMissing(error);
    shell = ReplaceVrfResource(shell, "FONT", "font" + std::to_string(height), font);
  }
  shell = ReplaceHeldText(shell, "tours", TourTexts());
  tree->Put(path, shell);
  return true;
}

// The recordings the 1998 films play from the CD's music folder (the scene
// table's film music, the departures' march and the battle film's music),
// each a short song of our own: its first bar, two seconds.
const char* const kFilmRecordings98[] = {
    "tour1s1", "tour1s2", "tour2s1", "tour2s2", "tour3s1", "tour3s2", "tour3s3", "tour4s1", "tour4s2",
    "tour4s3", "tour4s4", "tour5s1", "tour5s2", "tour5s3", "rescue",  "torture", "death",   "recruits",
    "halmarch", "plans",  "trofight",
};

// A spoken line of our own: a syllable a letter, each a short tone whose
// pitch the letter gives, rising and falling as a voice does, with a
// breath between words of four letters; 8-bit VOC at 11,111 Hz that ends
// (a voice the flight queues waits for the one before to end).
std::vector<uint8_t> SpeechVoc(const std::string& line) {
  constexpr int kRate = 11111, kSyllable = kRate * 45 / 1000, kGap = kRate / 100;
  std::vector<uint8_t> samples;
  for (size_t i = 0; i < line.size(); ++i) {
    const int letter = std::isalpha((unsigned char)line[i]) ? std::tolower((unsigned char)line[i]) - 'a' : 13;
    const double pitch = 180.0 + 9.0 * letter + (i % 3 == 1 ? 40.0 : 0.0);
    for (int t = 0; t < kSyllable; ++t) {
      const double envelope = std::sin(M_PI * t / kSyllable);
      const double x = 2 * M_PI * pitch * t / kRate;
      const double wave = std::sin(x) + 0.5 * std::sin(2 * x) + 0.25 * std::sin(3 * x);
      samples.push_back((uint8_t)std::clamp(128.0 + 60.0 * envelope * wave, 1.0, 255.0));
    }
    samples.insert(samples.end(), (size_t)(i % 4 == 3 ? 4 * kGap : kGap), 128);
  }
  return VocWriter().Data(VOC_RATE_11K, samples).Terminator().Bytes();
}

// A DOS flight effect of our own: a quarter-second tone that falls as it
// fades, and ends. (The tests' looping ramps never end: a few of them held
// every channel the flight's sounds share, and no radio voice could start.)
std::vector<uint8_t> EffectVoc(int entry) {
  constexpr int kRate = 11111, kLength = kRate / 4;
  const double pitch = 300.0 + 23.0 * entry;
  std::vector<uint8_t> samples;
  double phase = 0;
  for (int t = 0; t < kLength; ++t) {
    const double fade = 1.0 - (double)t / kLength;
    phase += 2 * M_PI * pitch * (1.0 - 0.4 * t / kLength) / kRate;
    samples.push_back((uint8_t)std::clamp(128.0 + 50.0 * fade * std::sin(phase), 1.0, 255.0));
  }
  return VocWriter().Data(VOC_RATE_11K, samples).Terminator().Bytes();
}

// The flight's blast archive at `path` with radio voices of our own in
// entries 38 to 71 (sound slots 42 to 75, the voices the flight queues).
// The 1998 archive keeps the tests' effects and carries the three engine
// loops (a DOS flight takes them from the 1998 installation); the DOS
// archive's effects are tones that end, but for the gun sight's two tones
// (entries 30 and 31, slots 34 and 35), which sound until the sight stops
// them.
void AddRadioVoices(FileTree* tree, const std::string& path, bool dos) {
  if (!tree->Has(path)) return;
  VrfWriter blast;
  for (int i = 0; i < 72; ++i) {
    const std::string name = (i < kFirstRadioVoiceEntry ? "fx" : "radio") + std::to_string(i);
    if (i >= kFirstRadioVoiceEntry)
      blast.Add("VOIC", name, SpeechVoc("radio" + std::to_string(i * 7 % 100)));
    else if (dos && i != 30 && i != 31)
      blast.Add(i % 2 ? "VOIC" : "BLAS", name, EffectVoc(i));
    else
      blast.Add(i % 2 ? "VOIC" : "BLAS", name, LoopingVoc((uint8_t)i));
  }
  if (!dos)
    for (const char* engine : {"ksenglp", "tnenglp", "pkenglp"}) blast.Add("BLAS", engine, LoopingVoc(200));
  tree->Put(path, VrfBytes(blast));
}

// A speech library at `path`: each line spoken as its own name.
template <typename Lines>
void AddSpeechLibrary(FileTree* tree, const std::string& path, const Lines& lines) {
  VrfWriter speech;
  for (const char* line : lines) speech.Add("VOIC", line, SpeechVoc(line));
  tree->Put(path, VrfBytes(speech));
}

// The briefings of the installation's missions (in `missions`, each the
// tests' one-page briefing) ask for the narration of page 1 as the page
// starts; where the front end is (`spoken`), both officers speak it:
// Velisko when the mission is briefed as a historic one, Oruun as a tour's
// ("TALK/<officer>/<mission>.P01" at the installation's root, the
// mission's name spoken). The room opens the narration in its own edition's
// installation: the 1993 missions, briefed in the 1994 front end, are
// spoken from the 1994 installation, which has missions of the same names.
void AddBriefingNarration(FileTree* tree, const std::string& missions, bool spoken) {
  const std::string plain = Text(FlightBriefing()), narrated = Text(FlightBriefing(1));
  std::vector<std::string> names;
  for (const auto& [path, bytes] : tree->files())
    if (path.size() > missions.size() + 4 && path.compare(0, missions.size(), missions) == 0 &&
        path.compare(path.size() - 4, 4, ".BRF") == 0 && bytes == plain)
      names.push_back(path.substr(missions.size(), path.size() - missions.size() - 4));
  for (const std::string& name : names) {
    tree->Put(missions + name + ".BRF", narrated);
    if (!spoken) continue;
    std::string line = name + " briefing";
    for (char& c : line) c = (char)std::tolower((unsigned char)c);
    for (const char* officer : {"VELISKO", "ORUUN"})
      tree->Put(std::string("TALK/") + officer + "/" + name + ".P01", Text(SpeechVoc(line)));
  }
}

// The DOS governor film's lines (its speech library "gv2spch.vrf").
const char* const kGovernorLines[] = {"pelmur0", "pelmur1", "pelmur2", "malvek1", "malvek2"};

// What the 1998 films' libraries show, by library: a title for the card
// every film of the library plays on.
const struct {
  const char* library;
  const char* title;
} kFilmLibraries98[] = {
    {"logo640.vrf", "Kestra"},           {"intro1.vrf", "The Opening"},       {"intro2.vrf", "The Attack"},
    {"br1_640.vrf", "On the Bridge"},    {"br2_640.vrf", "On the Bridge"},
    {"hgr3_640.vrf", "Flagship Hangar"}, {"shot7640.vrf", "Battle"},          {"b1b_640.vrf", "Formation"},
    {"b2_640.vrf", "Battle"},            {"b3_640.vrf", "Battle"},            {"b4_640.vrf", "Battle"},
    {"klogo.vrf", "Kestra"},             {"totr_640.vrf", "Transit"},         {"flet_640.vrf", "The Fleet"},
    {"sab1.vrf", "Sabotage"},            {"sab2.vrf", "Sabotage"},            {"gfire.vrf", "Under Fire"},
    {"ghdone.vrf", "Station Taken"},     {"ghbay.vrf", "Station Bay"},        {"ghland.vrf", "Landing"},
    {"moravek.vrf", "Moravek"},          {"ghboom.vrf", "Station Lost"},      {"tolvan1.vrf", "Tolvan"},
    {"tolvan2.vrf", "Tolvan"},           {"tolvan3.vrf", "Tolvan"},           {"outpost.vrf", "The Outpost"},
    {"plans.vrf", "The Plans"},          {"assault.vrf", "Assault"},          {"rescue64.vrf", "Rescue"},
    {"tort640.vrf", "Captured"},         {"med640.vrf", "Sick Bay"},          {"death640.vrf", "Lost in Action"},
    {"awards64.vrf", "Awards"},          {"dock.vrf", "Docking"},             {"leave1.vrf", "Departure"},
    {"leave2.vrf", "Departure"},         {"gov1.vrf", "The Governor"},        {"gov2.vrf", "The Governor"},
    {"boom.vrf", "Explosion"},           {"skarn.vrf", "Skarn"},              {"dintro.vrf", "Arrival"},
    {"probe.vrf", "The Probe"},          {"sunshot.vrf", "Sun Shot"},
};

// The films played in the framework's low-resolution mode (320 x 200): the
// libraries of the low-resolution modules, and the fleet film of scene 188.
bool LowResolutionFilm(const std::string& library, const std::string& film) {
  static const char* const kLow[] = {"assault.vrf", "dintro.vrf", "boom.vrf",    "gfire.vrf",   "dock.vrf",
                                     "ghbay.vrf",   "ghboom.vrf", "ghdone.vrf",  "ghland.vrf",  "gov1.vrf",
                                     "gov2.vrf",    "sab1.vrf",   "sab2.vrf",    "moravek.vrf", "tolvan1.vrf",
                                     "tolvan2.vrf", "tolvan3.vrf", "outpost.vrf", "plans.vrf",  "leave1.vrf",
                                     "leave2.vrf",  "skarn.vrf",  "probe.vrf"};
  if (film == "plans3_f") return true;
  for (const char* low : kLow)
    if (library == low) return true;
  return false;
}

// The speech cues of `film`, if it speaks, on the actor of `script` (its
// first frame's records written): the actor takes code 50, on which the
// film's module hears its cues, and word 0; each line's cue is its word for
// one frame, the lines twelve frames apart from the fourth.
void AddSpeechCues98(const std::string& film, FilmScript* script) {
  for (const SpeakingFilm98& spoken : kSpeakingFilms98) {
    if (film != spoken.film) continue;
    script->Record(9, {50}).Record(10, {0});
    for (size_t i = 0; i < spoken.lines.size(); ++i) {
      const int16_t frame = (int16_t)(4 + 12 * i);
      script->Stamp(frame).Record(10, {(int16_t)(spoken.first_cue + i)});
      script->Stamp((int16_t)(frame + 1)).Record(10, {0});
    }
  }
}

// The speech libraries of the films that keep their own: each line a short
// voice of our own, two syllables of its name (the installation stays
// small).
void AddFilmSpeech98(FileTree* tree) {
  if (!tree->Has("Kestra Data/RESOURCE/TOTR_640.VRF")) return;
  std::map<std::string, VrfWriter> libraries;
  for (const SpeakingFilm98& film : kSpeakingFilms98)
    for (const char* line : film.lines) libraries[film.library].Add("VOIC", line, SpeechVoc(std::string(line, 2)));
  for (const auto& [library, speech] : libraries) tree->Put(std::string("Kestra Data/RESOURCE/") + library, VrfBytes(speech));
}

// The credits at the end of the opening: their film stamps a starry sky
// into the backdrop they draw their text column over (the tests' square
// left a black screen with a small blue square for the quarter of a minute
// the credits run, which read as a hang), and their text rises over it:
// headed paragraphs, then the closing caption.
void AddCredits98(FileTree* tree) {
  const std::string path = "Kestra Data/RESOURCE/CREDITS.VRF";
  if (!tree->Has(path)) return;
  VrfWriter writer;
  writer.Add("DELT", "crdtsky", Backdrop(640, 480, 77).Delt(0, 0));
  FilmScript sky;
  sky.Stamp(0).Record(4, {0, 0, 0, 0}).Record(13, {1}).Record(9, {20}).End();
  writer.Add("FILM", "crdts_f", FilmBuilder(12).Object("DELT", "crdtsky", 3, sky).Build());
  writer.Add("TEXT", "credits",
             BuildTextResource({{"Vantis", "plays the Kestra games", "from the player's own installations"},
                                {"This demo", "pictures, films, music and speech", "made by the synthetic installation tool"},
                                {"Its fonts", "DejaVu Sans"},
                                {"Thank you for flying", "the Kestra demo"}}));
  tree->Put(path, Text(writer.Build()));
}

// The 1998 films of our own in place of the tests' coloured squares: each
// film runs kFilm98Frames frames; a card with the library's title over a
// starry deck, the film's own name under it and a craft, a lit hull with
// its markings, crossing the card. None carries an actor code: every frame
// repaints the whole picture. The credits have their own (AddCredits98).
bool AddFilms98(FileTree* tree, std::string* error) {
  AddCredits98(tree);
  std::map<std::string, std::vector<std::string>> libraries;
  auto add = [&](const std::string& library, const std::string& film) {
    std::vector<std::string>& films = libraries[library];
    if (std::find(films.begin(), films.end(), film) == films.end()) films.push_back(film);
  };
  for (const SquareFilm& film : kTransitFilms) add("totr_640.vrf", film.film);
  // The opening's logo and first film, and the bridge film after it.
  add("logo640.vrf", "logo640f");
  add("intro1.vrf", "opening");
  add("br1_640.vrf", kBridgeFilm.film);
  for (int i = 0; i < kSceneFilmCount; ++i) add(kSceneFilms[i].library, kSceneFilms[i].film);
  Canvas craft(56, 18, kArtSpace);
  craft.Ramp(4, 4, 52, 14, kArtMetalRamp + 12, 8);
  craft.Fill(0, 7, 6, 11, kArtAmberRamp + 12);  // the engine's glow
  craft.Fill(40, 2, 50, 4, kArtCyanRamp + 10);  // a marking on the fin
  craft.Fill(20, 8, 32, 10, kArtRedRamp + 10);  // the hull's stripe
  const std::vector<uint8_t> craft_image = craft.Delt(0, 0, kArtSpace);
  uint32_t seed = 60;
  for (const auto& [library, films] : libraries) {
    if (library == "credits.vrf") continue;
    const char* title = library.c_str();
    for (const auto& known : kFilmLibraries98)
      if (library == known.library) title = known.title;
    VrfWriter writer;
    writer.Add("DELT", "filmcraf", craft_image);
    bool cards[2] = {false, false};
    for (const std::string& film : films) {
      const bool low = LowResolutionFilm(library, film);
      const int width = low ? 240 : 400, height = low ? 120 : 200;
      const int left = low ? 40 : 120, top = low ? 30 : 120;
      const std::string card = low ? "cardlo" : "cardhi";
      if (!cards[low]) {
        Canvas picture = Backdrop(width, height, seed++);
        picture.Plate(0, 0, width, low ? 22 : 34, kArtMetalRamp + 8);
        if (!picture.Label(0, 0, width, low ? 22 : 34, title, low ? 14 : 22, kArtAmberRamp + 15))
          return FontMissing(error);
        writer.Add("DELT", card, picture.Delt(0, 0));
        cards[low] = true;
      }
      Canvas name(width, low ? 14 : 20, kArtSpace);
      if (!name.Label(0, 0, width, name.height(), film, low ? 10 : 14, kArtWhite)) return FontMissing(error);
      const std::string caption = "title" + std::to_string(&film - films.data());
      writer.Add("DELT", caption, name.Delt(0, 0, kArtSpace));
      FilmScript card_script, name_script, cross;
      card_script.Stamp(0).Record(4, {(int16_t)left, (int16_t)top, 0, 0}).Record(13, {1}).Record(6, {100}).End();
      name_script.Stamp(0).Record(4, {(int16_t)left, (int16_t)(top + height + 4), 0, 0}).Record(13, {1});
      AddSpeechCues98(film, &name_script);
      name_script.End();
      const int16_t speed = (int16_t)((width - 56) / kFilm98Frames);
      cross.Stamp(0).Record(4, {(int16_t)left, (int16_t)(top + height * 9 / 16), 0, 0}).Record(5, {speed, 0, 0, 0});
      cross.Record(13, {1}).Record(6, {50}).End();
      FilmBuilder built(kFilm98Frames);
      built.Object("DELT", card, 3, card_script).Object("DELT", caption, 3, name_script);
      built.Object("DELT", "filmcraf", 3, cross);
      writer.Add("FILM", film, built.Build());
    }
    std::string name;
    for (char c : library) name.push_back((char)std::toupper((unsigned char)c));
    tree->Put("Kestra Data/RESOURCE/" + name, Text(writer.Build()));
  }
  return true;
}

// The tours' opening crawls, one for each tour the installation holds: the
// crawl of the pilot's current tour t is the text "todtxt<t + 1>" (the
// fixture's library held only "todtxt2", under the first tour's words, so
// the second tour opened on "THE FIRST TOUR" and the others on nothing).
std::string AddTourCrawls(std::string library) {
  for (size_t t = 0; t < std::size(kTourCrawlTitles); ++t) {
    std::string name = kTourNames[t];
    for (char& c : name) c = (char)std::toupper((unsigned char)c);
    const std::vector<std::string> tour = {kTourCrawlTitles[t], " ", name, " ",
                                           "Raiders strike", "the outer lanes", " ", "The fleet sends",
                                           "its newest pilots", "to hold the line", " ", "Report to the",
                                           "briefing room", " ", "Good hunting, pilot", " ", " ", " "};
    library = ReplaceVrfResource(library, "TEXT", "todtxt" + std::to_string(t + 1), BuildTextResource({tour}));
  }
  return library;
}

// The title screen's crawl (both editions): lines of our own in DejaVu
// Sans in place of the fixture's block letters (the crawl colours them
// from the screen's palette as they recede).
bool PaintTitleCrawl(FileTree* tree, const std::string& path, std::string* error) {
  if (!tree->Has(path)) return true;
  std::vector<uint8_t> font = ArtFont(16);
  if (font.size() < 16) return FontMissing(error);
  const std::vector<std::string> lines = {"KESTRA", " ", "A flight of our own", " ", "Written from the formats",
                                          "for trying Vantis", "without game data", " ", "Pictures painted by",
                                          "the installation tool", " ", "Letters in DejaVu Sans", " ",
                                          "Songs of our own", " ", "Welcome aboard, pilot", " ", " "};
  std::string library = ReplaceVrfResource(tree->Get(path), "FONT", "helv-20", font);
  library = ReplaceVrfResource(library, "TEXT", "title", BuildTextResource({lines}));
  library = AddTourCrawls(library);
  tree->Put(path, library);
  return true;
}

// The tours' mission lists ("tour1" to "tour3") in the mission library at
// `path`, with the tour desk's texts `tours`: every operation of each tour
// names the flight's mission, so whichever tour a player picks and however
// far it goes, the operation launches a mission the installation holds (24
// entries: an operation's mission is a byte index, none past 23). A list
// is the bases, the titles, then a description paragraph for each mission.
void AddTourMissions(FileTree* tree, const std::string& path, const std::vector<uint8_t>& tours) {
  if (!tree->Has(path)) return;
  std::string library = ReplaceVrfResource(tree->Get(path), "TEXT", "tours", tours);
  for (int t = 0; t < (int)kTourNames.size(); ++t) {
    std::vector<std::vector<std::string>> paragraphs(2);
    for (int o = 0; o < 24; ++o) {
      paragraphs[0].push_back(kFlightMissionBase);
      paragraphs[1].push_back(kTourNames[(size_t)t] + " " + std::to_string(o + 1));
      paragraphs.push_back({"Operation " + std::to_string(o + 1) + " of " + kTourNames[(size_t)t]});
    }
    library = ReplaceVrfResource(library, "TEXT", "tour" + std::to_string(t + 1), BuildTextResource(paragraphs));
  }
  tree->Put(path, library);
}

// The 1998 front end's own parts beside the room pictures (below).
bool PaintFrontEndParts98(FileTree* tree, std::string* error);
bool PaintReplayPanels(FileTree* tree, bool dos, std::string* error);

// A room's film of our own: the view, then each actor shown at (0, 0) (its
// pictures carry their places) at its z-plane, with its actor code (0 none).
struct FilmActor98 {
  const char* type;
  std::string name;
  int16_t z, code;
};
std::vector<uint8_t> RoomFilm98(const std::vector<FilmActor98>& actors) {
  FilmBuilder film(2);
  FilmScript view;
  view.Stamp(0).End();
  film.Object("VIEW", "v", 2, view);
  for (const FilmActor98& a : actors) {
    FilmScript script;
    script.Stamp(0).Record(4, {0, 0, 0, 0}).Record(6, {a.z});
    if (a.code) script.Record(9, {a.code});
    script.Record(13, {1}).End();
    film.Object(a.type, a.name, 3, script);
  }
  return film.Build();
}

// The 1998 rooms' missing furniture, room by room. Each room draws its
// own texts, lists and pictures (the combat room's monitor, the briefing's
// map, the tech room's hologram display, the proving ground's monitor) at
// z-planes in front of its picture, and draws its picture once; the
// fixtures' rooms put "back" in front of everything (z-plane 0), under a
// name and code no room keeps from redrawing, so every room drew over what
// it had written. Here each room's picture goes behind under the name or
// code its room draws once, and the data each room reads is written.
const char kResources98[] = "Kestra Data/RESOURCE/";

std::vector<uint8_t> DoorFrames(const SpotRect& spot, int16_t x, int16_t y, int frames, bool closed_last);

// A mission of a list: its title and the two lines of its description.
struct ListedMission98 {
  const char* title;
  const char* line1;
  const char* line2;
};
// A mission list of the mission library: each entry flies the
// installation's mission; the bases, the titles, then each description.
std::vector<uint8_t> MissionList98(const std::vector<ListedMission98>& missions) {
  std::vector<std::vector<std::string>> paragraphs(2);
  for (const ListedMission98& mission : missions) {
    paragraphs[0].push_back(kFlightMissionBase);
    paragraphs[1].push_back(mission.title);
    paragraphs.push_back({mission.line1, mission.line2});
  }
  return BuildTextResource(paragraphs);
}

// Every craft's historic missions.
const std::vector<ListedMission98> kHistoricMissions98 = {{"Patrol", "Fly the patrol route", "and report contacts"},
                                                          {"Escort", "Guard the freighters", "to the jump point"},
                                                          {"Strike", "Hit the raiders' base", "and come home"}};

// The briefing map's icon sets hold a frame for every craft type at either
// zoom (types 1 to 25 near, then far in two runs, the last from frame 108).
constexpr size_t kBriefingIconFrames = 140;

// The tech room's craft: name, role, speed, the hologram's shape and the
// colour of its lit part.
struct TechCraft98 {
  const char* name;
  const char* hologram;
  const char* role;
  const char* speed;
  int length, span;
  uint8_t part;
};
const TechCraft98 kTechCraft98[4] = {
    {"Kestra", "bp_kestr", "A fast fighter", "Speed 100 TAVU", 40, 70, kArtAmberRamp + 14},
    {"Palisk", "bp_palsk", "A heavy bomber", "Speed 80 TAVU", 48, 90, kArtGreenRamp + 14},
    {"Teslin", "bp_tesln", "A light fighter", "Speed 120 TAVU", 34, 56, kArtRedRamp + 14},
    {"Dorvan", "bp_dorvn", "A gunship", "Speed 90 TAVU", 44, 80, kArtAmberRamp + 8},
};

// The proving ground's course levels.
const std::vector<ListedMission98> kCourseLevels98 = {{"Gate Run", "Fly through the gates", "in order"},
                                                      {"Slalom", "Weave between the buoys", "without a scratch"},
                                                      {"Gauntlet", "Gates under fire", "from the towers"}};

// The doors of the combat room, the briefing and the tech room: their
// libraries, their actors' names (the combat room finds its doors by their
// codes 4 and 5, the others by name) and their spots.
struct RoomDoors98 {
  const char* library;
  const char* left;
  const char* right;
  const NamedSpot* spots;
};
const RoomDoors98 kRoomDoors98[3] = {{"COMBAT64.VRF", "cb_doorl", "cb_doorr", kCombatRoomSpots},
                                     {"BRIEF640.VRF", "bdoor_l", "bdoor_r", kBriefingRoomSpots},
                                     {"BP640.VRF", "bp_doorl", "bp_doorr", kTechRoomSpots}};

// The combat room's still (actor code 1) behind its monitor (z-planes 100
// to 140), its doors (codes 4 and 5, in front of the still), and three missions for every craft of the historic list, so that
// the mission buttons choose among them.
void FurnishCombatRoom98(FileTree* tree) {
  const std::string room = std::string(kResources98) + "COMBAT64.VRF";
  if (tree->Has(room))
    tree->Put(room, ReplaceVrfResource(tree->Get(room), "FILM", "combat",
                                       RoomFilm98({{"DELT", "back", 200, 1},
                                                   {"ANIM", kRoomDoors98[0].left, 150, 4},
                                                   {"ANIM", kRoomDoors98[0].right, 150, 5}})));
  const std::string missions = std::string(kResources98) + "MISSIONS.VRF";
  if (!tree->Has(missions)) return;
  std::string library = tree->Get(missions);
  for (int craft = 1; craft <= 6; ++craft)
    library = ReplaceHeldText(library, ("hist" + std::to_string(craft)).c_str(), MissionList98(kHistoricMissions98));
  tree->Put(missions, library);
}

// A briefing map's icon set in one colour group's tint: the same small
// craft for every frame the map asks for, an arrowhead 11 wide, nose up,
// centred on its own middle.
std::vector<uint8_t> MapCraftIcons(uint8_t tint) {
  Canvas craft(11, 11, kArtSpace);
  for (int y = 0; y < 11; ++y) {
    const int half = y / 2;
    craft.Fill(5 - half, y, 6 + half, y + 1, y == 10 ? (uint8_t)(kArtMetalRamp + 28) : tint);
  }
  return BuildAnim(std::vector<std::vector<uint8_t>>(kBriefingIconFrames, craft.Delt(-5, -5, kArtSpace)));
}

// The briefing's picture as the room's backdrop ("br_bg_f", which it draws
// once) behind its page (z-plane 90) and the officer's corner (200), and
// the map's craft icons: a small craft in each colour group's tint (green
// friends, red foes, cyan the rest) for every frame the map asks for.
void FurnishBriefingRoom98(FileTree* tree) {
  const std::string room = std::string(kResources98) + "BRIEF640.VRF";
  if (!tree->Has(room)) return;
  // The picture moves from the DELT "back" into the one-frame ANIM.
  VrfWriter moved;
  std::string back;
  for (const VrfEntry& entry : VrfEntries(tree->Get(room))) {
    if (entry.type == "DELT" && entry.name == "back") back = entry.data;
    else moved.Add(entry.type.c_str(), entry.name, entry.data.data(), entry.data.size());
  }
  if (back.empty()) return;
  std::string library = ReplaceVrfResource(Text(moved.Build()), "ANIM", "br_bg_f",
                                           BuildAnim({std::vector<uint8_t>(back.begin(), back.end())}));
  for (const char* film : {"briefdf4", "briefaf4"})
    library = ReplaceVrfResource(library, "FILM", film,
                                 RoomFilm98({{"ANIM", "br_bg_f", 300, 0}, {"ANIM", kRoomDoors98[1].left, 250, 0},
                                             {"ANIM", kRoomDoors98[1].right, 250, 0}}));
  const struct {
    const char* name;
    uint8_t tint;
  } kIcons[3] = {{"iconsg64", kArtGreenRamp + 14}, {"iconsr64", kArtRedRamp + 14}, {"iconsb64", kArtCyanRamp + 14}};
  for (const auto& icon : kIcons) library = ReplaceVrfResource(library, "ANIM", icon.name, MapCraftIcons(icon.tint));
  tree->Put(room, library);
}

// The missions' briefings in `missions` (each the tests' narrated one-page
// briefing) with a page of their own: the mission's title over the map, the
// map with the mission's craft (the player's flight and its wing in green,
// the raiders in red) and the orders under it, in the areas `layout` gives
// them. The page still shows its orders in area 1 as text 1, which asks for
// the narration of page 1.
void AddBriefingMaps(FileTree* tree, const std::string& missions, const BriefingLayout& layout) {
  const std::string narrated = Text(FlightBriefing(1));
  BriefingFileSpec spec;
  const struct {
    int16_t type;
    const char* name;
    int16_t x, y;
  } kIcons[] = {{(int16_t)kFlightPlayerCraft, "Leader", -300, -500},
                {(int16_t)kFlightWingCraft, "Wing", 300, -500},
                {(int16_t)kFlightOpponentCraft, "Raiders", 0, 700}};
  for (const auto& i : kIcons) {
    BriefingIcon icon;
    icon.type = i.type;
    icon.name = i.name;
    icon.x[0] = i.x, icon.y[0] = i.y;
    icon.player_flag = i.type == kFlightPlayerCraft;
    spec.icons.push_back(icon);
  }
  spec.layouts = {layout};
  spec.pages[0].words = BriefingScript({{0, 11, 0}, {0, 12, 1}});
  spec.mission_texts[0] = "Patrol";
  spec.texts = {{">Patrol", {}}, {"Fly the patrol route with your wing and report the raiders.", {}}};
  const std::vector<uint8_t> bytes = spec.Bytes();
  std::vector<std::string> briefings;
  for (const auto& [path, held] : tree->files())
    if (path.compare(0, missions.size(), missions) == 0 && held == narrated) briefings.push_back(path);
  for (const std::string& path : briefings) tree->Put(path, Text(bytes));
}

// The 1998 page's areas at half resolution (210 x 165): the title, the map
// under it (the room moves it below the title) and the orders below.
void AddBriefingMaps98(FileTree* tree) {
  BriefingLayout layout;
  layout.areas[0] = {2, 4, 22, 206, 1};
  layout.areas[1] = {0, 4, 165, 206, 1};
  layout.areas[4] = {0, 4, 100, 206, 1};
  AddBriefingMaps(tree, "Kestra Data/MISSION/", layout);
}

// The tech room's picture behind the hologram (which the room loads at
// z-plane 0), its texts ("bptxt640": the craft, then each craft's pages of
// a title and four lines; a line the page leaves blank is "-", since an
// empty string ends its paragraph and with it the craft's pages) and the
// holograms of its craft in "ships640.vrf":
// each turning in twelve frames, its outline cyan and its own part lit in
// the craft's colour.
void FurnishTechRoom98(FileTree* tree) {
  const std::string room = std::string(kResources98) + "BP640.VRF";
  if (!tree->Has(room)) return;
  std::string library = ReplaceVrfResource(tree->Get(room), "FILM", "bprint_5",
                                           RoomFilm98({{"DELT", "back", 300, 0}, {"ANIM", kRoomDoors98[2].left, 250, 0},
                                                       {"ANIM", kRoomDoors98[2].right, 250, 0}}));
  std::vector<std::vector<std::string>> text(2);
  VrfWriter ships;
  for (const TechCraft98& craft : kTechCraft98) {
    text[0].push_back(craft.name);
    text.push_back({"Overview", std::string("The ") + craft.name + " seats one pilot.", craft.role,
                    "Built at the yards", "of our own fleet.", "Engines", "Two main drives", craft.speed, "-", "-"});
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < 12; ++f) {
      const double turn = std::cos(f * 3.14159265 / 6);
      const int cx = 333, cy = 205;
      Canvas hologram(200, 140, kArtSpace);
      for (int y = -craft.length; y <= craft.length; ++y) {
        // A tapered hull, point upward and broadest at its tail, its breadth scaled by `turn`.
        const int half = (int)(std::abs(turn) * (craft.span * (y + craft.length)) / (2 * craft.length)) + 1;
        const uint8_t ink = (uint8_t)(kArtCyanRamp + ((y + craft.length) % 8 == 0 ? 15 : 11));
        hologram.Set(100 - half, 70 + y, ink);
        hologram.Set(100 + half, 70 + y, ink);
        if ((y + craft.length) % 8 == 0)
          hologram.Fill(100 - half, 70 + y, 100 + half + 1, 71 + y, (uint8_t)(kArtCyanRamp + 7));
      }
      hologram.Fill(96, 70 - craft.length / 2, 105, 70 + craft.length / 3, craft.part);
      frames.push_back(hologram.Delt((int16_t)(cx - 100), (int16_t)(cy - 70), kArtSpace));
    }
    ships.Add("ANIM", craft.hologram, BuildAnim(frames));
  }
  library = ReplaceVrfResource(library, "TEXT", "bptxt640", BuildTextResource(text));
  tree->Put(room, library);
  tree->Put(std::string(kResources98) + "SHIPS640.VRF", Text(ships.Build()));
}

// The proving ground: its picture is the room's "train" (drawn once, in
// the room's view frame at z-plane 80); the monitor's housing its "screen"
// round the glass, which the room erases to black each frame and writes on;
// its doors light as they open ("ldoor", "rdoor"); and the course's levels
// ("level" in the mission library: each the flight's mission, its title
// and its description).
void FurnishProvingGround98(FileTree* tree) {
  const std::string room = std::string(kResources98) + "TRAIN640.VRF";
  if (tree->Has(room)) {
    std::string library = RenameFilmDelt(tree->Get(room), "train", "back", "train");
    const SpotRect glass = {156, 78, 473, 279};
    Canvas housing(glass.right - glass.left + 16, glass.bottom - glass.top + 16, kArtSpace);
    housing.Plate(0, 0, housing.width(), housing.height(), kArtMetalRamp + 14);
    housing.Fill(6, 6, housing.width() - 6, housing.height() - 6, kArtSpace);
    housing.Fill(housing.width() / 2 - 4, housing.height() - 5, housing.width() / 2 + 4, housing.height() - 2,
                 kArtGreenRamp + 14);  // the power lamp
    // The glass is stored black: the room draws its picture again when a
    // door gives way to the buttons, and its screen after it.
    library = ReplaceVrfResource(library, "ANIM", "screen",
                                 BuildAnim({housing.Delt((int16_t)(glass.left - 8), (int16_t)(glass.top - 8))}));
    for (int d = 0; d < 2; ++d)
      library = ReplaceVrfResource(library, "ANIM", d ? "rdoor" : "ldoor",
                                   DoorFrames(kTrainingRoomSpots[d].spot, 0, 0, 4, false));
    library = ReplaceVrfResource(library, "FILM", "train",
                                 RoomFilm98({{"DELT", "train", 80, 0}, {"ANIM", "screen", 70, 0},
                                             {"ANIM", "ldoor", 65, 0}, {"ANIM", "rdoor", 65, 0}}));
    tree->Put(room, library);
  }
  const std::string missions = std::string(kResources98) + "MISSIONS.VRF";
  if (!tree->Has(missions)) return;
  tree->Put(missions, ReplaceVrfResource(tree->Get(missions), "TEXT", "level", MissionList98(kCourseLevels98)));
}

// ---------------------------------------------------------------------------
// The 1998 rooms' remaining pictures: the monitors' star fields, the combat
// room's enemy previews, the proving ground's presentation craft and its
// makers' emblems, the briefing map's stars and radar, and the doors of the
// combat room, the briefing and the tech room.

Canvas SideCraft(int width, uint8_t stripe, int frame);
void DrawMapSymbol(Canvas* c, int cx, int cy, int map_class, int size, uint8_t ink);

// The monitors' star field ("stars" of the combat room and the proving
// ground), 640 wide and as tall as the monitor, which both rooms scroll in
// two copies side by side; placed at `top` (the combat room puts its actor
// 78 rows above the monitor's top row, the proving ground at it). Its stars
// are steel and pale cyan, not white: the monitors print their texts in
// white over them.
std::vector<uint8_t> MonitorStars98(int16_t top) {
  Canvas stars(640, 202, kArtSpace);
  stars.Stars(0, 0, 640, 202, 200, 98);
  for (int y = 0; y < stars.height(); ++y)
    for (int x = 0; x < stars.width(); ++x)
      if (stars.At(x, y) != kArtSpace)
        stars.Set(x, y, stars.At(x, y) == kArtWhite ? (uint8_t)(kArtCyanRamp + 10) : (uint8_t)(kArtMetalRamp + 20));
  return stars.Delt(0, top, kArtSpace);
}

// A craft seen from the side, `width` long, in two frames (its drive dim,
// then bright), (x, y) from its actor's place: an image placed there
// (`padded` false), or one that starts at the actor's place with the craft
// (x, y) into it, as a picture the room scales must (the scaled drawing
// leaves out the rows and columns of an image that does not start at its
// actor's place).
std::vector<uint8_t> SideCraftAnim(int width, uint8_t stripe, int16_t x, int16_t y, bool padded = false) {
  std::vector<std::vector<uint8_t>> frames;
  for (int frame = 0; frame < 2; ++frame) {
    const Canvas craft = SideCraft(width, stripe, frame);
    if (!padded) {
      frames.push_back(craft.Delt(x, y, kArtSpace));
      continue;
    }
    Canvas placed(x + craft.width(), y + craft.height(), kArtSpace);
    for (int row = 0; row < craft.height(); ++row)
      for (int column = 0; column < craft.width(); ++column) placed.Set(x + column, y + row, craft.At(column, row));
    frames.push_back(placed.Delt(0, 0, kArtSpace));
  }
  return BuildAnim(frames);
}

// A door's lintel and sill across its spot, steel with red lamps while it
// is shut, lit amber as it opens (frame 0 shut, the last open): the rest of
// the spot is left clear, so that the door's named plate shows through.
std::vector<uint8_t> LintelDoorFrames(const SpotRect& spot, int frames) {
  const int width = spot.right - spot.left, height = spot.bottom - spot.top;
  std::vector<std::vector<uint8_t>> all;
  for (int frame = 0; frame < frames; ++frame) {
    const int lit = frame * 15 / (frames - 1);
    const uint8_t face = lit ? (uint8_t)(kArtAmberRamp + std::max(8, lit)) : (uint8_t)(kArtMetalRamp + 14);
    const uint8_t lamp = lit ? (uint8_t)(kArtAmberRamp + 15) : (uint8_t)(kArtRedRamp + 8);
    Canvas door(width, height, kArtSpace);
    door.Fill(0, 0, width, 8, face);
    door.Fill(0, height - 5, width, height, face);
    door.Fill(0, 7, width, 8, kArtMetalRamp + 4);
    for (int lx : {3, width / 2 - 3, width - 9}) door.Fill(lx, 2, lx + 6, 6, lamp);
    all.push_back(door.Delt((int16_t)spot.left, (int16_t)spot.top, kArtSpace));
  }
  return BuildAnim(all);
}

// The combat room's enemy previews ("cbr-fght", "cbr-intr", "cbr-bomb"),
// each a raider with a red stripe, clear of the lines the monitor types
// beside it: the fighter and the bomber on the right of the monitor, the
// interceptor on the left. The room draws an actor at its place less the
// monitor's corner (156, 78), where it first puts them; once one has
// shown, at (158, 80) (the bomber at (214, 114)): each picture carries its
// place on the window.
void PaintCombatMonitor98(std::string* library) {
  const struct {
    const char* name;
    int width;
    int16_t x, y;
  } kEnemies[3] = {{"cbr-fght", 96, 338, 148}, {"cbr-intr", 90, 174, 148}, {"cbr-bomb", 110, 285, 130}};
  for (const auto& e : kEnemies)
    *library = ReplaceVrfResource(*library, "ANIM", e.name, SideCraftAnim(e.width, kArtRedRamp + 12, e.x, e.y));
  *library = ReplaceVrfResource(*library, "DELT", "stars", MonitorStars98(156));
}

// The proving ground's monitor: the star field, the four craft it presents
// ("kestra", "palisk", "teslin", "dorvan", each with its own stripe, left
// of the data panel that slides in on the right), and the makers' emblems
// the data panel shows above the craft's name ("orlin", "concord").
bool PaintTrainingMonitor98(std::string* library, std::string* error) {
  *library = ReplaceVrfResource(*library, "DELT", "stars", MonitorStars98(78));
  const struct {
    const char* name;
    uint8_t stripe;
  } kCraft[4] = {{"kestra", kArtAmberRamp + 14},
                 {"palisk", kArtGreenRamp + 13},
                 {"teslin", kArtCyanRamp + 13},
                 {"dorvan", kArtAmberRamp + 9}};
  for (const auto& c : kCraft) *library = ReplaceVrfResource(*library, "ANIM", c.name, SideCraftAnim(120, c.stripe, 40, 70, true));
  for (const char* maker : {"Orlin", "Concord"}) {
    Canvas emblem(84, 52, kArtSpace);
    emblem.Plate(0, 0, 84, 52, maker[0] == 'O' ? kArtAmberRamp + 5 : kArtCyanRamp + 4);
    if (!emblem.Label(0, 4, 84, 48, maker, 14, kArtWhite)) return FontMissing(error);
    std::string name = maker;
    name[0] = (char)std::tolower((unsigned char)name[0]);
    *library = ReplaceVrfResource(*library, "DELT", name, emblem.Delt(0, 0));
  }
  return true;
}

// The briefing map's pictures: the star field behind a space map
// ("stars640", drawn at the map's corner), and the selected craft's radar
// ("radar640", a frame a craft type, the last for the types it has no
// frame of), a green scope with the type's symbol in the readout box.
void PaintBriefingMap98(std::string* library) {
  Canvas stars(420, 330, kArtSpace);
  stars.Stars(0, 0, 420, 330, 150, 91);
  *library = ReplaceVrfResource(*library, "ANIM", "stars640", BuildAnim({stars.Delt(0, 0, kArtSpace)}));
  std::vector<std::vector<uint8_t>> radar;
  for (int frame = 0; frame < 26; ++frame) {
    Canvas scope(64, 48, kArtGreenRamp + 1);
    scope.Plate(0, 0, 64, 48, kArtGreenRamp + 1);
    scope.Fill(4, 23, 60, 25, kArtGreenRamp + 5);
    DrawMapSymbol(&scope, 32, 24, std::min(frame + 1, 25), 21, kArtGreenRamp + 15);
    radar.push_back(scope.Delt(35, 14));  // under the readout's line, in the middle of its box
  }
  *library = ReplaceVrfResource(*library, "ANIM", "radar640", BuildAnim(radar));
}

bool FurnishRoomPictures98(FileTree* tree, std::string* error) {
  for (const RoomDoors98& doors : kRoomDoors98) {
    const std::string path = std::string(kResources98) + doors.library;
    if (!tree->Has(path)) continue;
    std::string library = tree->Get(path);
    library = ReplaceVrfResource(library, "ANIM", doors.left, LintelDoorFrames(doors.spots[0].spot, 4));
    library = ReplaceVrfResource(library, "ANIM", doors.right, LintelDoorFrames(doors.spots[1].spot, 4));
    if (doors.spots == kCombatRoomSpots) PaintCombatMonitor98(&library);
    if (doors.spots == kBriefingRoomSpots) PaintBriefingMap98(&library);
    tree->Put(path, library);
  }
  const std::string training = std::string(kResources98) + "TRAIN640.VRF";
  if (!tree->Has(training)) return true;
  std::string library = tree->Get(training);
  if (!PaintTrainingMonitor98(&library, error)) return false;
  tree->Put(training, library);
  return true;
}

bool Playable98(FileTree* tree, std::string* error) {
  if (!PaintTitleCrawl(tree, "Kestra Data/RESOURCE/TITLE.VRF", error)) return false;
  if (!PlayableShell(tree, "Kestra Data/RESOURCE/KESTRA.VRF", false, error)) return false;
  AddTourMissions(tree, "Kestra Data/RESOURCE/MISSIONS.VRF", TourTexts());
  std::vector<uint8_t> picture;
  const std::string concourse = "Kestra Data/RESOURCE/MM640.VRF";
  if (tree->Has(concourse)) {
    if (!Screen(false, "Concourse", kConcourseSpots, 7, 1, &picture, error)) return false;
    std::string library = ReplaceVrfResource(tree->Get(concourse), "DELT", "mainmen1", picture);
    // The plate the concourse writes the name of the hot spot under the
    // pointer on, at the foot of the screen.
    Canvas title(300, 34, kArtMetalRamp + 8);
    title.Plate(0, 0, 300, 34, kArtMetalRamp + 8);
    tree->Put(concourse, ReplaceVrfResource(library, "DELT", "mm-ttlol", title.Delt(170, 436)));
  }
  const std::string registration = "Kestra Data/RESOURCE/REGIS640.VRF";
  if (tree->Has(registration)) {
    if (!Screen(false, "Pilot Registration", kRegistrationSpots, 9, 2, &picture, error)) return false;
    std::string library = ReplaceVrfResource(tree->Get(registration), "DELT", "regis", picture);
    // The list and the card show on dark screens; the buttons' art is a
    // plate (lit while pressed) the size of the button, the page buttons'
    // with their names, the others' names printed by the screen.
    for (const char* desk : {"rh-desk", "lh-desk"}) {
      Canvas screen(113, 186, kArtCyanRamp + 1);
      screen.Fill(0, 0, 113, 2, kArtCyanRamp + 6);
      // The card prints the pilot's rank and its label (rows 34 to 58) in
      // the dark steel the log's and the debriefing's pages are painted
      // in, where its other lines are light: the card has a pale field
      // under them, or the rank would not show on the dark screen.
      if (desk[0] == 'l') screen.Fill(0, 32, 113, 61, kArtMetalRamp + 25);
      library = ReplaceVrfResource(library, "DELT", desk, screen.Delt(0, 0));
    }
    const struct {
      const char* art;
      int width, height;
      const char* name;
    } kButtons[] = {{"rh_btn", 33, 33, "Next"},  {"lh_btn", 35, 32, "Back"},       {"button1", 86, 32, ""},
                    {"button2", 39, 32, ""},     {"button3", 124, 35, ""}};
    for (const auto& button : kButtons) {
      std::vector<std::vector<uint8_t>> frames;
      for (uint8_t face : {(uint8_t)(kArtMetalRamp + 12), (uint8_t)(kArtAmberRamp + 8)}) {
        Canvas plate(button.width, button.height, face);
        plate.Plate(0, 0, button.width, button.height, face);
        if (button.name[0] && !plate.Label(0, 0, button.width, button.height, button.name, 12, kArtWhite))
          return FontMissing(error);
        frames.push_back(plate.Delt(0, 0));
      }
      library = ReplaceVrfResource(library, "ANIM", button.art, BuildAnim(frames));
    }
    tree->Put(registration, library);
  }
  // The rooms: each library's background "back" becomes the room's picture.
  const struct {
    const char* library;
    const char* title;
    const NamedSpot* spots;
    int count;
  } kPlayableRooms[] = {
      {"COMBAT64.VRF", "Combat Room", kCombatRoomSpots, (int)std::size(kCombatRoomSpots)},
      {"BRIEF640.VRF", "Briefing Room", kBriefingRoomSpots, (int)std::size(kBriefingRoomSpots)},
      {"DEBRIEF.VRF", "Debriefing", kDebriefingSpots, (int)std::size(kDebriefingSpots)},
      {"TODDESK.VRF", "Tour Desk", kTourDeskSpots, (int)std::size(kTourDeskSpots)},
      {"TRAIN640.VRF", "Pilot Proving Ground", kTrainingRoomSpots, (int)std::size(kTrainingRoomSpots)},
      {"BP640.VRF", "Tech Room", kTechRoomSpots, (int)std::size(kTechRoomSpots)},
      {"FILMVIEW.VRF", "Film Room", kFilmRoomSpots, (int)std::size(kFilmRoomSpots)},
      {"LOG640.VRF", nullptr, kPilotLogSpots, (int)std::size(kPilotLogSpots)},
      {"INFLIGHT.VRF", nullptr, kInflightSpots, (int)std::size(kInflightSpots)},
      {"UNFRM640.VRF", nullptr, kMedalCaseSpots, (int)std::size(kMedalCaseSpots)},
      {"BOX640.VRF", "Awards", nullptr, 0},
  };
  // Three screens draw over their picture once and leave it alone
  // afterwards only if it carries the name they look for: the fixture's
  // "back" stays redrawn every frame, which a small block hides little of,
  // but a whole screen hides the in-flight map, the debriefing's statistics
  // and lit doors, and the tour desk's tour name and description. Their
  // pictures take those names, in their films too.
  const struct {
    const char* library;
    const char* film;
    const char* name;
  } kOwnBackgrounds[] = {{"INFLIGHT.VRF", "inflight", "inflight"},
                         {"DEBRIEF.VRF", "dbrief_3", "dbr_base"},
                         {"TODDESK.VRF", "toddesk", "toddskbk"}};
  uint32_t seed = 10;
  for (const auto& room : kPlayableRooms) {
    const std::string path = std::string("Kestra Data/RESOURCE/") + room.library;
    if (!tree->Has(path)) continue;
    // A room whose own page or dialog covers the top names itself elsewhere.
    const SpotRect title_at = std::strcmp(room.library, "BRIEF640.VRF") == 0   ? kBriefingTitle98
                              : std::strcmp(room.library, "FILMVIEW.VRF") == 0 ? kFilmRoomTitle98
                                                                               : SpotRect{};
    if (!Screen(false, room.title, room.spots, room.count, seed++, &picture, error, title_at)) return false;
    std::string library = ReplaceVrfResource(tree->Get(path), "DELT", "back", picture);
    for (const auto& own : kOwnBackgrounds)
      if (std::string(own.library) == room.library) library = RenameFilmDelt(library, own.film, "back", own.name);
    tree->Put(path, library);
  }
  FurnishCombatRoom98(tree);
  FurnishBriefingRoom98(tree);
  FurnishTechRoom98(tree);
  FurnishProvingGround98(tree);
  if (!FurnishRoomPictures98(tree, error)) return false;
  // Music: our own songs in the rooms' recorded music and in the music
  // libraries the front end, its films and the flight open.
  uint32_t song = 100;
  for (const char* music : {"MAINMENU", "COMBAT", "REGBRIEF", "FARLIGHT", "FILMTECH", "KSINTRO"})
    tree->Put(std::string("MUSIC/") + music + ".WAV", SongWave(song++));
  for (size_t i = 0; i < std::size(kFilmRecordings98); ++i) {
    std::string name = kFilmRecordings98[i];
    for (char& c : name) c = (char)std::toupper((unsigned char)c);
    tree->Put("MUSIC/" + name + ".WAV", SongWave(song++, 1));
  }
  AddMusic(tree, "Kestra Data/RESOURCE/");
  if (!AddSoundtrackSongs(tree, error)) return false;
  // The films, and the speech of the front end (every line the shell's
  // speech table names), of the briefings and of the flight's radio.
  if (tree->Has("Kestra Data/RESOURCE/TOTR_640.VRF") && !AddFilms98(tree, error)) return false;
  if (tree->Has("Kestra Data/RESOURCE/KESTRA.VRF"))
    AddSpeechLibrary(tree, "Kestra Data/RESOURCE/SPEECH.VRF", g_shellSpeechResourceNames);
  AddBriefingNarration(tree, "Kestra Data/MISSION/", true);
  AddBriefingMaps98(tree);
  AddRadioVoices(tree, "Kestra Data/RESOURCE/BLAST.VRF", false);
  // The craft: hull panels and markings, each type in its own livery.
  AddCraftLiveries(tree);
  // The flight's palette: the sky black (entry 251, which the cockpit area
  // is cleared to), the ramps for the craft.
  if (tree->Has("Kestra Data/vga.pac")) tree->Put("Kestra Data/vga.pac", FlightPalette(251, -1));
  // The cockpits of the four craft the player may fly.
  std::vector<uint8_t> panel;
  if (!CockpitPanelPicture(&panel)) return FontMissing(error);
  for (const char* craft : {"KESTRA", "PALISK", "TESLIN", "DORVAN"}) {
    const std::string folder = "Kestra Data/CP640/";
    if (!tree->Has(folder + craft + "F.VRF")) continue;
    tree->Put(folder + craft + "F.VRF", Text(PanelVrfFile({{"PANL", "PICTURE", panel},
                                                             {"MASK", "MASK", CockpitViewMask()},
                                                             {"PLTT", "COLOURS", CockpitPalette()}})));
    CockpitIntFile definition;
    definition.views[0] = {1, std::string(craft) + "F", 0, 0, 640, 300, "FORWARD"};
    definition.views[18] = {2, std::string(craft) + "B", 0, 0, 0, 0, "NONE"};
    definition.set_name = std::string(craft) + "P";
    definition.count_a = 1, definition.count_b = 1;
    PlaceCockpitInstruments(&definition);
    PlaceDemoInstruments(&definition);
    tree->Put(folder + craft + ".INT", Text(definition.Build()));
  }
  // The instruments' sprites: small lit lamps.
  if (tree->Has("Kestra Data/CP640/PARTS.PNL")) {
    std::vector<std::vector<uint8_t>> sprites;
    for (int i = 0; i < 111; ++i)
      sprites.push_back(PanelSolidSprite(8, 4, (uint8_t)(i % 3 == 0 ? kPanelGreen + 3 : i % 3 == 1 ? kPanelAmber + 7 : kPanelRed + 3)));
    tree->Put("Kestra Data/CP640/PARTS.PNL", Text(PanelSpriteRecords(sprites)));
  }
  // The cockpit's message fonts: the large one 21 rows, the small one 9.
  // The large one's letters are 12 rows tall, in the middle of the band:
  // the replay screen's save asks for the film's name in it and takes the
  // name at x 126, so "Enter file name:" must end before that (letters of
  // 21 rows ran on under the name, which covered all but "Enter file n").
  for (const char* size : {"", "64"}) {
    if (tree->Has(std::string("Kestra Data/TINY") + size + ".FNT"))
      tree->Put(std::string("Kestra Data/TINY") + size + ".FNT", ArtCockpitFont(21, 12, 4));
    if (tree->Has(std::string("Kestra Data/MICRO") + size + ".FNT"))
      tree->Put(std::string("Kestra Data/MICRO") + size + ".FNT", ArtCockpitFont(9));
  }
  if (!PaintReplayPanels(tree, false, error)) return false;
  return PaintFrontEndParts98(tree, error);
}

// The DOS missions' raiders as a player meets them: Vorr interceptors, the
// first wave to be destroyed half ("Vorr Interceptor Group RAIDERS 50% was
// not Destroyed." is as long a goal line as the DOS debriefing holds: from
// x 29 its last letter's ink falls in the panel's last column), and the
// second wave named "Reserve" (the cockpit's target display holds 16
// characters: "V-INT: RESERVE 1"; "Second wave" was cut). In the mission
// file a flight group is 148 bytes from byte 206: its name the first 16,
// its craft type the word at 50, its goal the word at 142.
void PlayableDosMissions(FileTree* tree) {
  const std::vector<std::string> paths = [&] {
    std::vector<std::string> found;
    for (const auto& [path, bytes] : tree->files())
      if (path.rfind("MISSION/", 0) == 0 && path.size() > 4 && path.compare(path.size() - 4, 4, ".KSI") == 0)
        found.push_back(path);
    return found;
  }();
  for (const std::string& path : paths) {
    std::string mission = tree->Get(path);
    if (mission.size() < 206) continue;
    const size_t groups = (uint8_t)mission[202] | (size_t)(uint8_t)mission[203] << 8;
    auto put_word = [&](size_t at, uint16_t value) {
      mission[at] = (char)(value & 0xFF);
      mission[at + 1] = (char)(value >> 8);
    };
    for (size_t g = 0; g < groups && 206 + 148 * (g + 1) <= mission.size(); ++g) {
      const size_t at = 206 + 148 * g;
      const std::string name = mission.substr(at, 16).c_str();
      if (name != "Raiders" && name != "Second wave") continue;
      put_word(at + 50, kDosRaiderCraft);
      if (name == "Second wave") mission.replace(at, 16, std::string("Reserve").append(9, '\0'));
      const size_t goal = at + 142;
      if (name == "Raiders" && mission[goal] == 1 && mission[goal + 1] == 0) put_word(goal, 9);  // half destroyed
    }
    tree->Put(path, mission);
  }
}

// The DOS flight of either edition: its sky (247) black and the planet
// surface's background (177) a dark grey (its fonts come with the cockpit,
// below).
void PlayableDosFlight(FileTree* tree) {
  if (tree->Has("VGA.PAC")) tree->Put("VGA.PAC", FlightPalette(247, 177));
  PlayableDosMissions(tree);
}

}  // namespace

// The DOS front end's films by their libraries and the names their scenes
// ask for, each with the caption painted on its deck: the opening
// sequence's hangar (HANGER1.VRF), every launch and repair film
// (HANGER2.VRF), the departures from the flagship and the flights to and
// from the training and combat facilities (TOTRAIN.VRF), the landings on
// the flagship and the facilities (LAND.VRF), the returns to the hangars
// (HANGER3.VRF), the battles, bridges, fleets, awards, governor, rescue,
// medical ship, interrogation, funeral, hangar bay, Kestra logo and credits
// films, each slow and full speed where the scene has both; the expansion
// craft's in DORVAN.VRF. (The opening's logo, title and introduction are
// the fixtures' own.)
const DosFilmLibrary kDosFilmLibraries[] = {
    {"HANGER1.VRF", "Flagship Hangar", {"hang1_f"}},
    {"HANGER2.VRF", "Flagship Hangar",
     {"hang2k_s", "hang2k_f", "qel2k_s", "qel2k_f", "qel2p_s", "qel2p_f", "qel2t_s", "qel2t_f", "hang2p_s", "hang2p_f",
      "hang2t_s", "hang2t_f", "qrept_s", "qrept_f", "qrepk_s", "qrepk_f", "qrepp_s", "qrepp_f", "rept_s", "rept_f",
      "repk_s", "repk_f", "repp_s", "repp_f"}},
    {"TOTRAIN.VRF", "Flagship Hangar",
     {"exit_s", "exit_f", "hyper_f", "ttfilm_s", "ttfilm_f", "tcfilm_s", "tcfilm_f", "tsret_f", "csret_f", "tkestr_f",
      "tpalsk_f", "ttesln_f", "ckestr_f", "cpalsk_f", "ctesln_f", "ttret_f", "tkret_f", "tpret_f", "ctret_f",
      "ckret_f", "cpret_f"}},
    {"LAND.VRF", "Flagship Hangar",
     {"landt_s", "landt_f", "landk_s", "landk_f", "landp_s", "landp_f", "qellt_s", "qellt_f", "qellk_s", "qellk_f",
      "qellp_s", "qellp_f"}},
    {"HANGER3.VRF", "Hangar Bay",
     {"intro5_s", "intro5_f", "hang3k_s", "hang3k_f", "hang3p_s", "hang3p_f", "hang3t_s", "hang3t_f", "rett_s",
      "rett_f", "retk_s", "retk_f", "retp_s", "retp_f"}},
    {"DORVAN.VRF", "Flagship Hangar",
     {"qel2d_s", "qel2d_f", "hang2d_s", "hang2d_f", "qrepd_s", "qrepd_f", "repd_s", "repd_f", "tdorvn_f", "cdorvn_f",
      "tdret_f", "cdret_f", "landd_s", "landd_f", "qelld_s", "qelld_f", "hang3d_s", "hang3d_f", "retd_s", "retd_f",
      "tendd_f"}},
    {"BATTLE1.VRF", "Battle", {"bat1_f"}},
    {"BATTLE2.VRF", "Battle", {"bat2_f"}},
    {"BATTLE3.VRF", "Battle", {"bat3_f"}},
    {"BATTLE4.VRF", "Battle", {"bat4_f"}},
    {"BATTLE1B.VRF", "Battle", {"bat1b_f", "tendt_f", "tendk_f", "tendp_f"}},
    {"BRIDGE1.VRF", "Flagship Bridge", {"brdg1_s", "brdg1_f"}},
    {"BRIDGE2.VRF", "Flagship Bridge", {"brdg2_s", "brdg2_f"}},
    {"FLEETS.VRF", "The Fleets", {"totour_s", "totour_f", "con_s", "con_f", "hegf_s", "hegf_f", "plans3_s", "plans3_f"}},
    {"AWARDS.VRF", "Awards",
     {"award1_s", "award1_f", "award2_s", "award2_f", "award3_s", "award3_f", "medal1_f", "medal2_s", "medal2_f",
      "medal3_s", "medal3_f"}},
    {"GOV2.VRF", "The Governor", {"gov2_f", "gov3_s", "gov3_f", "gov4_f", "gov5_f", "gov6_f"}},
    {"RESCUE.VRF", "Rescue", {"rescr_s", "rescr_f", "resci_s", "resci_f"}},
    {"MEDICAL.VRF", "Medical Ship", {"medic_f"}},
    {"TORTURE.VRF", "Interrogation", {"trfilm_s", "trfilm_f"}},
    {"FUNERAL.VRF", "Funeral", {"fun1_f", "fun2_s", "fun2_f"}},
    {"GHBAY.VRF", "Hangar Bay", {"ghbay_f"}},
    {"KLOGO.VRF", "Kestra", {"klogo_f"}},
    {"CREDITS.VRF", "Credits", {"crdts_s"}},
};
const size_t kDosFilmLibraryCount = std::size(kDosFilmLibraries);

namespace {

// The flights to and from the facilities restore what their craft passed
// over only for a craft whose second code is 1 (with 0 the craft smeared a
// band across the deck): every film of TOTRAIN.VRF (its departures read no
// second code) and the expansion craft's flights in DORVAN.VRF.
bool FacilityFlight(const std::string& library, const std::string& film) {
  if (library == "TOTRAIN.VRF") return true;
  return library == "DORVAN.VRF" && (film == "tdorvn_f" || film == "cdorvn_f" || film == "tdret_f" || film == "cdret_f");
}

// A hull's plating seen from above, `height` rows that tile: steel plates
// with dark seams, rivets and a lamp here and there.
Canvas HullPlating(int width, int height) {
  Canvas hull(width, height, kArtMetalRamp + 10);
  for (int y = 0; y < height; y += 25)
    for (int x = (y / 25) % 2 * 20; x < width; x += 40) {
      hull.Fill(x, y, x + 40, y + 25, kArtMetalRamp + (x / 40 + y / 25) % 3 * 2 + 9);
      hull.Fill(x, y, x + 40, y + 1, kArtMetalRamp + 3);
      hull.Fill(x, y, x + 1, y + 25, kArtMetalRamp + 3);
      hull.Fill(x + 3, y + 3, x + 5, y + 5, kArtMetalRamp + 20);
    }
  for (int x = 30; x < width; x += 110) hull.Fill(x, 70, x + 3, 73, kArtAmberRamp + 13);
  return hull;
}

// Each film runs 60 frames (four seconds): a painted deck with the
// library's caption and a craft, a lit hull with its markings, crossing it
// in front of the deck (the craft's depth 50, the deck's 100). The names
// and the actor codes (20 drawn into the backdrop once, 10 a moving actor)
// are those the scenes read.
bool AddDosFilms(FileTree* tree, std::string* error) {
  Canvas craft(56, 18, kArtSpace);
  craft.Ramp(4, 4, 52, 14, kArtMetalRamp + 12, 8);
  craft.Fill(0, 7, 6, 11, kArtAmberRamp + 12);  // the engine's glow
  craft.Fill(40, 2, 50, 4, kArtCyanRamp + 10);  // a marking on the fin
  craft.Fill(20, 8, 32, 10, kArtRedRamp + 10);  // the hull's stripe
  const std::vector<uint8_t> craft_image = craft.Delt(0, 0, kArtSpace);
  for (const DosFilmLibrary& entry : kDosFilmLibraries) {
    const std::string library_name = entry.library;
    // The Kestra logo's film erases what moved and draws every actor again,
    // and so (on a backdrop of its own) does the opening's hangar: a deck
    // stamped into a backdrop there is never drawn again where the craft
    // passed, and left a dark trail. Their deck and craft carry no code.
    const bool plain = library_name == "HANGER1.VRF" || library_name == "HANGER2.VRF" || library_name == "HANGER3.VRF" ||
                       library_name == "KLOGO.VRF";
    // The battles draw their backdrop tiled from the deck (code 20, its
    // second code 1): stamped and dropped, as elsewhere, nothing drew it and
    // the craft crossed black. The fourth battle tiles 100 rows: a hull's
    // plating the craft flies over. Its caption is an actor of its own in
    // front of the plating: painted into a deck tiled every 100 rows, it
    // showed twice, the second time across the craft's way.
    const bool tiled = library_name.rfind("BATTLE", 0) == 0, short_deck = library_name == "BATTLE4.VRF";
    Canvas deck = short_deck ? HullPlating(320, 100) : Backdrop(320, 200, 41);
    Canvas caption(320, 24, kArtSpace);
    if (!(short_deck ? caption.Label(0, 0, 320, 24, entry.caption, 18, kArtWhite)
                     : deck.Label(0, 20, 320, 44, entry.caption, 18, kArtWhite)))
      return FontMissing(error);
    VrfWriter library;
    library.Add("DELT", "filmdeck", deck.Delt(0, 0)).Add("DELT", "filmcraf", craft_image);
    if (short_deck) library.Add("DELT", "filmcapt", caption.Delt(0, 20, kArtSpace));
    for (const char* name : entry.films) {
      if (!name) continue;
      FilmScript stamp, cross;
      stamp.Stamp(0).Record(4, {0, 0, 0, 0}).Record(13, {1}).Record(6, {100});
      if (!plain) stamp.Record(9, {20}).Record(10, {(int16_t)(tiled ? 1 : 0)});
      stamp.End();
      cross.Stamp(0).Record(4, {-40, 150, 0, 0}).Record(5, {6, -1, 0, 0}).Record(13, {1}).Record(6, {50});
      if (!plain) cross.Record(9, {10}).Record(10, {(int16_t)(FacilityFlight(library_name, name) ? 1 : 0)});
      cross.End();
      FilmBuilder film(60);
      film.Object("DELT", "filmdeck", 3, stamp).Object("DELT", "filmcraf", 3, cross);
      if (short_deck) {
        FilmScript words;
        words.Stamp(0).Record(4, {0, 0, 0, 0}).Record(13, {1}).Record(6, {90}).End();
        film.Object("DELT", "filmcapt", 3, words);
      }
      library.Add("FILM", name, film.Build());
    }
    tree->Put(std::string("RESOURCE/") + entry.library, Text(library.Build()));
  }
  return true;
}

// A craft's hologram in the tech room's band: its outline in cyan, seen
// from above (`part` 0), or one component lit amber on it (1 the cockpit,
// 2 the engines). It keeps to the band's left part, columns 66 to 145,
// clear of the left door: the room writes a component's description from
// column 148 on, and a hologram across the band ran under the text.
void HologramCraft(Canvas* canvas, int part) {
  const int cx = 105, cy = 98;
  for (int y = -30; y <= 30; ++y) {
    const int half = 39 - std::abs(y);  // a wedge, widest at its middle
    const uint8_t ink = (uint8_t)(kArtCyanRamp + (std::abs(y) % 6 == 0 ? 14 : 9));
    if (part == 0) {
      canvas->Set(cx - half, cy + y, ink);
      canvas->Set(cx + half, cy + y, ink);
      if (y % 10 == 0) canvas->Fill(cx - half, cy + y, cx + half + 1, cy + y + 1, (uint8_t)(kArtCyanRamp + 6));
    }
  }
  if (part == 1) canvas->Fill(cx + 18, cy - 5, cx + 30, cy + 6, (uint8_t)(kArtAmberRamp + 13));
  if (part == 2) {
    canvas->Fill(cx - 34, cy - 14, cx - 24, cy - 5, (uint8_t)(kArtAmberRamp + 13));
    canvas->Fill(cx - 34, cy + 6, cx - 24, cy + 15, (uint8_t)(kArtAmberRamp + 13));
  }
}

// The tech room's descriptions, each component's in four short lines that
// fit between the hologram and the door to the film room (columns 151 to
// 255): written as one line, "The Kestra seats one pilot." ran under the
// door. A line of "-" is blank and keeps its place. The expansion's list
// (the room reads it from the expansion's library where the expansion's
// tour is installed, as in the 1993 installation) has the expansion's craft
// fourth, as the room expects it.
std::vector<uint8_t> TechRoomTexts(bool expansion) {
  std::vector<std::string> crafts = {"Kestra", "Palisk", "Teslin"};
  if (expansion) crafts.push_back("Dorvan");
  std::vector<std::vector<std::string>> text = {crafts, {}};
  for (const std::string& craft : crafts)
    text.push_back({"Cockpit", "One pilot sits", "in the " + craft, "cockpit.", "-", "Engines", "Two main drives",
                    "drive the", craft + ".", "-"});
  return BuildTextResource(text);
}

// A door's picture over its named plate: a steel frame round the spot
// whose lamps light amber as the door opens (frame 0 closed, the last
// open; `closed_last` the other way round, as the combat room and the
// briefing run their doors), its inside left clear so that the plate and
// its name show through. The film puts the actor at (x, y): each frame
// carries the spot's place relative to it.
std::vector<uint8_t> DoorFrames(const SpotRect& spot, int16_t x, int16_t y, int frames, bool closed_last = false) {
  const int width = spot.right - spot.left, height = spot.bottom - spot.top;
  std::vector<std::vector<uint8_t>> all;
  for (int frame = 0; frame < frames; ++frame) {
    const int opened = closed_last ? frames - 1 - frame : frame;
    const int lit = frames > 1 ? opened * 15 / (frames - 1) : 0;
    const uint8_t rim = lit ? (uint8_t)(kArtAmberRamp + std::max(8, lit)) : (uint8_t)(kArtMetalRamp + 22);
    Canvas door(width, height, kArtSpace);
    door.Fill(0, 0, width, height, rim);
    door.Fill(1, 1, width - 1, height - 1, kArtMetalRamp + 2);
    door.Fill(2, 2, width - 2, height - 2, kArtSpace);
    // The lamps at the door's top corners.
    door.Fill(2, 2, 5, 4, lit ? (uint8_t)(kArtAmberRamp + 15) : (uint8_t)(kArtRedRamp + 6));
    door.Fill(width - 5, 2, width - 2, 4, lit ? (uint8_t)(kArtAmberRamp + 15) : (uint8_t)(kArtRedRamp + 6));
    all.push_back(door.Delt((int16_t)(spot.left - x), (int16_t)(spot.top - y), kArtSpace));
  }
  return BuildAnim(all);
}

// The spot each door of kDosDoorActors opens on (the pilot selection's log
// book on its "Pilot Log", its door on "Medals").
const NamedSpot* DoorSpot(const DosDoorActor& door) {
  static const struct {
    const char* name;
    const NamedSpot* spot;
  } kDoors[] = {
      {"lhdoor", &kDosConcourseSpots[0]},    {"middoor", &kDosConcourseSpots[1]},
      {"toddoor", &kDosConcourseSpots[2]},   {"lwr-lhdr", &kDosConcourseSpots[4]},
      {"lwr-rhdr", &kDosConcourseSpots[5]},  {"pilotdr", &kDosConcourseSpots[6]},
      {"door", &kDosRegistrationSpots[0]},   {"pldoor", &kDosPilotSelectionSpots[2]},
      {"pllog", &kDosPilotSelectionSpots[1]}, {"cbldoor", &kDosCombatRoomSpots[0]},
      {"cbrdoor", &kDosCombatRoomSpots[1]},  {"debrfdor", &kDosDebriefingSpots[0]},
      {"dbrfdor2", &kDosDebriefingSpots[1]}, {"bpldoor", &kDosTechRoomSpots[0]},
      {"bprdoor", &kDosTechRoomSpots[1]},    {"ldoor", &kDosTrainingRoomSpots[0]},
      {"rdoor", &kDosTrainingRoomSpots[1]},
  };
  for (const auto& d : kDoors)
    if (std::strcmp(d.name, door.name) == 0) return d.spot;
  return nullptr;
}

void PaintDosDoors(FileTree* tree) {
  for (size_t i = 0; i < kDosDoorActorCount; ++i) {
    const DosDoorActor& door = kDosDoorActors[i];
    const std::string path = std::string("RESOURCE/") + door.library;
    const NamedSpot* spot = DoorSpot(door);
    if (!spot || !tree->Has(path)) continue;
    const bool closed_last = std::strcmp(door.library, "COMBAT.VRF") == 0;
    tree->Put(path, ReplaceVrfResource(tree->Get(path), "ANIM", door.name,
                                       DoorFrames(spot->spot, door.x, door.y, door.frames, closed_last)));
  }
  // The briefing's door back to the combat room, which the room places
  // itself at (0, 0), and the plate the briefing writes its buttons and
  // questions on (the fixture's flat block at (90, 148)).
  if (tree->Has("RESOURCE/BRIEF.VRF")) {
    std::string library = ReplaceVrfResource(tree->Get("RESOURCE/BRIEF.VRF"), "ANIM", "ldoor",
                                             DoorFrames(kDosBriefingSpots[0].spot, 0, 0, 3, true));
    Canvas panel(140, 50, kArtMetalRamp + 6);
    panel.Plate(0, 0, 140, 50, kArtMetalRamp + 6);
    tree->Put("RESOURCE/BRIEF.VRF", ReplaceVrfResource(library, "DELT", "panel", panel.Delt(90, 148)));
  }
  // The debriefing's control panel, which it writes its buttons on, and its
  // small screen (the fixture's flat blocks; the film places both).
  if (tree->Has("RESOURCE/DEBRIEF.VRF")) {
    Canvas panel(120, 18, kArtMetalRamp + 6), screen(20, 20, kArtCyanRamp + 6);
    panel.Plate(0, 0, 120, 18, kArtMetalRamp + 6);
    screen.Plate(0, 0, 20, 20, kArtMetalRamp + 14);
    screen.Fill(3, 3, 17, 17, kArtCyanRamp + 2);
    screen.Fill(5, 9, 15, 11, kArtGreenRamp + 12);  // a trace across it
    std::string library = ReplaceVrfResource(tree->Get("RESOURCE/DEBRIEF.VRF"), "DELT", "dbrfcntl", panel.Delt(0, 0));
    tree->Put("RESOURCE/DEBRIEF.VRF", ReplaceVrfResource(library, "DELT", "db-scrn", screen.Delt(0, 0)));
  }
}

// A craft seen from the side, `width` wide, nose to the right: a lit hull,
// a fin, its stripe and an engine's glow (brighter in `frame` 1).
Canvas SideCraft(int width, uint8_t stripe, int frame) {
  const int height = width / 3;
  Canvas craft(width, height, kArtSpace);
  for (int y = height / 4; y < height * 3 / 4; ++y) {
    const int nose = width - 2 - std::abs(y - height / 2) * 3;
    craft.Fill(6, y, nose, y + 1, (uint8_t)(kArtMetalRamp + 26 - std::abs(y - height / 2) * 2));
  }
  craft.Fill(width / 5, 1, width * 2 / 5, height / 4, kArtMetalRamp + 16);  // the fin
  craft.Fill(width / 3, height / 2 - 1, width * 2 / 3, height / 2 + 1, stripe);
  craft.Fill(0, height / 2 - 2, 6, height / 2 + 2, (uint8_t)(kArtAmberRamp + (frame ? 15 : 10)));
  return craft;
}

// The proving ground's monitor: a steel housing round the screen ("train-b",
// which the film places at (150, 140)) with cyan corner marks on the glass
// ("screen", placed at (76, 21)); the star field it scrolls, the three
// craft it presents and the makers' emblems of its craft panel.
bool PaintDosMonitor(FileTree* tree, std::string* error) {
  if (tree->Has("RESOURCE/KESTRA.VRF")) {
    Canvas stars(320, 101, kArtSpace);
    stars.Stars(0, 0, 320, 101, 90, 77);
    tree->Put("RESOURCE/KESTRA.VRF", ReplaceVrfResource(tree->Get("RESOURCE/KESTRA.VRF"), "DELT", "stars-4",
                                                        stars.Delt(0, 0, kArtSpace)));
  }
  if (!tree->Has("RESOURCE/TRAIN.VRF")) return true;
  std::string library = tree->Get("RESOURCE/TRAIN.VRF");
  const SpotRect& glass = kDosTrainingRoomSpots[2].spot;
  const int w = glass.right - glass.left + 8, h = glass.bottom - glass.top + 8;
  Canvas housing(w, h, kArtSpace);
  housing.Plate(0, 0, w, h, kArtMetalRamp + 14);
  housing.Fill(4, 4, w - 4, h - 4, kArtSpace);
  housing.Fill(w / 2 - 3, h - 3, w / 2 + 3, h - 1, kArtGreenRamp + 14);  // the power lamp
  library = ReplaceVrfResource(library, "DELT", "train-b",
                               housing.Delt((int16_t)(glass.left - 4 - 150), (int16_t)(glass.top - 4 - 140), kArtSpace));
  Canvas marks(glass.right - glass.left, glass.bottom - glass.top, kArtSpace);
  for (int cx : {0, marks.width() - 6})
    for (int cy : {0, marks.height() - 6}) {
      marks.Fill(cx, cy == 0 ? 0 : marks.height() - 1, cx + 6, cy == 0 ? 1 : marks.height(), kArtCyanRamp + 13);
      marks.Fill(cx == 0 ? 0 : marks.width() - 1, cy, cx == 0 ? 1 : marks.width(), cy + 6, kArtCyanRamp + 13);
    }
  library = ReplaceVrfResource(library, "DELT", "screen", marks.Delt((int16_t)(glass.left - 76), (int16_t)(glass.top - 21), kArtSpace));
  const struct {
    const char* name;
    uint8_t stripe;
  } kCraft[] = {{"tesln", kArtRedRamp + 12}, {"kestr", kArtCyanRamp + 12}, {"palsk", kArtGreenRamp + 12}};
  for (const auto& c : kCraft) {
    std::vector<std::vector<uint8_t>> frames;
    for (int frame = 0; frame < 2; ++frame) frames.push_back(SideCraft(48, c.stripe, frame).Delt(0, 0, kArtSpace));
    library = ReplaceVrfResource(library, "ANIM", c.name, BuildAnim(frames));
  }
  for (const char* emblem : {"orlin", "concord"}) {
    Canvas badge(24, 24, kArtSpace);
    badge.Plate(0, 0, 24, 24, emblem[0] == 'o' ? kArtAmberRamp + 6 : kArtCyanRamp + 5);
    if (!badge.Label(0, 0, 24, 24, emblem[0] == 'o' ? "O" : "C", 14, kArtWhite)) return FontMissing(error);
    library = ReplaceVrfResource(library, "DELT", emblem, badge.Delt(0, 0));
  }
  // The room's film runs 52 frames: the monitor's presentation starts 16
  // frames before the film ends, and the monitor slides into its housing
  // over the room's first 34 frames. A film of two frames started the
  // presentation at once, and its typed lines slid down above the glass.
  for (const VrfEntry& e : VrfEntries(library))
    if (e.type == "FILM" && e.name == "train" && e.data.size() >= 6) {
      std::string film = e.data;
      film[2] = (char)kDosTrainingFilmFrames, film[3] = 0;
      library = ReplaceVrfResource(library, "FILM", "train", std::vector<uint8_t>(film.begin(), film.end()));
    }
  tree->Put("RESOURCE/TRAIN.VRF", library);
  return true;
}

}  // namespace

// The medal case's hot spots as its screen places them (the installation
// writer does not link the screen's code; the tests hold the two alike).
const DosPoint kDosMedalCaseSlots[36] = {
    {173, 42},  {150, 54},  {137, 72},  {109, 83},  {139, 88},  {98, 93},   {129, 97},  {87, 103},  {118, 104},
    {74, 115},  {104, 122}, {63, 125},  {93, 134},  {51, 135},  {82, 145},  {36, 151},  {65, 161},  {22, 163},
    {53, 176},  {8, 176},   {38, 190},  {165, 115}, {195, 115}, {225, 115}, {255, 115}, {210, 160}, {178, 160},
    {246, 160}, {245, 52},  {18, 100},  {19, 75},   {37, 71},   {18, 52},   {49, 61},   {19, 65},   {3, 71}};

// The award box's 15 hot spots.
const DosPoint kDosAwardBoxSlots[15] = {{80, 54},  {60, 96},   {100, 96},  {60, 127},  {100, 127},
                                        {60, 156}, {100, 156}, {135, 56},  {165, 56},  {195, 56},
                                        {225, 56}, {255, 56},  {208, 132}, {154, 132}, {262, 132}};

namespace {

// A two-frame film holding its view, for the objects a screen's film places.
FilmBuilder StillFilm() {
  FilmBuilder film(2);
  FilmScript view;
  view.Stamp(0).End();
  film.Object("VIEW", "v", 2, view);
  return film;
}

// A film object standing from the first frame at its picture's own place,
// on z-plane `z` (the lower in front), with the actor code `code` (0 none).
FilmScript StillObject(int16_t z, int16_t code = 0) {
  FilmScript script;
  script.Stamp(0).Record(4, {0, 0, 0, 0}).Record(6, {z});
  if (code) script.Record(9, {code});
  script.Record(13, {1}).End();
  return script;
}

// The medal case's decorations, each where its hot spot lies, as the
// case's film codes name them: the score medals (1, and 2 with a frame a
// medal), the proving ground's wings (3 to 5), the historic missions'
// patches (6 to 8: a frame a mission, each at its own spot), the tours'
// ribbons (9 to 11: a frame for each count of operations) and the tours'
// stars (12 to 14), before the case's background like its rank insignia.
// The decorations' pictures, each centred on a point of the case's
// picture.
struct DosDecorations {
  const DosPoint* spots;
  // A medal: a ribbon over an amber disc, a bar of the ribbon for each
  // further medal.
  std::vector<uint8_t> medal(int slot, int bars) const {
    Canvas m(14, 18, kArtSpace);
    m.Fill(3, 0, 11, 6, kArtRedRamp + 10);
    m.Fill(6, 0, 8, 6, kArtWhite);
    for (int b = 0; b < bars; ++b) m.Fill(2, 1 + b, 12, 2 + b, kArtCyanRamp + 12);
    for (int y = 6; y < 18; ++y) {
      const int half = 6 - std::abs(y - 12);
      m.Fill(7 - half, y, 7 + half, y + 1, (uint8_t)(kArtAmberRamp + 9 + (y < 12 ? 5 : 0)));
    }
    return m.Delt((int16_t)(spots[slot].x - 7), (int16_t)(spots[slot].y - 9), kArtSpace);
  }
  // Wings: a cyan chevron; a patch: a round badge in the historic
  // mission's colour; a ribbon: a striped bar; a tour's star.
  std::vector<uint8_t> wings(int slot) const {
    Canvas m(22, 8, kArtSpace);
    for (int x = 0; x < 22; ++x) m.Fill(x, std::abs(x - 11) / 2, x + 1, std::abs(x - 11) / 2 + 3, kArtCyanRamp + 13);
    return m.Delt((int16_t)(spots[slot].x - 11), (int16_t)(spots[slot].y - 4), kArtSpace);
  }
  std::vector<uint8_t> patch(int slot, uint8_t colour) const {
    Canvas m(12, 12, kArtSpace);
    for (int y = 0; y < 12; ++y) {
      const int half = y < 6 ? 2 + y : 13 - y;
      m.Fill(6 - std::min(half, 6), y, 6 + std::min(half, 6), y + 1, colour);
    }
    m.Fill(4, 4, 8, 8, kArtWhite);
    return m.Delt((int16_t)(spots[slot].x - 6), (int16_t)(spots[slot].y - 6), kArtSpace);
  }
  std::vector<uint8_t> ribbon(int slot, int stripes) const {
    Canvas m(26, 8, kArtMetalRamp + 6);
    for (int s = 0; s < stripes; ++s) {
      const int x = 13 - stripes + 2 * s;  // the stripes centred, two pixels each
      m.Fill(x, 1, x + 2, 7, (uint8_t)(s % 2 ? kArtAmberRamp + 14 : kArtRedRamp + 12));
    }
    return m.Delt((int16_t)(spots[slot].x - 13), (int16_t)(spots[slot].y - 4));
  }
  std::vector<uint8_t> star(int slot) const {
    Canvas m(13, 13, kArtSpace);
    m.Fill(5, 0, 8, 13, kArtAmberRamp + 15);
    m.Fill(0, 5, 13, 8, kArtAmberRamp + 15);
    m.Fill(3, 3, 10, 10, kArtAmberRamp + 12);
    return m.Delt((int16_t)(spots[slot].x - 6), (int16_t)(spots[slot].y - 6), kArtSpace);
  }
};

void PaintDosMedalCase(FileTree* tree) {
  if (!tree->Has("RESOURCE/UNIFORM.VRF")) return;
  std::string library = tree->Get("RESOURCE/UNIFORM.VRF");
  const DosDecorations d{kDosMedalCaseSlots};
  std::vector<std::vector<uint8_t>> frames[15];
  frames[1].push_back(d.medal(29, 0));
  for (int f = 0; f < 6; ++f) frames[2].push_back(d.medal(30, f));
  for (int code = 3; code <= 5; ++code) frames[code].push_back(d.wings(code - 3));
  // Patch frame 6 * code - 31 - j is mission j of the code's entry, at slot
  // 3 + 6 * (code - 6) + j.
  for (int code = 6; code <= 8; ++code)
    for (int f = 0; f < 18; ++f) {
      const int c = f / 6 + 6, j = 6 * c - 31 - f;
      frames[code].push_back(d.patch(3 + 6 * (c - 6) + j, (uint8_t)(c == 6 ? kArtRedRamp + 11 : c == 7 ? kArtGreenRamp + 11 : kArtCyanRamp + 11)));
    }
  for (int code = 9; code <= 11; ++code)
    for (int f = 0; f < 36; ++f) frames[code].push_back(d.ribbon(21 + (code - 9), 1 + f % 12));
  for (int code = 12; code <= 14; ++code) frames[code].push_back(d.star(25 + (code - 12)));
  FilmBuilder film = StillFilm();
  film.Object("DELT", "unback", 3, StillObject(20));
  film.Object("ANIM", "rank", 3, StillObject(10, 15));
  for (int code = 1; code <= 14; ++code) {
    const std::string name = std::string("award") + (char)('0' + code / 10) + (char)('0' + code % 10);
    library = ReplaceVrfResource(library, "ANIM", name, BuildAnim(frames[code]));
    film.Object("ANIM", name, 3, StillObject(10, (int16_t)code));
  }
  const std::vector<uint8_t> bytes = film.Build();
  tree->Put("RESOURCE/UNIFORM.VRF", ReplaceVrfResource(library, "FILM", "uniform", bytes));
}

// The award box's decorations, each where its hot spot lies, as the box's
// film codes name them: the fourth craft's wings (1), its historic
// missions' patches (2: frame 1 + j is mission j, at its own spot), the
// later tours' ribbons (3 to 5: frame 12 x code - 29 + i is a tour's i-th
// ribbon, drawn one over the other, a stripe more each) and their medals
// (6 to 8), before the box's background.
void PaintDosAwardBox(FileTree* tree) {
  if (!tree->Has("RESOURCE/BOX.VRF")) return;
  std::string library = tree->Get("RESOURCE/BOX.VRF");
  const DosDecorations d{kDosAwardBoxSlots};
  std::vector<std::vector<uint8_t>> frames[9];
  frames[1].push_back(d.wings(0));
  for (int f = 0; f < 7; ++f) frames[2].push_back(d.patch(f == 0 ? 1 : f, kArtAmberRamp + 11));
  // A ribbon code's frames start at 12 x code - 29: the frames before a
  // code's own repeat its first ribbon (they are never shown).
  for (int code = 3; code <= 5; ++code)
    for (int f = 0; f <= 12 * code - 29 + 11; ++f)
      frames[code].push_back(d.ribbon(4 + code, 1 + std::max(0, f - (12 * code - 29))));
  for (int code = 6; code <= 8; ++code) frames[code].push_back(d.medal(12 + (code - 6), code - 6));
  FilmBuilder film = StillFilm();
  film.Object("DELT", "boxback", 3, StillObject(20));
  for (int code = 1; code <= 8; ++code) {
    const std::string name = std::string("boxaw0") + (char)('0' + code);
    library = ReplaceVrfResource(library, "ANIM", name, BuildAnim(frames[code]));
    film.Object("ANIM", name, 3, StillObject(10, (int16_t)code));
  }
  tree->Put("RESOURCE/BOX.VRF", ReplaceVrfResource(library, "FILM", "medals", film.Build()));
}

// The DOS opening's films: the logo (a wordmark over the stars, a craft
// crossing under it) and the introduction's two (a planet with a patrol
// crossing it), in place of the fixtures' coloured square.
bool PaintDosOpening(FileTree* tree, std::string* error) {
  const struct {
    const char* library;
    const char* films[4];
    bool logo;
  } kOpening[] = {{"RESOURCE/LOGO.VRF", {"logo_f", "logo_s"}, true},
                  {"RESOURCE/INTRO.VRF", {"intro1_f", "intro1_s", "intro2_f", "intro2_s"}, false}};
  for (const auto& o : kOpening) {
    if (!tree->Has(o.library)) continue;
    Canvas picture(320, 200, kArtSpace);
    picture.Ramp(0, 0, 320, 200, kArtSpaceRamp, 16);
    picture.Stars(0, 0, 320, 200, 80, o.logo ? 5 : 9);
    if (o.logo) {
      picture.Fill(40, 112, 280, 114, kArtAmberRamp + 12);
      if (!picture.Label(0, 60, 320, 110, "KESTRA", 44, kArtAmberRamp + 15)) return FontMissing(error);
      if (!picture.Label(0, 118, 320, 134, "a flight of our own", 12, kArtMetalRamp + 28)) return FontMissing(error);
    } else {
      // A planet low on the right, lit from the left, with a cyan rim.
      const int cx = 230, cy = 200, r = 110;
      for (int y = cy - r; y < 200; ++y)
        for (int x = cx - r; x < cx + r; ++x) {
          const int dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
          if (d2 > r * r || x < 0 || x >= 320 || y < 0) continue;
          const int shade = std::clamp(14 - (dx + dy + r) * 12 / (2 * r), 1, 14);
          picture.Set(x, y, d2 > (r - 2) * (r - 2) ? (uint8_t)(kArtCyanRamp + 14) : (uint8_t)(kArtGreenRamp + shade / 2 + 2));
        }
    }
    const std::vector<uint8_t> craft = SideCraft(42, kArtRedRamp + 12, 1).Delt(0, 0, kArtSpace);
    VrfWriter library;
    library.Add("DELT", "picture", picture.Delt(0, 0)).Add("DELT", "craft", craft);
    for (const char* name : o.films) {
      if (!name) continue;
      FilmScript still, cross;
      still.Stamp(0).Record(4, {0, 0, 0, 0}).Record(13, {1}).End();
      cross.Stamp(0).Record(4, {-40, (int16_t)(o.logo ? 150 : 40), 0, 0}).Record(5, {6, o.logo ? (int16_t)0 : (int16_t)1, 0, 0});
      cross.Record(13, {1}).End();
      FilmBuilder film(60);
      film.Object("DELT", "picture", 3, still).Object("DELT", "craft", 3, cross);
      library.Add("FILM", name, film.Build());
    }
    tree->Put(o.library, Text(library.Build()));
  }
  return true;
}

// The DOS tour desk's texts (the mission library's "tours", which the desk
// reads while the third tour is installed): the tours' names, the titles of
// the sixteen tour films it replays, then the lines of each entry's
// description (the desk's panel shows three lines under the name).
std::vector<uint8_t> DosTourTexts() {
  std::vector<std::vector<std::string>> paragraphs = {kTourNames, {}};
  for (int film = 0; film < 16; ++film) paragraphs[1].push_back("Tour Film " + std::to_string(film + 1));
  paragraphs.push_back({"Raiders strike the", "outer shipping lanes:", "hold the line"});
  paragraphs.push_back({"Escort the fleet's", "supply convoys", "through the nebula"});
  paragraphs.push_back({"Carry the fight to", "the enemy's bases", "behind its lines"});
  for (int film = 0; film < 16; ++film) paragraphs.push_back({"A film of the tours", "number " + std::to_string(film + 1)});
  return BuildTextResource(paragraphs);
}

// The DOS shell's icons (the style's "icons", frame 2 x icon + 1 pressed):
// up, left, down and right arrows in white, amber while pressed, which the
// screens' arrow buttons (the tour desk's, the pilot list's and the pilot
// log's page buttons) draw centred on their faces. The fixture's two frames
// held no arrow, and the buttons were blank.
std::vector<uint8_t> DosArrowIcons() {
  std::vector<std::vector<uint8_t>> frames;
  for (int icon = 0; icon < 4; ++icon)
    for (uint8_t ink : {(uint8_t)kArtWhite, (uint8_t)(kArtAmberRamp + 14)}) {
      Canvas arrow(9, 9, kArtSpace);
      for (int d = 0; d < 5; ++d)  // the head, widening from its point
        for (int across = 4 - d; across <= 4 + d; ++across) {
          const int along = d;
          switch (icon) {
            case 0: arrow.Set(across, along, ink); break;      // up
            case 1: arrow.Set(along, across, ink); break;      // left
            case 2: arrow.Set(across, 8 - along, ink); break;  // down
            default: arrow.Set(8 - along, across, ink); break; // right
          }
        }
      // The shaft behind the head.
      if (icon % 2 == 0) arrow.Fill(3, icon == 0 ? 5 : 0, 6, icon == 0 ? 9 : 4, ink);
      else arrow.Fill(icon == 1 ? 5 : 0, 3, icon == 1 ? 9 : 4, 6, ink);
      frames.push_back(arrow.Delt(0, 0, kArtSpace));
    }
  return BuildAnim(frames);
}

// The DOS tour desk as a player reads it: the tours named and described
// (in the mission library, the 1994 or the 1993 edition's, and in the
// shell's, whichever the desk reads), each tour's operations launching the
// installation's mission, and arrows on the desk's (and every DOS
// screen's) arrow buttons. Its film "tod" stacks its
// pictures as the desk draws them: the room behind, the sliding door and
// the plate the desk prints the tour on, then the door's frame in front
// (it is drawn every frame: see PaintDosTourDeskDoor). (The
// fixture's film put them all at one depth, and the room's picture, drawn
// last, hid the door and the plate: the tour's name, in mid grey, was lost
// on the deck.)
void PlayableDosTourDesk(FileTree* tree) {
  // With the 1993 flight the desk reads the 1993 installation's library.
  for (const char* missions : {"RESOURCE/MISSIONS.VRF", "RESOURCE/DMISSION.VRF"})
    AddTourMissions(tree, missions, DosTourTexts());
  if (tree->Has("RESOURCE/KESTRA.VRF")) {
    const std::string shell = ReplaceHeldText(tree->Get("RESOURCE/KESTRA.VRF"), "tours", DosTourTexts());
    tree->Put("RESOURCE/KESTRA.VRF", ReplaceVrfResource(shell, "ANIM", "icons", DosArrowIcons()));
  }
  if (!tree->Has("RESOURCE/TOURDESK.VRF")) return;
  FilmBuilder film(2);
  FilmScript view;
  view.Stamp(0).End();
  film.Object("VIEW", "v", 2, view);
  auto placed = [](int16_t z) {
    FilmScript script;
    script.Stamp(0).Record(4, {0, 0, 0, 0}).Record(6, {z}).Record(13, {1}).End();
    return script;
  };
  film.Object("DELT", "ltour", 3, placed(30)).Object("DELT", "rtourbk", 3, placed(5));
  film.Object("DELT", "rtour", 3, placed(10)).Object("DELT", "plate", 3, placed(10));
  tree->Put("RESOURCE/TOURDESK.VRF", ReplaceVrfResource(tree->Get("RESOURCE/TOURDESK.VRF"), "FILM", "tod", film.Build()));
}


// ---- The DOS briefing officers ---------------------------------------------
//
// Each officer is a small bust of our own beside the map, inside the place
// the room restores under him every frame: Velisko (a historic mission's
// briefing) left of its map, columns 20 to 64, Oruun (a tour's) right of
// its map, columns 254 to 290. Every frame of a part covers the same
// rectangle, so the room's mirror image of Velisko's parts stays in place;
// the head's odd frames open the mouth, so a speaking officer moves it.
struct OfficerPart {
  const char* type;
  const char* name;
  std::vector<uint8_t> picture;
};

// A head 20 x 24: hair, a face with eyes and a mouth (open or shut), ears.
Canvas OfficerHead(bool open, uint8_t hair) {
  Canvas head(20, 24, kArtSpace);
  head.Fill(4, 2, 16, 22, kArtAmberRamp + 7);  // the face
  head.Fill(2, 8, 4, 14, kArtAmberRamp + 5);   // the ears
  head.Fill(16, 8, 18, 14, kArtAmberRamp + 5);
  head.Fill(3, 0, 17, 5, hair);
  head.Fill(6, 9, 9, 11, kArtWhite);  // the eyes
  head.Fill(11, 9, 14, 11, kArtWhite);
  head.Set(7, 10, kArtMetalRamp + 2);
  head.Set(12, 10, kArtMetalRamp + 2);
  head.Fill(9, 12, 11, 16, kArtAmberRamp + 5);  // the nose
  head.Fill(7, 18, 13, open ? 21 : 19, open ? (uint8_t)(kArtRedRamp + 3) : (uint8_t)(kArtRedRamp + 8));
  return head;
}

// Shoulders and chest `width` x 26 in a uniform with a collar and, for
// `turned`, the light on the other side.
Canvas OfficerBody(int width, uint8_t cloth, bool turned) {
  Canvas body(width, 26, kArtSpace);
  body.Fill(4, 4, width - 4, 26, cloth);
  body.Fill(0, 8, width, 26, cloth);
  body.Fill(turned ? width / 2 : 0, 8, turned ? width : width / 2, 26, (uint8_t)(cloth + 4));  // lit side
  body.Fill(width / 2 - 6, 0, width / 2 + 6, 6, kArtAmberRamp + 6);                       // the neck
  body.Fill(width / 2 - 8, 4, width / 2 - 2, 10, kArtWhite);                              // the collar
  body.Fill(width / 2 + 2, 4, width / 2 + 8, 10, kArtWhite);
  body.Fill(width / 2 - 1, 10, width / 2 + 1, 26, kArtAmberRamp + 14);                    // the buttons' seam
  body.Fill(width - 12, 12, width - 5, 16, kArtAmberRamp + 15);                           // a badge
  return body;
}

// A hand 7 x 6.
Canvas OfficerHand() {
  Canvas hand(7, 6, kArtSpace);
  hand.Fill(0, 1, 7, 6, kArtAmberRamp + 7);
  hand.Fill(1, 0, 6, 1, kArtAmberRamp + 6);
  return hand;
}

std::vector<uint8_t> OfficerFrames(int count, const std::function<Canvas(int)>& frame, int16_t left, int16_t top) {
  std::vector<std::vector<uint8_t>> all;
  for (int k = 0; k < count; ++k) all.push_back(frame(k).Delt(left, top, kArtSpace));
  return BuildAnim(all);
}

std::vector<OfficerPart> DosBriefingOfficers() {
  const uint8_t velisko_cloth = kArtGreenRamp + 4, oruun_cloth = kArtCyanRamp + 3;
  // Velisko's parts stand at (-3, 13) (body), (3, 14) (head) and (33, 14)
  // (hand); his frames are offset to the screen places they take.
  // Oruun's stand at (0, 0).
  return {
      {"ANIM", "velbody", OfficerFrames(5, [&](int) { return OfficerBody(44, velisko_cloth, false); }, 20 + 3, 66 - 13)},
      {"ANIM", "velhead",
       OfficerFrames(28, [](int k) { return OfficerHead(k & 1, kArtMetalRamp + 24); }, 32 - 3, 42 - 14)},
      {"ANIM", "velhand", OfficerFrames(5, [](int) { return OfficerHand(); }, 54 - 33, 80 - 14)},
      {"DELT", "orubody2", OfficerBody(36, oruun_cloth, false).Delt(254, 68, kArtSpace)},
      {"ANIM", "oruturn4", OfficerFrames(4, [&](int) { return OfficerBody(36, oruun_cloth, true); }, 254, 68)},
      {"ANIM", "oruhead3", OfficerFrames(20, [](int k) { return OfficerHead(k & 1, kArtMetalRamp + 3); }, 262, 44)},
      {"ANIM", "oruarm2", OfficerFrames(4, [](int) { return OfficerHand(); }, 256, 84)},
      {"ANIM", "oruhand3", OfficerFrames(3, [](int) { return OfficerHand(); }, 280, 80)},
  };
}
// ---- end of the DOS briefing officers --------------------------------------

// ---- The DOS briefing's pictures ----------------------------------------
//
// The briefing's map is the room's screen: 212 x 138 from row 4, from
// column 35 in a tour's briefing ("brief") and from column 73 in a
// historic mission's ("brief-2"). Each picture frames the map where its
// briefing draws it, and names the room at the lower left, clear of the
// map (a title across the top lay under the map, which covered it).
bool PaintDosBriefing(FileTree* tree, std::string* error) {
  const std::string path = "RESOURCE/BRIEF.VRF";
  if (!tree->Has(path)) return true;
  std::string library = tree->Get(path);
  for (const auto& [back, left] : {std::pair<const char*, int>{"brief", 35}, {"brief-2", 73}}) {
    Canvas canvas = Backdrop(320, 200, 6);
    canvas.Plate(left - 4, 0, left + 216, 146, kArtMetalRamp + 12);
    canvas.Fill(left, 4, left + 212, 142, kArtSpace);
    canvas.Plate(2, 176, 92, 192, kArtMetalRamp + 8);
    if (!canvas.Label(2, 176, 92, 192, "Briefing", 10, kArtAmberRamp + 15)) return FontMissing(error);
    if (!DrawSpots(&canvas, kDosBriefingSpots, (int)std::size(kDosBriefingSpots), 10, error)) return false;
    library = ReplaceVrfResource(library, "DELT", back, canvas.Delt(0, 0));
  }
  // The films place the room's picture and the panel behind the map, the
  // officer and the cover that restores the officer's place each frame
  // (depth 200): the room's picture in front covered the map with its dark
  // screen, and the officer's place, kept as the first frame drew it before
  // the picture, was restored black every frame.
  for (const auto& [film_name, back] : {std::pair<const char*, const char*>{"brief_f", "brief"}, {"cbrief_f", "brief-2"}}) {
    FilmBuilder film = StillFilm();
    film.Object("DELT", back, 3, StillObject(250)).Object("DELT", "panel", 3, StillObject(240));
    library = ReplaceVrfResource(library, "FILM", film_name, film.Build());
  }
  for (const auto& [type, name, picture] : DosBriefingOfficers()) library = ReplaceVrfResource(library, type, name, picture);
  // The map's craft: green friends, red foes, cyan the rest. The room takes
  // them from the expansion's library when the expansion's tour is
  // installed (as the 1993 installation's is), so that library has them too.
  const struct {
    const char* name;
    uint8_t tint;
  } kStrips[3] = {{"iconsgrn", kArtGreenRamp + 14}, {"iconsred", kArtRedRamp + 14}, {"iconsblue", kArtCyanRamp + 14}};
  const std::string expansion = "RESOURCE/DORVAN.VRF";
  for (const auto& strip : kStrips) {
    const std::vector<uint8_t> icons = MapCraftIcons(strip.tint);
    library = ReplaceVrfResource(library, "ANIM", strip.name, icons);
    if (tree->Has(expansion)) tree->Put(expansion, ReplaceVrfResource(tree->Get(expansion), "ANIM", strip.name, icons));
  }
  tree->Put(path, library);
  return true;
}
// ---- end of the DOS briefing's pictures ----------------------------------

// ---- The DOS pilot selection's sky ------------------------------------
//
// The pilot selection's sky beside its panels: the star field it scrolls a
// pixel a frame ("stars", 320 wide, wrapping), the craft that pass in
// front of it ("ship1": frames 0 to 3 flying left, 4 to 7 right, the room
// scales them with their distance; "ship2", a smaller craft), and the
// small craft of the flight group's formation diagram ("smlships": the
// three craft types by rows of three, for another pilot's, an empty and
// the player's own seat), in place of the fixtures' blocks.
Canvas Mirrored(const Canvas& c) {
  Canvas out(c.width(), c.height(), kArtSpace);
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) out.Set(c.width() - 1 - x, y, c.At(x, y));
  return out;
}

void PaintDosPilotSelection(FileTree* tree) {
  const std::string path = "RESOURCE/PILOT.VRF";
  if (!tree->Has(path)) return;
  std::string library = tree->Get(path);
  Canvas stars(320, 110, kArtSpace);
  stars.Stars(0, 0, 320, 110, 70, 17);
  library = ReplaceVrfResource(library, "ANIM", "stars", BuildAnim({stars.Delt(0, 0, kArtSpace)}));
  std::vector<std::vector<uint8_t>> large, small;
  for (int frame = 0; frame < 8; ++frame) {
    const Canvas craft = SideCraft(36, kArtRedRamp + 10, frame % 2);
    large.push_back((frame < 4 ? Mirrored(craft) : craft).Delt(0, 0, kArtSpace));
    small.push_back(SideCraft(24, kArtCyanRamp + 10, frame % 2).Delt(0, 0, kArtSpace));
  }
  library = ReplaceVrfResource(library, "ANIM", "ship1", BuildAnim(large));
  library = ReplaceVrfResource(library, "ANIM", "ship2", BuildAnim(small));
  std::vector<std::vector<uint8_t>> icons;
  for (int kind = 0; kind < 3; ++kind)
    for (int type = 0; type < 3; ++type) {
      // A dart seen from above, nose up: grey for another pilot's seat, dim
      // for an empty one, amber for the player's; a stripe of its type.
      const uint8_t hull = kind == 0 ? kArtMetalRamp + 24 : kind == 1 ? kArtMetalRamp + 10 : kArtAmberRamp + 14;
      Canvas icon(7, 7, kArtSpace);
      for (int y = 0; y < 7; ++y) icon.Fill(3 - y / 2, y, 4 + y / 2, y + 1, hull);
      icon.Fill(3, 2 + type, 4, 3 + type, type == 0 ? kArtRedRamp + 12 : type == 1 ? kArtCyanRamp + 12 : kArtGreenRamp + 12);
      icons.push_back(icon.Delt(0, 0, kArtSpace));
    }
  tree->Put(path, ReplaceVrfResource(library, "ANIM", "smlships", BuildAnim(icons)));
}
// ---- end of the DOS pilot selection's sky --------------------------------

// ---- The DOS cockpit (both DOS editions' flights) ----------------------
//
// The DOS cockpit of the player's craft ("CP/KESTRA*"), painted as a
// cockpit in place of the fixture's flat panel: a steel frame round a
// 320 x 132 forward view (a top bar and two corner struts the view does not
// show through), and below it, rows 132 to 188, a steel panel with the fore
// and aft radar scopes, the laser bank, the target display and the shield
// bank, each named in amber DejaVu Sans. The instruments are placed where
// the panel paints their faces, and the shared sprites (PARTS.PNL) are the
// lamps and bars each instrument's states light. The panel's own 64 colours
// hold what the flight draws with: 0 the readouts' background, 2, 5 and 8
// the mission objects' blips, 7 the target bracket, 29 the recording
// field, 25 the message band, 31 its top line, 33 the scopes' background (to which a blip is erased), 48 to 63
// four ramps of four for the blips and the throttle's columns.
enum : uint8_t {
  kCpBlack = 0,
  kCpGlass = 1,
  kCpDarkRed = 3,
  kCpDarkGreen = 4,
  kCpDarkCyan = 6,
  kCpSteel = 9,  // 9 .. 28: dark to light steel
  kCpMessageBand = 25,  // the message band under the panel, which the flight clears to it
  kCpRecording = 29,
  kCpRim = 31,
  kCpScopeRing = 32,
  kCpScope = 33,
  kCpScopeGrid = 36,
  kCpAmber = 40,  // 40 .. 47
  kCpRed = 48,
  kCpYellow = 52,
  kCpCyan = 56,
  kCpGreen = 60,
};

std::vector<uint8_t> DosCockpitPalette() {
  std::vector<ArtColour> p(64, ArtColour{0, 0, 0});
  p[kCpGlass] = {14, 18, 26};
  p[2] = {250, 235, 120}, p[5] = {200, 185, 95}, p[8] = {150, 140, 70};
  p[kCpDarkRed] = {56, 18, 14}, p[kCpDarkGreen] = {14, 48, 20}, p[kCpDarkCyan] = {12, 40, 52};
  p[7] = {255, 255, 255};
  PaletteRamp(&p, kCpSteel, 20, {28, 32, 42}, {178, 186, 204});
  p[kCpRecording] = {20, 24, 32};
  p[kCpMessageBand] = {22, 26, 36};
  p[30] = {200, 208, 224}, p[kCpRim] = {226, 232, 244};
  p[kCpScopeRing] = {110, 235, 130};
  PaletteRamp(&p, kCpScope, 7, {8, 78, 34}, {70, 170, 90});
  PaletteRamp(&p, kCpAmber, 8, {90, 52, 0}, {255, 196, 70});
  PaletteRamp(&p, kCpRed, 4, {110, 24, 18}, {255, 80, 60});
  PaletteRamp(&p, kCpYellow, 4, {150, 110, 20}, {255, 220, 80});
  PaletteRamp(&p, kCpCyan, 4, {20, 100, 130}, {130, 235, 255});
  PaletteRamp(&p, kCpGreen, 4, {20, 120, 44}, {130, 255, 150});
  return PanelColours(p);
}

// Rows `top` .. `top` + `rows` - 1 of `canvas` in the panel's runs (253, count
// - 1, colour; 254 between rows; 255 at the end); pixels of colour 253 are
// the picture's transparent ones.
std::vector<uint8_t> DosPanelRuns(const Canvas& canvas, int top, int rows) {
  std::vector<uint8_t> out;
  for (int y = top; y < top + rows; ++y) {
    if (y > top) out.push_back(254);
    for (int x = 0; x < canvas.width();) {
      const uint8_t colour = canvas.At(x, y);
      int n = 1;
      while (x + n < canvas.width() && n < 256 && canvas.At(x + n, y) == colour) ++n;
      out.insert(out.end(), {253, (uint8_t)(n - 1), colour});
      x += n;
    }
  }
  out.push_back(255);
  return out;
}

enum { kDosCockpitView = 132, kDosCockpitBand = 189 };

// Where the cockpit places its instruments' sprites (x, y, first sprite).
struct DosInstrument {
  int element, x, y, sprite;
};
// The shared sprites' first records, by instrument (each state one more).
enum : int {
  kSpriteLaserSegment = 0,  // unlit, lit, overcharged
  kSpriteReadiness = 3,     // 7 states
  kSpriteFireSet = 10,      // 4
  kSpriteOnTarget = 14,     // 3
  kSpriteWarhead = 17,      // 5
  kSpriteShield = 22,       // 0 .. 9 segments lit, 10 hit
  kSpriteHull = 33,         // 4
  kSpriteLock = 37,         // 3
  kSpriteCritical = 40,     // 2
  kSpriteSight = 42,        // 5
  kSpriteRecording = 47,    // 3
  kSpriteEngine = 50,       // unlit, lit
  kSpritePower = 52,        // unlit, lit
  kSpriteLever = 54,        // 4
  kSpriteCount = 111,
};

const DosInstrument kDosInstruments[] = {
    {0, 34, 167, 0},  {1, 286, 167, 0},  {2, 127, 143, 0},  // the scopes' centres, the target display
    {3, 70, 148, kSpriteLaserSegment},   {4, 70, 155, kSpriteLaserSegment},
    {5, 70, 162, kSpriteLaserSegment},   {6, 70, 169, kSpriteLaserSegment},
    {7, 64, 148, kSpriteReadiness},      {8, 64, 155, kSpriteReadiness},
    {9, 64, 162, kSpriteReadiness},      {10, 64, 169, kSpriteReadiness},
    {38, 103, 148, kSpriteFireSet},      {39, 103, 155, kSpriteFireSet},
    {40, 103, 162, kSpriteFireSet},      {41, 103, 169, kSpriteFireSet},
    {42, 109, 148, kSpriteOnTarget},     {43, 109, 155, kSpriteOnTarget},
    {44, 109, 162, kSpriteOnTarget},     {45, 109, 169, kSpriteOnTarget},
    {11, 64, 177, kSpriteWarhead},       {12, 84, 177, kSpriteWarhead},
    {13, 70, 176, 0},                    {14, 90, 176, 0},  // the warheads' counts
    {19, 104, 177, kSpriteLever},        // the shields' setting
    {22, 72, 185, 0},                    // the throttle's columns
    {23, 116, 148, kSpriteLock},         {37, 116, 162, kSpriteSight},
    {15, 200, 148, kSpriteShield},       {16, 228, 148, kSpriteShield},  // fore shield
    {17, 200, 156, kSpriteShield},       {18, 228, 156, kSpriteShield},  // aft shield
    {20, 200, 165, kSpriteHull},         {36, 211, 165, kSpriteCritical},
    {33, 222, 165, kSpriteRecording},    {34, 229, 164, 0},  // the recording lamp and field
    {21, 200, 174, 0},                   {27, 216, 174, 0},  // speed and its limit
    {32, 200, 182, 0},                                     // the clock
    {28, 248, 186, kSpriteEngine},       {29, 242, 186, kSpritePower},
    {30, 236, 186, kSpritePower},
};

// A sprite of `width` x `rows` in one colour, or of `segments` segments
// (each 2 wide, 1 apart) of which the first `lit` are `on`, the rest `off`.
std::vector<uint8_t> DosLamp(int width, int rows, uint8_t colour) { return PanelSolidSprite(width, rows, colour); }
std::vector<uint8_t> DosSegments(int segments, int lit, int rows, uint8_t on, uint8_t off) {
  Canvas bar(3 * segments - 1, rows, kCpGlass);
  for (int s = 0; s < segments; ++s) bar.Fill(3 * s, 0, 3 * s + 2, rows, s < lit ? on : off);
  return DosPanelRuns(bar, 0, rows);
}

std::vector<std::vector<uint8_t>> DosCockpitSprites() {
  std::vector<std::vector<uint8_t>> s(kSpriteCount, DosLamp(4, 4, kCpDarkGreen));
  auto lamps = [&s](int first, int width, int rows, std::initializer_list<uint8_t> colours) {
    int k = first;
    for (uint8_t c : colours) s[(size_t)k++] = DosLamp(width, rows, c);
  };
  lamps(kSpriteLaserSegment, 3, 4, {kCpDarkRed, kCpYellow + 2, kCpGreen + 3});
  lamps(kSpriteReadiness, 4, 4, {kCpDarkGreen, kCpGreen + 1, kCpGreen + 1, kCpGreen + 3, kCpCyan + 3, kCpYellow + 1, kCpYellow + 3});
  lamps(kSpriteFireSet, 4, 4, {kCpDarkGreen, kCpGreen + 1, kCpYellow + 1, kCpGreen + 3});
  lamps(kSpriteOnTarget, 4, 4, {kCpDarkRed, kCpYellow + 1, kCpRed + 3});
  lamps(kSpriteWarhead, 4, 4, {kCpDarkGreen, kCpGreen + 1, kCpGreen + 2, kCpGreen + 3, kCpYellow + 3});
  for (int lit = 0; lit <= 9; ++lit) s[(size_t)(kSpriteShield + lit)] = DosSegments(9, lit, 4, kCpCyan + 2, kCpDarkCyan);
  s[kSpriteShield + 10] = DosSegments(9, 9, 4, kCpRed + 2, kCpRed + 2);
  lamps(kSpriteHull, 9, 5, {kCpRed + 2, kCpYellow + 2, kCpGreen + 2, kCpRim});
  lamps(kSpriteLock, 5, 4, {kCpDarkRed, kCpRed + 2, kCpRed + 3});
  lamps(kSpriteCritical, 9, 5, {kCpDarkRed, kCpRed + 2});
  lamps(kSpriteSight, 5, 5, {kCpDarkGreen, kCpYellow + 1, kCpYellow + 3, kCpRed + 3, kCpGreen + 3});
  lamps(kSpriteRecording, 5, 5, {kCpDarkRed, kCpRed + 3, kCpRed + 2});
  lamps(kSpriteEngine, 4, 1, {kCpDarkGreen, kCpGreen + 2});
  lamps(kSpritePower, 4, 3, {kCpDarkCyan, kCpCyan + 2});
  lamps(kSpriteLever, 6, 4, {kCpDarkCyan, kCpCyan + 2, kCpYellow + 2, kCpGreen + 2});
  return s;
}

// The forward view's frame: the rows of the view the frame covers, per row
// its left and right strut's width (the whole row for the top bar).
int DosStrut(int row) {
  if (row < 4) return 160;
  return row < 48 ? 28 - (row - 4) * 28 / 44 : 0;
}

// A disc of radius `r` (and the ring from `r` to `outer`) round (cx, cy).
void DosDisc(Canvas* c, int cx, int cy, int r, uint8_t colour) {
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && y < kDosCockpitBand) c->Set(x, y, colour);
}

bool DosCockpitPicture(Canvas* c) {
  // The frame round the view.
  for (int y = 0; y < kDosCockpitView; ++y) {
    const int w = DosStrut(y);
    if (!w) continue;
    c->Fill(0, y, w, y + 1, kCpSteel + 8);
    c->Fill(320 - w, y, 320, y + 1, kCpSteel + 8);
    if (w < 160) {
      c->Set(w - 1, y, kCpSteel + 17), c->Set(320 - w, y, kCpSteel + 17);  // the struts' lit edges
    } else {
      c->Fill(0, y, 320, y + 1, y == 3 ? kCpSteel + 17 : kCpSteel + 8);
    }
  }
  // The panel: a lit rim, a steel face with seams and rivets.
  c->Fill(0, kDosCockpitView, 320, kDosCockpitBand, kCpSteel + 6);
  c->Fill(0, kDosCockpitView, 320, kDosCockpitView + 2, kCpRim);
  c->Fill(0, kDosCockpitView + 2, 320, kDosCockpitView + 3, kCpSteel + 2);
  for (int x : {60, 124, 196, 260}) c->Fill(x, kDosCockpitView + 3, x + 1, kDosCockpitBand, kCpSteel + 1);
  for (int x : {3, 314}) c->Fill(x, 140, x + 2, 142, kCpSteel + 15), c->Fill(x, 184, x + 2, 186, kCpSteel + 15);
  // The scopes: a steel bezel, the green ring and face, a cross of lines.
  for (int cx : {34, 286}) {
    const int cy = 167;
    DosDisc(c, cx, cy, 24, kCpSteel + 15);
    DosDisc(c, cx, cy, 23, kCpSteel + 2);
    DosDisc(c, cx, cy, 22, kCpScopeRing);
    DosDisc(c, cx, cy, 21, kCpScope);
    c->Fill(cx - 18, cy, cx + 19, cy + 1, kCpScopeGrid);
    c->Fill(cx, cy - 18, cx + 1, std::min(cy + 19, (int)kDosCockpitBand), kCpScopeGrid);
  }
  // The laser bank's and the shield bank's recesses, the warheads' and the
  // throttle's slot, the recording field.
  c->Fill(62, 146, 122, 174, kCpGlass);
  c->Fill(62, 175, 122, 182, kCpGlass);
  c->Fill(70, 183, 112, 188, kCpBlack);
  c->Fill(198, 146, 256, 171, kCpGlass);
  c->Fill(229, 164, 242, 170, kCpRecording);
  // The target display: black glass in a cyan frame, the glass the box the
  // cockpit clears and writes the target on (66 x 44 from its corner, as
  // the DOS cockpit's layout record has it; a smaller glass had the
  // distance line written over the frame's foot).
  const SpotRect& display = kDosCockpitGauges[2].spot;
  c->Fill(display.left, display.top, display.right, display.bottom, kCpCyan + 1);
  c->Fill(display.left + 1, display.top + 1, display.right - 1, display.bottom - 1, kCpCyan + 3);
  c->Fill(display.left + 2, display.top + 2, display.right - 2, display.bottom - 2, kCpBlack);
  // The names, amber on the rim's shadow.
  for (const NamedSpot& g : kDosCockpitGauges)
    if (!c->Label(g.label.left, g.label.top, g.label.right, g.label.bottom, g.name, 9, kCpAmber + 7)) return false;
  return true;
}

// The forward view's mask: the frame's rows closed where the struts are.
std::vector<uint8_t> DosCockpitMask() {
  std::vector<uint8_t> out;
  auto run = [&out](int n) {
    if (n > 255) out.push_back(0);
    out.push_back((uint8_t)(n & 0xFF));
  };
  for (int y = 0; y < kDosCockpitView; ++y) {
    const int w = DosStrut(y);
    if (w == 0) {
      out.push_back(1), run(320);
    } else if (w == 160) {
      out.push_back(0xFF), run(320);
    } else {
      out.push_back(0xFF), run(w), run(320 - 2 * w), run(w);
    }
  }
  return out;
}

// The DOS flight's fonts as pixel fonts of our own (the cockpit's readouts,
// the target display and the message band): DejaVu Sans fitted to five or
// seven rows left the digits and capitals unreadable. Per glyph its width
// (one blank column after the ink), its height and two bytes a row, the
// first byte's high bit the leftmost pixel.
// The small font (MICRO.FNT, characters 32 to 94), 3 x 5 pixels a glyph.
const char* const kDosMicroGlyphs[63][5] = {
    {"...", "...", "...", "...", "..."},  // space
    {".#.", ".#.", ".#.", "...", ".#."},  // !
    {"#.#", "#.#", "...", "...", "..."},  // "
    {"#.#", "###", "#.#", "###", "#.#"},  // #
    {".##", "##.", ".#.", ".##", "##."},  // $
    {"#..", "..#", ".#.", "#..", "..#"},  // %
    {".#.", "#.#", ".#.", "#.#", ".##"},  // &
    {".#.", ".#.", "...", "...", "..."},  // '
    {"..#", ".#.", ".#.", ".#.", "..#"},  // (
    {"#..", ".#.", ".#.", ".#.", "#.."},  // )
    {"...", "#.#", ".#.", "#.#", "..."},  // *
    {"...", ".#.", "###", ".#.", "..."},  // +
    {"...", "...", "...", ".#.", "#.."},  // ,
    {"...", "...", "###", "...", "..."},  // -
    {"...", "...", "...", "...", ".#."},  // .
    {"..#", "..#", ".#.", "#..", "#.."},  // /
    {"###", "#.#", "#.#", "#.#", "###"},  // 0
    {".#.", "##.", ".#.", ".#.", "###"},  // 1
    {"###", "..#", "###", "#..", "###"},  // 2
    {"###", "..#", "###", "..#", "###"},  // 3
    {"#.#", "#.#", "###", "..#", "..#"},  // 4
    {"###", "#..", "###", "..#", "###"},  // 5
    {"###", "#..", "###", "#.#", "###"},  // 6
    {"###", "..#", "..#", ".#.", ".#."},  // 7
    {"###", "#.#", "###", "#.#", "###"},  // 8
    {"###", "#.#", "###", "..#", "###"},  // 9
    {"...", ".#.", "...", ".#.", "..."},  // :
    {"...", ".#.", "...", ".#.", "#.."},  // ;
    {"..#", ".#.", "#..", ".#.", "..#"},  // <
    {"...", "###", "...", "###", "..."},  // =
    {"#..", ".#.", "..#", ".#.", "#.."},  // >
    {"###", "..#", ".#.", "...", ".#."},  // ?
    {"###", "#.#", "#.#", "#..", "###"},  // @
    {".#.", "#.#", "###", "#.#", "#.#"},  // A
    {"##.", "#.#", "##.", "#.#", "##."},  // B
    {".##", "#..", "#..", "#..", ".##"},  // C
    {"##.", "#.#", "#.#", "#.#", "##."},  // D
    {"###", "#..", "##.", "#..", "###"},  // E
    {"###", "#..", "##.", "#..", "#.."},  // F
    {".##", "#..", "#.#", "#.#", ".##"},  // G
    {"#.#", "#.#", "###", "#.#", "#.#"},  // H
    {"###", ".#.", ".#.", ".#.", "###"},  // I
    {"..#", "..#", "..#", "#.#", ".#."},  // J
    {"#.#", "#.#", "##.", "#.#", "#.#"},  // K
    {"#..", "#..", "#..", "#..", "###"},  // L
    {"#.#", "###", "###", "#.#", "#.#"},  // M
    {"##.", "#.#", "#.#", "#.#", "#.#"},  // N
    {".#.", "#.#", "#.#", "#.#", ".#."},  // O
    {"##.", "#.#", "##.", "#..", "#.."},  // P
    {".#.", "#.#", "#.#", "##.", ".##"},  // Q
    {"##.", "#.#", "##.", "#.#", "#.#"},  // R
    {".##", "#..", ".#.", "..#", "##."},  // S
    {"###", ".#.", ".#.", ".#.", ".#."},  // T
    {"#.#", "#.#", "#.#", "#.#", "###"},  // U
    {"#.#", "#.#", "#.#", "#.#", ".#."},  // V
    {"#.#", "#.#", "###", "###", "#.#"},  // W
    {"#.#", "#.#", ".#.", "#.#", "#.#"},  // X
    {"#.#", "#.#", ".#.", ".#.", ".#."},  // Y
    {"###", "..#", ".#.", "#..", "###"},  // Z
    {"##.", "#..", "#..", "#..", "##."},  // [
    {"#..", "#..", ".#.", "..#", "..#"},  // backslash
    {".##", "..#", "..#", "..#", ".##"},  // ]
    {".#.", "#.#", "...", "...", "..."},  // ^
};

// The DOS front end's fonts (font 0 of 8 rows and font 1 of 6), characters
// 32 to 126 drawn in the small font's capitals: DejaVu Sans fitted to these
// heights lost strokes ("Cancard Praving G?aund") and was too wide for the
// screens' boxes (the pilot log's "Exit Pilot Log" ran into its button's
// edge, the debriefing's goal lines were cut). Capitals of 8 rows are the
// small font's drawn 7 rows tall, lower-case letters its capitals at their
// own 5 rows, sitting on the same line; in the 6-row font both are 5 rows.
// A glyph is 3 columns, the narrow marks and "i" 1, the space 2 (and the
// framework's blank column after each).
FontGlyph DosShellGlyph(int height, int c) {
  static const int kStretch[7] = {0, 1, 1, 2, 3, 3, 4};
  const bool lower = c >= 'a' && c <= 'z';
  int g = (lower ? c - 32 : c) - 32;  // the capital's glyph for a letter
  if (c == '{') g = '(' - 32;
  if (c == '}') g = ')' - 32;
  if (c == '|' || c == '`') g = '\'' - 32;
  if (c == '~') g = '-' - 32;
  const bool narrow = std::strchr("!.,:;'|`", c) != nullptr || c == 'i';
  FontGlyph glyph;
  glyph.width = (uint8_t)(c == ' ' ? 2 : narrow ? 1 : 3);  // the framework puts a blank column between glyphs
  glyph.rows.assign((size_t)height, std::string(glyph.width, '.'));
  if (c == ' ') return glyph;
  const bool tall = height >= 8 && !lower;
  const int top = height >= 8 && lower ? 2 : 0;
  for (int r = 0; r < (tall ? 7 : 5); ++r) {
    const int from = tall ? kStretch[r] : r;
    for (int x = 0; x < glyph.width; ++x) {
      const int column = narrow ? 1 : x;  // the narrow marks are the middle column
      const bool ink = c == '_' ? from == 4 : kDosMicroGlyphs[g][from][column] == '#';
      if (ink) glyph.rows[(size_t)(top + r)][(size_t)x] = '#';
    }
  }
  return glyph;
}

std::vector<uint8_t> DosShellFont(int height) {
  std::vector<FontGlyph> glyphs;
  for (int c = 32; c < 127; ++c) glyphs.push_back(DosShellGlyph(height, c));
  return BuildFont(32, 8, (uint16_t)height, glyphs);
}

// The large font (TINY.FNT, characters 32 to 95): the small one's glyphs
// drawn 7 rows tall (their second and fourth rows doubled), and "_". Its
// glyphs are no wider than the small one's: the replay screen's save asks
// for the film's name in it and takes the name at x 70, so "ENTER FILE
// NAME:" must end before that (glyphs of 5 columns ran on under the name,
// which covered all but "ENTER FILE").
std::string DosTinyFont() {
  static const int kFrom[7] = {0, 1, 1, 2, 3, 3, 4};
  std::string out;
  for (int g = 0; g < 64; ++g) {
    out.push_back((char)4);
    out.push_back((char)7);
    for (int r = 0; r < 7; ++r) {
      uint8_t bits = 0;
      for (int x = 0; x < 3; ++x)
        if (g < 63 ? kDosMicroGlyphs[g][kFrom[r]][x] == '#' : r == 6) bits |= (uint8_t)(0x80 >> x);
      out.push_back((char)bits);
      out.push_back('\0');
    }
  }
  return out;
}

}  // namespace

int DosFlightSmallGlyphInk(char c) {
  const int code = std::toupper((unsigned char)c) - 32;
  if (code < 0 || code >= 63) return -1;
  int ink = 0;
  for (const char* row : kDosMicroGlyphs[code]) ink += (int)std::count(row, row + 3, '#');
  return ink;
}

DosShellGlyphInk DosShellFontGlyph(int height, char c) {
  if ((unsigned char)c < 32 || (unsigned char)c > 126) return {-1, 0};
  const FontGlyph glyph = DosShellGlyph(height, (unsigned char)c);
  int ink = 0;
  for (const std::string& row : glyph.rows) ink += (int)std::count(row.begin(), row.end(), '#');
  return {ink, glyph.width + 1};
}

int DosFlightGlyphInk(char c) {
  const std::string font = DosTinyFont();
  const int code = std::toupper((unsigned char)c) - 32;
  if (code < 0 || code >= 64) return -1;
  int ink = 0;
  for (int r = 0; r < 7; ++r) ink += __builtin_popcount((uint8_t)font[(size_t)(16 * code + 2 + 2 * r)]);
  return ink;
}

namespace {

template <size_t Rows>
std::string DosPixelFont(const char* const (*glyphs)[Rows], int count, int width) {
  const int stride = 2 + 2 * (int)Rows;
  std::string out((size_t)(count * stride), '\0');
  for (int g = 0; g < count; ++g) {
    char* glyph = &out[(size_t)(g * stride)];
    glyph[0] = (char)(width + 1);
    glyph[1] = (char)Rows;
    for (size_t r = 0; r < Rows; ++r)
      for (int x = 0; x < width; ++x)
        if (glyphs[g][r][x] == '#') glyph[2 + 2 * r] |= (char)(0x80 >> x);
  }
  return out;
}

bool PaintDosCockpit(FileTree* tree, std::string* error) {
  if (!tree->Has("CP/KESTRA.INT") || !tree->Has("CP/KESTRAF.VRF")) return true;
  Canvas picture(320, 200, 253);
  if (!DosCockpitPicture(&picture)) return FontMissing(error);
  const std::string view = Text(PanelVrfFile({{"PANL", "PICTURE", DosPanelRuns(picture, 0, 200)},
                                              {"MASK", "MASK", DosCockpitMask()},
                                              {"PLTT", "COLOURS", DosCockpitPalette()}}));
  // The forward, title and sight views share the picture.
  for (const char* v : {"F", "T", "S"}) tree->Put(std::string("CP/KESTRA") + v + ".VRF", view);
  // The side views: the canopy's steel frame round the window the view
  // shows through, and the sill below it named in amber.
  for (const DosSideView& side : kDosSideViews) {
    Canvas picture(320, 200, 253);
    const SpotRect& w = side.window;
    picture.Fill(0, 0, 320, 200, kCpSteel + 8);
    picture.Fill(w.left, w.top, w.right, w.bottom, 253);
    if (w.top > 0) picture.Fill(w.left, w.top - 2, w.right, w.top, kCpSteel + 17);
    picture.Fill(w.left, w.bottom, w.right, w.bottom + 2, kCpRim);
    if (!picture.Label(side.label.left, side.label.top, side.label.right, side.label.bottom, side.name, 9, kCpAmber + 7))
      return FontMissing(error);
    const int width = w.right - w.left, height = w.bottom - w.top;
    std::vector<uint8_t> open;  // a row: the state, one run of the window's width (0 and the rest past 255)
    for (int y = 0; y < height; ++y) {
      open.push_back(1);
      if (width > 255) open.push_back(0);
      open.push_back((uint8_t)(width & 0xFF));
    }
    tree->Put(side.file, Text(PanelVrfFile({{"PANL", "PICTURE", DosPanelRuns(picture, 0, 200)},
                                            {"MASK", "MASK", open},
                                            {"PLTT", "COLOURS", DosCockpitPalette()}})));
  }
  CockpitIntFile definition;
  definition.views[0] = {1, "KESTRAF", 0, 0, 320, kDosCockpitView, "FORWARD"};
  // View 1 looks ahead to the left, view 3 over the left shoulder (2 shows
  // it too, 4 mirrored).
  definition.views[1] = {2, "KESTRAL", (int16_t)kDosSideViews[0].window.left, (int16_t)kDosSideViews[0].window.top,
                         (int16_t)(kDosSideViews[0].window.right - kDosSideViews[0].window.left),
                         (int16_t)(kDosSideViews[0].window.bottom - kDosSideViews[0].window.top), "LEFT"};
  definition.views[2] = {131, "", 0, 0, 0, 0, ""};
  definition.views[3] = {2, "KESTRAR", (int16_t)kDosSideViews[1].window.left, (int16_t)kDosSideViews[1].window.top,
                         (int16_t)(kDosSideViews[1].window.right - kDosSideViews[1].window.left),
                         (int16_t)(kDosSideViews[1].window.bottom - kDosSideViews[1].window.top), "RIGHT"};
  definition.views[4] = {195, "", 0, 0, 0, 0, ""};
  definition.views[5] = {150, "", 0, 0, 0, 0, ""};
  definition.views[17] = {1, "KESTRAT", 0, 0, 320, kDosCockpitView, "TITLE"};
  definition.views[18] = {2, "KESTRAB", 0, 0, 0, 0, ""};
  definition.views[19] = {1, "KESTRAS", 0, 0, 320, kDosCockpitView, "SIGHT"};
  // The DOS cockpit reads a layout as x (16 bits), y (8 bits), the first
  // sprite and the extra byte: the record's 16-bit y carries the sprite in
  // its high byte, and the extra byte (a sprite's transparent colour, a
  // bar's direction) stays 0.
  for (const DosInstrument& i : kDosInstruments)
    definition.layouts[i.element] = {(int16_t)i.x, (int16_t)(i.y | i.sprite << 8), 0, 0};
  definition.set_name = "KESTRAP";
  definition.count_a = 2, definition.count_b = 1;
  tree->Put("CP/KESTRA.INT", Text(definition.Build()));
  tree->Put("CP/PARTS.PNL", Text(PanelSpriteRecords(DosCockpitSprites())));
  if (tree->Has("TINY.FNT")) tree->Put("TINY.FNT", DosTinyFont());
  if (tree->Has("MICRO.FNT")) tree->Put("MICRO.FNT", DosPixelFont(kDosMicroGlyphs, 63, 3));
  return true;
}
// ---- end of the DOS cockpit ---------------------------------------------

}  // namespace

// ---- The replay panels (the recorder's view and the film room's playback) --
//
// The camera panel (a live flight's recording) and the film panel (a film
// from the film room) of both cockpits: each key of the replay screen on a
// steel plate that names it, where the screen draws that key's button
// (its released and pressed sprites are the same plate, the pressed one lit
// amber), and dark fields where the screen writes the chased and looked-at
// craft, their status, the film's name and how much of it is left. The
// panels' 64 colours are the ones the replay screen writes with: 1 to 15
// its text (15 white), 16 the fields' background, 25 the message band.
const ReplayKeyPlate kReplayCameraKeys98[kReplayCameraKeys] = {
    {{94, 2, 158, 36}, "R Rewind", 0},    {{164, 2, 228, 36}, "P Play", 2},      {{234, 2, 298, 36}, "A Advance", 4},
    {{420, 2, 484, 36}, "S Save", 6},     {{490, 2, 554, 36}, "E Exit", 8},      {{62, 382, 142, 416}, "F Follow", 10},
    {{64, 424, 144, 452}, "T Look at", 12}, {{150, 424, 250, 452}, "O Object", 14}, {{150, 390, 250, 418}, "C Chase", 16},
};
const ReplayKeyPlate kReplayFilmKeys98[kReplayFilmKeys] = {
    {{74, 352, 120, 380}, "R Rew", 18},    {{124, 352, 174, 380}, "P Play", 20},  {{178, 352, 228, 380}, "A Adv", 22},
    {{348, 352, 412, 380}, "L Films", 24}, {{516, 352, 580, 380}, "E Exit", 26},  {{84, 383, 164, 420}, "F Follow", 28},
    {{86, 424, 166, 452}, "T Look at", 30}, {{171, 424, 276, 452}, "O Object", 32}, {{172, 390, 276, 420}, "C Chase", 34},
    {{430, 352, 506, 380}, "S Fly it", -1},
};
const ReplayKeyPlate kReplayCameraKeysDos[kReplayCameraKeys] = {
    {{47, 1, 79, 10}, "R REW", 0},    {{82, 1, 114, 10}, "P PLAY", 2},   {{117, 1, 149, 10}, "A ADV", 4},
    {{210, 1, 242, 10}, "S SAVE", 6}, {{245, 1, 277, 10}, "E EXIT", 8},  {{31, 159, 73, 168}, "F FOLLOW", 10},
    {{32, 178, 74, 187}, "T LOOK", 12}, {{75, 178, 125, 187}, "O OBJECT", 14}, {{75, 164, 125, 173}, "C CHASE", 16},
};
const ReplayKeyPlate kReplayFilmKeysDos[kReplayFilmKeys] = {
    {{37, 147, 61, 156}, "R REW", 18},   {{62, 147, 88, 156}, "P PLAY", 20},  {{89, 147, 113, 156}, "A ADV", 22},
    {{174, 147, 204, 156}, "L FILM", 24}, {{258, 147, 288, 156}, "E EXIT", 26}, {{42, 160, 84, 169}, "F FOLLOW", 28},
    {{43, 178, 85, 187}, "T LOOK", 30},   {{86, 178, 138, 187}, "O OBJECT", 32}, {{86, 165, 138, 174}, "C CHASE", 34},
    {{210, 147, 254, 156}, "S FLY IT", -1},
};

namespace {

enum : uint8_t {
  kReplayInk = 15,
  kReplayField = 16,
  kReplaySteel = 17,  // 17 .. 24: dark to light steel
  kReplayBand = 25,
  kReplayAmber = 32,  // 32 .. 39
};

std::vector<uint8_t> ReplayPalette() {
  std::vector<ArtColour> p(64, ArtColour{120, 124, 132});
  const ArtColour text[16] = {{0, 0, 0},       {255, 150, 130}, {150, 240, 160}, {200, 200, 255},
                              {255, 205, 100}, {220, 180, 255}, {255, 225, 140}, {225, 225, 230},
                              {170, 170, 175}, {255, 165, 150}, {170, 255, 180}, {170, 230, 255},
                              {255, 235, 130}, {255, 190, 230}, {150, 225, 255}, {255, 255, 255}};
  for (int i = 0; i < 16; ++i) p[(size_t)i] = text[i];
  p[kReplayField] = {12, 18, 28};
  PaletteRamp(&p, kReplaySteel, 8, {34, 40, 52}, {153, 159, 178});
  p[kReplayBand] = {16, 20, 30};
  PaletteRamp(&p, kReplayAmber, 8, {110, 64, 0}, {250, 190, 70});
  return PanelColours(p);
}

// A key's plate at its place on `canvas`: a bevelled steel (or, `lit`, amber)
// face with its name in white, in DejaVu Sans on the 1998 panels and in the
// DOS cockpit's small pixel font on the DOS ones. False without the font.
bool DrawReplayKey(Canvas* canvas, bool dos, const ReplayKeyPlate& key, bool lit, const std::string& name) {
  const SpotRect& r = key.plate;
  canvas->Fill(r.left, r.top, r.right, r.bottom, lit ? kReplayAmber + 3 : kReplaySteel + 2);
  canvas->Fill(r.left, r.top, r.right, r.top + 1, lit ? kReplayAmber + 7 : kReplaySteel + 6);
  canvas->Fill(r.left, r.top, r.left + 1, r.bottom, lit ? kReplayAmber + 7 : kReplaySteel + 6);
  canvas->Fill(r.left, r.bottom - 1, r.right, r.bottom, kReplaySteel);
  canvas->Fill(r.right - 1, r.top, r.right, r.bottom, kReplaySteel);
  if (dos) {
    const int width = 4 * (int)name.size() - 1;
    int x = r.left + (r.right - r.left - width) / 2;
    const int y = r.top + (r.bottom - r.top - 5) / 2;
    for (char c : name) {
      const int g = c - 32;
      if (g >= 0 && g < 63)
        for (int row = 0; row < 5; ++row)
          for (int col = 0; col < 3; ++col)
            if (kDosMicroGlyphs[g][row][col] == '#') canvas->Set(x + col, y + row, kReplayInk);
      x += 4;
    }
    return true;
  }
  if (!canvas->Label(r.left, r.top, r.right, r.bottom, name, 12, kReplayInk)) return false;
  // The letters' shadow in the fields' dark: the labels' own shadow colour
  // is the panels' transparent one.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (canvas->At(x, y) == kArtSpace) canvas->Set(x, y, kReplayField);
  return true;
}

// The replay panel picture of one kind (`film`) for one cockpit (`dos`): the
// steel strips round the view with the plates and fields; the view's rows
// stay transparent.
bool ReplayPanelPicture(bool dos, bool film, Canvas* canvas) {
  const ReplayKeyPlate* keys = film ? (dos ? kReplayFilmKeysDos : kReplayFilmKeys98)
                                    : (dos ? kReplayCameraKeysDos : kReplayCameraKeys98);
  const int count = film ? kReplayFilmKeys : kReplayCameraKeys;
  // The view's rows, and the fields the screen writes in (name, status,
  // name, status, film's name, progress).
  const int view_top = dos ? (film ? 8 : 17) : (film ? 19 : 40);
  const int view_rows = dos ? (film ? 123 : 135) : (film ? 295 : 325);
  const int band = dos ? 190 : 456;
  static const SpotRect kFields98[2][6] = {
      {{256, 402, 400, 414}, {461, 402, 533, 414}, {256, 435, 400, 448}, {461, 435, 533, 448}, {338, 14, 411, 25}, {310, 14, 329, 25}},
      {{280, 401, 420, 414}, {485, 401, 554, 414}, {280, 435, 420, 447}, {485, 435, 554, 447}, {262, 360, 337, 373}, {232, 360, 251, 373}}};
  static const SpotRect kFieldsDos[2][6] = {
      {{127, 167, 201, 173}, {230, 167, 268, 173}, {127, 181, 201, 187}, {230, 181, 268, 187}, {169, 5, 206, 11}, {154, 5, 165, 11}},
      {{139, 167, 211, 173}, {241, 167, 279, 173}, {139, 181, 211, 187}, {241, 181, 279, 187}, {130, 150, 169, 156}, {115, 150, 126, 156}}};
  canvas->Fill(0, 0, canvas->width(), band, kReplaySteel + 3);
  canvas->Fill(0, view_top + view_rows, canvas->width(), view_top + view_rows + 1, kReplaySteel + 7);
  for (const SpotRect& f : (dos ? kFieldsDos : kFields98)[film ? 1 : 0])
    canvas->Fill(f.left - 1, f.top - 1, f.right + 1, f.bottom + 1, kReplayField);
  for (int i = 0; i < count; ++i)
    if (!DrawReplayKey(canvas, dos, keys[i], false, keys[i].name)) return false;
  // The view shows through its rows (the film panel's fills the screen's
  // width less the strip on its right on the 1998 picture).
  const int view_right = !dos && film ? 611 : canvas->width();
  canvas->Fill(0, view_top, view_right, view_top + view_rows, dos ? 253 : kArtSpace);
  canvas->Fill(0, band, canvas->width(), canvas->height(), dos ? 253 : kReplayBand);
  return true;
}

// The 38 button sprites: each plate released and pressed (the camera mode's
// second state named "Free"), the take-over mark a small lamp.
bool ReplaySprites(bool dos, std::vector<std::vector<uint8_t>>* sprites) {
  sprites->assign(38, PanelSolidSprite(4, 4, kReplaySteel + 2));
  for (const ReplayKeyPlate* keys : {dos ? kReplayCameraKeysDos : kReplayCameraKeys98, dos ? kReplayFilmKeysDos : kReplayFilmKeys98}) {
    const int count = keys == kReplayCameraKeysDos || keys == kReplayCameraKeys98 ? kReplayCameraKeys : kReplayFilmKeys;
    for (int i = 0; i < count; ++i) {
      const ReplayKeyPlate& key = keys[i];
      if (key.sprite < 0) continue;
      for (int lit = 0; lit < 2; ++lit) {
        const SpotRect& r = key.plate;
        ReplayKeyPlate at = key;
        at.plate = {0, 0, r.right - r.left, r.bottom - r.top};
        Canvas plate(at.plate.right, at.plate.bottom, kReplayField);
        const bool mode = key.sprite == 10 || key.sprite == 28;
        const std::string name = mode && lit ? (dos ? "F FREE" : "F Free") : key.name;
        // The camera mode's two states are both lit-less plates of their
        // own names; the other buttons light while pressed or on.
        if (!DrawReplayKey(&plate, dos, at, lit && !mode, name)) return false;
        (*sprites)[(size_t)(key.sprite + lit)] = DosPanelRuns(plate, 0, plate.height());
      }
    }
  }
  (*sprites)[37] = PanelSolidSprite(6, 6, kReplayAmber + 7);
  return true;
}

}  // namespace

int ReplayKeyInk(bool dos, const ReplayKeyPlate& key) {
  Canvas canvas(dos ? 320 : 640, dos ? 200 : 480, kReplayField);
  if (!DrawReplayKey(&canvas, dos, key, false, key.name)) return -1;
  int ink = 0;
  for (uint8_t pixel : canvas.pixels()) ink += pixel == kReplayInk;
  return ink;
}

namespace {

// The replay panels of the 1998 cockpits ("Kestra Data/CP640/") or of the
// DOS cockpit ("CP/").
bool PaintReplayPanels(FileTree* tree, bool dos, std::string* error) {
  const std::string folder = dos ? "CP/" : "Kestra Data/CP640/";
  if (!tree->Has(folder + "CAMERA.VRF")) return true;
  for (bool film : {false, true}) {
    Canvas picture(dos ? 320 : 640, dos ? 200 : 480, kReplaySteel + 3);
    if (!ReplayPanelPicture(dos, film, &picture)) return FontMissing(error);
    const int rows = dos ? (film ? 123 : 135) : (film ? 295 : 325);
    std::vector<uint8_t> open;  // one open run of the view's width a row
    for (int y = 0; y < rows; ++y) open.insert(open.end(), {1, 0, (uint8_t)(dos ? 64 : 128)});
    const std::vector<uint8_t> runs = dos ? DosPanelRuns(picture, 0, 200) : DosPanelRuns(picture, 0, 480);
    tree->Put(folder + (film ? "FILM.VRF" : "CAMERA.VRF"),
              Text(PanelVrfFile({{"PANL", "PICTURE", runs}, {"MASK", "MASK", open}, {"PLTT", "COLOURS", ReplayPalette()}})));
  }
  std::vector<std::vector<uint8_t>> sprites;
  if (!ReplaySprites(dos, &sprites)) return FontMissing(error);
  tree->Put(folder + "CAMERAP.PNL", Text(PanelSpriteRecords(sprites)));
  return true;
}

}  // namespace
// ---- end of the replay panels -------------------------------------------

namespace {

// The tour desk's sliding door to the tours, the frame it slides in, and
// the dark plate the desk writes the chosen tour on, each at the place its
// picture carries. The desk draws the frame ("rtourbk") every frame and the
// door only when it moves, so the frame stands in front of the door with
// the doorway left clear: a frame painted whole covered the door at once.
// The door opens 20 pixels a frame to the right, under the frame's right
// jamb, and nothing else paints the doorway it leaves: the door's picture
// carries 20 pixels of the dark passage on its left, which fill the strip
// each step uncovers (and lie under the left jamb while it is shut).
bool PaintDosTourDeskDoor(FileTree* tree, std::string* error) {
  if (!tree->Has("RESOURCE/TOURDESK.VRF")) return true;
  // The frame round the doorway, from the desk's right edge.
  constexpr int kFrameLeft = 250, kDoorwayLeft = kDosTourDoorway.left, kDoorwayRight = kDosTourDoorway.right, kStep = 20;
  Canvas frame(320 - kFrameLeft, 200, kArtMetalRamp + 6);
  frame.Plate(0, 0, frame.width(), 200, kArtMetalRamp + 6);
  frame.Fill(kDoorwayLeft - kFrameLeft, kDosTourDoorway.top, kDoorwayRight - kFrameLeft, kDosTourDoorway.bottom, kArtSpace);
  // Amber lamps on the lintel over the doorway.
  for (int x = kDoorwayLeft - kFrameLeft + 4; x < kDoorwayRight - kFrameLeft - 2; x += 8)
    frame.Fill(x, kDosTourDoorway.top - 8, x + 4, kDosTourDoorway.top - 5, kArtAmberRamp + 12);
  Canvas door(kStep + kDoorwayRight - kDoorwayLeft, 200, kArtSpaceRamp + 2);
  door.Plate(kStep, 0, door.width(), 200, kArtMetalRamp + 12);
  if (!door.Label(kStep, 90, door.width(), 110, "Tours", 10, kArtWhite)) return FontMissing(error);
  // The plate is near black: the desk prints on it in the mid greys 50
  // and 51.
  Canvas plate(182, 57, kArtMetalRamp);
  plate.Fill(0, 0, 182, 2, kArtCyanRamp + 6);
  std::string library = tree->Get("RESOURCE/TOURDESK.VRF");
  library = ReplaceVrfResource(library, "DELT", "rtourbk", frame.Delt(kFrameLeft, 0, kArtSpace));
  library = ReplaceVrfResource(library, "DELT", "rtour", door.Delt(kDoorwayLeft - kStep, 0));
  tree->Put("RESOURCE/TOURDESK.VRF", ReplaceVrfResource(library, "DELT", "plate", plate.Delt(34, 120)));
  return true;
}

bool Playable94(FileTree* tree, std::string* error) {
  PlayableDosFlight(tree);
  if (!PaintDosCockpit(tree, error)) return false;
  if (!PaintReplayPanels(tree, true, error)) return false;
  // The rooms the tests' DOS front end does without (they open on their
  // own in the tests that need them): the tech room, the proving ground,
  // the film room, the medal case and the award box.
  if (tree->Has("RESOURCE/PILOT.VRF") && !tree->Has("RESOURCE/BLUEPRNT.VRF")) AddDosRoomScreens(tree);
  // The 1994 edition's front end plays the songs (the 1993 installation
  // has none: its flight is flown from the 1994 front end).
  if (tree->Has("RESOURCE/KESTRA.VRF")) {
    AddMusic(tree, "RESOURCE/");
    AddFlightMusic(tree);
    if (!AddDosFilms(tree, error)) return false;
    // Its speech: the shell's lines (the same table as the 1998 edition's),
    // the governor film's, the briefings' narration and the flight's radio
    // (a 1993 flight flown from this front end speaks with these too).
    AddSpeechLibrary(tree, "RESOURCE/SPEECH.VRF", g_shellSpeechResourceNames);
    AddSpeechLibrary(tree, "RESOURCE/GV2SPCH.VRF", kGovernorLines);
    AddRadioVoices(tree, "RESOURCE/BLAST.VRF", true);
  }
  AddBriefingNarration(tree, "MISSION/", tree->Has("RESOURCE/KESTRA.VRF"));
  {
    // The DOS map's page fills the room's 212 x 138 screen: the title
    // across the top, the map and the orders in two lines below it.
    BriefingLayout layout;
    layout.areas[0] = {2, 2, 14, 210, 1};
    layout.areas[1] = {112, 2, 136, 210, 1};
    layout.areas[4] = {16, 2, 110, 210, 1};
    AddBriefingMaps(tree, "MISSION/", layout);
  }
  if (!PlayableShell(tree, "RESOURCE/KESTRA.VRF", true, error)) return false;
  PlayableDosTourDesk(tree);
  std::vector<uint8_t> picture;
  if (tree->Has("RESOURCE/MAINMENU.VRF")) {
    if (!Screen(true, "Concourse", kDosConcourseSpots, 7, 3, &picture, error)) return false;
    std::string library = ReplaceVrfResource(tree->Get("RESOURCE/MAINMENU.VRF"), "DELT", "mainmenu", picture);
    // The caption the concourse names the spot under the pointer on.
    Canvas caption(150, 12, kArtMetalRamp + 8);
    caption.Plate(0, 0, 150, 12, kArtMetalRamp + 8);
    tree->Put("RESOURCE/MAINMENU.VRF", ReplaceVrfResource(library, "DELT", "title", caption.Delt(85, 186)));
  }
  // The rooms: each library's backgrounds become the room's picture.
  const struct {
    const char* library;
    const char* backs[2];
    const char* title;
    const NamedSpot* spots;
    int count;
  } kDosRooms[] = {
      {"REGISTER.VRF", {"pilot"}, "Pilot Registration", kDosRegistrationSpots, (int)std::size(kDosRegistrationSpots)},
      {"COMBAT.VRF", {"combback"}, "Historical Combat", kDosCombatRoomSpots, (int)std::size(kDosCombatRoomSpots)},
      {"DEBRIEF.VRF", {"dbrfback"}, "Debriefing", kDosDebriefingSpots, (int)std::size(kDosDebriefingSpots)},
      {"PILOT.VRF", {"plback"}, nullptr, kDosPilotSelectionSpots, (int)std::size(kDosPilotSelectionSpots)},
      {"LOG.VRF", {"logback"}, nullptr, kDosPilotLogSpots, (int)std::size(kDosPilotLogSpots)},
      {"INFLIGHT.VRF", {"inflight"}, nullptr, kDosInflightSpots, (int)std::size(kDosInflightSpots)},
      {"TOURDESK.VRF", {"ltour"}, "Tour Desk", kDosTourDeskSpots, (int)std::size(kDosTourDeskSpots)},
      {"BLUEPRNT.VRF", {"bpback"}, "Tech Room", kDosTechRoomSpots, (int)std::size(kDosTechRoomSpots)},
      {"TRAIN.VRF", {"train-a"}, "Proving Ground", kDosTrainingRoomSpots, (int)std::size(kDosTrainingRoomSpots)},
      {"FILMVIEW.VRF", {"fvback"}, nullptr, kDosFilmRoomSpots, (int)std::size(kDosFilmRoomSpots)},
      {"UNIFORM.VRF", {"unback"}, nullptr, kDosMedalCaseSpots, (int)std::size(kDosMedalCaseSpots)},
      {"BOX.VRF", {"boxback"}, "Award Box", nullptr, 0},
  };
  uint32_t seed = 4;
  for (const auto& room : kDosRooms) {
    const std::string path = std::string("RESOURCE/") + room.library;
    if (!tree->Has(path)) continue;
    // The debriefing's statistics page covers the top: it names itself
    // below its doors.
    const SpotRect title_at = std::strcmp(room.library, "DEBRIEF.VRF") == 0 ? kDosDebriefingTitle : SpotRect{};
    if (!Screen(true, room.title, room.spots, room.count, seed++, &picture, error, title_at)) return false;
    std::string library = tree->Get(path);
    for (const char* back : room.backs)
      if (back) library = ReplaceVrfResource(library, "DELT", back, picture);
    tree->Put(path, library);
  }
  // The tech room's hologram: the craft's outline in the band, and each of
  // its two components lit on the outline (base frame, then component
  // frames, of the first three craft's rows). Where the expansion's library
  // is there, it holds the room's craft list with the expansion's craft and
  // that craft's hologram ("blued": its outline, then its components).
  if (tree->Has("RESOURCE/BLUEPRNT.VRF")) {
    std::vector<std::vector<uint8_t>> frames;
    for (int frame = 0; frame < 36; ++frame) {
      const int row = frame >= 33 ? 33 : frame >= 16 ? 16 : 0, part = frame - row;
      Canvas hologram(320, 200, kArtSpace);
      if (part <= 2) HologramCraft(&hologram, part);
      frames.push_back(hologram.Delt(0, 0, kArtSpace));
    }
    const std::string library = ReplaceVrfResource(tree->Get("RESOURCE/BLUEPRNT.VRF"), "ANIM", "blueship", BuildAnim(frames));
    tree->Put("RESOURCE/BLUEPRNT.VRF", ReplaceVrfResource(library, "TEXT", "blueprnt", TechRoomTexts(false)));
    const std::string expansion = "RESOURCE/DORVAN.VRF";
    if (tree->Has(expansion)) {
      frames.resize(3);
      const std::string with_craft = ReplaceVrfResource(tree->Get(expansion), "ANIM", "blued", BuildAnim(frames));
      tree->Put(expansion, ReplaceVrfResource(with_craft, "TEXT", "blueprnt", TechRoomTexts(true)));
    }
  }
  // The medal case's rank insignia, where its hot spot lies (its frame
  // is the pilot's rank and one: a bar more for each rank).
  if (tree->Has("RESOURCE/UNIFORM.VRF")) {
    std::vector<std::vector<uint8_t>> frames;
    for (int frame = 0; frame < 12; ++frame) {
      Canvas insignia(26, 18, kArtMetalRamp + 4);
      insignia.Plate(0, 0, 26, 18, kArtMetalRamp + 4);
      for (int bar = 0; bar < std::min(frame, 5); ++bar) insignia.Fill(4, 3 + 3 * bar, 22, 5 + 3 * bar, kArtAmberRamp + 13);
      frames.push_back(insignia.Delt(232, 43));
    }
    tree->Put("RESOURCE/UNIFORM.VRF", ReplaceVrfResource(tree->Get("RESOURCE/UNIFORM.VRF"), "ANIM", "rank", BuildAnim(frames)));
  }
  PaintDosDoors(tree);
  if (!PaintTitleCrawl(tree, "RESOURCE/TITLE.VRF", error)) return false;
  PaintDosMedalCase(tree);
  PaintDosAwardBox(tree);
  if (!PaintDosMonitor(tree, error) || !PaintDosOpening(tree, error)) return false;
  PaintDosPilotSelection(tree);
  if (!PaintDosBriefing(tree, error)) return false;
  return PaintDosTourDeskDoor(tree, error);
}

// ---------------------------------------------------------------------------
// The 1998 front end's own parts: what its screens draw from their
// libraries beside the room pictures (the shell's arrow icons, the
// in-flight map's craft icons, radar and stars, the medal case's
// decorations, the debriefing's doors and page buttons).

// The shell's icons ("icons" of the shell library), two frames an icon
// (up, then pressed): 0 up, 1 left, 2 down, 3 right, each a light arrow
// 13 pixels square; pressed, it sits a pixel lower and right and glows
// amber. The pilot log's page buttons draw icons 1 and 3.
std::vector<uint8_t> ShellIcons98() {
  std::vector<std::vector<uint8_t>> frames;
  for (int icon = 0; icon < 4; ++icon)
    for (int pressed = 0; pressed < 2; ++pressed) {
      Canvas arrow(13, 13, kArtSpace);
      const uint8_t ink = pressed ? (uint8_t)(kArtAmberRamp + 15) : (uint8_t)kArtWhite;
      // Along the arrow from its point (1) to the shaft's end (10), across
      // it from its middle (6).
      auto put = [&](int along, int across) {
        const int x = icon == 1 ? along : icon == 3 ? 11 - along : 6 + across;
        const int y = icon == 0 ? along : icon == 2 ? 11 - along : 6 + across;
        arrow.Set(x + pressed, y + pressed, ink);
      };
      for (int along = 1; along <= 6; ++along)  // the head, widening from its point
        for (int across = 1 - along; across <= along - 1; ++across) put(along, across);
      for (int along = 7; along <= 10; ++along)  // the shaft
        for (int across = -1; across <= 1; ++across) put(along, across);
      frames.push_back(arrow.Delt(0, 0, kArtSpace));
    }
  return BuildAnim(frames);
}

// A craft's symbol by its map class (1 to 25), `size` pixels across (odd),
// centred on (cx, cy): fighters a triangle pointing up with a notch at its
// tail (classes 1 to 7), larger craft a diamond (8 to 16), stations and the
// rest a square frame with a cross.
void DrawMapSymbol(Canvas* c, int cx, int cy, int map_class, int size, uint8_t ink) {
  const int mid = size / 2;
  for (int y = 0; y < size; ++y) {
    if (map_class <= 7) {
      const int half = y * mid / (size - 1) + (y > 0);
      c->Fill(cx - half, cy - mid + y, cx + half + 1, cy - mid + y + 1, ink);
      if (y >= size - 2) c->Fill(cx - half / 2, cy - mid + y, cx + half / 2 + 1, cy - mid + y + 1, kArtSpace);
    } else if (map_class <= 16) {
      const int half = mid - std::abs(y - mid);
      c->Fill(cx - half, cy - mid + y, cx + half + 1, cy - mid + y + 1, ink);
    }
  }
  if (map_class > 16) {
    c->Fill(cx - mid, cy - mid, cx + mid + 1, cy + mid + 1, ink);
    c->Fill(cx - mid + 2, cy - mid + 2, cx + mid - 1, cy + mid - 1, kArtSpace);
    c->Fill(cx, cy - mid, cx + 1, cy + mid + 1, ink);
    c->Fill(cx - mid, cy, cx + mid + 1, cy + 1, ink);
  }
}

// The in-flight details panel's radar pictures ("radar640"), one a map
// class: the panel's whole box in dark glass (132 x 105, placed by the
// picture from the box's corner: the screen draws a class's frame 1 pixel
// right of the box and 14 rows down, the last frame 7 rows higher), with
// the scope and the class's symbol in the middle. The screen fills the box
// with colour 18 before it, a light tone (the pilot card's names, the desk's
// tour title): the details' light lines are printed over the glass, the
// craft's name in the band above the scope, its distance and status in
// the band below it.
std::vector<uint8_t> DetailsRadar98() {
  std::vector<std::vector<uint8_t>> radar;
  for (int frame = 0; frame < 26; ++frame) {
    Canvas box(132, 105, kArtGreenRamp + 1);
    box.Fill(0, 0, 132, 105, kArtSpace);
    box.Plate(34, 18, 98, 66, kArtGreenRamp + 1);
    box.Fill(65, 22, 67, 62, kArtGreenRamp + 5);
    box.Fill(38, 41, 94, 43, kArtGreenRamp + 5);
    DrawMapSymbol(&box, 66, 42, std::min(frame + 1, 25), 21, kArtGreenRamp + 15);
    radar.push_back(box.Delt(-1, frame == 25 ? -7 : -14));
  }
  return BuildAnim(radar);
}

// The in-flight map's pictures (INFLIGHT.VRF): an icon set for each IFF
// group (green friends, red enemies, blue the rest), whose frames are the
// map classes' symbols, large (frames 0 to 24, zoomed out past 31 pixels
// a square), then small from frame 25 (IFF groups 1 and 2) and from 108
// (group 0), each centred on the craft's place; the details panel's
// radar, a dark scope with the class's symbol (the last frame for the
// classes above 25); the star field behind a space map.
void PaintInflightMap98(FileTree* tree) {
  const std::string path = "Kestra Data/RESOURCE/INFLIGHT.VRF";
  if (!tree->Has(path)) return;
  std::string library = tree->Get(path);
  const struct {
    const char* name;
    uint8_t ink;
  } kGroups[3] = {{"iconsg64", kArtGreenRamp + 13}, {"iconsr64", kArtRedRamp + 13}, {"iconsb64", kArtCyanRamp + 13}};
  for (const auto& group : kGroups) {
    std::vector<std::vector<uint8_t>> frames;
    for (int frame = 0; frame < 133; ++frame) {
      const bool large = frame < 25;
      const int map_class = large ? frame + 1 : std::min(frame < 108 ? frame - 25 : frame - 108, 24) + 1;
      const int size = large ? 13 : 9;
      Canvas symbol(size, size, kArtSpace);
      DrawMapSymbol(&symbol, size / 2, size / 2, map_class, size, group.ink);
      frames.push_back(symbol.Delt((int16_t)(-size / 2), (int16_t)(-size / 2), kArtSpace));
    }
    library = ReplaceVrfResource(library, "ANIM", group.name, BuildAnim(frames));
  }
  library = ReplaceVrfResource(library, "ANIM", "radar640", DetailsRadar98());
  Canvas stars(421, 327, kArtSpace);
  stars.Stars(0, 0, 421, 327, 160, 77);
  library = ReplaceVrfResource(library, "ANIM", "stars640", BuildAnim({stars.Delt(0, 0, kArtSpace)}));
  tree->Put(path, library);
}

// The medal case's 36 hot spots on the 640 x 480 picture, as its screen
// places them.
const DosPoint kMedalCaseSlots98[36] = {
    {346, 101}, {300, 130}, {274, 173}, {218, 200}, {278, 211}, {196, 223}, {258, 233}, {174, 247}, {236, 250},
    {148, 276}, {208, 293}, {126, 300}, {186, 322}, {102, 324}, {164, 348}, {72, 362},  {130, 386}, {44, 391},
    {106, 422}, {16, 422},  {76, 456},  {330, 276}, {390, 276}, {450, 276}, {510, 276}, {420, 384}, {356, 384},
    {492, 384}, {490, 125}, {36, 240},  {38, 180},  {74, 170},  {36, 125},  {98, 146},  {38, 156},  {6, 170}};

// The medal case's decorations (UNFRM640.VRF), each at its hot spot, by the
// film's codes: the score medal (1) and its upgrades (2, a frame a further
// medal), the proving ground's flight badges (3 to 5), the historic
// missions' patches (6 to 8: frame 6 * code - 31 - j for mission j, each
// at its own spot), the tours' ribbons (9 to 11: frame count - 1 + 12 *
// (code - 9) for a tour's count of operations) and medals (12 to 14), and
// the rank insignia (15: frame rank + 1, one more above Captain), a steel
// plate with a bar for each rank up to Captain's four and a star for each
// rank above. All stand before the case's picture.
void PaintMedalCase98(FileTree* tree) {
  const std::string path = "Kestra Data/RESOURCE/UNFRM640.VRF";
  if (!tree->Has(path)) return;
  std::string library = tree->Get(path);
  const DosPoint* spots = kMedalCaseSlots98;
  auto at = [&](const Canvas& c, int slot) {
    return c.Delt((int16_t)(spots[slot].x - c.width() / 2), (int16_t)(spots[slot].y - c.height() / 2), kArtSpace);
  };
  auto medal = [&](int slot, int bars) {
    Canvas m(24, 34, kArtSpace);
    m.Fill(5, 0, 19, 12, kArtRedRamp + 10);
    m.Fill(10, 0, 14, 12, kArtWhite);
    for (int b = 0; b < bars; ++b) m.Fill(4, 2 + 2 * b, 20, 3 + 2 * b, kArtCyanRamp + 12);
    for (int y = 12; y < 34; ++y) {
      const int half = 11 - std::abs(y - 23);
      m.Fill(12 - half, y, 12 + half, y + 1, (uint8_t)(kArtAmberRamp + 9 + (y < 23 ? 5 : 0)));
    }
    return at(m, slot);
  };
  auto badge = [&](int slot) {
    Canvas m(40, 14, kArtSpace);
    for (int x = 0; x < 40; ++x) m.Fill(x, std::abs(x - 20) / 3, x + 1, std::abs(x - 20) / 3 + 5, kArtCyanRamp + 13);
    return at(m, slot);
  };
  auto patch = [&](int slot, uint8_t colour) {
    Canvas m(22, 22, kArtSpace);
    for (int y = 0; y < 22; ++y) {
      const int half = std::min(y < 11 ? 4 + y : 25 - y, 11);
      m.Fill(11 - half, y, 11 + half, y + 1, colour);
    }
    m.Fill(7, 7, 15, 15, kArtWhite);
    return at(m, slot);
  };
  auto ribbon = [&](int slot, int stripes) {
    Canvas m(52, 16, kArtMetalRamp + 6);
    for (int s = 0; s < stripes; ++s) {
      const int x = 26 - 2 * stripes + 4 * s;  // the stripes centred, four pixels each
      m.Fill(x, 2, x + 4, 14, (uint8_t)(s % 2 ? kArtAmberRamp + 14 : kArtRedRamp + 12));
    }
    return at(m, slot);
  };
  auto star = [](Canvas* m, int cx, int cy) {
    m->Fill(cx - 2, cy - 8, cx + 3, cy + 9, kArtAmberRamp + 15);
    m->Fill(cx - 8, cy - 2, cx + 9, cy + 3, kArtAmberRamp + 15);
    m->Fill(cx - 5, cy - 5, cx + 6, cy + 6, kArtAmberRamp + 12);
  };
  auto tour_medal = [&](int slot) {
    Canvas m(25, 25, kArtSpace);
    star(&m, 12, 12);
    return at(m, slot);
  };
  auto insignia = [&](int frame) {
    Canvas m(56, 40, kArtMetalRamp + 14);
    m.Plate(0, 0, 56, 40, kArtMetalRamp + 14);
    for (int b = 0; b < std::min(frame, 4); ++b) m.Fill(8, 26 - 5 * b, 48, 29 - 5 * b, kArtAmberRamp + 14);
    for (int s = 0; s < frame - 5; ++s) star(&m, 28 + 18 * s - 9 * (frame - 6), 8);
    return at(m, 28);
  };
  std::vector<std::vector<uint8_t>> frames[16];
  frames[1].push_back(medal(29, 0));
  for (int f = 0; f < 6; ++f) frames[2].push_back(medal(30, f));
  for (int code = 3; code <= 5; ++code) frames[code].push_back(badge(code - 3));
  const uint8_t kPatchColours[3] = {kArtRedRamp + 11, kArtGreenRamp + 11, kArtCyanRamp + 11};
  for (int code = 6; code <= 8; ++code)
    for (int f = 0; f < 18; ++f) {
      const int c = f / 6 + 6, j = 6 * c - 31 - f;
      frames[code].push_back(patch(3 + 6 * (c - 6) + j, kPatchColours[c - 6]));
    }
  for (int code = 9; code <= 11; ++code)
    for (int f = 0; f < 36; ++f) frames[code].push_back(ribbon(21 + (code - 9), 1 + f % 12));
  for (int code = 12; code <= 14; ++code) frames[code].push_back(tour_medal(25 + (code - 12)));
  for (int f = 0; f < 8; ++f) frames[15].push_back(insignia(f));
  FilmBuilder film = StillFilm();
  film.Object("DELT", "back", 3, StillObject(20));
  for (int16_t code = 1; code <= 15; ++code) {
    const std::string name = "code" + std::to_string(code);
    library = ReplaceVrfResource(library, "ANIM", name, BuildAnim(frames[code]));
    film.Object("ANIM", name, 3, StillObject(10, code));
  }
  tree->Put(path, ReplaceVrfResource(library, "FILM", "unifr640", film.Build()));
}

// The debriefing's doors and page buttons (DEBRIEF.VRF), which its film
// places over the room's picture: each door a frame round its named plate
// whose lamps light amber as it opens under the pointer; each page button
// a plate with its arrow, lit amber while held.
bool PaintDebriefing98(FileTree* tree, std::string* error) {
  const std::string path = "Kestra Data/RESOURCE/DEBRIEF.VRF";
  if (!tree->Has(path)) return true;
  std::string library = tree->Get(path);
  library = ReplaceVrfResource(library, "ANIM", "db_dor_l", DoorFrames(kDebriefingSpots[0].spot, 0, 0, 6));
  library = ReplaceVrfResource(library, "ANIM", "db_dor_r", DoorFrames(kDebriefingSpots[1].spot, 0, 0, 6));
  for (int b = 0; b < 2; ++b) {
    const SpotRect& r = kDebriefingSpots[2 + b].spot;
    std::vector<std::vector<uint8_t>> frames;
    for (uint8_t face : {(uint8_t)(kArtMetalRamp + 12), (uint8_t)(kArtAmberRamp + 8)}) {
      Canvas plate(r.right - r.left, r.bottom - r.top, face);
      plate.Plate(0, 0, plate.width(), plate.height(), face);
      if (!plate.Label(0, 0, plate.width(), plate.height(), b ? ">" : "<", 18, kArtWhite)) return FontMissing(error);
      frames.push_back(plate.Delt((int16_t)r.left, (int16_t)r.top));
    }
    library = ReplaceVrfResource(library, "ANIM", b ? "db_but_r" : "db_but_l", BuildAnim(frames));
  }
  FilmBuilder film = StillFilm();
  film.Object("DELT", "dbr_base", 3, StillObject(20));
  for (const char* actor : {"db_dor_l", "db_dor_r", "db_but_l", "db_but_r"}) film.Object("ANIM", actor, 3, StillObject(10));
  tree->Put(path, ReplaceVrfResource(library, "FILM", "dbrief_3", film.Build()));
  return true;
}

// The tour desk's two arrow buttons ("td_but_l", "td_but_r"), which the
// desk shows up or pressed under the pointer: each a steel plate with its
// white arrow, the plate lit amber while pressed. The desk's film shows
// them in front of its picture, which goes behind (the desk draws it once).
bool PaintTourDesk98(FileTree* tree, std::string* error) {
  const std::string path = std::string(kResources98) + "TODDESK.VRF";
  if (!tree->Has(path)) return true;
  std::string library = tree->Get(path);
  const struct {
    const char* name;
    const NamedSpot& spot;
  } kButtons[2] = {{"td_but_l", kTourDeskSpots[2]}, {"td_but_r", kTourDeskSpots[3]}};
  for (const auto& button : kButtons) {
    const SpotRect& r = button.spot.spot;
    std::vector<std::vector<uint8_t>> frames;
    for (uint8_t face : {(uint8_t)(kArtMetalRamp + 12), (uint8_t)(kArtAmberRamp + 8)}) {
      Canvas plate(r.right - r.left, r.bottom - r.top, face);
      plate.Plate(0, 0, plate.width(), plate.height(), face);
      if (!plate.Label(0, 0, plate.width(), plate.height(), button.spot.name, 18, kArtWhite)) return FontMissing(error);
      frames.push_back(plate.Delt((int16_t)r.left, (int16_t)r.top));
    }
    library = ReplaceVrfResource(library, "ANIM", button.name, BuildAnim(frames));
  }
  library = ReplaceVrfResource(library, "FILM", "toddesk",
                               RoomFilm98({{"DELT", "toddskbk", 200, 0}, {"ANIM", "td_but_l", 10, 0},
                                           {"ANIM", "td_but_r", 10, 0}}));
  tree->Put(path, library);
  return true;
}

bool PaintFrontEndParts98(FileTree* tree, std::string* error) {
  const std::string shell = "Kestra Data/RESOURCE/KESTRA.VRF";
  if (tree->Has(shell)) tree->Put(shell, ReplaceVrfResource(tree->Get(shell), "ANIM", "icons", ShellIcons98()));
  PaintInflightMap98(tree);
  PaintMedalCase98(tree);
  if (!PaintTourDesk98(tree, error)) return false;
  AddFilmSpeech98(tree);
  return PaintDebriefing98(tree, error);
}

}  // namespace

std::vector<VrfEntry> VrfEntries(const std::string& library) {
  std::vector<VrfEntry> entries;
  if (library.size() < 16) return entries;
  for (size_t at = 16 + U32At(library, 12); at + 16 <= library.size();) {
    const uint32_t size = U32At(library, at + 12);
    if (at + 16 + size > library.size()) break;
    entries.push_back({std::string(library.data() + at, 4), std::string(library.data() + at + 4, strnlen(library.data() + at + 4, 8)),
                       library.substr(at + 16, size)});
    at += 16 + size;
  }
  return entries;
}

std::string ReplaceVrfResource(const std::string& library, const char* type, const std::string& name,
                               const std::vector<uint8_t>& data) {
  const std::string stored = name.substr(0, 8);
  VrfWriter writer;
  bool replaced = false;
  for (const VrfEntry& entry : VrfEntries(library)) {
    if (entry.type == type && entry.name == stored) {
      writer.Add(type, name, data);
      replaced = true;
    } else {
      writer.Add(entry.type.c_str(), entry.name, entry.data.data(), entry.data.size());
    }
  }
  if (!replaced) writer.Add(type, name, data);
  return Text(writer.Build());
}

size_t TreeBytes(const FileTree& tree) {
  size_t bytes = 0;
  for (const auto& [path, data] : tree.files()) bytes += data.size();
  return bytes;
}

int NamedSpotInk(bool dos, const NamedSpot& spot) {
  Canvas canvas(dos ? 320 : 640, dos ? 200 : 480, kArtSpace);
  std::string error;
  if (!DrawSpots(&canvas, &spot, 1, dos ? 10 : 18, &error)) return -1;
  const SpotRect& at = spot.label.right > spot.label.left ? spot.label : spot.spot;
  int ink = 0;
  for (int y = at.top; y < at.bottom; ++y)
    for (int x = at.left; x < at.right; ++x) ink += canvas.At(x, y) == kArtWhite;
  return ink;
}

int DosCockpitLabelInk(const NamedSpot& gauge) {
  Canvas canvas(320, 200, kCpSteel + 6);
  const SpotRect& at = gauge.label;
  if (!canvas.Label(at.left, at.top, at.right, at.bottom, gauge.name, 9, kCpAmber + 7)) return -1;
  int ink = 0;
  for (int y = at.top; y < at.bottom; ++y)
    for (int x = at.left; x < at.right; ++x) ink += canvas.At(x, y) == kCpAmber + 7;
  return ink;
}

bool MakePlayable(int edition, FileTree* tree, std::string* error) {
  if (edition == 1998) return Playable98(tree, error);
  return Playable94(tree, error);
}

}  // namespace vantis_test
