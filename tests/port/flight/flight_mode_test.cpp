/*
 * Drives the flight mode calls through a flight's life (activate, suspend, resume, discard, end,
 * release) against two tables of recording callbacks, one for the 1998 engine and one for the DOS
 * engine of the 1993 and 1994 editions. The callbacks append text through a global pointer to the
 * fixture's list, and the tests compare that list to check both which engine was chosen and the
 * order of its steps. Other globals decide what some callbacks return, so a test can make the
 * display or the models fail. The fixture binds the tables and resets this shared state around
 * each test.
 */
#include "port/flight/flight_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ostrel/files/vfs.h"
#include "port/config/config.h"
#include "port/config/profile.h"
#include "port/config/settings_fixture.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_fixture.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "port/run/run.h"
#include "port/services/legacy_services.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "port/world/flight_timing.h"
#include "support/display_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"
#include "varnel/xtimer.h"

using namespace vantis_test;

namespace {

// Points at the running fixture's calls_. The engine tables hold plain function pointers, whose
// lambdas cannot capture, so whatever they record or return has to go through globals.
std::vector<std::string>* g_calls = nullptr;
bool g_displayOpens = true;
bool g_speciesLoads = true;
std::string g_speciesFailure = "SPECIES.DAT is damaged";  // what a failed model load says
// Returned by the last two callbacks of kSim. A DOS flight gets its values there too, because kDos
// leaves both entries null.
int g_surface = 0, g_course = 0;
// Does nothing while g_calls is null, so a callback that runs outside a test is harmless.
void Note(const char* text) {
  if (g_calls) g_calls->push_back(text);
}

// Each engine records the operations it is asked for.
const KsFlightModeEngine kSim = {
    [] { Note("sim init"); },   [] { Note("sim load"); },   [] { Note("sim free"); },
    [] { Note("sim panel"); },  [](int) { Note("sim view"); }, [](int, int) { Note("sim apply"); },
    [] { Note("sim bonus"); },  [] { Note("sim screen"); }, [] { Note("sim anim"); },
    nullptr,                    nullptr,                    [](int) -> uint16_t { return 0; },
    nullptr,                    nullptr,                    nullptr,
    nullptr,                    [] { return g_surface; },   [] { return g_course; },
};
const KsFlightModeEngine kDos = {
    [] { Note("dos init"); },   [] { Note("dos load"); },   [] { Note("dos free"); },
    [] { Note("dos panel"); },  [](int) { Note("dos view"); }, [](int, int) { Note("dos apply"); },
    [] { Note("dos bonus"); },  [] { Note("dos screen"); }, [] { Note("dos anim"); },
    [] { Note("dos reset"); },  [] { Note("dos invalidate"); }, [](int) -> uint16_t { return 0; },
    [](char* message, size_t capacity) -> int {
      // The message is written even when the display opens, so it counts as an error text only
      // when the return value is 0.
      Note("dos display");
      std::snprintf(message, capacity, "no display");
      return g_displayOpens;
    },
    [](uint8_t* buffer) { Note(buffer ? "dos replay buffer" : "dos replay none"); },
    [](int surface, int course, char* message, size_t capacity) -> int {
      // Puts both flags into the recorded text, so that surface 1 and course 0 give "dos species 1
      // 0" and swapped arguments would show up in the comparison.
      Note(("dos species " + std::to_string(surface) + " " + std::to_string(course)).c_str());
      std::snprintf(message, capacity, "%s", g_speciesFailure.c_str());
      return g_speciesLoads;
    },
    [] { Note("dos hyperspace"); },
    nullptr,
    nullptr,
};
// The sound layer loads the effects of the library it is given, from the
// 1998 flight's resource folder.
const KsFlightSoundServices kSounds = {
    [](const char* library) { Note(("sounds " + std::string(library)).c_str()); },
    [] { return ";RESOURCE\\"; }, []() -> void* { return nullptr; }, [](void*, uint32_t) {}, nullptr, nullptr,
};

// The shipped settings with the requested flight version, placeholder
// installations for the editions asked for, an initialized capture and the
// recording engines.
class FlightMode : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
    ASSERT_TRUE(settings_.ok());
    KsRenderCapture_Init();
    // 4000 is also the period the tests expect once a flight has ended or is suspended.
    xtimer_Set_Elapsed_Period_Us(4000);
    g_calls = &calls_;
    g_displayOpens = true;
    g_speciesLoads = true;
    g_speciesFailure = "SPECIES.DAT is damaged";
    g_surface = g_course = 0;
    KsFlightMode_Bind(&kSim, &kDos);
    KsFlightMode_SetSounds(&kSounds);
  }
  // The order matters. A suspended flight is discarded first, then a running one is ended, because
  // releasing the mission has no effect while a flight runs. The engines are unbound only
  // afterwards, since ending or discarding a flight still calls the DOS engine.
  void TearDown() override {
    KsFlightMode_DiscardSuspended();
    if (KsProfile_HasActiveFlight()) KsFlightMode_Deactivate();
    KsFlightMode_ReleaseMission();
    KsFlightMode_Bind(nullptr, nullptr);
    KsFlightMode_SetSounds(nullptr);
    g_calls = nullptr;
    g_quitRequested = 0;
    KsRenderCapture_Shutdown();
    xtimer_Set_Elapsed_Period_Us(4000);
  }
  void Install(bool dos) { settings_.Install(dos); }
  void Request(const std::string& version, const std::string& rate = "unlocked") {
    settings_.Request(version, rate);
  }
  // Gives an empty string on success and the refusal's text otherwise. A refusal that wrote no
  // text would come back as "untouched", which still differs from success.
  static std::string Activate() {
    char message[1024] = "untouched";
    return KsFlightMode_Activate(message, sizeof message) ? "" : message;
  }

  vantis_test::QuietInputRegistered input_;  // the screen update moves the pointer
  vantis_test::QuietDisplayRegistered hosts_;  // the presentation's and the display's neighbours, quiet
  FlightSettings settings_;
  std::vector<std::string> calls_;
};

TEST_F(FlightMode, ActivationSetsTheEditionsTickPeriodCaptureYearAndTypes) {
  struct Case {
    const char* version;
    uint32_t period;
    int capture_year;
    int dos;
  };
  // Only ks93 has a period of its own, 4237; the other two share 4000. The DOS types go with ks93
  // and ks94.
  for (const Case& c : {Case{"ks93", 4237, 93, 1}, Case{"ks94", 4000, 94, 1}, Case{"ks98", 4000, 98, 0}}) {
    SCOPED_TRACE(c.version);
    Request(c.version);
    // A value no edition uses. Without it the 4000 expected for ks94 and ks98 could simply be left
    // over from the setup.
    xtimer_Set_Elapsed_Period_Us(1234);
    ASSERT_EQ(Activate(), "");
    EXPECT_EQ(xtimer_Elapsed_Period_Us(), c.period);
    EXPECT_EQ(KsFlightTypes_Dos(), c.dos);
    EXPECT_TRUE(KsProfile_HasActiveFlight());
    // The edition code can only be read from a pending view, so one is opened for the check and
    // cancelled again before the flight ends.
    KsRenderCapture_BeginView(2);
    ASSERT_TRUE(KsRenderCapture_HasPendingView());
    EXPECT_EQ(KsRenderCapture_Pending()->edition_code, c.capture_year);
    KsRenderCapture_CancelView();

    // A normal end frees nothing here and returns to the idle state.
    xtimer_Set_Elapsed_Period_Us(1234);
    KsFlightMode_Deactivate();
    EXPECT_EQ(xtimer_Elapsed_Period_Us(), 4000u);
    EXPECT_FALSE(KsProfile_HasActiveFlight());
    KsRenderCapture_BeginView(2);
    EXPECT_FALSE(KsRenderCapture_HasPendingView());  // the capture's mission ended
    // The DOS engine's reset is expected for ks98 as well: ending a flight calls it whatever the
    // edition, and kSim has no reset entry.
    EXPECT_EQ(calls_, std::vector<std::string>{"dos reset"});
    calls_.clear();
    KsFlightMode_ReleaseMission();
    EXPECT_EQ(KsFlightTypes_Dos(), 0);  // the 1998 types again
  }
}

TEST_F(FlightMode, ResumingASuspendedFlightOnlyRestoresTheCaptureAndTickPeriod) {
  Request("ks93");
  ASSERT_EQ(Activate(), "");
  // Taken before the suspension. The same serial after resuming shows that the capture continued
  // its mission instead of starting a new one.
  uint64_t mission = KsRenderCapture_MissionSerial();

  KsFlightMode_Suspend();
  EXPECT_TRUE(KsFlightMode_IsSuspended());
  EXPECT_EQ(xtimer_Elapsed_Period_Us(), 4000u);
  EXPECT_EQ(KsRenderCapture_Owner(), 1);

  // The settings change under the menus; the resumed flight keeps its own.
  Request("ks98");
  // Types of 93 against a request for ks98 make the two outcomes distinct: a resume that followed
  // the new settings would give a period of 4000 and the 98 edition, not 4237 and 93.
  KsFlightTypes_Select(KS_EDITION_93);
  ASSERT_EQ(Activate(), "");  // a second activation of the profile would be refused
  EXPECT_FALSE(KsFlightMode_IsSuspended());
  EXPECT_EQ(xtimer_Elapsed_Period_Us(), 4237u);
  EXPECT_EQ(KsRenderCapture_Owner(), 3);
  EXPECT_EQ(KsRenderCapture_MissionSerial(), mission);
  EXPECT_EQ(KsProfile_ActiveFlight()->edition, (uint32_t)KS_EDITION_93);
  EXPECT_EQ(KsFlightTypes_Selected(), KS_EDITION_93);
  // Neither suspending nor resuming may call a recorded engine step; the loaded resources stay as
  // they are.
  EXPECT_TRUE(calls_.empty());
}

TEST_F(FlightMode, DiscardingActsOnlyOnASuspendedFlight) {
  Request("ks94");
  ASSERT_EQ(Activate(), "");
  // The flight is running, not suspended, so this call must leave it active and reach no engine.
  KsFlightMode_DiscardSuspended();
  EXPECT_TRUE(KsProfile_HasActiveFlight());
  EXPECT_EQ(KsFlightTypes_Dos(), 1);
  EXPECT_TRUE(calls_.empty());

  KsFlightMode_Suspend();
  // Suspending has already set 4000, so the period is disturbed to show that the discard sets it
  // again.
  xtimer_Set_Elapsed_Period_Us(1234);
  KsFlightMode_DiscardSuspended();
  EXPECT_FALSE(KsFlightMode_IsSuspended());
  EXPECT_FALSE(KsProfile_HasActiveFlight());
  EXPECT_EQ(xtimer_Elapsed_Period_Us(), 4000u);
  // A normal end records only the reset. A discard also frees the resources, and does so before
  // the reset.
  EXPECT_EQ(calls_, (std::vector<std::string>{"dos free", "dos reset"}));
  EXPECT_TRUE(KsProfile_HasMission());  // discarding keeps the mission pinned
}

TEST_F(FlightMode, ReleasingDiscardsTheSuspendedFlightAndRestoresThe1998Types) {
  Request("ks93");
  ASSERT_EQ(Activate(), "");
  KsFlightMode_Suspend();
  // Does the discard itself, with the same two engine calls, and then also unpins the mission and
  // restores the types, which a discard alone does not do.
  KsFlightMode_ReleaseMission();
  EXPECT_FALSE(KsFlightMode_IsSuspended());
  EXPECT_FALSE(KsProfile_HasActiveFlight());
  EXPECT_FALSE(KsProfile_HasMission());
  EXPECT_EQ(KsFlightTypes_Dos(), 0);
  EXPECT_EQ(calls_, (std::vector<std::string>{"dos free", "dos reset"}));

  // While a flight runs the mission stays pinned and the types stay.
  ASSERT_EQ(Activate(), "");
  KsFlightMode_ReleaseMission();
  EXPECT_TRUE(KsProfile_HasMission());
  EXPECT_EQ(KsFlightTypes_Dos(), 1);
}

TEST_F(FlightMode, ARefusedActivationChangesNothing) {
  // Leaves out the DOS installation that ks93 needs, so both preparing and activating are refused
  // with a message.
  Install(false);
  Request("ks93");
  char message[1024] = "";
  EXPECT_EQ(KsFlightMode_PrepareMission(message, sizeof message), 0);
  EXPECT_NE(std::string(message), "");
  // Neither the idle period nor that of ks93, so a refused activation that touched the timer would
  // be noticed.
  xtimer_Set_Elapsed_Period_Us(1234);
  EXPECT_NE(Activate(), "");
  EXPECT_EQ(xtimer_Elapsed_Period_Us(), 1234u);
  EXPECT_FALSE(KsProfile_HasActiveFlight());
  EXPECT_EQ(KsFlightTypes_Dos(), 0);
}

TEST_F(FlightMode, OperationsGoToTheEngineOfTheSelectedTypes) {
  // The same seven steps run once for each engine, chosen by the selected types alone, with no
  // flight active. For the 1998 engine each step is one call. For DOS they become eleven:
  // preparing the buffers opens the display, hands over the replay buffer and loads the sounds;
  // loading the resources loads the models and then the hyperspace state; freeing also withdraws
  // the buffer. The init and load entries of kDos are not called.
  auto run = [] {
    KsFlightMode_InitBuffers();
    KsFlightMode_LoadResources();
    KsFlightMode_LoadPanel();
    KsFlightMode_SetPanelView(1);
    KsFlightMode_ApplyPanelView(1, 0);
    KsFlightMode_UpdateCourseBonus();
    KsFlightMode_FreeResources();
  };
  run();
  KsFlightTypes_Select(KS_EDITION_94);
  run();
  // The selection outlives the run, so it is put back to the 1998 types.
  KsFlightTypes_Select(KS_EDITION_98);
  EXPECT_EQ(calls_, (std::vector<std::string>{"sim init", "sim load", "sim panel", "sim view", "sim apply",
                                              "sim bonus", "sim free", "dos display", "dos replay buffer",
                                              "sounds ;RESOURCE\\BLAST.VRF", "dos species 0 0",
                                              "dos hyperspace", "dos panel", "dos view", "dos apply",
                                              "dos bonus", "dos free", "dos replay none"}));
}

TEST_F(FlightMode, AFailureDuringTheScreenUpdateLeavesNoView) {
  Request("ks94");
  ASSERT_EQ(Activate(), "");
  // Static so that the table outlives the test body: TearDown ends the still active flight while
  // this table is bound, and that calls its reset entry.
  static const KsFlightModeEngine failing = [] {
    KsFlightModeEngine engine = kDos;
    engine.update_screen = [] { KsRun_Fail("screen"); };
    return engine;
  }();
  KsFlightMode_UpdateScreen();
  EXPECT_TRUE(KsRenderCapture_HasPendingView());  // sealed
  EXPECT_EQ(calls_, std::vector<std::string>{"dos screen"});
  KsFlightMode_Bind(&kSim, &failing);
  // The step fails partway through, after the earlier update had left a sealed view. Afterwards no
  // view may be pending, neither the old one nor a half-made one.
  KsFlightMode_UpdateScreen();
  EXPECT_FALSE(KsRenderCapture_HasPendingView());
}

TEST_F(FlightMode, AnimationRunsOnlyWhenReferenceWorkIsDueAndTheFourthTimerIsZero) {
  // Static so that the lambda below can read it without a capture, which would prevent its
  // conversion to a function pointer.
  static uint16_t timers[4] = {};
  static const KsFlightModeEngine counting = [] {
    KsFlightModeEngine engine = {};
    engine.update_animation = [] { Note("sim anim"); };
    engine.countdown_timer = [](int i) -> uint16_t { return timers[i]; };
    return engine;
  }();
  KsFlightMode_Bind(&counting, &kDos);
  // At the native rate reference work is due in every advance; the event
  // counts once the advance's movement has completed.
  Request("ks98", "native");
  ASSERT_EQ(Activate(), "");
  FakeFlightWorld world;
  world.Frame(8);
  KsFlightTiming_BeginAdvance(8);
  KsFlightTiming_MovementCompleted();
  uint64_t serial = KsFlightTiming_AnimationSerial();
  // Only index 3 holds the animation back. With 7 there and zeros elsewhere nothing runs; with 0
  // there and 5 at index 0 the animation runs once and its serial goes up by one.
  timers[3] = 7;
  timers[0] = timers[1] = timers[2] = 0;
  KsFlightMode_UpdateAnimation();
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(KsFlightTiming_AnimationSerial(), serial);
  timers[3] = 0;
  timers[0] = 5;
  KsFlightMode_UpdateAnimation();
  EXPECT_EQ(calls_, std::vector<std::string>{"sim anim"});
  EXPECT_EQ(KsFlightTiming_AnimationSerial(), serial + 1);
  KsFlightTiming_EndAdvance();
}

TEST_F(FlightMode, ErrorsNameTheMissionsEditionAndShowOneOkBox) {
  LogCapture log;
  Request("ks93");
  // No flight has been activated; the requested version is enough to give the "Kestra 1993"
  // prefix. The call also asks the program to quit.
  KsFlightMode_ResourceError("replay", "cannot allocate input buffer");
  EXPECT_TRUE(log.Contains("Kestra 1993 replay: cannot allocate input buffer"));
  EXPECT_EQ(g_quitRequested, 1);

  // Created after the resource error, so the single box counted below belongs to the reported
  // error alone.
  MessageBoxRecorder boxes;
  KsFlightMode_ReportError("100% wrong");  // the text is never a format
  EXPECT_TRUE(log.Contains("100% wrong"));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, "Vantis flight");
  EXPECT_EQ(boxes.boxes()[0].text, "100% wrong");
  ASSERT_EQ(boxes.boxes()[0].buttons.size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].buttons[0].id, 1);
  EXPECT_EQ(boxes.boxes()[0].buttons[0].text, "OK");
  EXPECT_EQ(boxes.boxes()[0].buttons[0].flags, 3u);  // both the return and the escape default
}

TEST_F(FlightMode, TheDosInputBufferIsMadeOnlyOnceTheDisplayOpens) {
  Request("ks94");
  ASSERT_EQ(Activate(), "");
  KsFlightMode_InitBuffers();
  const uint8_t* buffer = KsFlightMode_ReplayBuffer();
  ASSERT_NE(buffer, nullptr);
  // The buffer must start zeroed over its whole length.
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + KS_FLIGHT_MODE_REPLAY_BYTES),
            std::vector<uint8_t>(KS_FLIGHT_MODE_REPLAY_BYTES, 0));
  KsFlightMode_FreeResources();
  EXPECT_EQ(KsFlightMode_ReplayBuffer(), nullptr);
  // The engine frees its resources before it is told that the buffer is gone, so it still has the
  // buffer while freeing.
  EXPECT_EQ(calls_, (std::vector<std::string>{"dos display", "dos replay buffer", "sounds ;RESOURCE\\BLAST.VRF",
                                              "dos free", "dos replay none"}));

  calls_.clear();
  // With the display refused, the steps after it are left out: no buffer is made, no sounds are
  // loaded, and the program is asked to quit.
  g_displayOpens = false;
  KsFlightMode_InitBuffers();
  EXPECT_EQ(KsFlightMode_ReplayBuffer(), nullptr);
  EXPECT_EQ(calls_, std::vector<std::string>{"dos display"});
  EXPECT_EQ(g_quitRequested, 1);
}

}  // namespace

namespace {

TEST_F(FlightMode, TheDosEngineLoadsItsModelsWithTheFlightsFlagsAndFailsThePortOnADamagedArchive) {
  Request("ks94");
  ASSERT_EQ(Activate(), "");
  struct Case {
    int surface, course;
    bool loads;
    std::vector<std::string> calls;
  };
  // Each row gives the two flags, whether the models load, and the calls expected. The flags must
  // reach the model loader in the order surface, course.
  const Case cases[] = {
      {0, 0, true, {"dos species 0 0", "dos hyperspace"}},
      {1, 0, true, {"dos species 1 0", "dos hyperspace"}},
      {0, 1, true, {"dos species 0 1", "dos hyperspace"}},
      {1, 1, false, {"dos species 1 1"}},  // no hyperspace state without models
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls[0]);
    g_surface = c.surface;
    g_course = c.course;
    g_speciesLoads = c.loads;
    LogCapture log;
    KsFlightMode_LoadResources();
    EXPECT_EQ(calls_, c.calls);
    EXPECT_EQ(g_quitRequested, c.loads ? 0 : 1);
    EXPECT_EQ(log.Contains("SPECIES.DAT is damaged"), !c.loads);
    calls_.clear();
    // Cleared by hand, so that the next row's expected 0 or 1 reflects that row alone.
    g_quitRequested = 0;
  }
}

// At a launch a model that does not load is held for the shell's box,
// named by the file the model loader names (or, in a message of another
// form, the last file storage opened), with the loader's reason; the hold
// ends with the run going on.
TEST_F(FlightMode, ADosModelFailureAtALaunchIsHeldNamingItsFile) {
  Request("ks94");
  ASSERT_EQ(Activate(), "");
  g_speciesLoads = false;
  // In the first message the path contains a space, so it has to be taken whole up to the comma,
  // and the reason is what follows the last colon. The second message names no file: its empty
  // path skips the path check, and the whole message serves as the reason.
  const struct {
    std::string message, path, reason;
  } cases[] = {
      {"Kestra 1994 /games/ks 94/RESOURCE/SPECIES.VRF, model 3 (TIE): invalid archive entry",
       "/games/ks 94/RESOURCE/SPECIES.VRF", "invalid archive entry"},
      {"models unreadable", "", "models unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    KsRun_Begin();
    g_speciesFailure = c.message;
    KsRun_HoldFileFailures();
    KsFlightMode_LoadResources();
    EXPECT_EQ(g_quitRequested, 1) << "the loading stops";
    // Returns 1 because a failure was held. Ending the hold also withdraws the quit request and
    // leaves the failure message empty and the exit code 0.
    ASSERT_EQ(KsRun_EndFileHold(), 1);
    EXPECT_EQ(g_quitRequested, 0);
    EXPECT_STREQ(KsRun_FailureMessage(), "");
    EXPECT_EQ(KsRun_ExitCode(), 0);
    // Shown with no safe screen (no box here), the held text ends the run.
    EXPECT_EQ(KsRun_ShowHeldFileFailure(nullptr), 0);
    const std::string text = KsRun_LastFileFailure();
    if (!c.path.empty()) {
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // text begins with the path on a line of its own.
      EXPECT_EQ(text.rfind(c.path + "\n", 0), 0u) << text;
    }
    EXPECT_NE(text.find("(" + c.reason + ")"), std::string::npos) << text;
    calls_.clear();
    g_quitRequested = 0;
    // Showing the held text ended the run, so a new one is begun before the next case or TearDown.
    KsRun_Begin();
  }
}

TEST_F(FlightMode, UnloadingTheSoundsFreesEverySlotAndForgetsItInTheDosMusic) {
  static uint16_t handles[KS_FLIGHT_SOUND_SLOTS];
  static uint8_t counters[3];
  static std::vector<uint32_t> forgotten;
  static int music_instance;
  static bool with_music;
  for (bool music : {false, true}) {
    SCOPED_TRACE(music);
    with_music = music;
    forgotten.clear();
    std::fill(std::begin(handles), std::end(handles), 0);
    // Three slots get real memory blocks and the rest stay 0, so unloading has to cope with filled
    // and empty slots alike.
    for (uint32_t slot : {0u, 40u, 78u}) {
      handles[slot] = Memory_AllocHandle(16);
      ASSERT_NE(handles[slot], 0);
    }
    // Unloading zeroes the slot, so the handle is kept here to check afterwards that its block can
    // no longer be locked.
    const uint16_t used = handles[40];
    counters[0] = 3;
    counters[1] = 2;
    counters[2] = 1;
    KsFlightSoundServices sounds = {};
    sounds.dos_music = []() -> void* { return with_music ? &music_instance : nullptr; };
    sounds.forget_sound = [](void* instance, uint32_t slot) {
      EXPECT_EQ(instance, &music_instance);
      forgotten.push_back(slot);
    };
    sounds.handles = handles;
    sounds.counters = counters;
    KsFlightMode_SetSounds(&sounds);
    KsFlightMode_UnloadSounds();
    EXPECT_EQ(std::count(std::begin(handles), std::end(handles), 0), (long)KS_FLIGHT_SOUND_SLOTS);
    EXPECT_EQ(Memory_LockHandle(used), nullptr);  // the block went back
    // The counters are unsigned, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(counters[0] + counters[1] + counters[2], 0);
    // With music, every slot is reported, including those that held no sound; without music, none
    // is.
    EXPECT_EQ(forgotten.size(), music ? (size_t)KS_FLIGHT_SOUND_SLOTS : 0u);
    if (music) {
      EXPECT_EQ(forgotten.front(), 0u);
      EXPECT_EQ(forgotten.back(), KS_FLIGHT_SOUND_SLOTS - 1);
    }
  }
}

// The program binds both engines before any flight: a step taken from an
// engine that is not bound, or that lacks the step, is a binding fault that
// stops the program naming the step, never a step silently skipped.
TEST_F(FlightMode, AStepWithNoEngineBoundForItStopsTheProgram) {
  // In this style GoogleTest starts the program again for each death check instead of continuing
  // in a forked copy.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const KsFlightModeEngine* sim;
    const KsFlightModeEngine* dos;
    void (*step)();
    const char* named;
  } cases[] = {
      {nullptr, &kDos, [] { KsFlightMode_LoadPanel(); }, "'load_panel'"},
      {nullptr, &kDos, [] { KsFlightMode_UpdateScreen(); }, "'update_screen'"},
      {&kSim, nullptr, [] { KsFlightMode_DosCheckpointApplied(); }, "'invalidate_assets'"},
      {&kSim, &kSim, [] { KsFlightMode_DosCheckpointApplied(); }, "'invalidate_assets'"},
  };
  for (const Case& c : cases) {
    KsFlightMode_Bind(c.sim, c.dos);
    // The step runs in a child process and its error output is matched as a regular expression, so
    // nothing it records reaches this process's list.
    EXPECT_DEATH(c.step(), std::string("flight engine's step ") + c.named) << c.named;
  }
  // Bound, the same steps are taken.
  KsFlightMode_Bind(&kSim, &kDos);
  KsFlightMode_LoadPanel();
  // Goes to the DOS engine although the panel step just before went to the 1998 one. The assets
  // are invalidated first and the hyperspace state follows.
  KsFlightMode_DosCheckpointApplied();
  EXPECT_EQ(calls_, (std::vector<std::string>{"sim panel", "dos invalidate", "dos hyperspace"}));
}

TEST_F(FlightMode, TheSoundsComeFromTheFlightResourcePrefixsBlastLibrary) {
  KsFlightSoundServices sounds = kSounds;
  // The library name is appended directly to the prefix, which therefore has to end with its own
  // separator.
  sounds.resource_prefix = [] { return ":KestraCD\\RESOURCE\\"; };
  KsFlightMode_SetSounds(&sounds);
  KsFlightMode_LoadSounds();
  EXPECT_EQ(calls_, std::vector<std::string>{"sounds :KestraCD\\RESOURCE\\BLAST.VRF"});
}

TEST_F(FlightMode, AMissionThatCannotBeOpenedFailsThePortWithItsName) {
  Request("ks98");
  LogCapture log;
  // A non-null marker that is never read through, so the null expected below shows that the failed
  // call cleared the pointer.
  OstrelVfsFile* stream = reinterpret_cast<OstrelVfsFile*>(&calls_);
  EXPECT_EQ(KsFlightMode_OpenMission("MISSING.KSI", &stream), 0);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(g_quitRequested, 1);
  // Named where the installation keeps its missions.
  char path[1024];
  // Builds the full path that the log is expected to name: the mission was requested by bare file
  // name, but the error has to show it inside the installation's "Kestra Data" folder.
  ASSERT_EQ(Ostrel_BuildPath(settings_.installation(), 0, "Kestra Data/MISSING.KSI", path, sizeof path), 1);
  EXPECT_TRUE(log.Contains(std::string("Kestra 1998 ") + path + ": cannot open mission"));
}

}  // namespace
