/*
 * Plays one of two rescue films through Dos94Film_Play, almost wholly with the 1998 module's
 * callbacks. Whether the scene is 220 decides both the film and its pair of captions, so picture
 * and text stay matched.
 */
#include "dos94/films/dos94_rescue64.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/rescue64.h"
#include "game98/frontend/shellext.h"
#include "varnel/xrect.h"

namespace {

bool Found(void) { return shellext_Get_Cur_Scene() == 220; }

// Who finds the pilot, in two lines each.
const char* const kCaptions[4] = {"Rescue team: we have him!", "Get him aboard, quickly.", "Enemy patrol: a pilot!",
                                  "Take him to the flagship."};
// Entries pair with kCaptions by index, so both arrays must keep the same order.
const CutsceneSubtitle kPlaces[4] = {
    {3, 20, 200, 8, 14}, {21, 50, 200, 8, 14}, {3, 20, 200, 8, 14}, {21, 50, 220, 8, 14}};

void BeforeFilm(int) {
  // Scene 220 starts at 0 and takes captions 0 and 1; another scene starts at 2 and takes 2 and 3.
  const int first = Found() ? 0 : 2;
  Cutscene_AddSubtitlesInFont(kCaptions + first, kPlaces + first, 2, 0);
  xrect_Clear_Rect(&g_rescue64CurrentDirtyRect);
}

void AfterActors(VarnelResFile* library) { Rescue64_LoadSoundEffects(library, g_rescue64Film); }

}  // namespace

int16_t Dos94_Rescue64_Play(ShellContext* shell) {
  static const KsFilmFinish finish = [] {
    KsFilmFinish f = g_rescue64Finish;
    // The view reset and the backdrop handle are added to a copy, so the 1998 module's own finish
    // does not change.
    f.view = KS_VIEW_RESET;
    f.handles[0] = &g_rescue64BackgroundHandle;
    return f;
  }();
  // Uses the same threshold as plan.slow_threshold, so that the plain flag agrees with the film
  // chosen.
  const int slow = Dos94Film_IsSlow(1);
  Dos94FilmPlan plan = {};
  plan.library = "rescue.vrf";
  plan.slow_threshold = 1;
  plan.slow_film = Found() ? "rescr_s" : "resci_s";
  plan.fast_film = Found() ? "rescr_f" : "resci_f";
  plan.callback = Rescue64_film_Callback;
  plan.film = &g_rescue64Film;
  plan.plain = !slow;
  plan.backdrop_only_slow = 1;
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_rescue64BackgroundHandle;
  plan.backdrop_actor = &g_rescue64BackgroundActor;
  plan.backdrop_user = Rescue64_user_Background;
  plan.backdrop_draw = Rescue64_draw_Background;
  plan.close_actor = &g_rescue64CloseActor;
  plan.close_user = Rescue64_user_Close;
  plan.close_draw = KsCutscene_DrawCloseOnRefresh;
  plan.end_view = Rescue64_end_View;
  plan.open_music = Rescue64_OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &finish;
  return Dos94Film_Play(plan, shell);
}
