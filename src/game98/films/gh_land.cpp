/*
 * Plays a film over a fixed backdrop, redrawing only what moved. The callback hands the shared
 * helper three functions: one stamps backdrop actors into a 320x200 buffer, one gathers the bounds
 * of moving actors, and one plays cues. Each frame begins with the background actor's user
 * function, and its draw then copies the previous dirty area back from the buffer, which wipes the
 * moving actors from their old places. The close actor ends the dirty frame.
 */
#include "game98/films/gh_land.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_ghlandFilm;
VarnelHandle g_ghlandBackgroundHandle;
VarnelActor* g_ghlandBackgroundActor;
VarnelActor* g_ghlandCloseActor;
VarnelRect g_ghlandCurrentDirtyRect;
VarnelRect g_ghlandPreviousDirtyRect;
StationMusicState g_ghlandMusicState;
const char* g_ghlandSubtitle = "";
const KsFilmFinish g_ghlandFinish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                     {&g_ghlandBackgroundHandle, nullptr}, nullptr, nullptr};

namespace {
// Every dirty-frame helper call below must get this same pair, since the begin, gather and close
// steps work on shared rects.
const CutsceneDirty kDirty = {&g_ghlandCurrentDirtyRect, &g_ghlandPreviousDirtyRect};
}  // namespace

void GhLand_Play(ShellContext*) {
  VarnelDisplay_SetLowResolutionMode(1);
  static const CutsceneSubtitle kSubtitle[1] = {{4, 60, 40, 20, 47, 0}};
  Cutscene_AddSubtitles(&g_ghlandSubtitle, kSubtitle, 1);
  VarnelResFile* library = xres_Open_Resource("ghland.vrf");
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  xrect_Clear_Rect(&g_ghlandCurrentDirtyRect);
  // One byte per pixel, 64000 in all. It has to be allocated before the film is loaded, because
  // the film's callback stamps into it, and it starts cleared so that places no actor covers are
  // 0.
  g_ghlandBackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  g_ghlandFilm = Cutscene_LoadFilm(library, "ghland_f", GhLand_film_Callback);
  g_ghlandBackgroundActor = Cutscene_AddCustomActor(200, GhLand_user_Background, GhLand_draw_Background);
  g_ghlandCloseActor = Cutscene_AddCustomActor(-200, GhLand_user_Close, KsCutscene_DrawCloseOnRefresh);
  xview_Set_View_Update_Function(GhLand_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) GhLand_OpenMusic(library, g_ghlandFilm);
  GhLand_LoadSoundEffects(library);
  KsGhLand_RunView(library);
}

void GhLand_end_View(int32_t) { Cutscene_ExitRule(g_ghlandFilm, 163, shipext_Get_Pending_Medal_Scene(), 0); }

int16_t GhLand_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, GhLand_film_Actor_To_Background, GhLand_user_DirtyBounds,
                                    GhLand_user_Sound);
}

int16_t GhLand_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_ghlandBackgroundHandle, 320, 200);
}

void GhLand_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void GhLand_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  // The backdrop does not scroll, so it goes back at 0, 0 and only the previous rect is copied.
  // Skipping this would leave trails behind the actors.
  if (refresh) Cutscene_RestoreBackdrop(g_ghlandBackgroundHandle, 320, 200, &g_ghlandPreviousDirtyRect, 0, 0);
}

void GhLand_user_DirtyBounds(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty, actor); }

void GhLand_user_Close(VarnelActor* actor, int32_t) {
  // Passes the actor along with the end state, where the explosion film passes null.
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_ghlandFilm));
}

void GhLand_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) GhLand_PlaySoundCue(actor->user2);
}

void GhLand_PlaySoundCue(int32_t cue) {
  // Effect 43 must be the one GhLand_LoadSoundEffects loads. Both places test the preference, so
  // with effects off nothing is loaded or played.
  if (cue == 1 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(43);
}

int32_t GhLand_LoadSoundEffects(VarnelResFile*) {
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) soundext_LoadSfx(43, 0, nullptr, 0);
  return enabled;
}

void GhLand_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_ghlandMusicState.music_film = film;
  g_ghlandMusicState.music = Cutscene_FindOrStartMusic("hegemon", "ghmusic.vrf", 61, 0);
  // The bay uses the same tune with a callback that reads the bay's own film. If the tune is still
  // the one from that scene, this puts a neutral function in its place.
  if (g_ghlandMusicState.music) xsound_Set_Sound_User_Function(g_ghlandMusicState.music, Cutscene_IgnoreSoundEvent);
}

int16_t KsGhLand_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_ghlandFinish, library, nullptr, 0);
}
