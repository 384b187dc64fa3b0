/*
 * Plays a film on a canvas that is erased where things moved, with no stored picture behind it.
 * KLogo_KLogo loads the film, adds one actor that opens each frame's dirty area and one that
 * closes it, and then hands control to the shared view runner. In between, film actors add their
 * own areas to the rectangles behind kDirty, while others fire sound cues. The film pointer has to
 * be set before the view runs, since the exit rule and the closing actor both read it.
 */
#include "game98/films/klogo.h"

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
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_klogoFilm;
VarnelActor* g_klogoUpdateActor;
VarnelActor* g_klogoCloseActor;
VarnelRect g_klogoCurrentDirtyRect;
VarnelRect g_klogoPreviousDirtyRect;
VarnelSound* g_klogoMusic;
VarnelFilm* g_klogoMusicFilm;
const char g_klogoMusicName[] = "runs2";
const char g_klogoMusicResourceName[] = "bl4music.vrf";
const KsFilmFinish g_klogoFinish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 0, -1, 0, -1, 0,
                                    {nullptr, nullptr}, nullptr, nullptr};

namespace {
const CutsceneDirty kDirty = {&g_klogoCurrentDirtyRect, &g_klogoPreviousDirtyRect};
}  // namespace

void KLogo_KLogo(ShellContext*) {
  VarnelResFile* library = xres_Open_Resource("klogo.vrf");
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  // The rectangle is a global, so without this a second showing would start with the area left by
  // the first.
  xrect_Clear_Rect(&g_klogoCurrentDirtyRect);
  g_klogoFilm = Cutscene_LoadFilm(library, "klogo640", KLogo_film_Callback);
  // No backdrop buffer: the dirty area is erased instead of restored.
  g_klogoUpdateActor = Cutscene_AddCustomActor(200, KLogo_user_BeginDirtyFrame, Cutscene_DrawEraseViewClip);
  g_klogoCloseActor = Cutscene_AddCustomActor(-200, KLogo_user_Close, KsCutscene_DrawCloseOnRefresh);
  KLogo_OpenMusic(library, g_klogoFilm);
  KLogo_LoadSoundEffects();
  xview_Set_View_Update_Function(KLogo_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsKLogo_RunView(library);
}

void KLogo_end_View(int32_t) { Cutscene_ExitRule(g_klogoFilm, 25, 26, 1); }

int16_t KLogo_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  // user1 picks the actor's job: 10 for redrawn actors, 50 for sound actors. Any other value
  // leaves user_function as it was.
  if (actor && actor->user1 == 10) actor->user_function = KLogo_user_AccumulateDirtyRect;
  if (actor && actor->user1 == 50) actor->user_function = KLogo_user_Sound;
  return 0;
}

void KLogo_user_BeginDirtyFrame(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void KLogo_user_AccumulateDirtyRect(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty, actor); }

void KLogo_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_klogoFilm));
}

void KLogo_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  // Stored before the music starts, because KLogo_user_Music reads the current frame from it.
  g_klogoMusicFilm = film;
  g_klogoMusic = Cutscene_FindOrStartMusic(g_klogoMusicName, g_klogoMusicResourceName, -1, 0);
  if (g_klogoMusic) xsound_Set_Sound_User_Function(g_klogoMusic, KLogo_user_Music);
}

void KLogo_user_Music(VarnelSound* music, int32_t) {
  if (g_klogoMusicFilm && g_klogoMusicFilm->current_frame == 1) soundext_SetHook(music, 0, 1, 0);
}

int32_t KLogo_LoadSoundEffects(void) {
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) {
    soundext_LoadSfx(14, 0, nullptr, 0);
    soundext_LoadSfx(15, 0, nullptr, 0);
  }
  return enabled;
}

void KLogo_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) KLogo_HandleSoundAction(actor->user2);
}

// Cue 1 plays effect 14 and cue 2 plays effect 15, the two that KLogo_LoadSoundEffects asks for;
// other cues are silent.
void KLogo_HandleSoundAction(int32_t cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  if (cue == 1) soundext_Play_SFX(14);
  if (cue == 2) soundext_Play_SFX(15);
}

int16_t KsKLogo_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_klogoFinish, library, nullptr, 0);
}
