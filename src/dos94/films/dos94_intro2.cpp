#include "dos94/films/dos94_intro2.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/intro2.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/soundext.h"
#include "varnel/xrect.h"
#include "varnel/xsound.h"

namespace {

// The attack music, with the DOS film's own events.
void OpenMusic(VarnelResFile* library, VarnelFilm* film) {
  Intro2_OpenMusic(library, film);
  if (g_intro2MusicState.music) xsound_Set_Sound_User_Function(g_intro2MusicState.music, Dos94_Intro2_user_Music);
}

void AfterActors(VarnelResFile*) { Intro2_LoadSoundEffects(); }

// The slow form's sky, made before the film loads so that the film's
// stamped actors reach it; its state starts over.
void BeforeFilm(int slow) {
  g_intro2SkyHandle = slow ? Dos94Film_AllocBackdrop(INTRO2_SKY_BYTES) : 0;
  g_intro2ScrollActor = nullptr;
  g_intro2RefreshCount = g_intro2PreviousSkyRow = 0;
  xrect_Clear_Rect(&g_intro2CurrentDirtyRect);
  xrect_Clear_Rect(&g_intro2PreviousDirtyRect);
  xrect_Clear_Rect(&g_intro2FrameRect);
}

}  // namespace

int16_t Dos94_Intro2_Attack(ShellContext* shell) {
  // The slow form turns the view's erasing off: the continuation turns it
  // back on and frees both buffers (a handle of 0 frees nothing).
  static const KsFilmFinish finish = [] {
    KsFilmFinish f = g_intro2Finish;
    f.view = KS_VIEW_RESET;
    f.handles[0] = &g_intro2BackgroundHandle;
    f.handles[1] = &g_intro2SkyHandle;
    return f;
  }();
  const int slow = Dos94Film_IsSlow(2);
  Dos94FilmPlan plan = {};
  plan.library = "intro.vrf";
  plan.slow_threshold = 2;
  plan.slow_film = "intro2_s";
  plan.fast_film = "intro2_f";
  plan.callback = Intro2_film_Callback;
  plan.film = &g_intro2Film;
  plan.plain = !slow;
  plan.backdrop_only_slow = 1;
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_intro2BackgroundHandle;
  plan.backdrop_z = 20;
  plan.close_z = -100;
  plan.backdrop_actor = &g_intro2BackgroundActor;
  plan.backdrop_user = Intro2_user_Background;
  plan.backdrop_draw = Intro2_draw_Background;
  plan.close_actor = &g_intro2CloseActor;
  plan.close_user = Intro2_user_Erase;
  plan.close_draw = Cutscene_DrawConditionalErase;
  plan.end_view = Dos94_Intro2_end_View;
  plan.open_music = OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &finish;
  const int16_t pushed = Dos94Film_Play(plan, shell);
  // A failed push freed the backdrop; the sky is this module's own.
  if (!pushed) Dos94Film_FreeBackdrop(&g_intro2SkyHandle);
  return pushed;
}

// After the exit test this frame's dirty rectangle is emptied: the close
// actor has already handed it on as last frame's.
void Dos94_Intro2_end_View(int32_t) {
  Dos94Film_ExitRule(g_intro2Film, 15, 26);
  xrect_Clear_Rect(&g_intro2CurrentDirtyRect);
}

void Dos94_Intro2_user_Music(VarnelSound* music, int32_t) {
  if (!g_intro2MusicState.film) return;
  switch (g_intro2MusicState.film->current_frame) {
    case 63: soundext_SetHook(music, 0, 2, 0); break;
    case 80: if (ShellPreferences_GetSfxEnabled()) soundext_FadeVolume(music, 110, 180); break;
    case 110: soundext_SetHook(music, 0, 3, 0); break;
    case 155: soundext_SetHook(music, 0, 4, 0); break;
    case 260: soundext_FadeVolume(music, 128, 60); break;
    default: break;
  }
}
