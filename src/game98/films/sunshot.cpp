/*
 * Shows one film on a 640x480 picture with a single sound effect. SunShot_Play allocates the
 * backdrop buffer, loads the film, adds a close actor and hands the library to the view
 * continuation. The film callback sorts actors by their first user word: 10 is drawn into the
 * shared backdrop and then shown from it, 50 gets the sound function. The close actor records in
 * its own first user word whether the film has ended, while the view update function applies the
 * exit rule.
 */
#include "game98/films/sunshot.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/soundext.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_sunshotFilm;
VarnelActor* g_sunshotCloseActor;
VarnelHandle g_sunshotBackgroundHandle;
const char g_sunshotFilmName[] = "sunshot1";
const char g_sunshotResourceFilename[] = "sunshot.vrf";
const KsFilmFinish g_sunshotFinish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 0, -1, 0, -1, 0,
                                      {&g_sunshotBackgroundHandle, nullptr}, nullptr, nullptr};

void SunShot_Play(ShellContext*) {
  VarnelResFile* library = xres_Open_Resource(g_sunshotResourceFilename);
  // One byte per pixel. The buffer must exist before the film is loaded, since the film callback
  // draws the snapshot actors into it.
  g_sunshotBackgroundHandle = xmemhdl_Alloc_Clear_Handle(640 * 480, 0);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  g_sunshotFilm = Cutscene_LoadFilm(library, g_sunshotFilmName, SunShot_film_Callback);
  g_sunshotCloseActor = Cutscene_AddCustomActor(-200, SunShot_user_Close, KsCutscene_DrawClose);
  xview_Set_View_Update_Function(SunShot_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  Cutscene_EnsureTroFightMusic(library, g_sunshotFilm);
  SunShot_LoadSounds();
  KsSunshot_RunView(library);
}

void SunShot_user_Close(VarnelActor* actor, int32_t) {
  if (actor) actor->user1 = (int16_t)Cutscene_FilmEnded(g_sunshotFilm);
}

// Not an intro rule: keys leave this shot in every playback mode.
void SunShot_end_View(int32_t) { Cutscene_ExitRule(g_sunshotFilm, 21, 26, 0); }

int16_t SunShot_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  if (actor->user1 == 10) {
    SunShot_ActorToBackground(actor);
    actor->draw_function = SunShot_draw_Background;
  } else if (actor->user1 == 50) {
    actor->user_function = SunShot_user_Sound;
  }
  return 0;
}

int16_t SunShot_ActorToBackground(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_sunshotBackgroundHandle, 640, 480);
}

// The snapshot actor shows the whole buffer picture placed at its position.
void SunShot_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect*, int16_t,
                             int16_t, int16_t refresh) {
  if (!refresh || !actor || !view_frame) return;
  // Picture position minus view origin gives the canvas position: an actor at x 100 in a view
  // whose left is 40 lands at 60.
  Cutscene_RestoreBackdrop(g_sunshotBackgroundHandle, 640, 480, view_frame, (int16_t)(actor->x - view_frame->left),
                           (int16_t)(actor->y - view_frame->top));
}

int32_t SunShot_LoadSounds(void) {
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  // The value returned is the preference, not whether this load worked.
  if (enabled) soundext_LoadSfx(0, 0, nullptr, 1);
  return enabled;
}

void SunShot_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) SunShot_PlaySoundAction(actor->user2);
}

void SunShot_PlaySoundAction(int32_t cue) {
  // Only cue 1 sounds; effect 0 is the one SunShot_LoadSounds loads, under the same preference.
  if (cue == 1 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(0);
}

int16_t KsSunshot_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_sunshotFinish, library, nullptr, 0);
}
