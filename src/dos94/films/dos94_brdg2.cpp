/*
 * Sets up the second bridge film as a plan for Dos94Film_Play, with the g_bridge2 globals as the
 * state shared between the Brdg2 functions and the hooks here. The plan's callback hands out the
 * actor functions, and the end-of-view hook picks the next scene.
 */
#include "dos94/films/dos94_brdg2.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/brdg2.h"
#include "varnel/xrect.h"

namespace {

// The alarm and the order to evade and launch the fighters.
const char* const kCaptions[2] = {"Incoming! All ships evade!", "Launch the fighters!"};
// Both lines share the span 2 to 100 and differ in height, 5 and 15, so they show as one two-line
// caption.
const CutsceneSubtitle kPlaces[2] = {{2, 100, 12, 5, 14}, {2, 100, 12, 15, 14}};

// Runs before the film is loaded; the slow-system argument makes no difference here.
void BeforeFilm(int) {
  Cutscene_AddSubtitlesInFont(kCaptions, kPlaces, 2, 0);
  xrect_Clear_Rect(&g_bridge2DirtyRect);
}

void AfterActors(VarnelResFile*) { Brdg2_LoadSpeech(nullptr, g_bridge2Film); }

}  // namespace

int16_t Dos94_Brdg2_Play(ShellContext* shell) {
  Dos94FilmPlan plan = {};
  plan.library = "bridge2.vrf";
  // A system slower than level 2 gets brdg2_s and others brdg2_f.
  plan.slow_threshold = 2;
  plan.slow_film = "brdg2_s";
  plan.fast_film = "brdg2_f";
  plan.callback = Dos94_Brdg2_film_Callback;
  plan.film = &g_bridge2Film;
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_bridge2BackgroundHandle;
  plan.backdrop_actor = &g_bridge2BackgroundActor;
  plan.backdrop_user = Brdg2_user_BeginDirtyFrame;
  plan.backdrop_draw = Dos94_Brdg2_draw_Background;
  plan.close_actor = &g_bridge2EraseActor;
  plan.close_user = Brdg2_user_Erase;
  plan.close_draw = KsCutscene_DrawCloseOnRefresh;
  plan.end_view = Dos94_Brdg2_end_View;
  // Dos94Film_Play calls this just when music is enabled, while the speech in AfterActors is
  // loaded without that test.
  plan.open_music = Brdg2_OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &g_bridge2Finish;
  return Dos94Film_Play(plan, shell);
}

int16_t Dos94_Brdg2_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  static const Dos94FilmCodes codes = {Dos94_Brdg2_StampBackground, Brdg2_user_DirtyBounds, Brdg2_user_SpeechAction,
                                       nullptr, 0};
  return Dos94Film_Callback(film, object, codes);
}

int16_t Dos94_Brdg2_StampBackground(VarnelActor* actor) {
  return Dos94Film_StampActor(actor, g_bridge2BackgroundHandle, 0);
}

void Dos94_Brdg2_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                 int16_t refresh) {
  Dos94Film_DrawBackdrop(g_bridge2BackgroundHandle, &g_bridge2PreviousDirtyRect, refresh);
}

// Goes to scene 16 when the film ends and to 26 when it is skipped.
void Dos94_Brdg2_end_View(int32_t) { Dos94Film_ExitRule(g_bridge2Film, 16, 26); }
