/*
 * Plays the medical film through Dos94Film_Play, with one film and a backdrop for all systems. The
 * 1998 module supplies the dirty tracking, sound cues, exit test and shared state; this module
 * supplies the stamping and drawing of the DOS backdrop and its own music close.
 */
#include "dos94/films/dos94_med640.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/med640.h"
#include "varnel/xrect.h"
#include "varnel/xtimer.h"

namespace {

void BeforeFilm(int) {
  xrect_Clear_Rect(&g_med640CurrentDirtyRect);
  // These globals outlive a showing, so the motion is set back to zero before the film starts.
  g_med640MotionX = g_med640MotionY = 0;
}

void AfterActors(VarnelResFile*) {
  xtimer_Set_FrameRatePreset(1);
  Med640_LoadSoundEffects(nullptr);
}

}  // namespace

int16_t Dos94_Med640_Play(ShellContext* shell) {
  // Built once from the 1998 finish, with this module's music close, and static because the plan
  // holds its address.
  static const KsFilmFinish finish = Dos94Film_WithDosClose(g_med640Finish, Dos94_Med640_CloseMusic);
  Dos94FilmPlan plan = {};
  plan.library = "medical.vrf";
  plan.fast_film = "medic_f";
  plan.callback = Dos94_Med640_film_Callback;
  plan.film = &g_med640Film;
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_med640BackgroundHandle;
  plan.backdrop_actor = &g_med640BackgroundActor;
  plan.backdrop_user = Med640_user_Background;
  plan.backdrop_draw = Dos94_Med640_draw_Background;
  plan.close_actor = &g_med640CloseActor;
  plan.close_user = Med640_user_Close;
  plan.close_draw = KsCutscene_DrawCloseOnRefresh;
  plan.end_view = Med640_end_View;
  plan.open_music = Med640_OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &finish;
  return Dos94Film_Play(plan, shell);
}

int16_t Dos94_Med640_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  static const Dos94FilmCodes codes = {Dos94_Med640_film_Actor_To_Background, Med640_user_DirtyActor,
                                       Med640_user_SoundCue, nullptr, 1};
  return Dos94Film_Callback(film, object, codes);
}

int16_t Dos94_Med640_film_Actor_To_Background(VarnelActor* actor) {
  return Dos94Film_StampActor(actor, g_med640BackgroundHandle, 0);
}

void Dos94_Med640_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                  int16_t refresh) {
  // Uses the previous frame's dirty rectangle, the area where moving actors were last drawn.
  Dos94Film_DrawBackdrop(g_med640BackgroundHandle, &g_med640PreviousDirtyRect, refresh);
}

void Dos94_Med640_CloseMusic(void) { Dos94Film_CloseMusic("rescue", 400, -1); }
