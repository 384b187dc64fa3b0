/*
 * Describes the first bridge film as a Dos94FilmPlan and leaves the playing to Dos94Film_Play,
 * which calls the hooks here in its own order. The film, backdrop handle and dirty rectangles are
 * the g_bridge1 globals, so the Brdg1 functions and the local stamp and draw functions work on the
 * same state.
 */
#include "dos94/films/dos94_brdg1.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/brdg1.h"
#include "varnel/xrect.h"

namespace {

// The officer's report, the commander's orders and the acknowledgement.
const char* const kCaptions[6] = {"Sir, the concord fleet has",   "dropped out of hyperspace!",
                                  "Attack!",                        "Move the capital ships in",
                                  "and launch all fighters!",       "At once, Commander."};
// Entry n places caption n, so both arrays and the count of 6 must change together. Entries that
// begin with the same two numbers are two lines of one caption, set ten pixels apart.
const CutsceneSubtitle kPlaces[6] = {{2, 58, 12, 5, 14},    {2, 58, 12, 15, 14},    {59, 81, 140, 25, 51},
                                     {81, 135, 110, 20, 51}, {81, 135, 110, 30, 51}, {136, 151, 30, 5, 14}};

void BeforeFilm(int) {
  Cutscene_AddSubtitlesInFont(kCaptions, kPlaces, 6, 0);
  xrect_Clear_Rect(&g_bridge1DirtyRect);
}

// Dos94Film_Play has stored the loaded film in g_bridge1Film by now, which the speech loader is
// given.
void AfterActors(VarnelResFile*) { Brdg1_LoadSpeech(nullptr, g_bridge1Film); }

}  // namespace

int16_t Dos94_Brdg1_Play(ShellContext* shell) {
  Dos94FilmPlan plan = {};
  plan.library = "bridge1.vrf";
  plan.slow_threshold = 1;
  plan.slow_film = "brdg1_s";
  plan.fast_film = "brdg1_f";
  plan.callback = Dos94_Brdg1_film_Callback;
  plan.film = &g_bridge1Film;
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_bridge1BackgroundHandle;
  plan.backdrop_actor = &g_bridge1BackgroundActor;
  plan.backdrop_user = Brdg1_user_BeginDirtyFrame;
  plan.backdrop_draw = Dos94_Brdg1_draw_Background;
  plan.close_actor = &g_bridge1EraseActor;
  plan.close_user = Brdg1_user_Erase;
  plan.close_draw = KsCutscene_DrawCloseOnRefresh;
  plan.end_view = Dos94_Brdg1_end_View;
  plan.open_music = Brdg1_OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &g_bridge1Finish;
  return Dos94Film_Play(plan, shell);
}

int16_t Dos94_Brdg1_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  // In order: the stamp, dirty and cue functions, then no scroll actor and no flagging of marked
  // actors.
  static const Dos94FilmCodes codes = {Dos94_Brdg1_StampBackground, Brdg1_user_DirtyBounds, Brdg1_user_SpeechAction,
                                       nullptr, 0};
  return Dos94Film_Callback(film, object, codes);
}

int16_t Dos94_Brdg1_StampBackground(VarnelActor* actor) {
  return Dos94Film_StampActor(actor, g_bridge1BackgroundHandle, 0);
}

void Dos94_Brdg1_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                 int16_t refresh) {
  // Redraws the area of the previous dirty rectangle and not the whole backdrop, which is why
  // BeforeFilm clears the current one first.
  Dos94Film_DrawBackdrop(g_bridge1BackgroundHandle, &g_bridge1PreviousDirtyRect, refresh);
}

void Dos94_Brdg1_end_View(int32_t) { Dos94Film_ExitRule(g_bridge1Film, 11, 26); }
