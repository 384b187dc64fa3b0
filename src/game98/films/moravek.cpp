/*
 * Plays a 320 by 200 film over a backdrop, with subtitles, music and one spoken line. Its frames
 * follow the usual dirty-area path, but an actor in the film can also ask for the whole canvas to
 * be redrawn. That request travels through user1 of the background actor: cleared as the frame
 * opens, set by a moving actor, and read by the closing and drawing functions. The three steps
 * must therefore run in that order within a frame.
 */
#include "game98/films/moravek.h"

#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xview.h"

VarnelFilm* g_moravekFilm;
VarnelHandle g_moravekBackgroundHandle;
VarnelActor* g_moravekBackgroundActor;
VarnelActor* g_moravekCloseActor;
VarnelRect g_moravekCurrentDirtyRect;
VarnelRect g_moravekPreviousDirtyRect;
CutsceneMusicState g_moravekMusicState;
VarnelSound* g_moravekSpeech;
const char* g_moravekSubtitles[2] = {"", ""};
const KsFilmFinish g_moravekFinish = {nullptr, nullptr, 0, KS_SFX_RECHECK, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                      {&g_moravekBackgroundHandle, nullptr}, nullptr, nullptr};

namespace {
const CutsceneDirty kDirty = {&g_moravekCurrentDirtyRect, &g_moravekPreviousDirtyRect};

// A missing background actor counts as no request, so the normal partial redraw is used.
int FullRedraw(void) { return g_moravekBackgroundActor && g_moravekBackgroundActor->user1; }
}  // namespace

void Moravek_Play(ShellContext*) {
  static const CutsceneSubtitle kSubtitles[2] = {{4, 79, 80, 130, 50}, {4, 79, 90, 140, 50}};
  VarnelDisplay_SetLowResolutionMode(1);
  Cutscene_AddSubtitlesInFont(g_moravekSubtitles, kSubtitles, 2, 0);
  VarnelResFile* library = xres_Open_Resource("moravek.vrf");
  // The backdrop comes before the film because Moravek_film_Callback stamps actors into it.
  g_moravekBackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  xcanvas_Erase_Canvas();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  xrect_Clear_Rect(&g_moravekCurrentDirtyRect);
  g_moravekBackgroundActor = Cutscene_AddCustomActor(200, Moravek_user_Background, Moravek_draw_Background);
  // No draw function: the film does not end on a blank frame.
  g_moravekCloseActor = Cutscene_AddCustomActor(-200, Moravek_user_Close, nullptr);
  g_moravekFilm = Cutscene_LoadFilm(library, "ghdn4b_f", Moravek_film_Callback);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  xview_Set_View_Update_Function(Moravek_end_View);
  if (ShellPreferences_GetMusicEnabled()) Moravek_OpenMusic(library, g_moravekFilm);
  Moravek_LoadSpeech();
  KsMoravek_RunView(library);
}

// Scene 165 follows when the film runs out; a skip leads to the pending tour cutscene instead.
void Moravek_end_View(int32_t) { Cutscene_ExitRule(g_moravekFilm, 165, shipext_Get_Pending_Tour_Cutscene(), 0); }

int16_t Moravek_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, Moravek_film_Actor_To_Background, Moravek_user_DirtyActor,
                                    Moravek_user_SoundCue);
}

// The stamp is clipped to the backdrop as well as to the actor's frame: a
// frame reaching past the backdrop would otherwise be drawn outside it.
int16_t Moravek_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_moravekBackgroundHandle, 320, 200);
}

void Moravek_user_Background(VarnelActor* actor, int32_t view_time) {
  Cutscene_BeginDirtyFrame(kDirty, view_time);
  // Cleared every frame, so full redraws last only as long as an actor keeps asking for them.
  if (actor) actor->user1 = 0;
}

void Moravek_user_DirtyActor(VarnelActor* actor, int32_t) {
  Cutscene_AccumulateDirty(kDirty, actor);
  // On a moving actor a nonzero user2 is the request for a full redraw; on a sound actor the same
  // field is the cue number.
  if (actor && actor->user2 && g_moravekBackgroundActor) g_moravekBackgroundActor->user1 = 1;
}

// The full-redraw request stands where the other films pass their ended flag, so here the end of
// the film does not by itself widen the closing area.
void Moravek_user_Close(VarnelActor*, int32_t) { Cutscene_CloseDirtyFrame(kDirty, nullptr, FullRedraw()); }

void Moravek_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                             int16_t refresh) {
  if (!refresh) return;
  // On a full redraw the canvas is blanked and the backdrop is not copied, so the picture is
  // whatever the actors then draw.
  if (FullRedraw())
    xcanvas_Erase_Canvas();
  else
    Cutscene_RestoreBackdrop(g_moravekBackgroundHandle, 320, 200, &g_moravekPreviousDirtyRect, 0, 0);
}

void Moravek_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  Cutscene_OpenFilmMusic(&g_moravekMusicState, film, "hegemon", "ghmusic.vrf", 97, 0, Moravek_user_Music);
}

// The music steps back under the commander's words; without effects there
// are none.
void Moravek_user_Music(VarnelSound* music, int32_t) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  const int frame = Cutscene_MusicFrame(&g_moravekMusicState);
  // The volume goes down to 94 at film frame 5 and back up to 128 at frame 40, each fade given a
  // length of 120.
  if (frame == 5) soundext_FadeVolume(music, 94, 120);
  if (frame == 40) soundext_FadeVolume(music, 128, 120);
}

void Moravek_LoadSpeech(void) {
  // Set to null when effects are off, so that a pointer from an earlier showing is not used again.
  g_moravekSpeech = ShellPreferences_GetSfxEnabled() ? soundext_LoadSpeech(30, 0, nullptr) : nullptr;
}

void Moravek_user_SoundCue(VarnelActor* actor, int32_t) {
  if (actor) Moravek_PlaySoundCue(actor->user2);
}

void Moravek_PlaySoundCue(int32_t cue) {
  // The pointer is tested as well as the setting, because the setting is read afresh here and may
  // have been off when the speech was to be loaded.
  if (cue == 1 && ShellPreferences_GetSfxEnabled() && g_moravekSpeech) soundext_Start_Resource_Voice(g_moravekSpeech);
}

int16_t KsMoravek_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_moravekFinish, library, nullptr, 0);
}
