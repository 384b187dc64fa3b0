/*
 * Runs a scene's view and then its cleanup, using the task stack: a continuation is pushed first
 * and the view task on top of it, so the continuation resumes once the view has gone. One kind of
 * continuation is driven by a KsFilmFinish table that says which music, effects, timer and view
 * settings to restore; the other just calls two functions the scene supplies. In both, a step
 * function does the finishing work and an end function releases what the scene held. Separate wait
 * tasks hold the front end while a piece of music stops or starts.
 */
#include "game98/frontend/view_continuation.h"

#include "game98/frontend/shellext.h"
#include "game98/sound/soundext.h"
#include "port/config/profile.h"
#include "port/music/music_policy.h"
#include "port/session/port.h"
#include "port/session/varnel.h"
#include "varnel/xcanvas.h"
#include "varnel/xres.h"
#include "varnel/xtimer.h"
#include "varnel/xview.h"

namespace {

// The continuation and the view task must fit on the eight-entry stack.
int RoomForTwo(void) {
  // Two pushes follow, so at most 6 entries may be in use: 6 + 2 fills the eight, while 7 would
  // leave room for the continuation but not for its view.
  if (varnel_task_depth() <= 6) return 1;
  KsRun_Fail("Cannot run the scene: the task stack is full");
  return 0;
}

int FlagSet(const KsViewContinuation* state) { return state->flag != 0; }

// Works through the film's table in a fixed order. A film with its own finish function replaces
// the whole sequence, and no film means nothing to restore; FinishViewEnd still does the releasing
// in both cases.
VarnelTaskStepResult FinishView(void* raw) {
  KsViewContinuation* state = static_cast<KsViewContinuation*>(raw);
  const KsFilmFinish* film = state->film;
  if (!film) return VARNEL_TASK_DONE;
  if (film->finish) return film->finish(state);
  // A negative preset leaves the frame rate alone. The first preset applies before the music
  // closes, the view preset after it, so the latter wins when both are set.
  if (film->first_preset >= 0 && (!film->first_preset_needs_flag || FlagSet(state)))
    xtimer_Set_FrameRatePreset(film->first_preset);
  KsViewContinuation_CloseMusic(film);
  KsViewContinuation_RefreshSfx(film->sfx);
  xview_Clear_View_Update_Function();
  if (film->view_preset >= 0) xtimer_Set_FrameRatePreset(film->view_preset);
  // The two UNLESS_FLAG cases do nothing when the flag is set and otherwise fall through to their
  // unconditional form.
  switch (film->view) {
    case KS_VIEW_RESET_UNLESS_FLAG:
      if (FlagSet(state)) break;
      [[fallthrough]];
    case KS_VIEW_RESET:
      KsViewContinuation_ResetView();
      break;
    case KS_VIEW_ERASE_UNLESS_FLAG:
      if (FlagSet(state)) break;
      [[fallthrough]];
    case KS_VIEW_ERASE:
      xview_Enable_All_View_Erase();
      break;
    default:
      break;
  }
  if (film->low_res_off) VarnelDisplay_SetLowResolutionMode(0);
  return VARNEL_TASK_DONE;
}

void FinishViewEnd(void* raw) {
  KsViewContinuation* state = static_cast<KsViewContinuation*>(raw);
  // Repeated from FinishView because that function can return before reaching its own call.
  xview_Clear_View_Update_Function();
  const KsFilmFinish* film = state->film;
  if (film) {
    // With keep_handles_with_flag and a set flag the handles stay allocated for later use;
    // otherwise each is freed and its slot zeroed.
    if (!(film->keep_handles_with_flag && FlagSet(state)))
      for (VarnelHandle* handle : film->handles) KsViewContinuation_FreeHandle(handle);
    if (film->release) film->release(state);
  }
  // Closed after the film's release function, which may still need the libraries, and in reverse
  // order of the parameters.
  if (state->second_library) xres_Close_Resource(state->second_library);
  if (state->library) xres_Close_Resource(state->library);
  state->second_library = state->library = nullptr;
}

const VarnelTaskOps kFinishViewOps = {FinishView, FinishViewEnd, nullptr, nullptr};

}  // namespace

// Returns 0 on failure. Once the continuation is pushed it owns both libraries, either of which
// may be null, and closes them at its end; before that point they are left untouched.
int16_t KsViewContinuation_RunView(const KsFilmFinish* film, VarnelResFile* library, VarnelResFile* second_library,
                                   int32_t flag) {
  if (!RoomForTwo()) return 0;
  KsViewContinuation* state = static_cast<KsViewContinuation*>(varnel_task_push(&kFinishViewOps));
  if (!state) {
    KsRun_Fail("Cannot run the scene: the task stack is full");
    return 0;
  }
  state->library = library;
  state->second_library = second_library;
  state->flag = flag;
  state->film = film;
  int16_t pushed = j_xviewadd_Handle_View();
  if (!pushed) KsRun_Fail("Cannot run the scene: the task stack is full");
  return pushed;
}

void KsViewContinuation_CloseMusic(const KsFilmFinish* film) {
  if (!film) return;
  // The DOS front end prefers its own close function and falls back to the common one unless that
  // is marked for 1998 only. The other front end uses only the common one.
  if (KsProfile_DosFrontend()) {
    if (film->dos_close_music)
      film->dos_close_music();
    else if (film->close_music && !film->close_1998_only)
      film->close_music();
  } else if (film->close_music) {
    film->close_music();
  }
}

void KsViewContinuation_RefreshSfx(uint8_t refresh) {
  switch (refresh) {
    case KS_SFX_RESET:
      soundext_ResetEnabledSfxCache();
      break;
    case KS_SFX_RESET_1998:
      if (!KsProfile_DosFrontend()) soundext_ResetEnabledSfxCache();
      break;
    case KS_SFX_RECHECK:
      soundext_RecheckSfxPreference();
      break;
    default:
      break;
  }
}

void KsViewContinuation_ResetView(void) {
  xview_Enable_All_View_Erase();
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  // View 0 covers the whole canvas again, and its position must match the frame's top left corner.
  xview_Set_View_Frame(0, &bounds);
  xview_Set_View_Pos(0, bounds.left, bounds.top);
}

// Only positive handles are freed. Zeroing the slot makes a second call on it harmless.
void KsViewContinuation_FreeHandle(VarnelHandle* handle) {
  if (!handle) return;
  if (*handle > 0) xmemhdl_Free_Handle(*handle);
  *handle = 0;
}

// ---------------------------------------------------------------------------
// The generic continuation

namespace {

// Takes two steps: the first runs finish and asks to be called again, the second ends the task.
// Setting done before the call keeps finish from running twice.
VarnelTaskStepResult SceneStep(void* raw) {
  KsSceneContinuation* state = static_cast<KsSceneContinuation*>(raw);
  if (state->done) return VARNEL_TASK_DONE;
  state->done = 1;
  // A scene may bring only a release (the hangar bay's film has no finish).
  if (state->finish) state->finish(state);
  return VARNEL_TASK_AGAIN;
}

void SceneEnd(void* raw) {
  KsSceneContinuation* state = static_cast<KsSceneContinuation*>(raw);
  if (state->release) state->release(state);
}

const VarnelTaskOps kSceneOps = {SceneStep, SceneEnd, nullptr, nullptr};

}  // namespace

// Both callbacks receive the KsSceneContinuation itself, and either may be null. release runs from
// the end function, after finish.
int16_t KsScene_RunView(void (*finish)(void* state), void (*release)(void* state)) {
  if (!RoomForTwo()) return 0;
  KsSceneContinuation* state = static_cast<KsSceneContinuation*>(varnel_task_push(&kSceneOps));
  if (!state) {
    KsRun_Fail("Cannot run the scene: the task stack is full");
    return 0;
  }
  state->finish = finish;
  state->release = release;
  int16_t pushed = j_xviewadd_Handle_View();
  if (!pushed) KsRun_Fail("Cannot run the scene: the task stack is full");
  return pushed;
}

// ---------------------------------------------------------------------------
// Music waits

namespace {

struct MusicWait {
  VarnelSound* music;
  int32_t frames;  // frames waited so far
};

int Instances(VarnelSound* music) { return soundext_Count_Resource_Instances(music); }
// The title waits while its closing music still plays alone; the hangar
// until its transition music has started.
bool TitleWaits(VarnelSound* music) { return KsMusicPolicy_UsesSonary() && Instances(music) == 1; }
// Any count other than 1 keeps the hangar waiting, so 0 waits and so does 2. Without Sonary
// neither wait applies.
bool HangarWaits(VarnelSound* music) { return KsMusicPolicy_UsesSonary() && Instances(music) != 1; }

VarnelTaskStepResult WaitWhileClosingMusicPlays(void* raw) {
  return TitleWaits(static_cast<MusicWait*>(raw)->music) ? VARNEL_TASK_WAIT : VARNEL_TASK_DONE;
}

// A transition that never starts (its trigger never comes) would hold the
// front end for good: the wait gives up after a bounded number of frames.
VarnelTaskStepResult WaitUntilTransitionPlays(void* raw) {
  MusicWait* wait = static_cast<MusicWait*>(raw);
  // Counted before the test: with a limit of 3, steps 1 to 3 may still wait and step 4 gives up,
  // even if the music has not started.
  if (++wait->frames > KS_HANGAR_WAIT_FRAMES) return VARNEL_TASK_DONE;
  return HangarWaits(wait->music) ? VARNEL_TASK_WAIT : VARNEL_TASK_DONE;
}

const VarnelTaskOps kTitleWaitOps = {WaitWhileClosingMusicPlays, nullptr, nullptr, nullptr};
const VarnelTaskOps kHangarWaitOps = {WaitUntilTransitionPlays, nullptr, nullptr, nullptr};

void* PushWait(const VarnelTaskOps* ops, VarnelSound* music) {
  MusicWait* state = static_cast<MusicWait*>(varnel_task_push(ops));
  if (!state) {
    KsRun_Fail("Cannot wait for the music: the task stack is full");
    return nullptr;
  }
  state->music = music;
  state->frames = 0;
  return state;
}

}  // namespace

// Null means either that no wait is needed or that the push failed; only the second reports
// through KsRun_Fail.
void* KsTitle_WaitForMusic(VarnelSound* music) {
  if (!TitleWaits(music)) return nullptr;
  return PushWait(&kTitleWaitOps, music);
}

void* KsHangar3_WaitForTransition(VarnelSound* music) {
  if (!HangarWaits(music)) return nullptr;
  return PushWait(&kHangarWaitOps, music);
}
