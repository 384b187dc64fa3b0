/*
 * Runs the front end as one task that opens a scene, waits while the tasks of that scene run,
 * closes it and moves on to the next. KsFrontend_Begin pushes the task and fills its state block;
 * FrontendStep then cycles through steps 0 to 3, and OpenScene picks the DOS dispatcher or the
 * scene table. A flight, an unknown scene or an error leads to EndFrontend, which stores the
 * result, and FrontendEnd undoes the set-up. The hooks are called unguarded, so they must be set
 * before KsFrontend_Begin.
 */
#include "port/session/frontend.h"

#include <cstdio>

#include "ostrel/platform/log.h"
#include "port/config/profile.h"
#include "port/flight/flight_mode.h"
#include "port/present/presentation.h"
#include "port/session/port.h"
#include "port/session/varnel.h"
#include "port/storage/storage.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xstream.h"

// Points into the task's state block from KsFrontend_Begin until FrontendEnd, which clears it
// because the block goes with the task.
ShellContext* g_shellContext = nullptr;
// Set when the film room's scene opens and cleared when a flight scene other than 350 or 351 does,
// so it lasts through the scenes in between.
int g_flightLoadingReplayFilm = 0;

namespace {

const char* const kCategory = "ks.frontend";

ShellContext* s_activeFrontend = nullptr;
// Outlives the task: the record is gone once the front end has ended, so the result is kept here.
int s_frontendResult = 0;
KsSceneEntryFunction s_entries[KS_SCENE_ENTRY_COUNT];
KsFrontendHooks s_hooks;

// Both bounds are inclusive. The ranges in the table do not overlap, so its rows need no numeric
// order; a new row has to keep it that way, as the first match wins.
struct SceneRange {
  int16_t first, last;
  KsSceneRow row;
};

// The 1998 front end's scene table.
const SceneRange kScenes[] = {
    {2, 4, {KS_SCENE_FLIGHT, 1, nullptr, KS_MUSIC_NONE}},
    {5, 5, {KS_SCENE_SHELL_TEST, 1, nullptr, KS_MUSIC_NONE}},
    {6, 6, {KS_SCENE_LOGO640, 0, nullptr, KS_MUSIC_NONE}},
    {7, 8, {KS_SCENE_TITLE, 0, nullptr, KS_MUSIC_NONE}},
    {10, 10, {KS_SCENE_INTRO1, 0, nullptr, KS_MUSIC_NONE}},
    {11, 11, {KS_SCENE_INTRO2, 0, nullptr, KS_MUSIC_NONE}},
    {13, 13, {KS_SCENE_BRDG1, 0, nullptr, KS_MUSIC_NONE}},
    {14, 14, {KS_SCENE_BRDG2, 0, nullptr, KS_MUSIC_NONE}},
    {17, 17, {KS_SCENE_HANGAR3, 1, nullptr, KS_MUSIC_NONE}},
    {83, 83, {KS_SCENE_HANGAR3, 1, nullptr, KS_MUSIC_NONE}},
    {250, 253, {KS_SCENE_HANGAR3, 1, nullptr, KS_MUSIC_NONE}},
    {282, 282, {KS_SCENE_HANGAR3, 1, nullptr, KS_MUSIC_NONE}},
    {286, 288, {KS_SCENE_HANGAR3, 1, nullptr, KS_MUSIC_NONE}},
    {20, 20, {KS_SCENE_OSSHT7, 1, nullptr, KS_MUSIC_NONE}},
    {21, 21, {KS_SCENE_B2_640, 1, nullptr, KS_MUSIC_NONE}},
    {22, 22, {KS_SCENE_B3_640, 1, nullptr, KS_MUSIC_NONE}},
    {23, 23, {KS_SCENE_B4_640, 1, nullptr, KS_MUSIC_NONE}},
    {24, 24, {KS_SCENE_KLOGO, 1, nullptr, KS_MUSIC_NONE}},
    {25, 25, {KS_SCENE_CREDITS, 0, nullptr, KS_MUSIC_NONE}},
    {29, 29, {KS_SCENE_CREDITS, 0, nullptr, KS_MUSIC_NONE}},
    {26, 26, {KS_SCENE_REGISTER, 1, nullptr, KS_MUSIC_NONE}},
    {28, 28, {KS_SCENE_REGISTER, 1, nullptr, KS_MUSIC_NONE}},
    {27, 27, {KS_SCENE_B1B640, 1, nullptr, KS_MUSIC_NONE}},
    {310, 313, {KS_SCENE_B1B640, 1, nullptr, KS_MUSIC_NONE}},
    {30, 30, {KS_SCENE_MAIN_MENU, 1, nullptr, KS_MUSIC_NONE}},
    {40, 42, {KS_SCENE_TRAINING_DEPARTURE, 1, nullptr, KS_MUSIC_NONE}},
    {50, 52, {KS_SCENE_TRAINING_DEPARTURE, 1, nullptr, KS_MUSIC_NONE}},
    {80, 81, {KS_SCENE_TRAINING_DEPARTURE, 1, nullptr, KS_MUSIC_NONE}},
    {43, 43, {KS_SCENE_TRAINING_FACILITY_FLIGHT, 1, nullptr, KS_MUSIC_NONE}},
    {53, 53, {KS_SCENE_TRAINING_FACILITY_FLIGHT, 1, nullptr, KS_MUSIC_NONE}},
    {263, 265, {KS_SCENE_TRAINING_FACILITY_FLIGHT, 1, nullptr, KS_MUSIC_NONE}},
    {267, 267, {KS_SCENE_TRAINING_FACILITY_FLIGHT, 1, nullptr, KS_MUSIC_NONE}},
    {273, 275, {KS_SCENE_TRAINING_FACILITY_FLIGHT, 1, nullptr, KS_MUSIC_NONE}},
    {277, 277, {KS_SCENE_TRAINING_FACILITY_FLIGHT, 1, nullptr, KS_MUSIC_NONE}},
    {290, 292, {KS_SCENE_TRAINING_FACILITY_FLIGHT, 1, nullptr, KS_MUSIC_NONE}},
    {296, 296, {KS_SCENE_TRAINING_FACILITY_FLIGHT, 1, nullptr, KS_MUSIC_NONE}},
    {300, 302, {KS_SCENE_TRAINING_FACILITY_FLIGHT, 1, nullptr, KS_MUSIC_NONE}},
    {306, 306, {KS_SCENE_TRAINING_FACILITY_FLIGHT, 1, nullptr, KS_MUSIC_NONE}},
    {45, 45, {KS_SCENE_TRAIN, 1, nullptr, KS_MUSIC_NONE}},
    {60, 60, {KS_SCENE_COMBAT, 1, nullptr, KS_MUSIC_NONE}},
    {70, 70, {KS_SCENE_TOUR_DESK, 1, nullptr, KS_MUSIC_NONE}},
    {82, 82, {KS_SCENE_FLET640, 1, nullptr, KS_MUSIC_NONE}},
    {85, 86, {KS_SCENE_FLET640, 1, nullptr, KS_MUSIC_NONE}},
    {188, 188, {KS_SCENE_FLET640, 1, nullptr, KS_MUSIC_NONE}},
    {90, 90, {KS_SCENE_FILM_VIEW, 1, nullptr, KS_MUSIC_NONE}},
    {95, 95, {KS_SCENE_BLUEPRINT, 1, nullptr, KS_MUSIC_NONE}},
    {110, 112, {KS_SCENE_BRIEF, 1, nullptr, KS_MUSIC_NONE}},
    {115, 117, {KS_SCENE_DEBRIEF, 1, nullptr, KS_MUSIC_NONE}},
    {125, 126, {KS_SCENE_UNIFORM, 1, nullptr, KS_MUSIC_NONE}},
    {130, 130, {KS_SCENE_UNIFORM, 1, nullptr, KS_MUSIC_NONE}},
    {127, 128, {KS_SCENE_PILOT_LOG, 1, nullptr, KS_MUSIC_NONE}},
    {131, 131, {KS_SCENE_PILOT_LOG, 1, nullptr, KS_MUSIC_NONE}},
    {135, 137, {KS_SCENE_AWARD_BOX, 1, nullptr, KS_MUSIC_NONE}},
    {140, 140, {KS_SCENE_SABOTAGE, 1, "tour1s2", KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN}},
    {142, 142, {KS_SCENE_SABOTAGE, 1, nullptr, KS_MUSIC_NONE}},
    {141, 141, {KS_SCENE_SABOTAGE_MIDDLE, 1, nullptr, KS_MUSIC_NONE}},
    {150, 150, {KS_SCENE_GFIRE, 1, "tour3s2", KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN}},
    {151, 154, {KS_SCENE_GFIRE, 1, nullptr, KS_MUSIC_NONE}},
    {163, 163, {KS_SCENE_GFIRE, 1, nullptr, KS_MUSIC_NONE}},
    {165, 168, {KS_SCENE_GFIRE, 1, nullptr, KS_MUSIC_NONE}},
    {160, 160, {KS_SCENE_GHDONE, 1, "tour3s1", KS_MUSIC_AFTER_CLEAR}},
    {161, 161, {KS_SCENE_GHBAY, 1, nullptr, KS_MUSIC_NONE}},
    {162, 162, {KS_SCENE_GHLAND, 1, nullptr, KS_MUSIC_NONE}},
    {164, 164, {KS_SCENE_MORAVEK, 1, nullptr, KS_MUSIC_NONE}},
    {170, 170, {KS_SCENE_GHBOOM, 1, "tour3s3", KS_MUSIC_AFTER_CLEAR}},
    {171, 171, {KS_SCENE_TOLVAN1, 1, nullptr, KS_MUSIC_NONE}},
    {172, 172, {KS_SCENE_TOLVAN2, 1, nullptr, KS_MUSIC_NONE}},
    {173, 173, {KS_SCENE_TOLVAN3, 1, nullptr, KS_MUSIC_NONE}},
    {180, 180, {KS_SCENE_OUTPOST, 1, "tour2s1", KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN}},
    {181, 185, {KS_SCENE_OUTPOST, 1, nullptr, KS_MUSIC_NONE}},
    {186, 186, {KS_SCENE_PLANS, 1, "tour2s2", KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN}},
    {187, 187, {KS_SCENE_PLANS, 1, nullptr, KS_MUSIC_NONE}},
    {189, 189, {KS_SCENE_PLANS, 1, nullptr, KS_MUSIC_NONE}},
    {190, 190, {KS_SCENE_ASSAULT, 1, "tour1s1", KS_MUSIC_BEFORE_CLEAR}},
    {191, 192, {KS_SCENE_ASSAULT, 1, nullptr, KS_MUSIC_NONE}},
    {220, 220, {KS_SCENE_RESCUE64, 1, "rescue", KS_MUSIC_AFTER_CLEAR}},
    {221, 221, {KS_SCENE_RESCUE64, 1, "torture", KS_MUSIC_AFTER_CLEAR}},
    {222, 222, {KS_SCENE_TORT640, 1, nullptr, KS_MUSIC_NONE}},
    {225, 225, {KS_SCENE_MED640, 1, nullptr, KS_MUSIC_NONE}},
    {230, 230, {KS_SCENE_DEATH640, 1, "death", KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN}},
    {231, 231, {KS_SCENE_DEATH640, 1, nullptr, KS_MUSIC_NONE}},
    {524, 524, {KS_SCENE_DEATH640, 1, nullptr, KS_MUSIC_NONE}},
    {240, 240, {KS_SCENE_AWARDS640, 1, "recruits", KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN}},
    {241, 242, {KS_SCENE_AWARDS640, 1, nullptr, KS_MUSIC_NONE}},
    {245, 247, {KS_SCENE_AWARDS640, 1, nullptr, KS_MUSIC_NONE}},
    {350, 351, {KS_SCENE_FLIGHT, 1, nullptr, KS_MUSIC_NONE}},
    // 363, the in-flight options, has no screen of its own: the options are
    // the host's settings overlay, and a flight left for them without one
    // comes to the in-flight screen, whose exit leads on.
    {360, 363, {KS_SCENE_INFLIGHT_UI, 0, nullptr, KS_MUSIC_NONE}},
    {400, 400, {KS_SCENE_DOCK, 1, "tour4s3", KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN}},
    {401, 402, {KS_SCENE_DOCK, 1, nullptr, KS_MUSIC_NONE}},
    {410, 410, {KS_SCENE_LEAVE1, 1, "tour4s1", KS_MUSIC_AFTER_CLEAR}},
    {411, 411, {KS_SCENE_LEAVE2, 1, nullptr, KS_MUSIC_NONE}},
    {420, 420, {KS_SCENE_GOV1, 1, "tour4s2", KS_MUSIC_AFTER_CLEAR}},
    {421, 425, {KS_SCENE_GOV2, 1, nullptr, KS_MUSIC_NONE}},
    {430, 430, {KS_SCENE_BOOM, 1, "tour4s4", KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN}},
    {431, 432, {KS_SCENE_BOOM, 1, nullptr, KS_MUSIC_NONE}},
    {500, 500, {KS_SCENE_SKARN, 1, "tour5s3", KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN}},
    {501, 502, {KS_SCENE_SKARN, 1, nullptr, KS_MUSIC_NONE}},
    {510, 510, {KS_SCENE_DINTRO, 1, "tour5s1", KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN}},
    {511, 511, {KS_SCENE_DINTRO, 1, nullptr, KS_MUSIC_NONE}},
    {520, 520, {KS_SCENE_PROBE, 1, "tour5s2", KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN}},
    {521, 522, {KS_SCENE_PROBE, 1, nullptr, KS_MUSIC_NONE}},
    {523, 523, {KS_SCENE_SUNSHOT, 1, nullptr, KS_MUSIC_NONE}},
};

// Has to agree with the KS_SCENE_FLIGHT rows of the table: OpenScene uses it to let a flight that
// the DOS dispatcher declined go on to the table.
int IsFlightScene(int scene) { return (scene >= 2 && scene <= 4) || scene == 350 || scene == 351; }

VarnelTaskStepResult FrontendStep(void* state);
void FrontendEnd(void* state);
const VarnelTaskOps kFrontendOps = {FrontendStep, FrontendEnd, nullptr, nullptr};

// The front end leaves at the next opening step.
VarnelTaskStepResult EndFrontend(ShellContext* shell) {
  // The front end's banner is a developer's line: the console stays quiet in
  // ordinary play, and standard output is never written.
  Ostrel_LogMessage(OSTREL_LOG_TRACE, "ks.frontend", "Kestra Front End Version 1.4 Alpha");
  // A quit request wins over a chosen flight, so quitting while a flight scene is closing still
  // gives 0.
  s_frontendResult = shell->no_flight || g_quitRequested ? 0 : shell->scene;
  return VARNEL_TASK_DONE;
}

void ApplyMissionRules(ShellContext* shell) {
  int scene = shell->scene;
  // Scenes 45, 60 and 70 are in both lists: they release the old mission and then prepare one.
  // Scenes 110 to 112 prepare without a release, and 30 only releases.
  int release = scene == 26 || scene == 28 || scene == 30 || scene == 90 || scene == 45 || scene == 60 || scene == 70;
  int prepare = scene == 45 || scene == 60 || scene == 70 || (scene >= 110 && scene <= 112);
  if (release) KsFlightMode_ReleaseMission();
  if (prepare) {
    // Starts empty so that the report below has a terminated string even when no text was written.
    char message[256] = "";
    if (!KsFlightMode_PrepareMission(message, sizeof message)) {
      KsFlightMode_ReportError(message);
      // A failed preparation turns the opening into that of the main menu. OpenScene carries on
      // with the changed scene, and the rules are not run again for it.
      shell->scene = 30;
    }
  }
}

void ClearDisplay(void) {
  s_hooks.clear_display();
}

// What the scene table asks for before a scene opens: a cleared and flipped
// display unless the scene keeps the picture, and the film's music at its
// place among the clears.
void PrepareScene(const KsSceneRow* row) {
  char path[64] = "";
  // "tour1s2" becomes "KestraCD\music\tour1s2.wav". The path is played only by the orders below
  // that name a place for music.
  if (row->music) std::snprintf(path, sizeof path, "KestraCD\\music\\%s.wav", row->music);
  auto play = [&path] { s_hooks.play_music(path); };
  switch (row->music_order) {
    case KS_MUSIC_BEFORE_CLEAR:
      play();
      ClearDisplay();
      break;
    case KS_MUSIC_AFTER_CLEAR:
      ClearDisplay();
      play();
      break;
    case KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN:
      ClearDisplay();
      play();
      ClearDisplay();
      break;
    default:
      // The row's clear flag counts only here; the music orders above clear whatever it says.
      if (row->clear) ClearDisplay();
      break;
  }
}

// Step 0: open `scene`.
VarnelTaskStepResult OpenScene(ShellContext* shell) {
  // Checked before anything is opened, so the front end can end here with no scene left to close.
  // This is also where the `done` set by an earlier opening takes effect.
  if (xerror_Is_Varnel_Error() || shell->done || g_quitRequested) return EndFrontend(shell);

  int scene = shell->scene;
  // Only the in-flight screens and scene 351 leave a suspended flight in place; opening any other
  // scene gives it up.
  int keep_suspended = KsFlightMode_IsSuspended() && (scene == 351 || (scene >= 360 && scene <= 363));
  if (!keep_suspended) {
    KsFlightMode_DiscardSuspended();  // nothing when no flight is suspended
    ApplyMissionRules(shell);
  }

  s_hooks.detect_content();
  // The redirect, like the one in ApplyMissionRules, changes only the record, so the code from
  // here on reads shell->scene and not the local copy.
  if (shell->scene == 112 && !s_hooks.tour_available()) shell->scene = 70;

  s_hooks.clear_surfaces();
  Ostrel_LogInfo(kCategory, "Opening scene %d", shell->scene);
  s_hooks.open_scene(shell->scene);
  // Assumes that nothing will run: unless a branch below sets step 1, the next step closes the
  // scene just opened. The table part further down also reads 2 as "not handled yet".
  shell->step = 2;

  if (KsProfile_DosFrontend()) {
    if (s_hooks.dos_open_scene(shell->scene, shell)) {
      // The dispatcher took the scene, so the table is skipped and the scene runs until its tasks
      // are gone.
      shell->step = 1;
    } else if (!IsFlightScene(shell->scene)) {
      // no_flight is still 1 here, so the front end closes this scene and then ends with result 0.
      shell->done = 1;
      return VARNEL_TASK_WAIT;
    }
  }

  if (shell->step == 2) {
    const KsSceneRow* row = KsFrontend_SceneRow(shell->scene);
    // This test has to come before the next one: KS_SCENE_FLIGHT is -1 and must not be used as an
    // index into s_entries.
    if (row && row->entry == KS_SCENE_FLIGHT) {
      PrepareScene(row);
      // Step 3 copies next_scene into scene, and EndFrontend reports scene. For 350 the path is:
      // done is set, step 2 closes, step 3 keeps 350, and the next opening step ends with result
      // 350.
      shell->next_scene = shell->scene;
      shell->done = 1;
      shell->no_flight = 0;
      if (shell->scene != 350 && shell->scene != 351) g_flightLoadingReplayFilm = 0;
    } else if (row && s_entries[row->entry]) {
      PrepareScene(row);
      if (row->entry == KS_SCENE_FILM_VIEW) g_flightLoadingReplayFilm = 1;
      // Set before the entry is called, so a step that the entry writes into the record itself
      // would stand.
      shell->step = 1;
      s_entries[row->entry](shell);
    } else {
      // Unknown scenes, and scenes whose screen or film does not exist in
      // this program yet, end the front end without a flight.
      if (row) Ostrel_LogWarn(kCategory, "Scene %d has no screen or film", shell->scene);
      shell->done = 1;
    }
  }
  KsRun_RebaseClock();
  return VARNEL_TASK_WAIT;
}

// `continue` goes on to the next step within the same call, while VARNEL_TASK_WAIT gives control
// back to the framework. When scene 70 exits with code 60, one call runs steps 1 and 2 and closes
// 70; a later call runs step 3 and opens 60.
VarnelTaskStepResult FrontendStep(void* state) {
  ShellContext* shell = static_cast<ShellContext*>(state);
  for (;;) {
    switch (shell->step) {
      case 1:
        // Taken first, before the scene is closed, because the exit code left by the scene's tasks
        // is what names the next scene.
        shell->next_scene = xerror_Get_Varnel_Exit();
        if (shell->scene == 70) ClearDisplay();
        if (shell->scene >= 110 && shell->scene <= 112) s_hooks.stop_frontend_audio();
        shell->step = 2;
        continue;
      case 2:
        // Flights come through here too, since OpenScene leaves them at step 2, so the conversion
        // also sees a flight scene's number.
        if (!s_hooks.transitions_enabled())
          shell->next_scene = s_hooks.convert_transition(shell->next_scene, 1);
        shell->step = 3;
        // Closes the scene that is ending: shell->scene keeps its old number until step 3
        // overwrites it.
        s_hooks.close_scene(shell->scene);
        return VARNEL_TASK_WAIT;
      case 3:
        shell->scene = shell->next_scene;
        shell->step = 0;
        continue;
      // Step 0, and any value other than 1 to 3, opens a scene.
      default:
        return OpenScene(shell);
    }
  }
}

void FrontendEnd(void* state) {
  s_hooks.set_display_window_mode(1);
  s_hooks.stop_frontend_audio();
  // Pairs with the start of the stream engine in KsFrontend_Begin, under the same installation
  // check.
  if (KsStorage_HasInstallation(KS_EDITION_98)) xstream_Exit_Stream_Engine(1);
  // The stack hands the end a copy of the block; the shell closes what the
  // copy holds, when the shell is still this task's.
  if (g_shellContext && g_shellContext == s_activeFrontend) {
    // close_shell takes no argument, so the global is pointed at the copy for the length of that
    // call and cleared right after.
    g_shellContext = static_cast<ShellContext*>(state);
    s_hooks.close_shell();
  }
  g_shellContext = nullptr;
  s_activeFrontend = nullptr;
  KsProfile_SelectFrontend(0);
  VarnelDisplay_SetLowResolutionMode(0);
  KsPresentation_Invalidate();
  KsRun_RebaseClock();
}

}  // namespace

void KsFrontend_SetSceneEntry(KsSceneEntry entry, KsSceneEntryFunction function) {
  // The lower bound also turns away KS_SCENE_FLIGHT (-1), which has no slot. A null function
  // empties a slot, and its scenes are then handled as unknown.
  if (entry >= 0 && entry < KS_SCENE_ENTRY_COUNT) s_entries[entry] = function;
}

KsSceneEntryFunction KsFrontend_SceneEntry(KsSceneEntry entry) {
  return entry >= 0 && entry < KS_SCENE_ENTRY_COUNT ? s_entries[entry] : nullptr;
}

// Scans the table from the top: 152 falls in 151 to 154 and gives the KS_SCENE_GFIRE row, while 9
// lies between two ranges and gives null. The row is static, so the pointer stays valid.
const KsSceneRow* KsFrontend_SceneRow(int scene) {
  for (const SceneRange& range : kScenes)
    if (scene >= range.first && scene <= range.last) return &range.row;
  return nullptr;
}

// The hooks are copied, so the caller's structure need not outlive the call. Null empties every
// entry.
void KsFrontend_SetHooks(const KsFrontendHooks* hooks) {
  if (hooks)
    s_hooks = *hooks;
  else
    s_hooks = KsFrontendHooks{};
}

const KsFrontendHooks* KsFrontend_Hooks(void) { return &s_hooks; }

void KsFrontend_Begin(int scene, int argument) {
  // The task and a screen's two tasks must fit on the stack. A full stack is
  // a fault of the game's own code; fail through the port so that the normal
  // shutdown still saves what it must.
  if (varnel_task_depth() > 6) {
    KsRun_Fail("Front end cannot start: the task stack is full");
    return;
  }
  ShellContext* shell = static_cast<ShellContext*>(varnel_task_push(&kFrontendOps));
  if (!shell) {
    KsRun_Fail("Front end cannot start: the task stack is full");
    return;
  }
  // From here KsFrontend_IsActive answers 1. Both early returns above leave the module's state
  // untouched.
  s_activeFrontend = shell;
  // The in-flight options (363) open the in-flight screen too.
  KsProfile_SelectFrontend(scene >= 360 && scene <= 363);
  // The profile is selected just before this because the display mode below and each OpenScene ask
  // KsProfile_DosFrontend for it.
  s_hooks.set_front_sound();
  KsPresentation_Invalidate();
  KsRun_RebaseClock();
  s_frontendResult = 0;
  s_hooks.set_display_window_mode(1);
  // Has to be set before open_shell, which is handed only the argument and not the record.
  g_shellContext = shell;
  VarnelDisplay_SetLowResolutionMode(KsProfile_DosFrontend());
  shell->last_scene = 1;
  shell->done = 0;
  // Ending without a flight is the default; only a flight scene in OpenScene clears this, so
  // errors and unknown scenes give result 0.
  shell->no_flight = 1;
  s_hooks.open_shell(argument);
  if (KsStorage_HasInstallation(KS_EDITION_98)) xstream_Init_Stream_Engine(1, 512000, 256000);
  // Nothing is opened here: step 0 makes the task's first step open the scene. Both scene fields
  // start equal, so next_scene is valid even if that scene closes without having run.
  shell->step = 0;
  shell->scene = shell->next_scene = scene;
}

int KsFrontend_IsActive(void) { return s_activeFrontend != nullptr; }

// Also 0 while a front end is running, since KsFrontend_Begin resets it; read it once
// KsFrontend_IsActive answers 0.
int KsFrontend_Result(void) { return s_frontendResult; }
