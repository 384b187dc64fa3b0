/*
 * Tests the cockpit panel code against files built in memory and written to a temporary cockpit
 * folder. The fixture binds the panel globals to its own buffers, opens and locks a software
 * flight display, and fills it with a marker colour so that touched pixels can be counted. A test
 * may alter the definition or file bytes first, then loads the panel data, selects views and
 * checks the pixels, the 3D window, the palette and the run-length mask left in the auxiliary
 * buffer. Loading has to come before view selection, and teardown frees the panel resources before
 * it clears the buffers they point into. The mask conversion tests at the end need no fixture and
 * call the converters directly.
 */
#include "game98/flight/cockpit/panel_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/storage_folders.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "port/flight/flight_mode.h"
#include "port/present/display.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "support/cockpit_panel_files.h"
#include "support/ostrel_fixture.h"
#include "support/software_display.h"
#include "support/flight_session_stand_in.h"

using namespace vantis_test;

namespace {

// What the view switch drew is read back from the locked flight display:
// every pixel starts as the marker, no colour the panels use.
constexpr uint8_t kMarker = 238;
// Works only while the flight surface is locked, since the base pointer is used unchecked. Rows
// are g_surfacePitch bytes apart, which need not equal the visible width.
uint8_t At(int32_t x, int32_t y) { return g_flightSwFramebufferBase[(size_t)y * g_surfacePitch + x]; }
void Blank() {
  for (int32_t y = 0; y < g_surfaceHeight; ++y)
    std::memset(g_flightSwFramebufferBase + (size_t)y * g_surfacePitch, kMarker, g_surfaceWidth);
}
// The pixels that differ from the marker, row by row.
size_t Drawn() {
  size_t n = 0;
  for (int32_t y = 0; y < g_surfaceHeight; ++y)
    for (int32_t x = 0; x < g_surfaceWidth; ++x) n += At(x, y) != kMarker;
  return n;
}
// The pixels that differ from a picture of the cockpit area [0, 455)
// cleared to the panels' clear colour, with the panel's picture of
// `width` x 2 pixels of `colour` at the left edge (or, `mirrored`, at the
// right edge; no picture when `width` is 0), and the marker below.
size_t DifferencesFromPanel(int32_t width, uint8_t colour, bool mirrored = false) {
  // The picture test comes first, so a width of 8 expects colour in x 0 to 7, or x 632 to 639 when
  // mirrored, on rows 0 and 1. Rows from 455 down must still hold the marker, which catches a
  // clear that runs past g_hudClearHeight as set in SetUp.
  size_t n = 0;
  for (int32_t y = 0; y < g_surfaceHeight; ++y)
    for (int32_t x = 0; x < g_surfaceWidth; ++x) {
      const bool picture = y < 2 && (mirrored ? x >= 640 - width : x < width);
      const uint8_t expected = picture ? colour : y < 455 ? (uint8_t)PANEL_CLEAR_COLOUR : kMarker;
      n += At(x, y) != expected;
    }
  return n;
}
// The panel palette's 64 entries in the display's palette.
std::vector<uint8_t> CockpitPalette() {
  // The getter fills 256 entries of three bytes; the first 192 bytes are the 64 entries that
  // belong to the cockpit.
  std::vector<uint8_t> all(768);
  g_flightGetPaletteFn(all.data());
  return std::vector<uint8_t>(all.begin(), all.begin() + 192);
}
// The labels are drawn in a font whose glyphs carry their characters' bits.
constexpr uint16_t kStride = 2 + vantis_test::kReadableRows * 8;
// Kept at namespace scope because SetUp stores a raw pointer to its bytes in
// g_flightFontGlyphTableSw, so the vector must outlive each test.
const std::vector<uint8_t> g_font = vantis_test::ReadableFont(kStride);
// Whether the instruments were reset to draw again since the last look (a
// view change redraws every instrument); the look arms it again.
bool InstrumentsRedrawn() {
  // Reading has a side effect: the entry goes back to 0, so a test calls this once before the step
  // it watches and drops the result. Otherwise a reset left by an earlier step would be taken for
  // a new one.
  const bool redrawn = g_hudElementStateCache[0] == PANEL_NOT_DRAWN;
  g_hudElementStateCache[0] = 0;
  return redrawn;
}

// The first byte is the start state, 1 for open and 0xFF for covered, and the runs then alternate.
// In a wide file 0, 0, n stands for 512 + n pixels, so 0, 0, 128 is 640.
const std::vector<uint8_t> kOpenRow = {1, 0, 0, 128};  // one open run of 640
// The second run is 512 + 28 = 540, which with the 100 covered pixels fills the row of 640.
const std::vector<uint8_t> kSplitRow = {0xFF, 100, 0, 0, 28};  // 100 covered, 540 open

// A cockpit folder of the 640-wide picture with: view 0 preloaded, view 1
// read on use, view 2 showing view 1, view 3 showing view 1 mirrored,
// view 17 a labelled view, view 18 the cockpit-less view and view 19 the
// sight view; a shared sprite file and the craft's set.
class CockpitPanels : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOstrelState();
    // The message band a view change clears draws on the flight display.
    ASSERT_TRUE(OpenSoftwareFlightDisplay());
    ASSERT_TRUE(folders_.ok());
    g_installDriveLetter = 'D';
    std::strcpy(g_hudCockpitResolutionDirectory, ";CP640\\");
    g_hudClearHeight = 455;
    // Saved after the display is opened and put back before it is closed, so that the display
    // shuts down with its own geometry and not with the fixed 640 x 480 the tests use.
    saved_width_ = g_surfaceWidth, saved_height_ = g_surfaceHeight, saved_pitch_ = g_surfacePitch;
    saved_depth_ = g_flightBytesPerPixel;
    g_surfaceWidth = 640, g_surfaceHeight = 480, g_surfacePitch = 640, g_flightBytesPerPixel = 1;
    // The loader packs sprite records into this buffer and keeps pointers into it, so the vector
    // must not be resized while panel data is loaded.
    sprites_.assign(FEDISKIO_PANEL_SPRITE_BYTES, 0);
    offscreen_.assign(640 * 480, 0);
    // The 0xEE fill shows where a converted mask ends: a byte past the last row must still read
    // 0xEE.
    aux_.assign(640 * 480, 0xEE);
    g_hudPanelSpriteDataBuffer = sprites_.data();
    g_flightOffscreenBuffer = offscreen_.data();
    g_flightAuxBuffer = aux_.data();
    g_viewportSpanMaskOffset = 0;
    // The view switch draws on the locked display, with the real routines.
    g_flightGetPaletteFn(saved_palette_);
    // The framebuffer base is needed from here on: Blank and every pixel check write or read
    // through it, so the lock is held for the whole test and released in TearDown.
    FlightDisplay_LockSurface();
    ASSERT_NE(g_flightSwFramebufferBase, nullptr);
    Blank();
    font_ = g_flightFontGlyphTableSw, stride_ = g_flightFontGlyphStrideSw;
    lowercase_ = g_flightFontHasLowercase, shadow_ = g_flightTextShadowEnabled;
    g_flightFontGlyphTableSw = g_font.data(), g_flightFontGlyphStrideSw = kStride;
    g_flightFontHasLowercase = 1, g_flightTextShadowEnabled = 0;
    festring_bindfontsource();
    // Static, so the address given to KsFlightMode_Bind stays valid after SetUp returns. The hook
    // sends a panel view change straight to panel_dosetnewpilotview, so that selecting a view
    // really draws.
    static const KsFlightModeEngine kEngine = [] {
      KsFlightModeEngine e = vantis_test::QuietFlightEngine();
      e.apply_panel_view = [](int view, int) { panel_dosetnewpilotview(view); };
      return e;
    }();
    KsFlightMode_Bind(&kEngine, nullptr);
    saved_craft_ = g_craftTypeDefs[0];
    std::memset(g_craftTypeDefs[0].name, 0, sizeof g_craftTypeDefs[0].name);
    // The craft's name picks the cockpit files: COCKPIT gives the base path ;CP640\COCKPIT and
    // with it the definition file COCKPIT.INT stored below.
    std::strcpy(g_craftTypeDefs[0].name, "COCKPIT");
    g_playerFlightState = {};
    g_flightCamera = {};
    // 0xFF matches none of the views 0 to 19, so the first selection of view 0 counts as a change
    // and is drawn.
    g_flightCamera.panelView = 0xFF;
    g_replayviewmode = 0;
    g_quitRequested = 0;

    // The first number is the kind: 1 is preloaded and 2 is read on use. Adding 128 shows another
    // view's panel, whose number is in the low bits, and a further 64 mirrors it. So 129 is 128 +
    // 1, view 1 as it is, and 193 is 128 + 64 + 1, view 1 mirrored.
    int_.views[0] = {1, "FRONT", 0, 0, 640, 300, "FORWARD"};
    int_.views[1] = {2, "SIDE", 10, 20, 300, 200, "LEFT"};
    int_.views[2] = {129, "", 0, 0, 0, 0, "SHOWN"};
    int_.views[3] = {193, "", 340, 20, 300, 200, "RIGHT"};
    int_.views[17] = {2, "LABEL", 0, 0, 640, 10, "REAR GUNS"};
    int_.views[18] = {2, "BARE", 0, 0, 0, 0, "NONE"};
    int_.views[19] = {1, "SIGHT", 0, 0, 640, 4, "SIGHT"};
    int_.layouts[5] = {120, 440, 7, 253};
    int_.set_name = "CRAFTSET";
    // The two counts are added to give the number of records wanted from the craft's set, here the
    // two sprites written to CRAFTSET.PNL.
    int_.count_a = 1, int_.count_b = 1;
    files_["COCKPIT.INT"] = int_.Build();
    std::vector<std::vector<uint8_t>> parts(111, PanelSolidSprite(2, 1, 9));
    files_["PARTS.PNL"] = PanelSpriteRecords(parts);
    files_["CRAFTSET.PNL"] = PanelSpriteRecords({PanelSolidSprite(3, 1, 4), PanelSolidSprite(4, 1, 5)});
    // Every panel picture is 8 x 2 pixels in a colour of its own, 20 to 24, so a pixel check also
    // tells which view's file was drawn. For views with a window, the mask has as many rows as the
    // window is high, and each row's runs add up to its width, as 100 + 200 = 300 for SIDE.
    files_["FRONT.VRF"] = PanelFile(PanelSolidSprite(8, 2, 20), 300, kOpenRow);
    files_["SIDE.VRF"] = PanelFile(PanelSolidSprite(8, 2, 21), 200, {0xFF, 100, 200});
    files_["LABEL.VRF"] = PanelFile(PanelSolidSprite(8, 2, 22), 10, kOpenRow);
    files_["SIGHT.VRF"] = PanelFile(PanelSolidSprite(8, 2, 23), 4, kSplitRow);
    files_["BARE.VRF"] = PanelFile(PanelSolidSprite(8, 2, 24), 1, kOpenRow);
  }
  void TearDown() override {
    // Comes first, while the buffers are still in place; their global pointers are cleared only
    // further down.
    panel_freepanelresources();
    KsFlightMode_Bind(nullptr, nullptr);
    g_craftTypeDefs[0] = saved_craft_;
    festring_unbindfontsource();
    g_flightFontGlyphTableSw = font_, g_flightFontGlyphStrideSw = stride_;
    g_flightFontHasLowercase = lowercase_, g_flightTextShadowEnabled = shadow_;
    // The lock taken in SetUp is released before the palette is restored and the display closed.
    FlightDisplay_UnlockSurface();
    g_flightSetPaletteFn(saved_palette_);
    g_hudPanelSpriteDataBuffer = nullptr;
    g_flightOffscreenBuffer = nullptr;
    g_flightAuxBuffer = nullptr;
    g_hudPanelSpriteDataWriteCursor = nullptr;
    for (uint8_t*& entry : g_hudPanelSpriteDataByIndex) entry = nullptr;
    g_surfaceWidth = saved_width_, g_surfaceHeight = saved_height_, g_surfacePitch = saved_pitch_;
    g_flightBytesPerPixel = saved_depth_;
    g_playerFlightState = {};
    g_flightCamera = {};
    g_projOffsetY = 0;
    g_quitRequested = 0;
    g_installDriveLetter = 0;
    CloseSoftwareFlightDisplay();
    ResetOstrelState();
  }
  // Writes the current files_ map, so a test that changes int_ must rebuild COCKPIT.INT in the map
  // before it calls Load.
  void WriteFiles() {
    for (const auto& [name, bytes] : files_)
      ASSERT_TRUE(folders_.PutKs98("CP640/" + name, std::string(bytes.begin(), bytes.end())));
  }
  bool Load() {
    WriteFiles();
    panel_loadpaneldata();
    return g_hudCockpitResourcesLoaded == 1;
  }
  // Copies the start of the auxiliary buffer, where the mask of the last drawn view begins because
  // SetUp leaves the span mask offset at 0.
  std::vector<uint8_t> Mask(size_t bytes) const { return std::vector<uint8_t>(aux_.begin(), aux_.begin() + bytes); }

  // The flight's real 2D routines, for the test's length.
  FlightDrawing drawing_;
  uint8_t saved_palette_[768] = {};
  const uint8_t* font_ = nullptr;
  uint16_t stride_ = 0;
  uint8_t lowercase_ = 0, shadow_ = 0;
  StorageFolders folders_;
  LogCapture log_;
  CockpitIntFile int_;
  std::map<std::string, std::vector<uint8_t>> files_;
  std::vector<uint8_t> sprites_, offscreen_, aux_;
  KsCraftTypeDef saved_craft_;
  int32_t saved_width_, saved_height_, saved_pitch_, saved_depth_;
};

}  // namespace

TEST_F(CockpitPanels, LoadingFillsTheTablesTheSharedSpritesAndThePreloadedPanels) {
  ASSERT_TRUE(Load());
  EXPECT_STREQ(g_hudCockpitBasePath, ";CP640\\COCKPIT");
  EXPECT_EQ(g_hudCockpitResourceDescriptors[1].kind, 2);
  EXPECT_STREQ(g_hudCockpitResourceDescriptors[1].name, "SIDE");
  EXPECT_EQ(g_hudCockpitResourceDescriptors[1].left, 10);
  EXPECT_EQ(g_hudCockpitResourceDescriptors[1].height, 200);
  EXPECT_STREQ(g_hudCockpitResourceDescriptors[17].label, "REAR GUNS");
  EXPECT_EQ(g_hudElementLayouts[5].x, 120);
  EXPECT_EQ(g_hudElementLayouts[5].y, 440);
  EXPECT_EQ(g_hudElementLayouts[5].sprite, 7);
  EXPECT_EQ(g_hudElementLayouts[5].extra, 253);
  EXPECT_STREQ(g_hudPanelSpriteFileInfo.name, "CRAFTSET");
  // Records 0..110 are the shared set, back to back; the craft's set waits
  // for the first view.
  EXPECT_EQ(g_hudPanelSpriteDataByIndex[0], sprites_.data());
  // Each shared sprite takes 4 bytes, so record 110 starts at byte 440 and the craft's own set
  // begins at byte 444, right after the 111 shared records.
  EXPECT_EQ(g_hudPanelSpriteDataByIndex[110], sprites_.data() + 110 * 4);
  EXPECT_EQ(g_hudPanelSpriteCraftDataStart, sprites_.data() + 111 * 4);
  EXPECT_EQ(g_hudPanelSpriteDataByIndex[111], nullptr);
  // Views of kind 1 are held in memory of their own; the others are read on use.
  EXPECT_NE(g_hudCockpitResources[0].handle, 0);
  EXPECT_NE(g_hudCockpitResources[19].handle, 0);
  EXPECT_EQ(g_hudCockpitResources[1].handle, 0);
  EXPECT_EQ(g_hudCockpitResources[0].picture[0], 0xFD);
  EXPECT_EQ(g_hudCockpitResources[0].mask_bytes, 300u * 4);
  // The palette's components lose two bits and its first two bytes.
  ASSERT_EQ(g_hudCockpitResources[0].palette_bytes, 192u);
  EXPECT_EQ(g_hudCockpitResources[0].palette[3], 1);
  // The last component in the file is 4 * 63 + 2 = 254, and shifting it right by two gives 63, the
  // top of the six-bit range.
  EXPECT_EQ(g_hudCockpitResources[0].palette[191], (4 * 63 + 2) >> 2);
  EXPECT_FALSE(log_.Contains("Cockpit file"));
}

TEST_F(CockpitPanels, APaletteResourceIsStoredInSixBitsPastItsIndexBytes) {
  WriteFiles();
  ASSERT_TRUE(folders_.PutKs98("CP640/CTRL.VRF",
                               [] {
                                 auto b = PanelVrfFile({{"PANL", "ONE", {1, 2, 3}}, {"PLTT", "TWO", {0, 63, 252, 9}}});
                                 return std::string(b.begin(), b.end());
                               }()));
  uint8_t space[16] = {};
  // The loader takes its memory from this cursor and lowers the space left as it goes, so the two
  // must be set together.
  g_hudCockpitResourceWriteCursor = space;
  g_hudCockpitResourceWriteSpace = sizeof space;
  const uint8_t* out[2] = {};
  uint32_t sizes[2] = {};
  ASSERT_EQ(panel_loadcontrolpanel("CTRL", out, sizes, 2), 1);
  EXPECT_EQ(out[0], space);
  EXPECT_EQ(sizes[0], 3u);
  // The three PANL bytes fill offsets 0 to 2 and the four PLTT bytes 3 to 6, each shifted right by
  // two: 0, 63, 252, 9 become 0, 15, 63, 2. The returned pointer skips the two index bytes, hence
  // offset 5 and size 2, yet the cursor moves on by all 7 bytes, leaving 9 of 16.
  EXPECT_EQ(out[1], space + 5);
  EXPECT_EQ(std::vector<uint8_t>(space + 3, space + 7), (std::vector<uint8_t>{0, 15, 63, 2}));
  EXPECT_EQ(sizes[1], 2u);
  EXPECT_EQ(g_hudCockpitResourceWriteCursor, space + 7);
  EXPECT_EQ(g_hudCockpitResourceWriteSpace, 9u);
}

// Files that would make the loader write past its tables or buffers, or
// build paths out of the cockpit folder, end the flight naming the file.
TEST_F(CockpitPanels, DamagedFilesEndTheFlightNamingTheFile) {
  struct Case {
    const char* name;
    const char* file;  // named in the message
    void (*damage)(CockpitIntFile& definition, std::map<std::string, std::vector<uint8_t>>& files);
  } cases[] = {
      {"short view file", "COCKPIT.INT", [](CockpitIntFile&, auto& f) { f["COCKPIT.INT"].pop_back(); }},
      {"name without its end", "COCKPIT.INT", [](CockpitIntFile& d, auto&) { d.views[1].name = "NINECHARS"; }},
      {"name with a folder", "COCKPIT.INT", [](CockpitIntFile& d, auto&) { d.views[1].name = "A\\SIDE"; }},
      {"name with a slash", "COCKPIT.INT", [](CockpitIntFile& d, auto&) { d.views[1].name = "A/SIDE"; }},
      {"name with a drive", "COCKPIT.INT", [](CockpitIntFile& d, auto&) { d.views[1].name = "C:SIDE"; }},
      {"name going up", "COCKPIT.INT", [](CockpitIntFile& d, auto&) { d.views[1].name = "..SIDE"; }},
      {"empty name", "COCKPIT.INT", [](CockpitIntFile& d, auto&) { d.views[1].name = ""; }},
      {"view 20 shown", "COCKPIT.INT", [](CockpitIntFile& d, auto&) { d.views[2].kind = 148; }},
      {"view 20 mirrored", "COCKPIT.INT", [](CockpitIntFile& d, auto&) { d.views[3].kind = 212; }},
      {"view without panel shown", "COCKPIT.INT", [](CockpitIntFile& d, auto&) { d.views[2].kind = 132; }},
      {"sprite set name", "COCKPIT.INT", [](CockpitIntFile& d, auto&) { d.set_name = "..\\X"; }},
      {"negative length", "FRONT.VRF",
       [](CockpitIntFile&, auto& f) {
         f["FRONT.VRF"] = PanelVrfFile({{"PANL", "P", {0xFF}, -4}, {"MASK", "M", {}}, {"PLTT", "C", PanelPalette()}});
       }},
      {"short resource", "FRONT.VRF",
       [](CockpitIntFile&, auto& f) { f["FRONT.VRF"] = PanelVrfFile({{"PANL", "P", {0xFF}, 4000}}); }},
      {"missing resource", "FRONT.VRF",
       [](CockpitIntFile&, auto& f) { f["FRONT.VRF"] = PanelVrfFile({{"PANL", "P", {0xFF}}, {"MASK", "M", {}}}); }},
      {"short palette", "FRONT.VRF",
       [](CockpitIntFile&, auto& f) {
         f["FRONT.VRF"] = PanelVrfFile({{"PANL", "P", {0xFF}}, {"MASK", "M", {}}, {"PLTT", "C", {0, 63, 1, 2, 3}}});
       }},
      {"damaged picture", "FRONT.VRF",
       [](CockpitIntFile&, auto& f) {
         f["FRONT.VRF"] = PanelVrfFile({{"PANL", "P", {0xFD, 3}}, {"MASK", "M", {}}, {"PLTT", "C", PanelPalette()}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages fresh copies and every file is written out again, so one case's damage
    // cannot reach the next.
    CockpitIntFile definition = int_;
    auto files = files_;
    c.damage(definition, files);
    // If the case left the COCKPIT.INT bytes alone, they are built again from the definition,
    // which carries any change made there. The shortened file of the first case differs from the
    // original and is kept as it is.
    if (files["COCKPIT.INT"] == files_["COCKPIT.INT"]) files["COCKPIT.INT"] = definition.Build();
    for (const auto& [name, bytes] : files)
      ASSERT_TRUE(folders_.PutKs98("CP640/" + name, std::string(bytes.begin(), bytes.end())));
    log_.Clear();
    g_quitRequested = 0;
    panel_loadpaneldata();
    EXPECT_EQ(g_hudCockpitResourcesLoaded, 0);
    // The file is named by its path in the installation folder.
    EXPECT_TRUE(log_.Contains("Cockpit file " + folders_.Ks98("CP640/") + c.file + " cannot be used"))
        << (log_.lines().empty() ? "" : log_.lines().back().text);
    EXPECT_EQ(g_quitRequested, 1);
    // Frees what the refused load may already have taken, so that the next case starts with
    // nothing held.
    panel_freepanelresources();
  }
}

TEST_F(CockpitPanels, TheThreeDWindowStaysInsideTheLargestPicture) {
  int_.views[1] = {2, "SIDE", 600, 470, 200, 100, ""};
  int_.views[17] = {2, "LABEL", -5, -7, 900, 900, ""};
  files_["COCKPIT.INT"] = int_.Build();
  ASSERT_TRUE(Load());
  const KsCockpitViewDef& a = g_hudCockpitResourceDescriptors[1];
  // The left and top edges are kept and the size is cut to what remains: 640 - 600 = 40 and 480 -
  // 470 = 10.
  EXPECT_EQ((std::vector<int>{a.left, a.top, a.width, a.height}), (std::vector<int>{600, 470, 40, 10}));
  const KsCockpitViewDef& b = g_hudCockpitResourceDescriptors[17];
  // A negative corner moves to 0 and the size is then held to the full 640 x 480.
  EXPECT_EQ((std::vector<int>{b.left, b.top, b.width, b.height}), (std::vector<int>{0, 0, 640, 480}));
}

// A set naming more records than the 63 sprite entries after the shared set
// loads the first 63.
TEST_F(CockpitPanels, TheCraftsSpriteSetIsCutAtTheSpriteTable) {
  int_.count_a = 255, int_.count_b = 255;  // 510 records
  files_["COCKPIT.INT"] = int_.Build();
  files_["CRAFTSET.PNL"] = PanelSpriteRecords(std::vector<std::vector<uint8_t>>(80, PanelSolidSprite(1, 1, 3)));
  ASSERT_TRUE(Load());
  panel_forcenewviewdir(0);
  EXPECT_EQ(g_quitRequested, 0);
  // The shared set fills entries 0 to 110, so 63 more end at index 173, the last in the table. The
  // cut is logged but does not end the flight.
  EXPECT_NE(g_hudPanelSpriteDataByIndex[173], nullptr);
  EXPECT_EQ(g_hudLoadedPanelSetId, 0);
  EXPECT_TRUE(log_.Contains(folders_.Ks98("CP640/CRAFTSET.PNL") + " names 510 sprites"));
}

TEST_F(CockpitPanels, APreloadedViewIsDrawnWithItsWindowAndMask) {
  ASSERT_TRUE(Load());
  // Called for its side effect: it arms the check, so the later look reports only the reset made
  // by this view change.
  InstrumentsRedrawn();
  panelrts_setnewpilotview(0);
  EXPECT_EQ(g_flightCamera.panelView, 0);
  EXPECT_EQ(g_flightCamera.manual, 0);
  // The cockpit area cleared, the view's picture over it, the band below
  // left alone; the view's palette in the cockpit's 64 entries.
  EXPECT_EQ(DifferencesFromPanel(8, 20), 0u);
  std::vector<uint8_t> palette;
  for (int i = 0; i < 64; ++i) palette.insert(palette.end(), {(uint8_t)i, (uint8_t)i, (uint8_t)i});
  EXPECT_EQ(CockpitPalette(), palette);
  EXPECT_EQ(g_flightVpWidth, 640);
  EXPECT_EQ(g_flightVpHeight, 300);
  EXPECT_EQ(g_hudLoadedCockpitView, 0);
  EXPECT_EQ(g_hudCockpitMirrorHorizontal, 0);
  EXPECT_TRUE(InstrumentsRedrawn());
  EXPECT_EQ(g_textureCacheFlushPending, 1);
  // The craft's set is loaded with the first view.
  EXPECT_EQ(g_hudPanelSpriteDataByIndex[111], g_hudPanelSpriteCraftDataStart);
  // Every row of the file's mask in the buffer's form.
  EXPECT_EQ(Mask(8), (std::vector<uint8_t>{1, 0, 0, 129, 1, 0, 0, 129}));
  // 300 rows of 4 bytes end at byte 1199, and the fill value right after it shows that no further
  // row was written.
  EXPECT_EQ(aux_[300 * 4 - 1], 129);
  EXPECT_EQ(aux_[300 * 4], 0xEE);
}

TEST_F(CockpitPanels, OnlyANewViewIsDrawnUnlessItIsForced) {
  ASSERT_TRUE(Load());
  panelrts_setnewpilotview(0);
  Blank();
  InstrumentsRedrawn();
  panelrts_setnewpilotview(0);  // already selected
  panelrts_setnewpilotview(5);  // no such view
  EXPECT_EQ(Drawn(), 0u);
  EXPECT_FALSE(InstrumentsRedrawn());
  EXPECT_EQ(g_flightCamera.panelView, 0);
  // Forcing skips the check for an already selected view. The band below the panel changes too, so
  // DifferencesFromPanel, which expects the marker there, cannot be used and column 0 is checked
  // instead.
  panel_forcenewviewdir(0);
  // The panel again; the band below it was emptied as well.
  for (int32_t y = 0; y < 455; ++y) ASSERT_EQ(At(0, y), y < 2 ? 20 : PANEL_CLEAR_COLOUR) << y;
  EXPECT_NE(At(0, 470), kMarker);
  EXPECT_TRUE(InstrumentsRedrawn());
}

TEST_F(CockpitPanels, AViewShowingAnotherDrawsNothingWhileThatPanelIsUp) {
  ASSERT_TRUE(Load());
  panelrts_setnewpilotview(1);  // read from its file into the off-screen buffer
  // A view read on use keeps its picture in the off-screen buffer and not in memory of its own,
  // unlike the preloaded views.
  EXPECT_EQ(g_hudCockpitResources[1].picture, offscreen_.data());
  EXPECT_EQ(DifferencesFromPanel(8, 21), 0u);
  EXPECT_EQ(g_flightVpWidth, 300);
  EXPECT_EQ(g_hudLoadedCockpitView, 1);
  Blank();
  panelrts_setnewpilotview(2);  // kind 129 shows view 1
  EXPECT_EQ(Drawn(), 0u);
  EXPECT_EQ(g_flightCamera.panelView, 2);
  // The loaded view stays the source, 1, while the camera holds the requested view, 2. That
  // difference is how the code knows the right panel is already up.
  EXPECT_EQ(g_hudLoadedCockpitView, 1);
}

TEST_F(CockpitPanels, AMirroredViewIsAlwaysRebuiltFromTheRightEdge) {
  ASSERT_TRUE(Load());
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Blank();
    // The camera is set by hand and the drawing routine called directly, so the second pass is not
    // dropped as an already selected view.
    g_flightCamera.panelView = 3;
    panel_dosetnewpilotview(3);
    EXPECT_EQ(DifferencesFromPanel(8, 21, true), 0u);
    // A mirrored panel is never recorded as loaded, so no later request can take it for the plain
    // view 1, and the second pass draws it in full again.
    EXPECT_EQ(g_hudLoadedCockpitView, PANEL_VIEW_NONE);
    EXPECT_EQ(g_hudCockpitMirrorHorizontal, 1);
  }
  // The requested view's window; the source's rows reversed: two runs, so
  // the start byte flips.
  EXPECT_EQ(g_flightVpX, 340);
  EXPECT_EQ(g_flightVpWidth, 300);
  EXPECT_EQ(Mask(6), (std::vector<uint8_t>{1, 200, 100, 1, 200, 100}));
}

TEST_F(CockpitPanels, TheCockpitLessViewOpensTheWholeCockpitArea) {
  ASSERT_TRUE(Load());
  panelrts_setnewpilotview(18);
  EXPECT_EQ(DifferencesFromPanel(0, 0), 0u) << "the cockpit area cleared, no picture";
  EXPECT_EQ(g_flightVpWidth, 640);
  // View 18 is defined with an empty window, so the size comes from the cockpit area: 640 wide and
  // g_hudClearHeight, 455, high.
  EXPECT_EQ(g_flightVpHeight, 455);
  EXPECT_EQ(Mask(8), (std::vector<uint8_t>{1, 0, 0, 129, 1, 0, 0, 129}));
  EXPECT_EQ(g_hudLoadedCockpitView, PANEL_VIEW_BARE);
  Blank();
  // With the bare view recorded as loaded, asking for it again leaves the screen alone, even
  // through the drawing routine itself.
  panel_dosetnewpilotview(18);
  EXPECT_EQ(Drawn(), 0u);
}

TEST_F(CockpitPanels, TheLabelledViewNamesTheSelectedViewInItsBox) {
  ASSERT_TRUE(Load());
  panelrts_setnewpilotview(17);
  // The box in the fields' colour over the cleared panel, the label centred
  // in it on its row 14.
  const uint8_t box = At(282, 29);
  EXPECT_NE(box, PANEL_CLEAR_COLOUR);
  for (int32_t y = 12; y < 30; ++y) {
    EXPECT_EQ(At(282, y), box) << y;
    EXPECT_EQ(At(361, y), box) << y;
    EXPECT_EQ(At(281, y), PANEL_CLEAR_COLOUR) << y;
    EXPECT_EQ(At(362, y), PANEL_CLEAR_COLOUR) << y;
  }
  for (int32_t x = 282; x < 362; ++x) EXPECT_EQ(At(x, 11), PANEL_CLEAR_COLOUR) << x;
  const std::string label = "REAR GUNS";
  // Half of the label's width, nine cells here, is taken from the box's centre at x 322.
  const int32_t left = (282 + 362) / 2 - vantis_test::kReadableCell * (int32_t)label.size() / 2;
  EXPECT_EQ(At(left - 1, 14), box);
  EXPECT_EQ(vantis_test::ReadText([](int32_t x, int32_t y) { return (uint32_t)At(x, y); }, left, 14, 362), label);
}

TEST_F(CockpitPanels, TheProjectionCentreFollowsTheViewAndTheCraft) {
  ASSERT_TRUE(Load());
  KsFlightObject player = {};
  player.type = 2;
  g_playerFlightState.object = &player;
  struct Case {
    int view;
    uint8_t definition;
    int32_t before, expected;
  } cases[] = {{19, 0, 7, -64}, {19, 1, 7, -86}, {19, 2, 7, -70}, {19, 3, 7, -66}, {19, 4, 7, 7},
               {0, 0, 7, -10},  {1, 0, 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view * 10 + c.definition);
    g_playerFlightState.craftDefinition = c.definition;
    g_projOffsetY = c.before;
    panel_forcenewviewdir(c.view);
    EXPECT_EQ(g_projOffsetY, c.expected);
  }
  // The object is local to this test, so the global pointer is cleared before it goes out of
  // scope.
  g_playerFlightState.object = nullptr;
}

TEST_F(CockpitPanels, WhileARecordingIsViewedOnlyTheCameraChanges) {
  ASSERT_TRUE(Load());
  g_replayviewmode = 1;
  panelrts_setnewpilotview(1);
  g_replayviewmode = 0;
  EXPECT_EQ(g_flightCamera.panelView, 1);
  EXPECT_EQ(Drawn(), 0u);
}

// The two forms differ only for long runs. A wide file writes 0, n for 256 + n and 0, 0, n for 512
// + n, while a narrow file has no second step, so 0, 0 is 256. The buffer counts from 255 and 511:
// 263 is 0, 8 and 517 is 0, 0, 6. Mirroring reverses the runs; an even number of them, zero
// included, flips the start byte, because the last run then has the opposite state.
TEST(CockpitMasks, FileRunsBecomeBufferRunsRowByRow) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int width, rows, mirror, wide;
    std::vector<uint8_t> buffer;
    // The number of file bytes read, not of buffer bytes written. In the cut case 20 is shortened
    // to 10 - 4 = 6, the row is then full, and the final 7 is left unread, giving 3.
    int32_t consumed;
  } cases[] = {
      {"one open run of 640", {1, 0, 0, 128}, 640, 1, 0, 1, {1, 0, 0, 129}, 4},
      {"0, 0, 5 counts 517", {1, 0, 0, 5}, 517, 1, 0, 1, {1, 0, 0, 6}, 4},
      {"0, 255 counts 511 when wide", {1, 0, 255}, 511, 1, 0, 1, {1, 0, 0, 0}, 3},
      {"0, 0 counts 256 when narrow", {1, 0, 0}, 256, 1, 0, 0, {1, 0, 1}, 3},
      {"0, x counts 256 + x when narrow", {1, 0, 7}, 263, 1, 0, 0, {1, 0, 8}, 3},
      {"short runs stay", {0xFF, 10, 20}, 30, 1, 0, 0, {0xFF, 10, 20}, 3},
      {"two rows", {0xFF, 10, 20, 1, 30}, 30, 2, 0, 0, {0xFF, 10, 20, 1, 30}, 5},
      {"two runs mirrored flip the start", {0xFF, 10, 20}, 30, 1, 1, 0, {1, 20, 10}, 3},
      {"three runs mirrored keep it", {1, 5, 0, 50, 9}, 320, 1, 1, 0, {1, 9, 0, 51, 5}, 5},
      {"a width of 0 only flips the start", {0xFF}, 0, 1, 1, 0, {1}, 1},
      {"a run past the width is cut", {1, 4, 20, 7}, 10, 1, 0, 0, {1, 4, 6}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out(32, 0xEE);
    EXPECT_EQ(PanelFiles_ConvertMask(c.file.data(), c.file.size(), out.data(), out.size(), c.width, c.rows, c.mirror, c.wide),
              c.consumed);
    out.resize(c.buffer.size());
    EXPECT_EQ(out, c.buffer);
  }
}

TEST(CockpitMasks, AMaskThatEndsEarlyOrDoesNotFitIsRefused) {
  // One whole row of 640 followed by a second that stops before the last byte of its long run. The
  // calls below try that, a file with one row where two are asked for, and an output one byte too
  // small; the last shows that an exact fit is accepted.
  const std::vector<uint8_t> file = {1, 0, 0, 128, 1, 0, 0};
  std::vector<uint8_t> out(64);
  EXPECT_EQ(PanelFiles_ConvertMask(file.data(), file.size(), out.data(), out.size(), 640, 2, 0, 1), -1);
  EXPECT_EQ(PanelFiles_ConvertMask(file.data(), 4, out.data(), out.size(), 640, 2, 0, 1), -1);
  EXPECT_EQ(PanelFiles_ConvertMask(file.data(), 4, out.data(), 3, 640, 1, 0, 1), -1);
  EXPECT_EQ(PanelFiles_ConvertMask(file.data(), 4, out.data(), 4, 640, 1, 0, 1), 4);
}

TEST(CockpitMasks, AnOpenMaskHasOneRunPerRowForEveryWidth) {
  struct Case {
    int width;
    std::vector<uint8_t> row;
  } cases[] = {{0, {1, 0}},          {200, {1, 200}},      {255, {1, 255}},     {256, {1, 0, 1}},
               {510, {1, 0, 255}},   {511, {1, 0, 0, 0}},  {640, {1, 0, 0, 129}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<uint8_t> out(16, 0xEE);
    ASSERT_EQ(PanelFiles_OpenMask(out.data(), out.size(), c.width, 2), (int32_t)(2 * c.row.size()));
    std::vector<uint8_t> expected = c.row;
    expected.insert(expected.end(), c.row.begin(), c.row.end());
    out.resize(expected.size());
    EXPECT_EQ(out, expected);
  }
  uint8_t small[7];
  // Two rows of 640 need 8 bytes, one more than the buffer has.
  EXPECT_EQ(PanelFiles_OpenMask(small, sizeof small, 640, 2), -1);
}
