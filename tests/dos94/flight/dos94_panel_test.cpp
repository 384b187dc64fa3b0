/*
 * Checks how the DOS flight loads its cockpit files, switches between cockpit views and turns a
 * view file into pixels and a run-length mask. A load fills the global description and sprite
 * tables, and the first view asked for after it brings in the craft's own sprite set. The load,
 * the view switch and the replay panel share globals such as the loaded view, the loaded set and
 * the sprite pointers, so a step's result depends on the steps before it. The tests read the
 * outcome from these globals and from the DOS display's frame, mask and palette.
 */
#include "dos94/flight/dos94_panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos_storage.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/mission/species.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "game98/world/fediskio.h"
#include "game98/world/flightobj.h"
#include "port/present/presentation.h"
#include "port/storage/game_version.h"
#include "support/active_flight.h"
#include "port/session/port.h"
#include "support/cockpit_panel_files.h"
#include "support/display_stand_in.h"
#include "support/dos_installation.h"
#include "support/flight_session_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/ostrel_fixture.h"

namespace {

std::string Str(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The panel code works on process-wide globals, so the fixture saves the ones it overwrites and
// puts them back after each test.
class DosCockpit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storage_.ok());
    // The player flies craft definition 0; definitions 0 and 1 name the
    // cockpit KESTRA (the 8 characters at byte 68).
    saved_defs_[0] = g_craftTypeDefs[0], saved_defs_[1] = g_craftTypeDefs[1];
    saved_player_ = g_playerFlightState;
    saved_object_ = g_objectTable[0];
    for (int d = 0; d < 2; ++d) std::memcpy(g_craftTypeDefs[d].spare68, "KESTRA\0\0", 8);
    g_objectTable[0] = {};
    g_playerFlightState.craftDefinition = 0;
    g_playerFlightState.object = &g_objectTable[0];
    g_playerFlightState.craft = nullptr;
    g_flightCamera.panelView = 0;
    // A DOS flight is on: the message band and the instruments draw into
    // the DOS display, not into a 1998 surface.
    flight_ = std::make_unique<vantis_test::ActiveFlight>(KS_EDITION_94, 0);
    vantis_test::FileTree tree;
    vantis_test::AddDosFlightFiles(&tree, {}, {}, false);
    vantis_test::AddDosCockpit(&tree, "KESTRA", "KESTRAP");
    ASSERT_TRUE(storage_.Install(KS_EDITION_94, tree));
    Dos94Assets_Select(0);
    char message[1024] = "";
    ASSERT_EQ(Dos94Display_Init(message, sizeof message), 1) << message;
    g_quitRequested = 0;
    // Any value but PANEL_NOT_DRAWN will do here: it is the unmarked state InstrumentsRebuilt
    // starts from.
    g_replayHudRecordPercent = 0;
  }
  void TearDown() override {
    // The panel goes before the display because its sprite pointers point into the display's
    // panelSprites.
    Dos94Panel_Free();
    Dos94Display_Free();
    flight_.reset();
    g_quitRequested = 0;
    g_craftTypeDefs[0] = saved_defs_[0], g_craftTypeDefs[1] = saved_defs_[1];
    g_playerFlightState = saved_player_;
    g_objectTable[0] = saved_object_;
  }
  // The frame is 320 bytes a row with one colour index a pixel, so At(5, 188) reads byte 188 x 320
  // + 5 = 60165. The coordinates are not range checked.
  uint8_t At(int x, int y) const { return Dos94_display->frame[y * 320 + x]; }
  // 1 when the instruments were set up again since the last ask (setting
  // them up marks the recording share as not drawn).
  int InstrumentsRebuilt() {
    const int rebuilt = g_replayHudRecordPercent == PANEL_NOT_DRAWN;
    // Asking also clears the mark, so a call reports only what happened since the one before. A
    // test that skips an ask will see the older rebuild in its next one.
    g_replayHudRecordPercent = 0;
    return rebuilt;
  }
  vantis_test::DosStorage storage_;
  vantis_test::QuietFlightModeBound flight_mode_;
  KsCraftTypeDef saved_defs_[2];
  KsPlayerFlightState saved_player_;
  KsFlightObject saved_object_;
  vantis_test::QuietInputRegistered input_;  // the input bridge's neighbours, quiet
  vantis_test::QuietDisplayRegistered hosts_;  // the presentation's and the display's neighbours, quiet
  std::unique_ptr<vantis_test::ActiveFlight> flight_;
};

TEST_F(DosCockpit, LoadingReadsTheDescriptionAndTheSharedSprites) {
  ASSERT_EQ(Dos94_panel_loadpaneldata(), 1);
  EXPECT_EQ(g_hudCockpitResourcesLoaded, 1);
  EXPECT_STREQ(g_hudCockpitResourceDescriptors[0].name, "KESTRAF");
  EXPECT_EQ(g_hudCockpitResourceDescriptors[3].width, 200);
  EXPECT_STREQ(g_hudCockpitResourceDescriptors[17].label, "TITLE");
  // Layout bytes 44 01 05 0A 0B: the first word, the second byte, the third word.
  EXPECT_EQ(g_hudElementLayouts[0].x, 0x144);
  EXPECT_EQ(g_hudElementLayouts[0].y, 5);
  EXPECT_EQ(g_hudElementLayouts[0].sprite, 0x0A);
  EXPECT_EQ(g_hudElementLayouts[0].extra, 0x0B);
  EXPECT_STREQ(g_hudPanelSpriteFileInfo.name, "KESTRAP");
  // The shared sprites fill indexes 0 to 110; index 111 is the first of the craft's own set.
  for (int i = 0; i < 111; ++i) ASSERT_NE(g_hudPanelSpriteDataByIndex[i], nullptr) << i;
  EXPECT_EQ(g_hudPanelSpriteDataByIndex[111], nullptr) << "the craft's set waits for a view";
  EXPECT_EQ(g_hudPanelSpriteDataByIndex[1] - g_hudPanelSpriteDataByIndex[0], 4);
  // The shared sprites are packed end to end at 4 bytes each here, so the craft's data starts at
  // byte 444.
  EXPECT_EQ(g_hudPanelSpriteCraftDataStart - Dos94_display->panelSprites, 111 * 4);
  // 255 and 0xFFFF mean that no set and no view is loaded, so the first view change cannot take
  // either for current.
  EXPECT_EQ(g_hudLoadedPanelSetId, 255);
  EXPECT_EQ(g_hudLoadedCockpitView, 0xFFFF);
}

TEST_F(DosCockpit, BadFilesFailThePortNamingTheFile) {
  struct Case {
    const char* file;
    std::string bytes;  // empty: removed
    const char* named;
  };
  vantis_test::CockpitIntFile definition;
  const std::string good = Str(definition.Build());
  // The description is refused both when cut to 1060 bytes and when one byte too long. The sprite
  // file with 110 records is one short of the 111 shared sprites.
  const Case cases[] = {
      {"CP/KESTRA.INT", good.substr(0, 1060), "CP/KESTRA.INT"},
      {"CP/KESTRA.INT", good + "x", "CP/KESTRA.INT"},
      {"CP/PARTS.PNL", "", "CP/PARTS.PNL"},
      {"CP/PARTS.PNL", Str(vantis_test::PanelSpriteRecords(std::vector<std::vector<uint8_t>>(110, vantis_test::PanelSolidSprite(2, 1, 9)))),
       "CP/PARTS.PNL"},
      {"CP/KESTRAF.VRF", "", "CP/KESTRAF.VRF"},
  };
  for (const Case& c : cases) {
    vantis_test::FileTree tree;
    vantis_test::AddDosCockpit(&tree, "KESTRA", "KESTRAP");
    // A complete set of files is installed on each round, so the one file changed below is the
    // only reason for the failure.
    ASSERT_TRUE(storage_.Install(KS_EDITION_94, tree));
    if (c.bytes.empty())
      ASSERT_TRUE(storage_.Remove(KS_EDITION_94, c.file));
    else
      ASSERT_TRUE(storage_.Put(KS_EDITION_94, c.file, c.bytes));
    vantis_test::LogCapture log;
    EXPECT_EQ(Dos94_panel_loadpaneldata(), 0) << c.file << " " << c.bytes.size();
    EXPECT_TRUE(log.Contains("Kestra 1994 " + storage_.Folder(KS_EDITION_94) + "/" + c.named +
                             ": missing or invalid cockpit resource"))
        << c.file;
    // A failed load leaves nothing half loaded: the sprite pointers are null even in the cases
    // where the sprite file itself is good.
    EXPECT_EQ(g_hudCockpitResourcesLoaded, 0);
    EXPECT_EQ(g_hudPanelSpriteDataByIndex[0], nullptr);
    g_quitRequested = 0;
  }
}

// The cockpit is named by the player's craft definition: a craft without
// one has none, and the load fails the port.
TEST_F(DosCockpit, ACraftWithoutADefinitionHasNoCockpit) {
  g_playerFlightState.craftDefinition = 200;
  vantis_test::LogCapture log;
  EXPECT_EQ(Dos94_panel_loadpaneldata(), 0);
  // With no cockpit name to build the path from, the message has (cockpit) in its place.
  EXPECT_TRUE(log.Contains("CP/(cockpit).INT: missing or invalid cockpit resource"));
  EXPECT_EQ(g_hudCockpitResourcesLoaded, 0);
}

// The calls form one sequence: whether a view is rebuilt depends on the view left up by the call
// before, so steps cannot be moved or dropped alone.
TEST_F(DosCockpit, ViewKindsPickTheirViews) {
  ASSERT_EQ(Dos94_panel_loadpaneldata(), 1);
  Dos94_panel_dosetnewpilotview(0);
  EXPECT_EQ(g_hudLoadedCockpitView, 0);
  EXPECT_EQ(At(5, 188), 20);
  EXPECT_EQ(At(5, 10), 0) << "the view's pixels are transparent";
  EXPECT_EQ(At(5, 199), 0) << "the message band's pixels are transparent";
  EXPECT_EQ(g_flightVpHeight, 150);
  EXPECT_EQ(g_hudLoadedPanelSetId, 0) << "the craft's set came with the first view";
  EXPECT_NE(g_hudPanelSpriteDataByIndex[113], nullptr);
  EXPECT_EQ(InstrumentsRebuilt(), 1);
  // The palette holds three bytes a colour, so colour 10 starts at byte 30.
  EXPECT_EQ(Dos94_display->shownPalette[3 * 10], 10) << "unblanked with the cockpit palette";

  Dos94_panel_dosetnewpilotview(5);  // kind 150: nothing
  EXPECT_EQ(g_hudLoadedCockpitView, 0);
  EXPECT_EQ(InstrumentsRebuilt(), 0);
  Dos94_panel_dosetnewpilotview(2);  // kind 131: view 3
  EXPECT_EQ(g_hudLoadedCockpitView, 3);
  EXPECT_EQ(g_flightVpX, 60);
  EXPECT_EQ(g_flightVpY, 10);
  EXPECT_EQ(At(10, 50), 22);
  EXPECT_EQ(InstrumentsRebuilt(), 1);
  Dos94_panel_dosetnewpilotview(3);
  EXPECT_EQ(InstrumentsRebuilt(), 0) << "view 3 is up: nothing rebuilt";
  Dos94_panel_dosetnewpilotview(4);  // kind 195: view 3 mirrored
  // A mirrored view is not recorded as view 3 but as 0xFFFF. Otherwise the plain view 3 asked for
  // next would match and the mirrored picture would stay up.
  EXPECT_EQ(g_hudLoadedCockpitView, 0xFFFF);
  EXPECT_EQ(g_hudCockpitMirrorHorizontal, 1);
  // Column 10 of the plain view lands on column 309, with the same colour 22.
  EXPECT_EQ(At(319 - 10, 50), 22);
  EXPECT_EQ(InstrumentsRebuilt(), 1);
  Dos94_panel_dosetnewpilotview(3);
  EXPECT_EQ(InstrumentsRebuilt(), 1) << "after a mirrored view, view 3 is built again";
  // View 18 twice: the second time rebuilds nothing.
  Dos94_panel_dosetnewpilotview(18);
  EXPECT_EQ(g_flightVpHeight, 189);
  // Each of the 189 rows takes 3 bytes, 567 in all. The 64 in the third byte fits a run of 320
  // written as 0 for 256 and then 64.
  EXPECT_EQ(Dos94Panel_MaskBytes(), 189u * 3);
  EXPECT_EQ(Dos94_display->cockpitMask[2], 64);
  EXPECT_EQ(InstrumentsRebuilt(), 1);
  Dos94_panel_dosetnewpilotview(18);
  EXPECT_EQ(InstrumentsRebuilt(), 0);
  Dos94_panel_dosetnewpilotview(20);
  EXPECT_EQ(InstrumentsRebuilt(), 0);
}

TEST_F(DosCockpit, TheTitleViewAndTheSightsOffsets) {
  ASSERT_EQ(Dos94_panel_loadpaneldata(), 1);
  Dos94_panel_dosetnewpilotview(17);
  EXPECT_EQ(At(139, 6), 64) << "the title box";
  int title = 0;
  // Counts pixels of colour 73 inside the box, whose own colour is 64; the label's exact shape is
  // left open.
  for (int y = 6; y < 12; ++y)
    for (int x = 139; x < 182; ++x) title += At(x, y) == 73;
  EXPECT_GT(title, 0) << "the view's label is written centred in the box";
  g_playerFlightState.craftDefinition = 1;
  Dos94_panel_dosetnewpilotview(19);
  // The same view 19 gives -38 for definition 1 and, further down, -30 for definition 0.
  EXPECT_EQ(g_projOffsetY, -38);
  g_playerFlightState.craftDefinition = 0;
  Dos94_panel_dosetnewpilotview(0);
  // Cleared so that the 19 read below can only come from the forced change.
  g_flightCamera.panelView = 0;
  Dos94_panel_forcenewviewdir(19);
  EXPECT_EQ(g_flightCamera.panelView, 19) << "the simulation's switch is asked";
  // Forcing a direction also forgets the loaded view, so the next view change has to build its
  // view again.
  EXPECT_EQ(g_hudLoadedCockpitView, 0xFFFF);
  Dos94_panel_dosetnewpilotview(19);
  EXPECT_EQ(g_projOffsetY, -30);
  g_objectTable[0].type = 2;
  Dos94_panel_dosetnewpilotview(0);
  EXPECT_EQ(g_projOffsetY, -5);
}

TEST_F(DosCockpit, MasksAreBuiltRunByRun) {
  ASSERT_EQ(Dos94_panel_loadpaneldata(), 1);
  struct Case {
    std::vector<uint8_t> row;
    uint16_t width;
    int mirrored;
    bool valid;
    std::vector<uint8_t> written;  // the first row of the mask
  };
  // A row is a first byte followed by run lengths that must add up to the width: 100 + 100 + 120 =
  // 320 passes, 321 does not. Mirroring reverses the runs but keeps a 0 ahead of its remainder, so
  // 20 and 300 become 0, 44, 20. The first byte changes sign with two runs and stays with three,
  // as fits runs that alternate between two kinds.
  const Case cases[] = {
      {{1, 100, 100, 120}, 320, 0, true, {1, 100, 100, 120}},
      {{1, 100, 100, 121}, 320, 0, false, {}},
      {{1, 100, 100, 120}, 320, 1, true, {1, 120, 100, 100}},
      {{3, 20, 0, 44}, 320, 1, true, {(uint8_t)-3, 0, 44, 20}},  // a run of 300 is 0, 44
      {{3, 0, 44, 20}, 320, 0, true, {3, 0, 44, 20}},
      {{1, 10}, 20, 0, false, {}},  // the payload ends first
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = vantis_test::DosViewFile(20, 0, 0, c.width, 10, 10, c.row);
    const int built = Dos94Panel_DrawView(file.data(), file.size(), c.width, 10, 0, c.mirrored);
    EXPECT_EQ(built != 0, c.valid) << (int)c.row[1];
    if (!c.valid) continue;
    // Only as many bytes as the case lists are compared, which is the first row; the rows after it
    // are not looked at.
    EXPECT_EQ(std::vector<uint8_t>(Dos94_display->cockpitMask, Dos94_display->cockpitMask + c.written.size()), c.written);
  }
  // More than 99 runs.
  std::vector<uint8_t> many = {1};
  // 100 runs of 3 add up to exactly the width of 300, so the number of runs is the only thing
  // wrong with the row.
  for (int i = 0; i < 100; ++i) many.push_back(3);
  // The file is built twice because the pointer and the size come from separate temporaries; both
  // live until the end of the statement.
  EXPECT_EQ(Dos94Panel_DrawView(vantis_test::DosViewFile(20, 0, 0, 300, 1, 1, many).data(),
                                vantis_test::DosViewFile(20, 0, 0, 300, 1, 1, many).size(), 300, 1, 0, 0),
            0);
  // A short palette or a truncated file.
  std::vector<uint8_t> file = vantis_test::DosViewFile(20, 0, 0, 320, 10, 10, {1, 0, 64});
  EXPECT_EQ(Dos94Panel_DrawView(file.data(), file.size() - 1, 320, 10, 0, 0), 0);
  EXPECT_EQ(Dos94Panel_DrawView(file.data(), file.size(), 320, 191, 0, 0), 0) << "viewport too tall";
}

TEST_F(DosCockpit, TheReplayPanelAndTheCraftSpritesAfterIt) {
  ASSERT_EQ(Dos94_panel_loadpaneldata(), 1);
  Dos94_panel_dosetnewpilotview(0);
  const uint8_t* craft = g_hudPanelSpriteDataByIndex[111];
  // Byte 2 of the sprite tells the sets apart in this test: 4 in the craft's set, 6 in the
  // replay's.
  EXPECT_EQ(craft[2], 4);
  Dos94Panel_Replay(1);
  EXPECT_EQ(g_hudPanelSpriteDataByIndex[111][2], 6) << "the replay set at 111";
  EXPECT_NE(g_hudPanelSpriteDataByIndex[148], nullptr);
  // The replay's sprites replace the craft's from index 111 on, so the set is marked as not
  // loaded. That mark makes a later view change bring the craft's sprites back.
  EXPECT_EQ(g_hudLoadedPanelSetId, 255);
  EXPECT_EQ(g_flightVpY, 8);
  EXPECT_EQ(g_flightVpHeight, 123);
  EXPECT_EQ(At(0, 0), 23);
  Dos94Panel_Replay(0);
  EXPECT_EQ(g_flightVpY, 17);
  EXPECT_EQ(g_flightVpHeight, 135);
  // Puts the craft's set back without a view change, and records it as loaded again.
  Dos94Panel_RestoreCraftSprites();
  EXPECT_EQ(g_hudPanelSpriteDataByIndex[111][2], 4);
  EXPECT_EQ(g_hudLoadedPanelSetId, 0);
  Dos94Panel_Replay(1);
  Dos94_panel_dosetnewpilotview(3);
  EXPECT_EQ(g_hudPanelSpriteDataByIndex[111][2], 4) << "the next view change reloads the craft's set";
}

}  // namespace
