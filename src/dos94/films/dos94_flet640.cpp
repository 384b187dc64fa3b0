/*
 * Plays one of four fleet films, picked by the current scene number, by filling a Dos94FilmPlan
 * and handing it to Dos94Film_Play. In the slow class a backdrop block is made, stamp actors are
 * painted into it as the film loads, and each frame last frame's dirty area is copied back from
 * it; at full speed the film plays plain, without a backdrop. The global backdrop handle links the
 * two halves: the film callback chooses its code table by it, so the block has to exist before the
 * film loads.
 */
#include "dos94/films/dos94_flet640.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/flet640.h"
#include "game98/films/gh_land.h"
#include "game98/frontend/shellext.h"
#include "varnel/xrect.h"

namespace {

struct Fleet {
  int16_t scene;
  const char* slow_film;
  const char* fast_film;
  const char* caption;  // the location
  CutsceneSubtitle place;
};
const Fleet kFleets[] = {
    {82, "totour_s", "totour_f", "Arriving at the cruiser", {4, 60, 20, 36, 16}},
    {85, "con_s", "con_f", "Arriving at the medical ship", {4, 60, 20, 16, 16}},
    {86, "hegf_s", "hegf_f", "Arriving at the enemy flagship", {4, 60, 20, 180, 16}},
    {188, "plans3_s", "plans3_f", "The enemy fleet heads for the planet", {4, 60, 50, 180, 16}},
};

const Fleet* FleetOf(int scene) {
  for (const Fleet& f : kFleets)
    if (f.scene == scene) return &f;
  return nullptr;
}

void BeforeFilm(int) {
  if (const Fleet* fleet = FleetOf(shellext_Get_Cur_Scene()))
    Cutscene_AddSubtitlesInFont(&fleet->caption, &fleet->place, 1, 0);
  // The rectangle is a global that outlives a film, so an earlier play's area is wiped even when
  // the scene has no row and no caption.
  xrect_Clear_Rect(&g_flet640CurrentDirtyRect);
}

void AfterActors(VarnelResFile* library) { GhLand_LoadSoundEffects(library); }

}  // namespace

int16_t Dos94_Flet640_Play(ShellContext* shell) {
  // The DOS front end stays on its 320x200 viewport; the slow form's view
  // is given back its erasing and its whole frame.
  static const KsFilmFinish finish = [] {
    // Built once, on the first call, and static because the plan only points at it. handles[0]
    // takes the address of the handle, not its value, so a block made by a later play is reached
    // too.
    KsFilmFinish f = Dos94Film_WithDosClose(g_flet640Finish, Dos94_Flet640_CloseMusic);
    f.view = KS_VIEW_RESET;
    f.low_res_off = 0;
    f.handles[0] = &g_flet640BackgroundHandle;
    return f;
  }();
  const Fleet* fleet = FleetOf(shellext_Get_Cur_Scene());
  // The same threshold as in the plan below, so that `plain` agrees with the film and backdrop
  // chosen by Dos94Film_Play.
  const int slow = Dos94Film_IsSlow(1);
  Dos94FilmPlan plan = {};
  plan.library = "fleets.vrf";
  plan.slow_threshold = 1;
  plan.slow_film = fleet ? fleet->slow_film : nullptr;
  plan.fast_film = fleet ? fleet->fast_film : nullptr;
  plan.callback = Dos94_Flet640_film_Callback;
  plan.film = &g_flet640Film;
  plan.plain = !slow;
  plan.backdrop_only_slow = 1;
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_flet640BackgroundHandle;
  plan.backdrop_actor = &g_flet640BackgroundActor;
  plan.backdrop_user = Flet640_user_Background;
  plan.backdrop_draw = Dos94_Flet640_draw_Background;
  plan.close_actor = &g_flet640CloseActor;
  plan.close_user = Flet640_user_Close;
  plan.close_draw = KsCutscene_DrawCloseOnRefresh;
  plan.end_view = Flet640_end_View;
  plan.open_music = Flet640_OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &finish;
  return Dos94Film_Play(plan, shell);
}

int16_t Dos94_Flet640_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  static const Dos94FilmCodes fast = {nullptr, nullptr, GhLand_user_Sound, nullptr, 0};
  static const Dos94FilmCodes slow = {Dos94_Flet640_film_Actor_To_Background, Flet640_user_DirtyBounds,
                                      GhLand_user_Sound, nullptr, 0};
  // A handle of 0 picks the table without stamp and dirty functions, so no actor is drawn into a
  // block that does not exist.
  return Dos94Film_Callback(film, object, g_flet640BackgroundHandle > 0 ? slow : fast);
}

int16_t Dos94_Flet640_film_Actor_To_Background(VarnelActor* actor) {
  return Dos94Film_StampActor(actor, g_flet640BackgroundHandle, 0);
}

void Dos94_Flet640_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                   int16_t refresh) {
  Dos94Film_DrawBackdrop(g_flet640BackgroundHandle, &g_flet640PreviousDirtyRect, refresh);
}

// Only the cruiser's arrival ends its music.
void Dos94_Flet640_CloseMusic(void) {
  // As 125 is not below 0, the priority is set after the fade of 120, not dropped before it.
  if (shellext_Get_Cur_Scene() == 82) Dos94Film_CloseMusic("plans", 120, 125);
}
