#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game98/flight/mission/fediskio_resources.h"
#include "game98/flight/storage_folders.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/frontend/shell_flight.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/model_types.h"
#include "ostrel/platform/log.h"
#include "port/config/preferences.h"
#include "port/present/display.h"
#include "port/services/legacy_services.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "support/flight_installation.h"
#include "support/ostrel_fixture.h"
#include "support/species_files.h"

using namespace vantis_test;

namespace {

// What the set-up and release asked of the flight's sound effects, the
// palette range they set, and of the flight memory, in order.
std::vector<std::string> g_calls;
std::vector<size_t> g_allocations;
std::vector<int> g_loadingAtAllocation;  // the loading flag when each was made
int g_failAllocation = 0;  // the allocation numbered so (from 1) fails
std::map<void*, int> g_frees;
std::vector<uint8_t> g_paletteRange;
// The text drawn, line by line: the cursor's row when each glyph was drawn.
std::map<int, std::string> g_drawn;

void Call(const std::string& call) { g_calls.push_back(call); }

const KsLegacyAllocator kRecording = {
    [](size_t size) -> void* {
      g_allocations.push_back(size);
      g_loadingAtAllocation.push_back(g_loadingModel);
      return (int)g_allocations.size() == g_failAllocation ? nullptr : std::malloc(size);
    },
    [](size_t size) { return std::calloc(1, size); },
    [](void* block) {
      ++g_frees[block];
      std::free(block);
    },
};

std::string Pattern(size_t length, int seed) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = (char)(i * 13 + seed);
  return bytes;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 640 x 480 8-bit flight display's sizes, the flight files of the data
// folder and the four craft lists (empty), with every link recorded and the
// flight memory counted.
class FlightResources : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOstrelState();
    ASSERT_TRUE(folders_.ok());
    g_installDriveLetter = 'D';
    g_calls.clear();
    g_allocations.clear();
    g_loadingAtAllocation.clear();
    g_frees.clear();
    g_failAllocation = 0;
    g_drawn.clear();
    // The flight palette's entry 37 is the dark blue of the background.
    std::memset(g_swPalette, 0xEE, sizeof g_swPalette);
    g_swPalette[3 * 37] = 0, g_swPalette[3 * 37 + 1] = 0, g_swPalette[3 * 37 + 2] = 2;
    std::memset(g_flightTextPalette, 0xEE, sizeof g_flightTextPalette);
    g_paletteBlankFlags = 1;
    KsLegacyServices_SetAllocator(&kRecording);
    saved_range_ = g_flightSetPaletteRangeFn;
    saved_draw_ = g_flightDrawCharFn;
    g_flightDrawCharFn = [](int32_t ch) { g_drawn[g_flightCursorY] += static_cast<char>(ch); };
    g_flightSetPaletteRangeFn = [](const uint8_t* triples, int32_t first, int32_t count) {
      Call("palette " + std::to_string(first) + " " + std::to_string(count));
      g_paletteRange.assign(triples, triples + count * 3);
    };
    saved_shell_ = g_shellPreferences;
    saved_saved_ = g_savedShellPreferences;
    std::snprintf(saved_mission_, sizeof saved_mission_, "%s", g_currentMissionFile);
    std::snprintf(g_currentMissionFile, sizeof g_currentMissionFile, "KTEST1.KSI");
    Display(KS_FLIGHT_MODE_640x480, 640, 480, 1);
    ModelTypes_Reset();

    pack_ = Pattern(600, 3);
    ASSERT_TRUE(folders_.PutKs98("vga.pac", pack_));
    ASSERT_TRUE(folders_.PutKs98("TINY64.FNT", FlightFont(true)));
    ASSERT_TRUE(folders_.PutKs98("MICRO64.FNT", FlightFont(false)));
    for (const char* font : {"TINY.FNT", "MICRO.FNT"}) ASSERT_TRUE(folders_.PutKs98(font, std::string(font) + " glyphs"));
    for (const char* list : {"SPEC", "SPEC2", "SPEC3", "GRIMH"})
      for (const char* size : {"320", "640"})
        ASSERT_TRUE(folders_.PutKs98(std::string("ivfiles/") + list + size + ".LST", ""));
  }
  void TearDown() override {
    fediskio_FreeFlightHandles();
    if (g_stream) fediskio_tryclosefile(0);
    KsLegacyServices_SetAllocator(nullptr);
    g_flightSetPaletteRangeFn = saved_range_;
    g_flightDrawCharFn = saved_draw_;
    g_paletteBlankFlags = 0;
    std::memset(g_swPalette, 0, sizeof g_swPalette);
    std::memset(g_flightTextPalette, 0, sizeof g_flightTextPalette);
    g_shellPreferences = saved_shell_;
    g_savedShellPreferences = saved_saved_;
    KsPreferences_ResetPending();
    std::snprintf(g_currentMissionFile, sizeof g_currentMissionFile, "%s", saved_mission_);
    g_flightEntryMode = 0;
    g_flightLoadingReplayFilm = 0;
    g_useHardware3D = 0;
    g_rgb565ToPaletteIndexLut = nullptr;
    g_installDriveLetter = 0;
    g_quitRequested = 0;
    Display(KS_FLIGHT_MODE_640x480, 0, 0, 1);
    ModelTypes_Reset();
    ResetOstrelState();
  }
  static void Display(uint16_t mode, int32_t width, int32_t height, int32_t bytes_per_pixel) {
    g_flightResolutionMode = mode;
    g_surfaceWidth = width;
    g_surfaceHeight = height;
    g_surfacePitch = width * bytes_per_pixel;
    g_flightBytesPerPixel = bytes_per_pixel;
  }
  std::string LastBox() const { return boxes_.boxes().empty() ? "" : boxes_.boxes().back().text; }

  StorageFolders folders_;
  MessageBoxRecorder boxes_;
  // The flight's sound effects are the DOS engine's, above the flight: the
  // bank loaded and unloaded is heard through the interface the program
  // registers, in order with the palette range.
  FlightCueLog cues_{Call};
  std::string pack_;
  void (*saved_range_)(const uint8_t*, int32_t, int32_t) = nullptr;
  void (*saved_draw_)(int32_t) = nullptr;
  ShellPreferences saved_shell_ = {}, saved_saved_ = {};
  char saved_mission_[sizeof g_currentMissionFile] = "";
};

const int32_t kBlas = 0x424C4153;

}  // namespace

// The seven buffers are asked for in their table's order; when any of them
// cannot be had the set-up is a fatal memory error and stops there.
TEST_F(FlightResources, BuffersAreAllocatedInOrderAndAnyFailureIsFatal) {
  const std::vector<size_t> sizes = {33000, 14356, 307200, 307200, 204800, 13312, 2880};
  for (int fail : {0, 1, 4, 6, 7}) {
    SCOPED_TRACE(fail);
    TearDown();
    SetUp();
    g_failAllocation = fail;
    fediskio_Init_Buffers_and_Fonts();
    EXPECT_EQ(g_allocations, sizes);
    EXPECT_EQ(Ostrel_FatalErrorRequested(), fail ? 1 : 0);
    if (fail) {
      EXPECT_NE(LastBox().find("Not Enough Memory"), std::string::npos) << LastBox();
      EXPECT_TRUE(g_calls.empty()) << "nothing is set up after the failure";
    } else {
      EXPECT_EQ(g_FileLoadBuffer, g_flightAuxBuffer);
      EXPECT_EQ(std::memcmp(gTinyFntBuf, FlightFont(true).data(), FlightFont(true).size()), 0);
      EXPECT_EQ(std::memcmp(gMicroFntBuf, FlightFont(false).data(), FlightFont(false).size()), 0);
    }
  }
}

// The loading text and the hardware warning by how the flight is entered
// and what the player asked for, with the line height of 21: the text at
// 240 - 105, the warning at 240 + 10 - 84, the cursor left at 240 - 84.
TEST_F(FlightResources, TheLoadingTextAndTheHardwareWarningFollowTheWayInAndTheDisplay) {
  struct Case {
    const char* what;
    uint16_t mode;
    int32_t bytes_per_pixel;
    int16_t entry;
    int film, preference, hardware;
    const char* text;
    bool warning;
    int preference_after;
  } cases[] = {
      {"a new mission wanting Direct3D", KS_FLIGHT_MODE_640x480, 1, 0, 0, 3, 0, "Initializing Combat Sequence...",
       true, 1},
      {"a resumed flight", KS_FLIGHT_MODE_640x480, 1, 1, 0, 3, 0, "Re-Entering Combat", false, 3},
      {"a film", KS_FLIGHT_MODE_640x480, 1, 2, 1, 3, 0, "Loading Film...", false, 3},
      {"Direct3D in use", KS_FLIGHT_MODE_DIRECT3D, 2, 0, 0, 3, 1, "Initializing Combat Sequence...", false, 3},
      {"16-bit software", KS_FLIGHT_MODE_640x480x16, 2, 0, 0, 3, 0, "Initializing Combat Sequence...", true, 2},
      {"software asked for", KS_FLIGHT_MODE_640x480x16, 2, 0, 0, 2, 0, "Initializing Combat Sequence...", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Display(c.mode, 640, 480, c.bytes_per_pixel);
    g_flightEntryMode = c.entry;
    g_flightLoadingReplayFilm = c.film;
    g_useHardware3D = c.hardware;
    g_shellPreferences.resolution_index = (uint8_t)c.preference;
    g_savedShellPreferences.resolution_index = 9;
    fediskio_Init_Buffers_and_Fonts();
    ASSERT_EQ(Ostrel_FatalErrorRequested(), 0) << LastBox();

    EXPECT_EQ(g_calls, (std::vector<std::string>{"palette 64 192", "effects ;RESOURCE\\BLAST.VRF " + std::to_string(kBlas)}));
    EXPECT_EQ(g_paletteBlankFlags & 1, 0) << "the palette is shown";
    // The large font over the whole screen, colour 250 without a shadow, on
    // the background of the display's depth.
    EXPECT_EQ(g_flightFontGlyphTableSw, gTinyFntBuf);
    EXPECT_EQ(g_flightFontLineHeight, 21);
    for (const auto& [value, expected] : {std::pair<int, int>{g_flightClipLeft, 0}, {g_flightClipTop, 0},
                                          {g_flightClipRight, 640}, {g_flightClipBottom, 480},
                                          {g_flightTextColorIndex, 250}, {g_flightTextShadowEnabled, 0},
                                          {g_flightTextBgColor, c.bytes_per_pixel == 1 ? 16 : 0}})
      EXPECT_EQ(value, expected);
    std::map<int, std::string> lines = {{135, c.text}};
    if (c.warning) lines[166] = "Cannot find 3D hardware, using Software mode";
    EXPECT_EQ(g_drawn, lines);
    EXPECT_EQ(g_flightCursorX, 0);
    EXPECT_EQ(g_flightCursorY, 156) << "the cursor is left below the text";
    EXPECT_EQ(g_shellPreferences.resolution_index, c.preference_after);
    EXPECT_EQ(g_savedShellPreferences.resolution_index, c.warning ? c.preference_after : 9);
    // No configuration is loaded here, so the save waits as pending.
    const ShellPreferences* pending = KsPreferences_Pending();
    ASSERT_EQ(pending != nullptr, c.warning);
    if (pending) {
      EXPECT_EQ(pending->resolution_index, c.preference_after) << "the choice is saved";
    }

    const size_t filled = 640u * (size_t)c.bytes_per_pixel * 480u;
    EXPECT_EQ(g_flightOffscreenBuffer[0], 64);
    EXPECT_EQ(g_flightOffscreenBuffer[filled - 1], 64);
    EXPECT_EQ(g_swPalette[191], 0) << "entries 0 to 63 cleared";
    EXPECT_EQ(g_swPalette[192], 0xEE);
    EXPECT_EQ(g_flightTextPalette[0], 0);
    EXPECT_EQ(g_flightTextPalette[1], 0xEEEE);
    EXPECT_EQ(g_paletteRange, std::vector<uint8_t>(pack_.begin(), pack_.begin() + 576));
  }
}

TEST_F(FlightResources, The320x200ModeLoadsItsOwnFontsAndFallsBackToMode0) {
  Display(KS_FLIGHT_MODE_320x200, 320, 200, 1);
  g_shellPreferences.resolution_index = 3;
  fediskio_Init_Buffers_and_Fonts();
  ASSERT_EQ(Ostrel_FatalErrorRequested(), 0) << LastBox();
  EXPECT_EQ(std::memcmp(gTinyFntBuf, "TINY.FNT glyphs", 15), 0);
  EXPECT_EQ(std::memcmp(gMicroFntBuf, "MICRO.FNT glyphs", 16), 0);
  EXPECT_EQ(g_allocations[2], 64000u);
  EXPECT_EQ(g_shellPreferences.resolution_index, 0);
}

// A 640 flight font of `glyphs` records of `stride` bytes, each `height`
// rows high and 8 pixels wide.
std::string Font(size_t glyphs, int stride, int height) {
  std::string font;
  for (size_t i = 0; i < glyphs; ++i) {
    std::string record((size_t)stride, '\x55');
    record[0] = 8;
    record[1] = (char)height;
    font += record;
  }
  return font;
}

// The palette pack must hold the 192 colours and each font must fit its
// buffer and be whole glyphs of its size, enough for the flight's text;
// otherwise the file is reported and nothing after it runs.
TEST_F(FlightResources, APalettePackOrFontThatIsMissingShortOrTooLargeIsAFatalFileError) {
  struct Case {
    const char* file;
    std::string bytes;  // empty: missing
    const char* said;
  } cases[] = {
      {"vga.pac", "", "missing"},
      {"vga.pac", Pattern(575, 1), "missing"},
      {"TINY64.FNT", Pattern(33001, 1), "missing"},
      {"MICRO64.FNT", "", "missing"},
      {"MICRO64.FNT", Pattern(14357, 1), "missing"},
      // Cut short (the first 200 bytes, half of its glyphs), or glyphs of
      // another height.
      {"TINY64.FNT", FlightFont(true).substr(0, 200), "damaged"},
      {"TINY64.FNT", FlightFont(true).substr(0, FlightFont(true).size() / 2), "damaged"},
      {"MICRO64.FNT", FlightFont(false).substr(0, FlightFont(false).size() / 3), "damaged"},
      {"MICRO64.FNT", Font(96, 74, 8), "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.bytes.size()));
    TearDown();
    SetUp();
    if (!c.bytes.empty()) {
      ASSERT_TRUE(folders_.PutKs98(c.file, c.bytes));
    } else {
      ASSERT_EQ(std::remove(folders_.Ks98(c.file).c_str()), 0);
    }
    fediskio_Init_Buffers_and_Fonts();
    EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
    EXPECT_NE(LastBox().find(c.file), std::string::npos) << LastBox();
    EXPECT_NE(LastBox().find(c.said), std::string::npos) << LastBox();
    for (const std::string& call : g_calls) EXPECT_EQ(call.rfind("effects", 0), std::string::npos);
  }
  // A pack of exactly 576 bytes and fonts that fill their buffers load.
  TearDown();
  SetUp();
  ASSERT_TRUE(folders_.PutKs98("vga.pac", Pattern(576, 1)));
  ASSERT_TRUE(folders_.PutKs98("TINY64.FNT", Font(33000 / 170, 170, 21)));
  ASSERT_TRUE(folders_.PutKs98("MICRO64.FNT", Font(14356 / 74, 74, 9)));
  fediskio_Init_Buffers_and_Fonts();
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 0) << LastBox();
}

// An 8-bit flight takes the mission's colour table, else the shared one,
// else builds it from palette entries 64 to 255 and keeps it under the
// mission's name. A table file of another size than 65,536 bytes is not
// used in part: it is passed over and the table is built again. (Each case
// has a mission of its own, and the shared table comes once, after the
// cases without it: the files are never taken away behind storage's back.)
TEST_F(FlightResources, TheColourTableIsTheMissionsTheSharedOneOrBuiltAndKept) {
  const std::string mission = Pattern(65536, 1), shared = Pattern(65536, 2);
  struct Case {
    const char* what;
    const char* name;
    std::string mission_file;  // empty: missing
    bool with_shared;
    int expected;  // 1 the mission's, 2 the shared one, 3 built
  } cases[] = {
      {"built and kept", "KTEST1", "", false, 3},
      {"a mission table one byte too long", "KTEST2", mission + "x", false, 3},
      {"the mission's", "KTEST3", mission, true, 1},
      {"the shared one", "KTEST4", "", true, 2},
      {"a short mission table", "KTEST5", mission.substr(0, 100), true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::snprintf(g_currentMissionFile, sizeof g_currentMissionFile, "%s.KSI", c.name);
    const std::string table_name = std::string(c.name) + ".inv";
    if (!c.mission_file.empty()) {
      ASSERT_TRUE(folders_.PutUser(table_name, c.mission_file));
    }
    if (c.with_shared) {
      ASSERT_TRUE(folders_.PutKs98("newpal.inv", shared));
    }
    LogCapture log;
    EXPECT_EQ(fediskio_InitResources(), 37);
    ASSERT_EQ(Ostrel_FatalErrorRequested(), 0) << LastBox();
    ASSERT_EQ(g_rgb565ToPaletteIndexLut, g_rgb565ToPaletteIndexStorage);
    // A table of the wrong size is named where it was found.
    const bool wrong_size = !c.mission_file.empty() && c.mission_file.size() != mission.size();
    EXPECT_EQ(log.Contains("Colour table USER/" + table_name + " is not 65536 bytes"), wrong_size);
    const std::string table(reinterpret_cast<const char*>(g_rgb565ToPaletteIndexStorage), FEDISKIO_LUT_BYTES);
    if (c.expected != 3) {
      EXPECT_TRUE(table == (c.expected == 1 ? mission : shared));
    } else {
      // Built from the flight palette's entries 64 to 255: here all one
      // colour, so every 16-bit colour maps to entry 64.
      EXPECT_EQ(table, std::string(FEDISKIO_LUT_BYTES, (char)64));
      const std::string kept = ReadHostFile(folders_.User(table_name));
      EXPECT_EQ(kept.size(), table.size());
      EXPECT_TRUE(kept == table) << "kept for the next flight";
    }
    EXPECT_EQ(g_currentMissionFile, std::string(c.name) + ".KSI") << "the mission's name is left as it was";
  }
}

// A 16-bit display has no colour table; the art loads with the loading flag
// up, the mesh cache follows, and the background is the flight palette's
// entry nearest (0, 0, 2).
TEST_F(FlightResources, ResourcesLoadTheArtWithTheLoadingFlagAndFindTheBackground) {
  Display(KS_FLIGHT_MODE_640x480x16, 640, 480, 2);
  g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 500;  // a flight before
  g_allocations.clear();
  g_loadingAtAllocation.clear();
  EXPECT_EQ(fediskio_InitResources(), 37);
  EXPECT_TRUE(g_calls.empty());
  // No models: the renderer's pools are sized from zero, not from the
  // flight before, and allocated while the art loads.
  EXPECT_EQ(g_vertexRemapCapacity, 0);
  EXPECT_EQ(g_sceneEdgeFlagsCapacity, 0);
  EXPECT_EQ(g_projVertMax, 0);
  EXPECT_NE(g_sceneSpanDataHandle, 0);
  EXPECT_NE(g_meshQueueHandle, 0);
  EXPECT_EQ(g_loadingAtAllocation, std::vector<int>(g_loadingAtAllocation.size(), 1));
  EXPECT_EQ(g_loadingAtAllocation.size(), 11u) << "the renderer's eleven pools";
  EXPECT_EQ(g_loadingModel, 0);
  EXPECT_EQ(g_flightBackgroundPaletteIndex, 37);
  EXPECT_EQ(g_flightColorEscapeBypassChar, 37);
  EXPECT_EQ(g_rgb565ToPaletteIndexLut, nullptr);
  EXPECT_TRUE(ReadHostFile(folders_.User("KTEST1.inv")).empty());
}

// The release frees every buffer and every type's art, art that several
// types share once, and leaves nothing pointing into what it freed.
TEST_F(FlightResources, ReleaseFreesEachHandleOnceAndLeavesNothingPointingIntoThem) {
  fediskio_Init_Buffers_and_Fonts();
  ASSERT_EQ(Ostrel_FatalErrorRequested(), 0) << LastBox();
  g_hudPanelSpriteDataWriteCursor = g_hudPanelSpriteDataBuffer + 10;
  g_hudPanelSpriteDataByIndex[3] = g_hudPanelSpriteDataBuffer;
  const uint16_t shared = Memory_AllocHandle(16), own = Memory_AllocHandle(16), zero = Memory_AllocHandle(16);
  void* const blocks[] = {Memory_LockHandle(shared), Memory_LockHandle(own), Memory_LockHandle(zero)};
  for (int type : {5, 6, 200}) ModelTypes_SetArtHandle(&g_modelTypeTable[type], shared), g_loadedModels[type] = shared;
  ModelTypes_SetArtHandle(&g_modelTypeTable[7], own);
  ModelTypes_SetArtHandle(&g_modelTypeTable[0], zero);
  RenderScene_RaiseCapacities(40, 30);
  RenderScene_AllocateBuffers();
  uint16_t* const pools[] = {&g_sceneSpanDataHandle,     &g_sceneSpanPtrListHandle, &g_visFaceListHandle,
                             &g_projVertListHandle,      &g_sceneEdgeListHandle,    &g_vertexRemapHandle,
                             &g_sceneEdgeFlagsHandle,    &g_sceneSclEdgeListHandle, &g_scanlineSpanHeadsHandle,
                             &g_scenePhongDataHandle,    &g_meshQueueHandle};
  for (uint16_t* pool : pools) ASSERT_NE(*pool, 0);
  g_calls.clear();
  g_frees.clear();

  fediskio_FreeFlightHandles();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"unload effects"}));
  for (uint16_t* pool : pools) EXPECT_EQ(*pool, 0) << "the renderer's pools go with the flight";
  EXPECT_EQ(g_frees.size(), 21u) << "seven buffers, three pieces of art and the eleven pools";
  for (const auto& [block, count] : g_frees) EXPECT_EQ(count, 1);
  for (void* block : blocks) EXPECT_EQ(g_frees.count(block), 1u);
  for (uint16_t handle : {g_flightTinyFontHandle, g_flightMicroFontHandle, g_flightOffscreenBufferHandle,
                          g_flightAuxBufferHandle, g_hudPanelSpriteDataHandle, g_replayBufferHandle,
                          g_renderObjectListHandle})
    EXPECT_EQ(handle, 0);
  for (uint8_t* address : {gTinyFntBuf, gMicroFntBuf, g_flightOffscreenBuffer, g_flightAuxBuffer, g_FileLoadBuffer,
                           g_hudPanelSpriteDataBuffer, g_ReplayBufferStart, g_renderObjectListEntries,
                           g_hudPanelSpriteDataWriteCursor, g_hudPanelSpriteDataByIndex[3]})
    EXPECT_EQ(address, nullptr);
  for (int type = 0; type < (int)MODEL_TYPES_COUNT; ++type) {
    EXPECT_EQ(ModelTypes_ArtHandle(g_modelTypeTable[type]), 0) << type;
    EXPECT_EQ(g_loadedModels[type], 0) << type;
  }
}

// The release puts the text layer and the palettes back as the program
// started them: a later flight in the same run draws its loading screen and
// its first frames as the first flight did, and no font pointer outlives the
// fonts it freed.
TEST_F(FlightResources, ReleaseLeavesTheTextLayerAndPalettesAsAtTheStart) {
  fediskio_Init_Buffers_and_Fonts();
  ASSERT_EQ(Ostrel_FatalErrorRequested(), 0) << LastBox();
  g_flightBackgroundPaletteIndex = g_flightColorEscapeBypassChar = 37;
  festring_setfontsize(2);
  ASSERT_EQ(g_flightFontGlyphTableSw, gMicroFntBuf);
  festring_setbound(0, 456, 640, 480);
  festring_setcursor(32, 470);
  festring_settextcolor(73);
  festring_setbackcolor(25);
  festring_setlinewrap(1);
  g_flightTextShadowEnabled = 1;
  std::memset(g_swPalette, 0x2A, sizeof g_swPalette);
  std::memset(g_flightTextPalette, 0x94, sizeof g_flightTextPalette);

  fediskio_FreeFlightHandles();
  EXPECT_EQ(g_flightFontGlyphTableSw, nullptr);
  EXPECT_EQ(g_flightFontTier, 0);
  EXPECT_EQ(g_flightFontLineHeight, 0);
  EXPECT_EQ(g_flightFontGlyphStrideSw, 0);
  for (uint16_t value : {g_flightClipLeft, g_flightClipTop, g_flightClipRight, g_flightClipBottom, g_flightCursorX,
                         g_flightCursorY, g_flightWordWrapEnabled})
    EXPECT_EQ(value, 0);
  for (uint8_t value : {g_flightTextColorIndex, g_flightTextBgColor, g_flightTextShadowEnabled}) EXPECT_EQ(value, 0);
  EXPECT_EQ(g_flightColorEscapeBypassChar, 251);
  EXPECT_EQ(g_flightBackgroundPaletteIndex, 251);
  for (uint8_t entry : g_swPalette) ASSERT_EQ(entry, 0);
  for (uint16_t entry : g_flightTextPalette) ASSERT_EQ(entry, 0);
}
