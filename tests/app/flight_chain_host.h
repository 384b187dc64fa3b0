// The program's chain into a flight as the program tests drive it: the run
// loop over the synthetic flight installation, the port and the game code
// linked as the program links them, and a front end whose registration
// leaves for the flight at once, in the display mode a test names.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/application.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/picture/ks.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "game98/world/flight.h"
#include "game98/world/festring.h"
#include "game98/world/flight_display.h"
#include "linked_game.h"
#include "port/legacy/crt_random.h"
#include "port/present/capture_source.h"
#include "port/legacy/startup_settings.h"
#include "port/present/display.h"
#include "port/session/frontend.h"
#include "port/flight/flight_sim.h"
#include "port/storage/storage.h"
#include "session_fixture.h"
#include "support/flight_installation.h"
#include "support/pilot_files.h"
#include "varnel/task.h"
#include "varnel/xerror.h"

namespace flight_chain {

// One fixed step of the program's clock: 30 frames a second.
inline constexpr uint64_t kStepUs = 33333;

// The flight scenes of the front end: a tour mission.
inline constexpr int kTourMission = 4;

// The display mode the player chose for the flight, as the options screen
// leaves it among the preferences: its resolution index.
inline uint16_t g_mode = KS_FLIGHT_MODE_640x480x16;
inline uint8_t ResolutionIndexOf(uint16_t mode) {
  for (uint8_t index = 0; index < 4; ++index)
    if (ShellPreferences_ResolutionMode(index) == mode) return index;
  ADD_FAILURE() << "no resolution index shows mode " << mode;
  return 0;
}

// The flight scene the front end asks for (a tour mission unless a test
// flies another), and how many times it has asked.
inline int g_flightScene = kTourMission;
inline int g_flightsBegun = 0;

// The cockpit capture's view of the flight display, where the binder does
// not fill it yet: the screen and the text state each captured glyph needs
// (without a font the capture fails the program).
inline void CaptureDisplayStandIn(KsCaptureDisplay* out) {
  out->screen_width = (uint16_t)g_flightScreenWidth;
  out->screen_height = (uint16_t)g_flightScreenHeight;
  out->hardware_3d = (uint8_t)(g_useHardware3D != 0);
  out->bytes_per_pixel = (uint8_t)g_flightBytesPerPixel;
  out->cursor_x = g_flightCursorX;
  out->cursor_y = g_flightCursorY;
  out->font_tier = g_flightFontTier;
  out->text_colour = g_flightTextColorIndex;
  out->background_colour = g_flightTextBgColor;
  out->shadow_colour = g_flightTextShadowColor;
  out->shadow_enabled = g_flightTextShadowEnabled;
}
inline void BindCaptureDisplay(bool bind) {
  KsCaptureSource source = *KsCaptureSource_Get();
  if (bind && !source.display) source.display = CaptureDisplayStandIn;
  if (!bind && source.display == CaptureDisplayStandIn) source.display = nullptr;
  KsCaptureSource_Bind(&source);
}

class FlightChainHost : public vantis_test::GameHost {
 protected:
  // The program over the flight installation, with the flight display's
  // mode for the flight; the user's configuration and a 1994 installation
  // when given.
  void Start(uint16_t mode, const vantis_test::MissionFile& mission = vantis_test::FlightMission(),
             const std::string& user_config = "", const vantis_test::FileTree* ks94 = nullptr) {
    g_mode = mode;
    g_flightsBegun = 0;
    RunSetup(user_config, ks94 != nullptr);
    if (HasFatalFailure()) return;
    if (ks94) {
      ASSERT_TRUE(ks94->WriteTo(dir_.Path("ks94")));
    }
    ASSERT_TRUE(vantis_test::Ks98FlightInstallation(mission).WriteTo(dir_.Path("ks98")));
    // The pilot who flies, as registration and the briefing's launch leave
    // them: a new pilot's file, and the pilot's name in the roster's first
    // slot, on the player's craft; the flight's end writes the pilot's record.
    const std::vector<uint8_t> pilot = vantis_test::PilotFileOf(0);
    ASSERT_EQ(KsStorage_WriteAtomic("ACE.PLT", pilot.data(), pilot.size()), 1);
    std::snprintf(g_PilotSlotNames[0], sizeof g_PilotSlotNames[0], "ACE");
    g_pilotSlotFlightGroupIndices[0] = vantis_test::kFlightPlayerGroup;
    g_pilotSlotCraftIndices[0] = 0;
    KsPort_SetSkipIntro(1);
    vantis_test::StartLinkedGame(modern_renderer_);
    if (HasFatalFailure()) return;
    // The pilot registration, the front end's first scene with the intro
    // skipped, leaves for the flight scene at once, naming the mission and
    // the display mode as the mission rooms and the options screen would;
    // the program's own flight start takes them from there.
    KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, [](ShellContext*) {
      static const VarnelTaskOps kLeave = {[](void*) -> VarnelTaskStepResult {
                                             shipext_Set_Mission_Name(vantis_test::kFlightMissionBase);
                                             g_shellPreferences.resolution_index = ResolutionIndexOf(g_mode);
                                             ++g_flightsBegun;
                                             // The start-up seeded the C library's
                                             // generator from the calendar; the
                                             // flight's default backdrops draw
                                             // from it.
                                             KsCrtRandom_Seed(1);
                                             xerror_Set_Varnel_Exit(g_flightScene);
                                             return VARNEL_TASK_DONE;
                                           },
                                           nullptr, nullptr, nullptr};
      varnel_task_push(&kLeave);
    });
    BindCaptureDisplay(true);
  }
  void TearDown() override {
    BindCaptureDisplay(false);
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, nullptr);
    g_flightScene = kTourMission;
    shipext_Set_Mission_Name("");
    std::memset(g_PilotSlotNames, 0, sizeof g_PilotSlotNames);
    GameHost::TearDown();
  }

  // Runs host frames until `done` holds or `frames` have run; whether it held.
  template <typename Done>
  bool RunUntil(Done done, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      if (done()) return true;
      if (!RunHostFrame()) return done();
    }
    return done();
  }
  // One host frame: on the program's clock, or, with `step_us_` set, a step
  // of that length whatever the frame took (a loaded machine's long frames
  // would otherwise let shots run out of their time between two checks).
  int RunHostFrame() const { return step_us_ ? KsApplication_RunFrameAt(step_us_) : KsApplication_RunFrame(); }
  uint64_t step_us_ = 0;
  bool modern_renderer_ = false;  // the modern flight renderer runs beside the classic picture
  bool RunUntilPlayerControl(int frames) {
    return RunUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, frames);
  }
};

}  // namespace flight_chain
