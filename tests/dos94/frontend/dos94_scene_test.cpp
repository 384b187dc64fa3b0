#include "dos94/frontend/dos94_scene.h"

#include <SDL3/SDL_log.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dos94/films/dos94_hangar.h"
#include "dos94/films/dos94_landing.h"
#include "dos94/films/dos_film_fixture.h"
#include "dos94/frontend/dos94_blueprint.h"
#include "dos94/frontend/dos94_brief.h"
#include "dos94/frontend/dos94_combat.h"
#include "dos94/frontend/dos94_debrief.h"
#include "dos94/frontend/dos94_filmview.h"
#include "dos94/frontend/dos94_inflightui.h"
#include "dos94/frontend/dos94_mainmenu.h"
#include "dos94/frontend/dos94_pilotlog.h"
#include "dos94/frontend/dos94_pilotsel.h"
#include "dos94/frontend/dos94_register.h"
#include "dos94/frontend/dos94_tourdesk.h"
#include "dos94/frontend/dos94_train.h"
#include "dos94/frontend/dos94_uniform.h"
#include "game98/films/gfire.h"
#include "game98/films/sabotage.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shelltest.h"
#include "port/run/run.h"
#include "port/run/safe_screen.h"
#include "varnel/task.h"
#include "varnel/xerror.h"

namespace vantis_test {
namespace {

std::vector<std::string> g_calls;
int16_t g_entryResult = 1;
bool g_entryPushes = true;

VarnelTaskStepResult Idle(void*) { return VARNEL_TASK_WAIT; }
const VarnelTaskOps kIdleOps = {Idle, nullptr, nullptr, nullptr};

struct Field {
  Dos94SceneEntry Dos94SceneLinks::*member;
  const char* name;
};
// The DOS films the application binds and the names they have.
const Field kFields[] = {
    {&Dos94SceneLinks::logo640, "Dos94_Logo640_Play"},
    {&Dos94SceneLinks::title, "Dos94_title_Title"},
    {&Dos94SceneLinks::intro1, "Dos94_Intro1_Opening"},
    {&Dos94SceneLinks::intro2, "Dos94_Intro2_Attack"},
    {&Dos94SceneLinks::brdg1, "Dos94_Brdg1_Play"},
    {&Dos94SceneLinks::brdg2, "Dos94_Brdg2_Play"},
    {&Dos94SceneLinks::hangar1, "Dos94_Hangar1"},
    {&Dos94SceneLinks::hangar2, "Dos94_Hangar2"},
    {&Dos94SceneLinks::hangar3, "Dos94_Hangar3"},
    {&Dos94SceneLinks::battle, "Dos94_Battle"},
    {&Dos94SceneLinks::klogo, "Dos94_KLogo_KLogo"},
    {&Dos94SceneLinks::credits, "Dos94_credits_Credits"},
    {&Dos94SceneLinks::training_departure, "Dos94_TrainingTransit_PlayDeparture"},
    {&Dos94SceneLinks::training_facility_flight, "Dos94_TrainingTransit_PlayFacilityFlight"},
    {&Dos94SceneLinks::flet640, "Dos94_Flet640_Play"},
    {&Dos94SceneLinks::gh_bay, "Dos94_GhBay"},
    {&Dos94SceneLinks::rescue64, "Dos94_Rescue64_Play"},
    {&Dos94SceneLinks::tort640, "Dos94_Tort640_Play"},
    {&Dos94SceneLinks::med640, "Dos94_Med640_Play"},
    {&Dos94SceneLinks::death640, "Dos94_Death640_Play"},
    {&Dos94SceneLinks::awards640, "Dos94_Awards640_Play"},
    {&Dos94SceneLinks::landing, "Dos94_Landing"},
    {&Dos94SceneLinks::gov2, "Dos94_Gov2_Play"},
};
constexpr int kFieldCount = (int)(sizeof kFields / sizeof kFields[0]);

// The DOS front end's own screens, which the dispatcher calls directly.
const struct {
  Dos94SceneEntry entry;
  const char* name;
} kScreens[] = {
    {Dos94_Register, "Dos94_Register"},
    {Dos94_MainMenu, "Dos94_MainMenu"},
    {Dos94_Train, "Dos94_Train"},
    {Dos94_combat_Combat, "Dos94_combat_Combat"},
    {Dos94_tourdesk_TourDesk, "Dos94_tourdesk_TourDesk"},
    {Dos94_filmview_FilmView, "Dos94_filmview_FilmView"},
    {Dos94_Blueprint, "Dos94_Blueprint"},
    {Dos94_Brief, "Dos94_Brief"},
    {Dos94_Debrief_Debrief, "Dos94_debrief_Debrief"},
    {Dos94_PilotSelection, "Dos94_PilotSelection"},
    {Dos94_Uniform_Uniform, "Dos94_Uniform_Uniform"},
    {Dos94_PilotLog_Show, "Dos94_PilotLog_Show"},
    {Dos94_AwardBox_AwardBox, "Dos94_AwardBox_AwardBox"},
    {Dos94_InflightUI_Show, "Dos94_InflightUI_Show"},
};
Dos94SceneEntry ScreenNamed(const std::string& name) {
  for (const auto& s : kScreens)
    if (name == s.name) return s.entry;
  return nullptr;
}

template <int N>
int16_t RecordEntry(ShellContext*) {
  g_calls.push_back(std::string("entry ") + kFields[N].name);
  if (g_entryPushes) varnel_task_push(&kIdleOps);
  return g_entryResult;
}
template <int... N>
void FillEntries(Dos94SceneLinks* links, std::integer_sequence<int, N...>) {
  ((links->*(kFields[N].member) = RecordEntry<N>), ...);
}

// Every scene the DOS front end opens and its entry, as the routing table
// of the front end's design lists them.
const struct {
  const char* entry;
  const char* scenes;
} kRouting[] = {
    {"ShellTest_Show", "5"},
    {"Dos94_Logo640_Play", "6"},
    {"Dos94_title_Title", "7,8"},
    {"Dos94_Intro1_Opening", "10"},
    {"Dos94_Intro2_Attack", "11"},
    {"Dos94_Brdg1_Play", "13"},
    {"Dos94_Brdg2_Play", "14"},
    {"Dos94_Hangar1", "15"},
    {"Dos94_Hangar2", "16,260-262,266,270-272,276,281,283-285,320-323,330-333,340-343"},
    {"Dos94_Hangar3", "17,83,250-253,282,286-288"},
    {"Dos94_Battle", "20-23,27,310-313"},
    {"Dos94_KLogo_KLogo", "24"},
    {"Dos94_credits_Credits", "25,29"},
    {"Dos94_Register", "26,28"},
    {"Dos94_MainMenu", "30"},
    {"Dos94_TrainingTransit_PlayDeparture", "40-42,50-52,80,81"},
    {"Dos94_TrainingTransit_PlayFacilityFlight", "43,53,263-265,267,273-275,277,290-292,296,300-302,306"},
    {"Dos94_Train", "45"},
    {"Dos94_combat_Combat", "60"},
    {"Dos94_tourdesk_TourDesk", "70"},
    {"Dos94_Flet640_Play", "82,85,86,188"},
    {"Dos94_filmview_FilmView", "90"},
    {"Dos94_Blueprint", "95"},
    {"Dos94_Brief", "110-112"},
    {"Dos94_debrief_Debrief", "115-117"},
    {"Dos94_PilotSelection", "120,122"},
    {"Dos94_Uniform_Uniform", "125,126,130"},
    {"Dos94_PilotLog_Show", "127,128,131"},
    {"Dos94_AwardBox_AwardBox", "135-137"},
    {"Sabotage_Sabotage", "140,142"},
    {"Sabotage_MiddleScene", "141"},
    {"GFire_Play", "150-154,163,165-168"},
    {"GhDone_Play", "160"},
    {"Dos94_GhBay", "161"},
    {"GhLand_Play", "162"},
    {"Moravek_Play", "164"},
    {"GhBoom_Play", "170"},
    {"Tolvan1_Play", "171"},
    {"Tolvan2_Play", "172"},
    {"Tolvan3_Play", "173"},
    {"Outpost_Play", "180-185"},
    {"Plans_Play", "186,187,189"},
    {"Assault_Play", "190-192"},
    {"Dos94_Rescue64_Play", "220,221"},
    {"Dos94_Tort640_Play", "222"},
    {"Dos94_Med640_Play", "225"},
    {"Dos94_Death640_Play", "230,231"},
    {"Dos94_Awards640_Play", "240-242,245-247"},
    {"Dos94_Landing", "255-258,293-295,297,303-305,307"},
    {"Dos94_InflightUI_Show", "360-362"},
    {"Dock_Play", "400-402"},
    {"Leave1_Play", "410"},
    {"Leave2_Play", "411"},
    {"Gov1_Play", "420"},
    {"Dos94_Gov2_Play", "421-425"},
    {"Boom_Play", "430-432"},
    {"Skarn_Play", "500-502"},
    {"DIntro_DorvanArrival", "510,511"},
    {"Probe_Play", "520-522"},
};

std::vector<int> Scenes(const char* list) {
  std::vector<int> out;
  std::stringstream in(list);
  std::string part;
  while (std::getline(in, part, ',')) {
    const size_t dash = part.find('-');
    const int first = std::stoi(part.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
    for (int s = first; s <= last; ++s) out.push_back(s);
  }
  return out;
}

class Dos94Dispatcher : public DosFilmHost {
 protected:
  void SetUp() override {
    DosFilmHost::SetUp();
    g_calls.clear();
    g_entryResult = 1;
    g_entryPushes = true;
    g_flightLoadingReplayFilm = 0;
    links_ = {};
    FillEntries(&links_, std::make_integer_sequence<int, kFieldCount>{});
    Dos94Scene_Bind(&links_);
  }
  void TearDown() override {
    Dos94Scene_Bind(nullptr);
    g_flightLoadingReplayFilm = 0;
    DosFilmHost::TearDown();
  }
  int Open(int scene) {
    g_calls.clear();
    const int depth = varnel_task_depth();
    const int result = Dos94_OpenScene(scene, &shell_);
    while (varnel_task_depth() > depth) varnel_task_pop();
    return result;
  }
  Dos94SceneLinks links_;
};

const char* Wav(int scene) {
  switch (scene) {
    case 140: return "KestraCD\\music\\tour1s2.wav";
    case 150: return "KestraCD\\music\\tour3s2.wav";
    case 160: return "KestraCD\\music\\tour3s1.wav";
    case 170: return "KestraCD\\music\\tour3s3.wav";
    case 180: return "KestraCD\\music\\tour2s1.wav";
    case 186: return "KestraCD\\music\\tour2s2.wav";
    case 190: return "KestraCD\\music\\tour1s1.wav";
    case 220: return "KestraCD\\music\\rescue.wav";
    case 221: return "KestraCD\\music\\torture.wav";
    case 230: return "KestraCD\\music\\death.wav";
    case 240: return "KestraCD\\music\\recruits.wav";
    case 400: return "KestraCD\\music\\tour4s3.wav";
    case 410: return "KestraCD\\music\\tour4s1.wav";
    case 420: return "KestraCD\\music\\tour4s2.wav";
    case 430: return "KestraCD\\music\\tour4s4.wav";
    case 500: return "KestraCD\\music\\tour5s3.wav";
    case 510: return "KestraCD\\music\\tour5s1.wav";
    case 520: return "KestraCD\\music\\tour5s2.wav";
    default: return nullptr;
  }
}

// Every scene 0-600: routed scenes open their entry (a DOS film through the
// links, a DOS screen directly) after their WAV; the others return 0 and
// open nothing. The 1998 tour films are routed to the 1998 functions
// themselves. The screens run for real here: without their libraries they
// go on to their safe screens, which their own test follows.
TEST_F(Dos94Dispatcher, EverySceneOpensItsEntry) {
  std::vector<std::string> expected(601);
  for (const auto& row : kRouting)
    for (int s : Scenes(row.scenes)) {
      EXPECT_TRUE(expected[s].empty()) << s << " routed twice";
      expected[s] = row.entry;
    }
  for (int scene = 0; scene <= 600; ++scene) {
    const Dos94SceneRoute* route = Dos94Scene_Route(scene);
    if (expected[scene].empty()) {
      EXPECT_EQ(route, nullptr) << scene;
      EXPECT_EQ(Open(scene), 0) << scene;
      EXPECT_TRUE(g_calls.empty()) << scene << ": touched the display";
      continue;
    }
    ASSERT_NE(route, nullptr) << scene;
    EXPECT_STREQ(route->name, expected[scene].c_str()) << scene;
    EXPECT_STREQ(Dos94Scene_Wav(scene), Wav(scene)) << scene;
    if (route->film) continue;  // a 1998 film, below
    if (route->screen) {
      EXPECT_EQ(route->screen, ScreenNamed(expected[scene])) << scene;
      EXPECT_EQ(route->entry, nullptr) << scene;
      EXPECT_EQ(Open(scene), 1) << scene;
      EXPECT_TRUE(g_calls.empty()) << scene << ": a screen opened a film";
      continue;
    }
    EXPECT_EQ(ScreenNamed(expected[scene]), nullptr) << scene << ": a screen routed through the links";
    EXPECT_EQ(Open(scene), 1) << scene;
    EXPECT_EQ(g_calls, std::vector<std::string>{"entry " + expected[scene]}) << scene;
  }
  EXPECT_EQ(Dos94Scene_Route(140)->film, Sabotage_Sabotage);
  EXPECT_EQ(Dos94Scene_Route(141)->film, Sabotage_MiddleScene);
  EXPECT_EQ(Dos94Scene_Route(167)->film, GFire_Play);
  EXPECT_EQ(Dos94Scene_Route(5)->film, ShellTest_Show);
}

// A 1998 tour film runs as it is, without a DOS entry.
TEST_F(Dos94Dispatcher, ATourFilmRunsAsItIs) {
  const int depth = varnel_task_depth();
  g_calls.clear();
  EXPECT_EQ(Dos94_OpenScene(140, &shell_), 1);
  EXPECT_GT(varnel_task_depth(), depth) << "the film's tasks";
  EXPECT_TRUE(g_calls.empty());
  varnel_task_clear_all();
}

TEST_F(Dos94Dispatcher, OnlyTheFilmRoomAsksTheLoaderForAFilm) {
  for (int scene : {30, 95, 225}) {
    Open(scene);
    EXPECT_EQ(g_flightLoadingReplayFilm, 0) << scene;
  }
  Open(90);
  EXPECT_EQ(g_flightLoadingReplayFilm, 1);
}

// A failed entry (or one that pushed nothing) does not leave the front end
// to read the last scene's exit code: a film goes on to where it would have
// led; a screen goes to the nearest safe screen (the registration for the
// main menu, the main menu for a room), and the registration, which has
// none, ends the run with exit code 1. The result is 1 throughout: the
// front end never ends silently on a failure.
TEST_F(Dos94Dispatcher, AFailedEntryGoesOnToItsContinueOrSafeScreen) {
  SetPending(245, 190);
  struct Case {
    int scene;
    int16_t result;
    bool pushes;
    int exit;
    bool run_fails;
  };
  const Case cases[] = {
      {10, 0, false, 13, false},  {24, 1, false, 25, false},  {40, 0, false, 45, false},
      {260, 0, false, 2, false},  {225, 0, false, 190, false}, {242, 0, false, 245, false},
      {30, 0, false, 28, false},  {60, 0, false, 30, false},  {115, 0, false, 30, false},
      {255, 0, false, 340, false}, {304, 0, false, 321, false}, {321, 0, false, 116, false},
      {125, 0, false, 120, false}, {131, 0, false, 28, false},  {361, 0, false, 351, false},
      {26, 0, false, -1, true},   {28, 0, false, -1, true},
      {10, 1, true, -1, false},
  };
  for (const Case& c : cases) {
    KsRun_Begin();
    g_quitRequested = 0;
    g_entryResult = c.result;
    g_entryPushes = c.pushes;
    xerror_Set_Varnel_Exit(-1);
    EXPECT_EQ(Open(c.scene), 1) << c.scene;
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.exit) << c.scene;
    EXPECT_EQ(KsRun_ExitCode(), c.run_fails ? 1 : 0) << c.scene;
    EXPECT_EQ(g_quitRequested != 0, c.run_fails) << c.scene;
  }
  // A film entry the binder left unfilled stops the program, naming the
  // scene, instead of passing for a film that failed to open.
  // (The fixture keeps the log; the dying run writes it out as the program does.)
  links_.intro1 = nullptr;
  EXPECT_DEATH(
      {
        SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
        Open(10);
      },
      "Scene 10 .*no film entry bound");
}

// A landing or repair film that is missing goes on to where the film
// itself would have led (on to the repair film, the debriefing or the
// tour's next film), as the film modules' own exits say.
TEST_F(Dos94Dispatcher, AMissingLandingOrRepairFilmGoesOnWhereTheFilmLeads) {
  SetPending(245, 190);
  int checked = 0;
  for (int scene = 250; scene < 350; ++scene) {
    int next = 0, skip = 0;
    const Dos94SceneRoute* route = Dos94Scene_Route(scene);
    if (!route || route->film) continue;
    if (route->entry == &Dos94SceneLinks::landing) {
      ASSERT_TRUE(Dos94_Landing_Exits(scene, &next, &skip)) << scene;
    } else if (route->entry == &Dos94SceneLinks::hangar2 && scene >= 320) {
      ASSERT_TRUE(Dos94_Hangar_Exits(scene, &next, &skip)) << scene;
    } else {
      continue;
    }
    EXPECT_EQ(Dos94Scene_Fallback(scene), next) << scene;
    ++checked;
  }
  EXPECT_EQ(checked, 12 + 12) << "every landing and repair film";
}

// The medal case, the award box and the pilot log go back where their own
// Exit leads when their library fails; the in-flight screens to the
// flight; the other rooms to the main menu, it to the registration, and
// the registration has none.
TEST_F(Dos94Dispatcher, TheSafeScreensOfTheScreensWithAnExitAreWhereTheExitLeads) {
  for (int scene : {125, 126, 130, 135, 136, 137}) {
    EXPECT_EQ(KsSafeScreen_Of(KS_SAFE_SCREEN_DOS, scene).scene, Dos94Uniform_ExitScene(scene, 1)) << scene;
  }
  for (int scene : {127, 128, 131}) {
    EXPECT_EQ(KsSafeScreen_Of(KS_SAFE_SCREEN_DOS, scene).scene, Dos94_PilotLog_ExitScene(scene)) << scene;
  }
  for (int scene : {360, 361, 362}) EXPECT_EQ(KsSafeScreen_Of(KS_SAFE_SCREEN_DOS, scene).scene, 351) << scene;
  for (int scene : {45, 60, 70, 90, 95, 111, 112, 115, 116, 120, 122})
    EXPECT_STREQ(KsSafeScreen_Of(KS_SAFE_SCREEN_DOS, scene).name, "the main menu") << scene;
  EXPECT_EQ(KsSafeScreen_Of(KS_SAFE_SCREEN_DOS, 30).scene, 28);
  for (int scene : {26, 28}) EXPECT_EQ(KsSafeScreen_Of(KS_SAFE_SCREEN_DOS, scene).scene, 0) << scene;
}

// Safe screens that fail as well step down to the next one, and the run
// ends (exit code 1, the box about the file that failed) when the last one
// fails. The screens run for real, without their libraries here.
TEST_F(Dos94Dispatcher, FailingSafeScreensStepDownToTheEndOfTheRun) {
  KsRun_Begin();
  g_quitRequested = 0;
  g_entryResult = 0;
  g_entryPushes = false;
  for (const auto& [scene, next] : {std::pair{60, 30}, {30, 28}}) {
    xerror_Set_Varnel_Exit(-1);
    EXPECT_EQ(Open(scene), 1);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), next) << scene;
    EXPECT_EQ(KsRun_ExitCode(), 0) << scene;
  }
  xerror_Set_Varnel_Exit(-1);
  EXPECT_EQ(Open(28), 1);
  EXPECT_EQ(KsRun_ExitCode(), 1);
  EXPECT_TRUE(g_quitRequested);
  EXPECT_NE(std::string(KsRun_FailureMessage()).find("cannot be read"), std::string::npos) << KsRun_FailureMessage();
  KsRun_Begin();
  g_quitRequested = 0;
}

TEST_F(Dos94Dispatcher, TransitScenesRedirectAndEndSuddenly) {
  struct Case {
    int32_t scene, sudden;
    int16_t to;
    bool ended;
  };
  const Case cases[] = {
      {83, 1, 30, true},   {282, 1, 282, false}, {40, 0, 45, false},  {65536 + 40, 0, 45, false},
      {43, 1, 30, true},   {50, 0, 60, false},   {53, 0, 30, false},  {80, 0, 112, false},
      {253, 0, 117, false}, {266, 0, 2, false},  {276, 0, 3, false},  {281, 0, 4, false},
      {285, 0, 4, false},  {296, 0, 115, false}, {306, 0, 116, false}, {263, 1, 263, false},
      {40, 65536, 45, false},
  };
  for (const Case& c : cases) {
    shellext_Open_Varnel_Scene(7);
    ASSERT_FALSE(shellext_Is_Sudden_Scene_End());
    EXPECT_EQ(Dos94_ConvertTransition(c.scene, c.sudden), c.to) << c.scene;
    EXPECT_EQ(shellext_Is_Sudden_Scene_End() != 0, c.ended) << c.scene;
    shellext_Close_Varnel_Scene(7);
  }
  EXPECT_EQ(g_dos94Redirects[0].from, 40);
  EXPECT_EQ(g_dos94Redirects[29].from, 83);
}

}  // namespace
}  // namespace vantis_test
