/*
 * Plays a film over black, repainting only the area that changed. GhBoom_Play clears the dirty
 * rect and loads the film, whose callback gives moving actors a bounds function and cue actors a
 * sound function. Each frame the background actor begins the dirty frame, the moving actors add
 * their rects, and the close actor finishes it. The finish record names GhBoom_CloseSoundEffects,
 * so the effects loaded here are let go through that record and not by GhBoom_Play.
 */
#include "game98/films/gh_boom.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xpaint.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_ghboomFilm;
VarnelActor* g_ghboomBackgroundActor;
VarnelActor* g_ghboomCloseActor;
VarnelRect g_ghboomCurrentDirtyRect;
VarnelRect g_ghboomPreviousDirtyRect;
StationMusicState g_ghboomMusicState;
const char g_ghboomMusicName[] = "victory";
const char g_ghboomMusicFilename[] = "tvmusic.vrf";
const KsFilmFinish g_ghboomFinish = {GhBoom_CloseSoundEffects, nullptr, 0, KS_SFX_KEEP, KS_VIEW_RESET, 1, -1, 0, -1,
                                     0, {nullptr, nullptr}, nullptr, nullptr};

namespace {
// Pairs the two rects by address, so the shared cutscene helpers update the globals themselves.
const CutsceneDirty kDirty = {&g_ghboomCurrentDirtyRect, &g_ghboomPreviousDirtyRect};
}  // namespace

void GhBoom_Play(ShellContext*) {
  VarnelDisplay_SetLowResolutionMode(1);
  VarnelResFile* library = xres_Open_Resource("ghboom.vrf");
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  // Globals keep their values between showings, so a rect left from an earlier run has to go
  // before actors add to it.
  xrect_Clear_Rect(&g_ghboomCurrentDirtyRect);
  g_ghboomFilm = Cutscene_LoadFilm(library, "ghboom_f", GhBoom_film_Callback);
  g_ghboomBackgroundActor = Cutscene_AddCustomActor(200, GhBoom_user_Background, GhBoom_draw_Background);
  // No draw function: the last frame is not blanked.
  g_ghboomCloseActor = Cutscene_AddCustomActor(-200, GhBoom_user_Close, nullptr);
  if (ShellPreferences_GetMusicEnabled()) GhBoom_OpenMusic(library, g_ghboomFilm);
  GhBoom_LoadSoundEffects();
  xview_Set_View_Update_Function(GhBoom_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsGhBoom_RunView(library);
}

void GhBoom_end_View(int32_t) { Cutscene_ExitRule(g_ghboomFilm, 171, shipext_Get_Pending_Medal_Scene(), 0); }

int16_t GhBoom_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  // user1 tells what an actor is for: 10 is tracked for redrawing, 50 carries a sound cue number
  // in user2. Other actors keep the behaviour the film gave them.
  if (actor && actor->user1 == 10) actor->user_function = GhBoom_user_DirtyBounds;
  if (actor && actor->user1 == 50) actor->user_function = GhBoom_user_Sound;
  return 0;
}

void GhBoom_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

// What moved is filled with black: the explosion's moving actors leave
// black behind them.
void GhBoom_draw_Background(VarnelActor*, const VarnelRect* view_frame, const VarnelRect*, int16_t, int16_t,
                            int16_t refresh) {
  // No backdrop buffer exists to copy from, so the frame is simply painted with colour 0.
  if (refresh && view_frame) xpaint_Paint_Clipped_Rect(view_frame, 0);
}

void GhBoom_user_DirtyBounds(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty, actor); }

// The helper gets null in place of the actor, and user1 is set to 0 even when the film has ended,
// so this actor never carries an end mark.
void GhBoom_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, nullptr, Cutscene_FilmEnded(g_ghboomFilm));
  if (actor) actor->user1 = 0;
}

void GhBoom_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) GhBoom_PlaySoundCue(actor->user2);
}

// Cue 1 plays effect 13 and cue 2 effect 6, the same two that GhBoom_LoadSoundEffects loads; a new
// cue needs a line in both. Other cue numbers are silent.
void GhBoom_PlaySoundCue(int32_t cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  if (cue == 1) soundext_Play_SFX(13);
  if (cue == 2) soundext_Play_SFX(6);
}

void GhBoom_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_ghboomMusicState.music_film = film;
  // No user function is put on the tune, so nothing here reacts to the film's frames while it
  // plays.
  g_ghboomMusicState.music = Cutscene_FindOrStartMusic(g_ghboomMusicName, g_ghboomMusicFilename, -1, 0);
}

int32_t GhBoom_LoadSoundEffects(void) {
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) {
    soundext_LoadSfx(13, 0, nullptr, 0);
    soundext_LoadSfx(6, 0, nullptr, 0);
  }
  return enabled;
}

void GhBoom_CloseSoundEffects(void) {
  if (ShellPreferences_GetSfxEnabled()) soundext_ResetSfxCache(1);
}

int16_t KsGhBoom_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_ghboomFinish, library, nullptr, 0);
}
