/*
 * Plays the second set of governor films by choosing a film name from the scene number and handing
 * a plan to Dos94Film_Play. The callback, close, end-of-view and music functions, and the globals
 * they share, are those of the 1998 module; this code resets those globals before each film and
 * adds the captions of two scenes.
 */
#include "dos94/films/dos94_gov2.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/gov2.h"
#include "game98/frontend/shellext.h"
#include "varnel/xrect.h"

namespace {

int Scene(void) { return shellext_Get_Cur_Scene(); }

// The governor greets his visitor and offers his service (422); the
// visitor's reply (423).
const char* const kCaptions[6] = {"Welcome to my world,", "Commander.", "How may I serve you?",
                                  "We need your fleet.", "The enemy is coming", "and we cannot hold alone."};
const CutsceneSubtitle kPlaces[6] = {{6, 76, 20, 175, 15},  {6, 76, 20, 185, 15},   {80, 100, 100, 180, 15},
                                     {2, 28, 20, 180, 15},  {32, 100, 20, 175, 15}, {32, 100, 20, 185, 15}};

void BeforeFilm(int) {
  const int scene = Scene();
  // One offset serves both arrays, so each caption keeps its own place: scene 422 takes entries 0
  // to 2, scene 423 entries 3 to 5. Other scenes get no captions.
  if (scene == 422 || scene == 423) Cutscene_AddSubtitlesInFont(kCaptions + (scene == 422 ? 0 : 3),
                                                                kPlaces + (scene == 422 ? 0 : 3), 3, 0);
  xrect_Clear_Rect(&g_gov2RestoreRect);
  g_gov2PreviousScrollX = 0;
  g_gov2FullRefreshFrames = 0;
  // These globals survive between films; without the reset a new film could start with the last
  // one's scroll offset and a pointer to its scroll actor.
  g_gov2ScrollActor = nullptr;
}

void AfterActors(VarnelResFile* library) {
  xrect_Clear_Rect(&g_gov2CurrentDirtyRect);
  Gov2_LoadSoundEffects(library);
}

}  // namespace

int16_t Dos94_Gov2_Play(ShellContext* shell) {
  Dos94FilmPlan plan = {};
  plan.library = "gov2.vrf";
  switch (Scene()) {
    // Only this scene has a slow film. The others keep the zeroed plan's threshold of 0, which
    // picks the full-speed film on every system.
    case 422: plan.slow_threshold = 2, plan.slow_film = "gov3_s", plan.fast_film = "gov3_f"; break;
    case 423: plan.fast_film = "gov4_f"; break;
    case 424: plan.fast_film = "gov5_f"; break;
    case 425: plan.fast_film = "gov6_f"; break;
    default: plan.fast_film = "gov2_f"; break;
  }
  plan.callback = Gov2_film_Callback;
  plan.film = &g_gov2Film;
  // backdrop_only_slow and plain stay 0, so the block is made in both speed classes and the view
  // stops erasing.
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_gov2BackgroundHandle;
  plan.backdrop_actor = &g_gov2BackgroundActor;
  plan.backdrop_draw = Dos94_Gov2_draw_Background;
  plan.close_actor = &g_gov2CloseActor;
  plan.close_user = Gov2_user_Close;
  plan.close_draw = Cutscene_DrawConditionalErase;
  plan.end_view = Gov2_end_View;
  plan.open_music = Gov2_OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &g_gov2Finish;
  return Dos94Film_Play(plan, shell);
}

// The 1998 module's panning draw already works on a 320x200 backdrop at
// the canvas's own pitch: the DOS film draws with it.
void Dos94_Gov2_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                                int16_t y, int16_t refresh) {
  Gov2_draw_Background(actor, view_frame, clip, x, y, refresh);
}
