/*
 * Plays the first opening film by filling in a plan for Dos94Film_Play and supplying the callbacks
 * it names. In the slow form actors are stamped into a backdrop and the changed area is tracked in
 * two rectangles: the backdrop actor begins the frame, dirty actors add their bounds, and the
 * close actor finishes it. The fast form runs plain, and its film codes carry sound cues alone.
 * The film pointer, music and sound effects come from the 1998 module.
 */
#include "dos94/films/dos94_intro1.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/intro1.h"

VarnelHandle g_dos94Intro1BackgroundHandle;
VarnelRect g_dos94Intro1DirtyRect;
VarnelRect g_dos94Intro1PreviousDirtyRect;

namespace {

const CutsceneDirty kDirty = {&g_dos94Intro1DirtyRect, &g_dos94Intro1PreviousDirtyRect};

// The location: the enemy patrol over the planet.
const char* const kCaptions[1] = {"Enemy patrol, over the planet Kestra"};
const CutsceneSubtitle kPlaces[1] = {{30, 90, 30, 180, 16}};

void BeforeFilm(int) {
  Cutscene_AddSubtitlesInFont(kCaptions, kPlaces, 1, 0);
  xrect_Clear_Rect(&g_dos94Intro1DirtyRect);
}

void AfterActors(VarnelResFile*) { Intro1_LoadSoundEffects(nullptr, g_intro1Film); }

void Release(KsViewContinuation*) { Dos94_Intro1_ReleaseBackground(); }

}  // namespace

int16_t Dos94_Intro1_Opening(ShellContext* shell) {
  // Copies the 1998 module's finish and swaps in this module's release, which leaves the shared
  // original unchanged. It is static so that the address given to the plan stays valid after this
  // function returns.
  static const KsFilmFinish finish = [] {
    KsFilmFinish f = g_intro1Finish;
    f.release = Release;
    return f;
  }();
  // Keep this threshold equal to plan.slow_threshold, or the plain flag and the chosen film could
  // disagree.
  const int slow = Dos94Film_IsSlow(2);
  Dos94FilmPlan plan = {};
  plan.library = "intro.vrf";
  plan.slow_threshold = 2;
  plan.slow_film = "intro1_s";
  plan.fast_film = "intro1_f";
  plan.callback = Dos94_Intro1_film_Callback;
  plan.film = &g_intro1Film;
  plan.plain = !slow;
  plan.backdrop_only_slow = 1;
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_dos94Intro1BackgroundHandle;
  plan.backdrop_user = Dos94_Intro1_user_BeginDirtyFrame;
  plan.backdrop_draw = Dos94_Intro1_draw_Background;
  plan.close_user = Dos94_Intro1_user_Close;
  plan.close_draw = Cutscene_DrawConditionalErase;
  plan.end_view = Dos94_Intro1_end_View;
  plan.open_music = Intro1_OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &finish;
  return Dos94Film_Play(plan, shell);
}

int16_t Dos94_Intro1_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  static const Dos94FilmCodes fast = {nullptr, nullptr, Intro1_user_SoundAction, nullptr, 0};
  static const Dos94FilmCodes slow = {Dos94_Intro1_StampBackground, Dos94_Intro1_user_DirtyBounds,
                                      Intro1_user_SoundAction, nullptr, 0};
  // Tests the backdrop handle, not the system's speed: without a backdrop there is nothing to
  // stamp into, so the film takes the fast codes and still gets its sound cues.
  return Dos94Film_Callback(film, object, g_dos94Intro1BackgroundHandle > 0 ? slow : fast);
}

int16_t Dos94_Intro1_StampBackground(VarnelActor* actor) {
  return Dos94Film_StampActor(actor, g_dos94Intro1BackgroundHandle, 0);
}

void Dos94_Intro1_user_BeginDirtyFrame(VarnelActor*, int32_t view_time) {
  Cutscene_BeginDirtyFrame(kDirty, view_time);
}

// A dirty actor with a user value also leaves its picture in the backdrop.
void Dos94_Intro1_user_DirtyBounds(VarnelActor* actor, int32_t) {
  if (!actor) return;
  Cutscene_AccumulateDirty(kDirty, actor);
  if (actor->user2) Dos94_Intro1_StampBackground(actor);
}

void Dos94_Intro1_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_intro1Film));
}

void Dos94_Intro1_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                  int16_t refresh) {
  Dos94Film_DrawBackdrop(g_dos94Intro1BackgroundHandle, &g_dos94Intro1PreviousDirtyRect, refresh);
}

void Dos94_Intro1_end_View(int32_t) { Dos94Film_ExitRule(g_intro1Film, 13, 26); }

void Dos94_Intro1_ReleaseBackground(void) {
  // The finish calls this for the fast form too, which has no backdrop and leaves the view as it
  // is.
  if (g_dos94Intro1BackgroundHandle <= 0) return;
  KsViewContinuation_ResetView();
  Dos94Film_FreeBackdrop(&g_dos94Intro1BackgroundHandle);
}
