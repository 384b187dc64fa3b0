/*
 * Plays a plain film with one subtitle, one sound cue and music, with no backdrop buffer or dirty
 * rects of its own. GhDone_Play loads the film, whose callback turns actors with user1 50 into cue
 * players, then opens music and effects as the preferences allow and runs the view.
 * GhDone_end_View names scene 161, the station's bay, as the one to follow.
 */
#include "game98/films/gh_done.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

VarnelFilm* g_ghdoneFilm;
StationMusicState g_ghdoneMusicState;
const char* g_ghdoneSubtitle = "";
const KsFilmFinish g_ghdoneFinish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_KEEP, 1, -1, 0, -1, 0,
                                     {nullptr, nullptr}, nullptr, nullptr};

void GhDone_Play(ShellContext*) {
  VarnelDisplay_SetLowResolutionMode(1);
  static const CutsceneSubtitle kSubtitle[1] = {{4, 60, 30, 186, 16, 0}};
  // The count must match both the table and the number of text pointers, here one of each.
  Cutscene_AddSubtitles(&g_ghdoneSubtitle, kSubtitle, 1);
  VarnelResFile* library = xres_Open_Resource("ghdone.vrf");
  g_ghdoneFilm = Cutscene_LoadFilm(library, "ghdone_f", GhDone_film_Callback);
  if (ShellPreferences_GetMusicEnabled()) GhDone_OpenMusic(library, g_ghdoneFilm);
  GhDone_LoadSoundEffects();
  xview_Set_View_Update_Function(GhDone_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsGhDone_RunView(library);
}

void GhDone_end_View(int32_t) { Cutscene_ExitRule(g_ghdoneFilm, 161, shipext_Get_Pending_Medal_Scene(), 0); }

int16_t GhDone_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (actor && actor->user1 == 50) actor->user_function = GhDone_user_Sound;
  return 0;
}

void GhDone_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) GhDone_PlaySoundCue(actor->user2);
}

void GhDone_PlaySoundCue(int32_t cue) {
  // Effect 0 is a real effect, the one GhDone_LoadSoundEffects loads, and does not mean silence.
  // Cues other than 1 are ignored.
  if (cue == 1 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(0);
}

int32_t GhDone_LoadSoundEffects(void) {
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) soundext_LoadSfx(0, 0, nullptr, 0);
  return enabled;
}

void GhDone_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_ghdoneMusicState.music_film = film;
  VarnelSound* music = Cutscene_FindOrStartMusic("hegemon", "ghmusic.vrf", -1, 0);
  g_ghdoneMusicState.music = music;
  if (!music) return;
  // The hook is set as soon as the tune is found or started, whereas the bay waits for a frame of
  // its film. Without a tune the return above skips both calls.
  soundext_SetHook(music, 0, 1, 0);
  xsound_Set_Sound_User_Function(music, Cutscene_IgnoreSoundEvent);
}

int16_t KsGhDone_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_ghdoneFinish, library, nullptr, 0);
}
