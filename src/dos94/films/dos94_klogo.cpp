/*
 * Plays the game logo through Dos94Film_Play, using the 1998 module's film callback, actor
 * functions, music and sounds, and supplying its own exit scenes: 25 to continue, 26 to skip.
 */
#include "dos94/films/dos94_klogo.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/klogo.h"
#include "varnel/xrect.h"

namespace {
void BeforeFilm(int) { xrect_Clear_Rect(&g_klogoCurrentDirtyRect); }
void AfterActors(VarnelResFile*) { KLogo_LoadSoundEffects(); }
}  // namespace

int16_t Dos94_KLogo_KLogo(ShellContext* shell) {
  // Fields not set below stay zero or null. No slow film and no backdrop buffer are named, so
  // there is one film for all systems.
  Dos94FilmPlan plan = {};
  plan.library = "klogo.vrf";
  plan.fast_film = "klogo_f";
  plan.callback = KLogo_film_Callback;
  plan.film = &g_klogoFilm;
  plan.backdrop_actor = &g_klogoUpdateActor;
  plan.backdrop_user = KLogo_user_BeginDirtyFrame;
  plan.backdrop_draw = Cutscene_DrawEraseViewClip;
  plan.close_actor = &g_klogoCloseActor;
  plan.close_user = KLogo_user_Close;
  plan.close_draw = KsCutscene_DrawCloseOnRefresh;
  plan.end_view = Dos94_KLogo_end_View;
  plan.open_music = KLogo_OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &g_klogoFinish;
  return Dos94Film_Play(plan, shell);
}

void Dos94_KLogo_end_View(int32_t) { Dos94Film_ExitRule(g_klogoFilm, 25, 26); }
