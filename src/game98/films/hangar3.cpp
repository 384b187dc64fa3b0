/*
 * Plays one 640x480 film picked by the current scene number, repainting only what moved over a
 * backdrop buffer. Hangar3_Play sets up the buffer, two bracketing actors, the film and the exit
 * rule, then passes control to the view continuation, which ends in Finish. Film actors come in
 * through Hangar3_film_Callback and are stamped into the backdrop, add to the dirty rectangle or
 * fire sound cues. The helpers read the scene number again instead of receiving it, so film,
 * caption, exits and music agree only while it stays unchanged during the view.
 */
#include "game98/films/hangar3.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/config/profile.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xtimer.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_hangar3Film;
VarnelHandle g_hangar3BackgroundHandle;
VarnelActor* g_hangar3BackgroundActor;
VarnelActor* g_hangar3EraseActor;
VarnelRect g_hangar3DirtyRect;
VarnelRect g_hangar3PreviousDirtyRect;
Hangar3MusicState g_hangar3MusicState;
const char* g_hangar3ReturnCaption = "";
const char* g_hangar3DepartureCaption = "";

// Slot 0 is the library; slots 21-38 pair each film with its slow-system
// twin, which is never played.
const char g_hangar3ResourceNames[39][14] = {
    "hgr3_640.vrf", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "launch2s", "launch2f", "hang3k_s", "hang3k_f", "hang3p_s", "hang3p_f", "hang3t_s", "hang3t_f",
    "retk_s", "retk_f", "retp_s", "retp_f", "rett_s", "rett_f", "retd_s", "retd_f", "hang3d_s", "hang3d_f",
};

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
const CutsceneDirty kDirty = {&g_hangar3DirtyRect, &g_hangar3PreviousDirtyRect};

int Scene(void) { return shellext_Get_Cur_Scene(); }
bool Departure(int scene) { return scene == 282 || (scene >= 286 && scene <= 288); }
bool TourReturn(int scene) { return scene >= 250 && scene <= 253; }

// Byte offsets of the played films in the name table, by scene.
int FilmOffset(int scene) {
  // An offset is the slot times 14, the width of one name, and Hangar3_FilmName divides it back:
  // scene 287 gives 364, slot 26, "hang3p_f". An offset that is no multiple of 14 would round down
  // to another film.
  switch (scene) {
    case 83: case 286: return 336;
    case 287: return 364;
    case 288: return 392;
    case 251: return 420;
    case 252: return 448;
    case 250: return 476;
    case 253: return 504;
    case 282: return 532;
    default: return 308;
  }
}

const char* Caption(int scene) {
  if (scene == 83 || TourReturn(scene)) return g_hangar3ReturnCaption;
  if (Departure(scene)) return g_hangar3DepartureCaption;
  return nullptr;
}

// A piece found playing is kept; otherwise it is loaded from its library
// and started at once (no scan). The film drives it.
VarnelSound* KeepPiece(const char* name, const char* library, int32_t position, VarnelFilm* film) {
  // The music state is written only when a piece is returned, so after a failure it still holds
  // its earlier pointers.
  VarnelSound* music = Cutscene_FindOrStartMusic(name, library, position, position >= 0 ? 400 : 0);
  if (music) {
    g_hangar3MusicState.music = music;
    g_hangar3MusicState.music_film = film;
  }
  return music;
}

// At the context piece's next trigger: start the next piece, and share the
// parts (command 281, as the main menu's transitions queue it).
void QueueHandOver(VarnelSound* from, VarnelSound* to) {
  // Nothing starts here: both commands wait for a trigger of the piece given to
  // soundext_SetTriggerContext, and callers clear older triggers first.
  soundext_QueueTriggerCommand(8, to, 0, 0, 0);
  soundext_QueueTriggerCommand(281, from, 0, 0, 0);
}

void StartAndFadeTransition(VarnelSound* tran) {
  // Clearing first drops a hand-over that CloseDepartureMusic may just have queued, which would
  // otherwise start tran again at the next trigger.
  soundext_ClearTriggers();
  soundext_Start_Resource_Sound(tran);
  soundext_FadeVolume(tran, 95, 300);
}

void CloseDepartureMusic(void) {
  VarnelSound* launch = xsound_Find_Gmid("launch");
  VarnelSound* tran = Cutscene_LoadMusic("tran", "hr2music.vrf");
  if (!tran) return;
  xsound_Set_Sound_Keep(tran);
  soundext_ClearTriggers();
  if (launch) {
    soundext_SetTriggerContext(launch, 1);
    QueueHandOver(launch, tran);
    soundext_QueueTriggerCommand(269, tran, 95, 300, 0);
    soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
    // The jump target is parameter 8 of launch capped at 400: 520 becomes 400, 250 stays 250. The
    // jump follows the queueing so that the commands are already waiting when playback moves on.
    int32_t tick = soundext_GetMusicParam(launch, 8);
    if (tick > 400) tick = 400;
    soundext_JumpMidi(launch, 1, 4, tick);
  }
  // Without "launch" no trigger point would ever start the transition and
  // the front end would wait for it for good: start it here, as after a
  // user exit.
  if (shellext_Is_Sudden_Scene_End() || !launch) StartAndFadeTransition(tran);
  KsHangar3_WaitForTransition(tran);
}

VarnelTaskStepResult Finish(KsViewContinuation* state) {
  if (state->step == 0) {
    // Puts back preset 2 after scene 17 ran on preset 4, and detaches Hangar3_end_View before the
    // view is reset and the backdrop freed.
    xtimer_Set_FrameRatePreset(2);
    xview_Clear_View_Update_Function();
    KsViewContinuation_ResetView();
    KsViewContinuation_FreeHandle(&g_hangar3BackgroundHandle);
    if (!state->flag) return VARNEL_TASK_DONE;
    // The step is advanced before the wait is returned, so the next call goes on to the effect
    // refresh and does not close the music again.
    state->step = 1;
    Hangar3_CloseMusic();
    return VARNEL_TASK_WAIT;
  }
  KsViewContinuation_RefreshSfx(KS_SFX_RESET_1998);
  return VARNEL_TASK_DONE;
}

}  // namespace

const KsFilmFinish g_hangar3Finish = {nullptr, nullptr, 0, KS_SFX_KEEP, KS_VIEW_KEEP, 0, -1, 0, -1, 0,
                                      {&g_hangar3BackgroundHandle, nullptr}, Finish, nullptr};

const char* Hangar3_FilmName(int scene) { return g_hangar3ResourceNames[FilmOffset(scene) / 14]; }

int Hangar3_OpensMusic(int scene) {
  switch (scene) {
    case 83: case 250: case 251: case 252: case 253: case 282: case 286: case 287: case 288: return 0;
    default: return 1;
  }
}

void Hangar3_Play(ShellContext*) {
  const int scene = Scene();
  const char* caption = Caption(scene);
  // The text is centred on column 320: a caption 200 pixels wide starts at 220. A null or empty
  // one is skipped before its width is measured.
  if (caption && *caption)
    xfade_AddTimedText(caption, 4, 40, 3, (int16_t)(320 - xfont_Get_String_Width_0(3, caption) / 2), 450, 93);
  VarnelResFile* library = xres_Open_Resource(g_hangar3ResourceNames[0]);
  // One byte per pixel, 307,200 in all, allocated before the film is loaded because the film
  // callback stamps actors into this buffer.
  g_hangar3BackgroundHandle = xmemhdl_Alloc_Clear_Handle(kWidth * kHeight, 0);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  xrect_Clear_Rect(&g_hangar3DirtyRect);
  if (scene == 17) xtimer_Set_FrameRatePreset(4);
  g_hangar3Film = Cutscene_LoadFilm(library, Hangar3_FilmName(scene), Hangar3_film_Callback);
  // These two bracket the film's actors: the first opens the dirty frame and restores the
  // backdrop, the second closes the frame once the film actors have added their bounds.
  g_hangar3BackgroundActor = Cutscene_AddCustomActor(200, Hangar3_user_BeginDirtyFrame, Hangar3_draw_Background);
  g_hangar3EraseActor = Cutscene_AddCustomActor(-200, Hangar3_user_Erase, KsCutscene_DrawCloseOnRefresh);
  const int opens_music = Hangar3_OpensMusic(scene);
  if (opens_music) {
    Hangar3_OpenMusic(library, g_hangar3Film);
    Hangar3_LoadSoundEffects();
  }
  xview_Set_View_Update_Function(Hangar3_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsHangar3_RunView(library, opens_music);
}

void Hangar3_end_View(int32_t) {
  const int scene = Scene();
  if (scene == 17) {
    // Keys still leave the launch; the intro playback mode only makes them
    // lead where the film's end leads.
    Cutscene_ExitRule(g_hangar3Film, 27, Cutscene_IntroPlayback() ? 27 : 26, 0);
  } else if (scene == 83) {
    Cutscene_ExitRule(g_hangar3Film, 30, 30, 0);
  } else if (TourReturn(scene)) {
    // The pending scene is fetched on each update and serves both exits, so skipping leads to the
    // same place as the film's end.
    const ShellScene pending = shipext_Get_Pending_Tour_Cutscene();
    Cutscene_ExitRule(g_hangar3Film, pending, pending, 0);
  } else if (Departure(scene)) {
    Cutscene_ExitRule(g_hangar3Film, 4, 4, 0);
  }
}

int16_t Hangar3_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, Hangar3_StampBackground, Hangar3_user_DirtyBounds,
                                    Hangar3_user_SoundAction);
}

int16_t Hangar3_StampBackground(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_hangar3BackgroundHandle, kWidth, kHeight);
}

void Hangar3_user_BeginDirtyFrame(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void Hangar3_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                             int16_t refresh) {
  if (!refresh) return;
  // Last frame's area is painted over from the buffer to wipe the old images: something that moved
  // from columns 100-150 to 110-160 would otherwise leave 100-110 behind.
  Cutscene_RestoreBackdrop(g_hangar3BackgroundHandle, kWidth, kHeight, &g_hangar3PreviousDirtyRect, 0, 0);
}

void Hangar3_user_DirtyBounds(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty, actor); }

void Hangar3_user_Erase(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_hangar3Film));
}

void Hangar3_user_SoundAction(VarnelActor* actor, int32_t) {
  if (actor) Hangar3_HandleSoundAction(actor->user2);
}

void Hangar3_HandleSoundAction(int32_t cue) {
  // The preference is read for each cue, so turning effects off works mid-film. Cues 1 and 3 share
  // effect 11 through different play calls, and other cue numbers are silent.
  if (!ShellPreferences_GetSfxEnabled()) return;
  if (cue == 1) soundext_Play_SFX(11);
  if (cue == 2) soundext_Play_SFX(14);
  if (cue == 3) soundext_PlaySfxMode1(11);
}

int32_t Hangar3_LoadSoundEffects(void) {
  // The return value is the preference, not whether loading worked.
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) {
    soundext_LoadSfx(11, 0, nullptr, 0);
    soundext_LoadSfx(14, 0, nullptr, 0);
  }
  return enabled;
}

void Hangar3_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  const int scene = Scene();
  if (scene == 83) {
    KeepPiece("plans", "pnmusic.vrf", -1, film);
  } else if (TourReturn(scene)) {
    KeepPiece("swirls", "ldmusic.vrf", -1, film);
  } else if (Departure(scene)) {
    KeepPiece("launch", "hr2music.vrf", 32, film);
  } else {
    VarnelSound* hangar = KeepPiece("hangar", "hr1music.vrf", 96, film);
    // Hand the hangar music over to the launch music at its next trigger
    // point; the launch and dogfight films then find "trofight" playing.
    VarnelSound* battle = Cutscene_LoadMusic("trofight", "bl1music.vrf");
    // Triggers left from an earlier piece are dropped first, and the context is set before the
    // queueing, so the hand-over waits on hangar.
    soundext_ClearTriggers();
    if (hangar) soundext_SetTriggerContext(hangar, 1);
    QueueHandOver(hangar, battle);
    soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
    if (battle) xsound_Set_Sound_Keep(battle);
  }
}

// Departures pass to a transition, tour returns fade the kept piece to 0 over 120, and scene 83
// looks up plans by name and fades it over 300. For other scenes nothing is changed here.
void Hangar3_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  const int scene = Scene();
  if (Departure(scene)) {
    CloseDepartureMusic();
  } else if (TourReturn(scene)) {
    if (g_hangar3MusicState.music) soundext_FadeVolume(g_hangar3MusicState.music, 0, 120);
  } else if (scene == 83) {
    VarnelSound* plans = xsound_Find_Gmid("plans");
    if (plans) soundext_FadeVolume(plans, 0, 300);
  }
}

int16_t KsHangar3_RunView(VarnelResFile* library, int32_t flag) {
  return KsViewContinuation_RunView(&g_hangar3Finish, library, nullptr, flag);
}
