#include "dos94/frontend/dos94_scene.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "game98/films/assault.h"
#include "game98/films/boom.h"
#include "game98/films/dintro.h"
#include "game98/films/dock.h"
#include "game98/films/gfire.h"
#include "game98/films/gh_boom.h"
#include "game98/films/gh_done.h"
#include "game98/films/gh_land.h"
#include "game98/films/gov1.h"
#include "game98/films/leave.h"
#include "game98/films/moravek.h"
#include "game98/films/outpost.h"
#include "game98/films/plans.h"
#include "game98/films/probe.h"
#include "game98/films/sabotage.h"
#include "game98/films/skarn.h"
#include "game98/films/tolvan.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shelltest.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/frontend_audio.h"
#include "game98/world/flight_display.h"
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
#include "dos94/frontend/dos94_screen.h"
#include "dos94/frontend/dos94_tourdesk.h"
#include "dos94/frontend/dos94_train.h"
#include "dos94/frontend/dos94_uniform.h"
#include "ostrel/platform/log.h"
#include "port/run/run.h"
#include "port/run/safe_screen.h"
#include "varnel/task.h"
#include "varnel/xerror.h"

namespace {

const char kCategory[] = "dos94.frontend";
const Dos94SceneLinks* s_links;

using L = Dos94SceneLinks;
constexpr Dos94SceneRoute Screen(int16_t first, int16_t last, Dos94SceneEntry screen, const char* name) {
  return {first, last, screen, nullptr, nullptr, name};
}
constexpr Dos94SceneRoute Dos(int16_t first, int16_t last, Dos94SceneEntry L::*entry, const char* name) {
  return {first, last, nullptr, entry, nullptr, name};
}
constexpr Dos94SceneRoute Tour(int16_t first, int16_t last, KsSceneEntryFunction film, const char* name) {
  return {first, last, nullptr, nullptr, film, name};
}

}  // namespace

// Every scene the DOS front end opens, in scene order of each entry's first
// row. Scenes that several entries' rows share do not exist.
const Dos94SceneRoute g_dos94SceneRoutes[] = {
    Tour(5, 5, ShellTest_Show, "ShellTest_Show"),
    Dos(6, 6, &L::logo640, "Dos94_Logo640_Play"),
    Dos(7, 8, &L::title, "Dos94_title_Title"),
    Dos(10, 10, &L::intro1, "Dos94_Intro1_Opening"),
    Dos(11, 11, &L::intro2, "Dos94_Intro2_Attack"),
    Dos(13, 13, &L::brdg1, "Dos94_Brdg1_Play"),
    Dos(14, 14, &L::brdg2, "Dos94_Brdg2_Play"),
    Dos(15, 15, &L::hangar1, "Dos94_Hangar1"),
    Dos(16, 16, &L::hangar2, "Dos94_Hangar2"),
    Dos(260, 262, &L::hangar2, "Dos94_Hangar2"),
    Dos(266, 266, &L::hangar2, "Dos94_Hangar2"),
    Dos(270, 272, &L::hangar2, "Dos94_Hangar2"),
    Dos(276, 276, &L::hangar2, "Dos94_Hangar2"),
    Dos(281, 281, &L::hangar2, "Dos94_Hangar2"),
    Dos(283, 285, &L::hangar2, "Dos94_Hangar2"),
    Dos(320, 323, &L::hangar2, "Dos94_Hangar2"),
    Dos(330, 333, &L::hangar2, "Dos94_Hangar2"),
    Dos(340, 343, &L::hangar2, "Dos94_Hangar2"),
    Dos(17, 17, &L::hangar3, "Dos94_Hangar3"),
    Dos(83, 83, &L::hangar3, "Dos94_Hangar3"),
    Dos(250, 253, &L::hangar3, "Dos94_Hangar3"),
    Dos(282, 282, &L::hangar3, "Dos94_Hangar3"),
    Dos(286, 288, &L::hangar3, "Dos94_Hangar3"),
    Dos(20, 23, &L::battle, "Dos94_Battle"),
    Dos(27, 27, &L::battle, "Dos94_Battle"),
    Dos(310, 313, &L::battle, "Dos94_Battle"),
    Dos(24, 24, &L::klogo, "Dos94_KLogo_KLogo"),
    Dos(25, 25, &L::credits, "Dos94_credits_Credits"),
    Dos(29, 29, &L::credits, "Dos94_credits_Credits"),
    Screen(26, 26, Dos94_Register, "Dos94_Register"),
    Screen(28, 28, Dos94_Register, "Dos94_Register"),
    Screen(30, 30, Dos94_MainMenu, "Dos94_MainMenu"),
    Dos(40, 42, &L::training_departure, "Dos94_TrainingTransit_PlayDeparture"),
    Dos(50, 52, &L::training_departure, "Dos94_TrainingTransit_PlayDeparture"),
    Dos(80, 81, &L::training_departure, "Dos94_TrainingTransit_PlayDeparture"),
    Dos(43, 43, &L::training_facility_flight, "Dos94_TrainingTransit_PlayFacilityFlight"),
    Dos(53, 53, &L::training_facility_flight, "Dos94_TrainingTransit_PlayFacilityFlight"),
    Dos(263, 265, &L::training_facility_flight, "Dos94_TrainingTransit_PlayFacilityFlight"),
    Dos(267, 267, &L::training_facility_flight, "Dos94_TrainingTransit_PlayFacilityFlight"),
    Dos(273, 275, &L::training_facility_flight, "Dos94_TrainingTransit_PlayFacilityFlight"),
    Dos(277, 277, &L::training_facility_flight, "Dos94_TrainingTransit_PlayFacilityFlight"),
    Dos(290, 292, &L::training_facility_flight, "Dos94_TrainingTransit_PlayFacilityFlight"),
    Dos(296, 296, &L::training_facility_flight, "Dos94_TrainingTransit_PlayFacilityFlight"),
    Dos(300, 302, &L::training_facility_flight, "Dos94_TrainingTransit_PlayFacilityFlight"),
    Dos(306, 306, &L::training_facility_flight, "Dos94_TrainingTransit_PlayFacilityFlight"),
    Screen(45, 45, Dos94_Train, "Dos94_Train"),
    Screen(60, 60, Dos94_combat_Combat, "Dos94_combat_Combat"),
    Screen(70, 70, Dos94_tourdesk_TourDesk, "Dos94_tourdesk_TourDesk"),
    Dos(82, 82, &L::flet640, "Dos94_Flet640_Play"),
    Dos(85, 86, &L::flet640, "Dos94_Flet640_Play"),
    Dos(188, 188, &L::flet640, "Dos94_Flet640_Play"),
    Screen(90, 90, Dos94_filmview_FilmView, "Dos94_filmview_FilmView"),
    Screen(95, 95, Dos94_Blueprint, "Dos94_Blueprint"),
    Screen(110, 112, Dos94_Brief, "Dos94_Brief"),
    Screen(115, 117, Dos94_Debrief_Debrief, "Dos94_debrief_Debrief"),
    Screen(120, 120, Dos94_PilotSelection, "Dos94_PilotSelection"),
    Screen(122, 122, Dos94_PilotSelection, "Dos94_PilotSelection"),
    Screen(125, 126, Dos94_Uniform_Uniform, "Dos94_Uniform_Uniform"),
    Screen(130, 130, Dos94_Uniform_Uniform, "Dos94_Uniform_Uniform"),
    Screen(127, 128, Dos94_PilotLog_Show, "Dos94_PilotLog_Show"),
    Screen(131, 131, Dos94_PilotLog_Show, "Dos94_PilotLog_Show"),
    Screen(135, 137, Dos94_AwardBox_AwardBox, "Dos94_AwardBox_AwardBox"),
    Tour(140, 140, Sabotage_Sabotage, "Sabotage_Sabotage"),
    Tour(142, 142, Sabotage_Sabotage, "Sabotage_Sabotage"),
    Tour(141, 141, Sabotage_MiddleScene, "Sabotage_MiddleScene"),
    Tour(150, 154, GFire_Play, "GFire_Play"),
    Tour(163, 163, GFire_Play, "GFire_Play"),
    Tour(165, 168, GFire_Play, "GFire_Play"),
    Tour(160, 160, GhDone_Play, "GhDone_Play"),
    Dos(161, 161, &L::gh_bay, "Dos94_GhBay"),
    Tour(162, 162, GhLand_Play, "GhLand_Play"),
    Tour(164, 164, Moravek_Play, "Moravek_Play"),
    Tour(170, 170, GhBoom_Play, "GhBoom_Play"),
    Tour(171, 171, Tolvan1_Play, "Tolvan1_Play"),
    Tour(172, 172, Tolvan2_Play, "Tolvan2_Play"),
    Tour(173, 173, Tolvan3_Play, "Tolvan3_Play"),
    Tour(180, 185, Outpost_Play, "Outpost_Play"),
    Tour(186, 187, Plans_Play, "Plans_Play"),
    Tour(189, 189, Plans_Play, "Plans_Play"),
    Tour(190, 192, Assault_Play, "Assault_Play"),
    Dos(220, 221, &L::rescue64, "Dos94_Rescue64_Play"),
    Dos(222, 222, &L::tort640, "Dos94_Tort640_Play"),
    Dos(225, 225, &L::med640, "Dos94_Med640_Play"),
    Dos(230, 231, &L::death640, "Dos94_Death640_Play"),
    Dos(240, 242, &L::awards640, "Dos94_Awards640_Play"),
    Dos(245, 247, &L::awards640, "Dos94_Awards640_Play"),
    Dos(255, 258, &L::landing, "Dos94_Landing"),
    Dos(293, 295, &L::landing, "Dos94_Landing"),
    Dos(297, 297, &L::landing, "Dos94_Landing"),
    Dos(303, 305, &L::landing, "Dos94_Landing"),
    Dos(307, 307, &L::landing, "Dos94_Landing"),
    Screen(360, 362, Dos94_InflightUI_Show, "Dos94_InflightUI_Show"),
    Tour(400, 402, Dock_Play, "Dock_Play"),
    Tour(410, 410, Leave1_Play, "Leave1_Play"),
    Tour(411, 411, Leave2_Play, "Leave2_Play"),
    Tour(420, 420, Gov1_Play, "Gov1_Play"),
    Dos(421, 425, &L::gov2, "Dos94_Gov2_Play"),
    Tour(430, 432, Boom_Play, "Boom_Play"),
    Tour(500, 502, Skarn_Play, "Skarn_Play"),
    Tour(510, 511, DIntro_DorvanArrival, "DIntro_DorvanArrival"),
    Tour(520, 522, Probe_Play, "Probe_Play"),
};
const int g_dos94SceneRouteCount = (int)(sizeof g_dos94SceneRoutes / sizeof g_dos94SceneRoutes[0]);

const Dos94Redirect g_dos94Redirects[DOS94_REDIRECT_COUNT] = {
    {40, 45},   {43, 30},   {50, 60},   {53, 30},   {80, 112},  {250, 117}, {251, 117}, {252, 117},
    {253, 117}, {260, 2},   {261, 2},   {262, 2},   {266, 2},   {270, 3},   {271, 3},   {272, 3},
    {276, 3},   {283, 4},   {284, 4},   {285, 4},   {281, 4},   {290, 115}, {291, 115}, {292, 115},
    {296, 115}, {300, 116}, {301, 116}, {302, 116}, {306, 116}, {83, 30},
};

namespace {

struct SceneWav {
  int16_t scene;
  const char* path;
};
const SceneWav kWavs[] = {
    {140, "KestraCD\\music\\tour1s2.wav"}, {150, "KestraCD\\music\\tour3s2.wav"},
    {160, "KestraCD\\music\\tour3s1.wav"}, {170, "KestraCD\\music\\tour3s3.wav"},
    {180, "KestraCD\\music\\tour2s1.wav"}, {186, "KestraCD\\music\\tour2s2.wav"},
    {190, "KestraCD\\music\\tour1s1.wav"}, {220, "KestraCD\\music\\rescue.wav"},
    {221, "KestraCD\\music\\torture.wav"}, {230, "KestraCD\\music\\death.wav"},
    {240, "KestraCD\\music\\recruits.wav"}, {400, "KestraCD\\music\\tour4s3.wav"},
    {410, "KestraCD\\music\\tour4s1.wav"}, {420, "KestraCD\\music\\tour4s2.wav"},
    {430, "KestraCD\\music\\tour4s4.wav"}, {500, "KestraCD\\music\\tour5s3.wav"},
    {510, "KestraCD\\music\\tour5s1.wav"}, {520, "KestraCD\\music\\tour5s2.wav"},
};

// The continue scenes of the films whose exits the DOS modules fix (the
// opening sequence, the fleet, rescue, funeral, award, governor, landing
// and repair films);
// the medical film, the last award film of each ceremony and the last
// governor film lead to the pending tour film or medal scene.
enum : int16_t { kPendingTour = -1, kPendingMedal = -2 };
struct Continue {
  int16_t scene, next;
};
const Continue kContinues[] = {
    {6, 7},     {7, 10},    {8, 80},     {10, 13},    {13, 11},    {11, 15},    {15, 14},
    {14, 16},   {16, 17},   {17, 27},    {27, 20},    {20, 21},    {21, 22},    {22, 23},
    {23, 24},   {24, 25},   {25, 26},    {29, 117},   {82, 112},   {85, 225},   {86, 222},
    {188, 189}, {161, 162}, {220, 85},   {221, 86},   {222, 28},   {225, kPendingTour},
    {230, 231}, {231, 28},  {240, 241},  {241, 242},  {242, kPendingMedal},     {245, 246},
    {246, 247}, {247, kPendingMedal},    {421, 422},  {422, 423},  {423, 424},  {424, 425},
    {425, kPendingMedal},
    // The landing films lead to the repair films and they to the
    // debriefing (a historic mission's, the other debriefing) or to the
    // tour's next film: where a missing one would have led.
    {255, 340}, {256, 341}, {257, 342}, {258, 343}, {293, 115}, {294, 115}, {295, 115}, {297, 115},
    {303, 320}, {304, 321}, {305, 322}, {307, 323}, {320, 116}, {321, 116}, {322, 116}, {323, 116},
    {330, 115}, {331, 115}, {332, 115}, {333, 115}, {340, kPendingTour}, {341, kPendingTour},
    {342, kPendingTour}, {343, kPendingTour},
};

// A scene whose entry did not open it. A film goes on to where it would
// have led (a film the installation lacks is expected: a warning). Any
// other scene goes to its safe screen (the failure rule's table) with a box
// naming the file that failed; with no safe screen left the run ends with
// exit code 1 and that box. The safe screens step down (a room, the main
// menu, the registration), so failing ones never send the player round in a
// loop. The result stays 1: the front end reads the next scene as usual,
// and ends when the run has failed.
int32_t GoOnAfterFailure(int scene, const Dos94SceneRoute* route) {
  const int fallback = Dos94Scene_Fallback(scene);
  if (fallback) {
    Ostrel_LogWarn(kCategory, "Scene %d (%s) could not be opened; going on to scene %d", scene, route->name,
                   fallback);
    xerror_Set_Varnel_Exit((int16_t)fallback);
    return 1;
  }
  const char* path = nullptr;
  const char* problem = nullptr;
  int16_t safe = 0;
  if (Dos94Screen_LibraryFailure(&path, &problem)) {
    safe = KsSafeScreen_FileFailure(KS_SAFE_SCREEN_DOS, scene, path, problem);
  } else {
    // Nothing named a file (the task stack full): said in the log, and the
    // run ends where no screen is safe.
    safe = KsSafeScreen_Of(KS_SAFE_SCREEN_DOS, scene).scene;
    char message[160];
    std::snprintf(message, sizeof message, "Scene %d (%s) could not be opened", scene, route->name);
    if (safe) Ostrel_LogWarn(kCategory, "%s; going to scene %d", message, safe);
    else KsRun_Fail(message);
  }
  if (safe) xerror_Set_Varnel_Exit(safe);
  return 1;
}

}  // namespace

void Dos94Scene_Bind(const Dos94SceneLinks* links) { s_links = links; }
const Dos94SceneLinks* Dos94Scene_Links(void) { return s_links; }

const Dos94SceneRoute* Dos94Scene_Route(int scene) {
  for (const Dos94SceneRoute& route : g_dos94SceneRoutes)
    if (scene >= route.first && scene <= route.last) return &route;
  return nullptr;
}

const char* Dos94Scene_Wav(int scene) {
  for (const SceneWav& wav : kWavs)
    if (wav.scene == scene) return wav.path;
  return nullptr;
}

int Dos94Scene_Fallback(int scene) {
  for (const Dos94Redirect& row : g_dos94Redirects)
    if (row.from == scene) return row.to;
  for (const Continue& c : kContinues) {
    if (c.scene != scene) continue;
    if (c.next == kPendingTour) return shipext_Get_Pending_Tour_Cutscene();
    if (c.next == kPendingMedal) return shipext_Get_Pending_Medal_Scene();
    return c.next;
  }
  return 0;
}

int32_t Dos94_OpenScene(int32_t scene, ShellContext* shell) {
  const Dos94SceneRoute* route = Dos94Scene_Route(scene);
  if (!route) return 0;
  FlightDisplay_ClearBackAndAuxiliarySurfaces();
  FlightDisplay_Flip();
  if (scene == 90) g_flightLoadingReplayFilm = 1;
  const char* wav = Dos94Scene_Wav(scene);
  if (wav) FrontendAudio_PlayFile(wav, 0);

  // An entry that could not open its scene (a library missing or damaged,
  // the task stack full) would leave the front end reading the last
  // scene's exit code: see GoOnAfterFailure.
  Dos94Screen_ClearLibraryFailure();
  const int depth = varnel_task_depth();
  int opened = 0;
  if (route->film) {
    route->film(shell);
    opened = 1;
  } else if (route->screen) {
    opened = route->screen(shell) != 0;
  } else {
    // The binder fills every film entry and the link table checks them at
    // start: a missing one stops here, naming the scene, rather than going
    // on as if the film had failed to open.
    const Dos94SceneEntry entry = s_links ? s_links->*(route->entry) : nullptr;
    if (!entry) {
      Ostrel_LogError(kCategory, "Scene %d (%s) was opened with no film entry bound", scene, route->name);
      std::abort();
    }
    opened = entry(shell) != 0;
  }
  if (opened && varnel_task_depth() > depth) return 1;
  return GoOnAfterFailure(scene, route);
}

int16_t Dos94_ConvertTransition(int32_t scene, int32_t sudden_end) {
  const int16_t from = (int16_t)(uint16_t)(scene & 0xFFFF);
  for (const Dos94Redirect& row : g_dos94Redirects) {
    if (row.from != from) continue;
    if ((int16_t)(uint16_t)(sudden_end & 0xFFFF)) shellext_Sudden_Scene_End();
    return row.to;
  }
  return from;
}
