/*
 * Plays the DOS award films by filling a plan with film names, callbacks and the addresses of the
 * g_awards640 globals, then handing it to the shared DOS film player. The film callback picks the
 * medal's picture and passes the object on with this film's handlers. The background draw follows
 * the scroll actor and remembers its last row, while stamped actors are drawn on both the canvas
 * and the backdrop. The functions read the current scene themselves, since its number decides the
 * film, the backdrop's side and the end of the music.
 */
#include "dos94/films/dos94_awards640.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/awards640.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "varnel/xcanvas.h"
#include "varnel/xrect.h"

namespace {

int Scene(void) { return shellext_Get_Cur_Scene(); }

const char* const kCaptions[1] = {"Congratulations, pilot!"};
const CutsceneSubtitle kPlaces[1] = {{4, 50, 20, 8, 14}};

void BeforeFilm(int) {
  if (Scene() == 240) Cutscene_AddSubtitlesInFont(kCaptions, kPlaces, 1, 0);
  // Clears what an earlier film left in the shared globals. The background draw does nothing while
  // the scroll actor is null, and its first shift is measured from row 0.
  g_awards640FullRefreshCountdown = 0;
  g_awards640PreviousScrollY = 0;
  g_awards640ScrollActor = nullptr;
}

void AfterActors(VarnelResFile*) {
  xrect_Clear_Rect(&g_awards640DirtyRect);
  Awards640_OpenSounds();
}

// The ceremony's second picture lies below the first in 242 and 247 and
// above it in 240.
int16_t BackdropOffset(int scene) {
  if (scene == 240) return -200;
  if (scene == 242 || scene == 247) return 200;
  return 0;
}

}  // namespace

int16_t Dos94_Awards640_Play(ShellContext* shell) {
  // Built on the first call and kept, since the plan holds its address. It joins the shared finish
  // with this film's music close.
  static const KsFilmFinish finish = Dos94Film_WithDosClose(g_awards640Finish, Dos94_Awards640_CloseMusic);
  const int scene = Scene();
  Dos94FilmPlan plan = {};
  plan.library = "awards.vrf";
  switch (scene) {
    case 241: plan.slow_film = "award2_s", plan.fast_film = "award2_f"; break;
    case 242: plan.slow_film = "award3_s", plan.fast_film = "award3_f"; break;
    // Only a fast film is named here; slow_film keeps its zero value from the initialiser.
    case 245: plan.fast_film = "medal1_f"; break;
    case 246: plan.slow_film = "medal2_s", plan.fast_film = "medal2_f"; break;
    case 247: plan.slow_film = "medal3_s", plan.fast_film = "medal3_f"; break;
    // Scene 240 and any unlisted scene play the first award.
    default: plan.slow_film = "award1_s", plan.fast_film = "award1_f"; break;
  }
  plan.slow_threshold = 2;
  plan.callback = Dos94_Awards640_film_Callback;
  plan.film = &g_awards640Film;
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_awards640BackgroundHandle;
  plan.backdrop_actor = &g_awards640BackgroundActor;
  plan.backdrop_draw = Dos94_Awards640_draw_Background;
  plan.close_actor = &g_awards640CloseActor;
  plan.close_user = Awards640_user_Close;
  plan.close_draw = Cutscene_DrawConditionalErase;
  plan.end_view = Awards640_end_View;
  plan.open_music = Awards640_OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &finish;
  return Dos94Film_Play(plan, shell);
}

// A stamp actor whose user value is 5 shows the pending medal first.
int16_t Dos94_Awards640_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = object && object->kind == VARNEL_FILM_KIND_ACTOR ? static_cast<VarnelActor*>(object->object)
                                                                         : nullptr;
  if (actor && actor->user1 == DOS94_FILM_CODE_STAMP && actor->user2 == 5) {
    const int16_t state = Awards640_MedalState(shipext_Get_Pending_Medal_Index());
    // A negative state leaves the actor as the film set it. The change must come before the shared
    // callback, which handles the object next.
    if (state >= 0) actor->state = state;
  }
  // Holds the address of the scroll actor pointer, not its value, so the table can be built once
  // and still reach the current film's actor.
  static const Dos94FilmCodes codes = {Dos94_Awards640_ActorToScreenAndBackground, Awards640_user_Actor,
                                       Awards640_user_Sound, &g_awards640ScrollActor, 0};
  return Dos94Film_Callback(film, object, codes);
}

int16_t Dos94_Awards640_ActorToScreenAndBackground(VarnelActor* actor) {
  if (!actor || !actor->draw_function) return 0;
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  // Drawn to the canvas at its own position first, then stamped into the backdrop so that later
  // backdrop copies include it.
  actor->draw_function(actor, &bounds, &bounds, actor->x, actor->y, 1);
  return Dos94Film_StampActor(actor, g_awards640BackgroundHandle, BackdropOffset(Scene()));
}

// The screen's picture moves with the scroll actor; the backdrop's picture
// follows it, 200 rows above it (below in scene 240).
void Dos94_Awards640_draw_Background(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                     int16_t refresh) {
  VarnelActor* scroll = g_awards640ScrollActor;
  if (!refresh || !scroll) return;
  const int16_t previous = g_awards640PreviousScrollY;
  // An unmoved scroll actor needs no redraw, unless its user2 is nonzero, which forces one.
  if (scroll->y == previous && scroll->user2 == 0) return;
  const bool first = Scene() == 240;
  // A nonzero user2 on the background actor skips the shift of the canvas; the backdrop is still
  // copied.
  if (!actor || !actor->user2) {
    VarnelRect moved;
    xcanvas_Get_Drawing_Canvas_Bounds(&moved);
    // Limits the shift to the screen picture's rows. With 200 rows in scene 240, moving from -10
    // to -12 sets the bottom to 190, shifts by -2 and copies the backdrop at 188. Elsewhere,
    // moving from 10 to 12 sets the top to 10 and copies at -188.
    if (first)
      moved.bottom = (int16_t)(previous + DOS94_FILM_HEIGHT);
    else
      moved.top = previous;
    Cutscene_ScrollCanvas(&moved, 0, (int16_t)(scroll->y - previous), DOS94_FILM_HEIGHT);
  }
  Dos94Film_CopyBackdrop(g_awards640BackgroundHandle, 0,
                         (int16_t)(scroll->y + (first ? DOS94_FILM_HEIGHT : -DOS94_FILM_HEIGHT)), nullptr);
  g_awards640PreviousScrollY = scroll->y;
}

// The last award film ends the ceremony's music.
void Dos94_Awards640_CloseMusic(void) {
  // In other scenes this does nothing, so finishing their films does not close the music here.
  if (Scene() == 242) Dos94Film_CloseMusic("recruits", 120, 0);
}
