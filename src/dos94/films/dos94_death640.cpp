/*
 * Plays the two funeral films, telling them apart by the current scene: 230 is the interior, and
 * other scenes are treated as the exterior. One plan serves both, and whether a backdrop is used
 * decides the callback, the buffer size, the draw function and the finish flag together.
 */
#include "dos94/films/dos94_death640.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/death640.h"
#include "game98/frontend/shellext.h"
#include "varnel/xrect.h"

namespace {

void BeforeFilm(int) {
  xrect_Clear_Rect(&g_death640CurrentDirtyRect);
  g_death640RefreshRequest = 0;
}

void AfterActors(VarnelResFile*) { Death640_LoadSoundEffects(); }

}  // namespace

int16_t Dos94_Death640_Play(ShellContext* shell) {
  // The plan holds a pointer to this copy, which is still needed after this function returns,
  // hence the static storage.
  static const KsFilmFinish finish = Dos94Film_WithDosClose(g_death640Finish, Dos94_Death640_CloseMusic);
  const bool interior = shellext_Get_Cur_Scene() == 230;
  const bool backdrop = interior || Dos94Film_IsSlow(1);
  Dos94FilmPlan plan = {};
  plan.library = "funeral.vrf";
  // A threshold of 0 switches the slow test off, so the interior gets fun1_f and not the
  // exterior's fun2_s.
  plan.slow_threshold = interior ? 0 : 1;
  plan.slow_film = "fun2_s";
  plan.fast_film = interior ? "fun1_f" : "fun2_f";
  plan.callback = backdrop ? Dos94_Death640_film_InteriorCallback : Death640_film_ExteriorCallback;
  plan.film = &g_death640Film;
  plan.backdrop_bytes = backdrop ? (uint32_t)DOS94_FILM_BACKDROP_BYTES : 0u;
  plan.backdrop = &g_death640BackgroundHandle;
  plan.backdrop_actor = &g_death640BackgroundActor;
  plan.backdrop_user = Death640_user_Background;
  plan.plain = !backdrop;
  // Without a draw function Dos94Film_Play makes neither the backdrop actor nor the close actor.
  plan.backdrop_draw = backdrop ? Dos94_Death640_draw_Background : nullptr;
  plan.close_actor = &g_death640CloseActor;
  plan.close_user = Death640_user_Close;
  plan.close_draw = KsCutscene_DrawCloseOnRefresh;
  plan.end_view = Dos94_Death640_end_View;
  plan.open_music = Death640_OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &finish;
  // Without a backdrop there is nothing to free and no view to restore.
  plan.finish_flag = backdrop ? 0 : 1;
  return Dos94Film_Play(plan, shell);
}

int16_t Dos94_Death640_film_InteriorCallback(VarnelFilm* film, VarnelFilmObject* object) {
  static const Dos94FilmCodes codes = {Dos94_Death640_film_Actor_To_Background, Death640_user_DirtyBounds,
                                       Death640_user_Sound, nullptr, 0};
  return Dos94Film_Callback(film, object, codes);
}

int16_t Dos94_Death640_film_Actor_To_Background(VarnelActor* actor) {
  return Dos94Film_StampActor(actor, g_death640BackgroundHandle, 0);
}

void Dos94_Death640_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                    int16_t refresh) {
  Dos94Film_DrawBackdrop(g_death640BackgroundHandle, &g_death640PreviousDirtyRect, refresh);
}

// The interior leads to the exterior, 231, unless it is skipped; the exterior goes to 28 either
// way.
void Dos94_Death640_end_View(int32_t) {
  const bool interior = shellext_Get_Cur_Scene() == 230;
  Dos94Film_ExitRule(g_death640Film, interior ? 231 : 28, 28);
}

// The interior's music goes on into the exterior.
void Dos94_Death640_CloseMusic(void) {
  // The negative last argument makes Dos94Film_CloseMusic set the priority to 0 before the fade.
  if (shellext_Get_Cur_Scene() != 230) Dos94Film_CloseMusic("death", 300, -1);
}
