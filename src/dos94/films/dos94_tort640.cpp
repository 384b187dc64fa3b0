/*
 * Describes the film to the shared DOS film player through a plan and supplies the pieces that
 * differ from other films. The film callback picks out the scroll actor and has other actors
 * stamped into the backdrop buffer; the draw function then copies that buffer, shifted by the
 * fixed offset plus the scroll actor's y. Both work on the g_tort640 statics, which BeforeFilm
 * resets for each showing.
 */
#include "dos94/films/dos94_tort640.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/tort640.h"
#include "varnel/xrect.h"

namespace {

// The interrogator's two lines; they come later at full speed.
const char* const kCaptions[2] = {"Where is your fleet?", "Talk, pilot. It will go easier."};
const CutsceneSubtitle kSlowPlaces[2] = {{30, 100, 60, 8, 15}, {30, 100, 60, 18, 15}};
const CutsceneSubtitle kFastPlaces[2] = {{70, 140, 60, 8, 15}, {70, 140, 60, 18, 15}};

void BeforeFilm(int slow) {
  Cutscene_AddSubtitlesInFont(kCaptions, slow ? kSlowPlaces : kFastPlaces, 2, 0);
  xrect_Clear_Rect(&g_tort640CurrentDirtyRect);
  // Found anew by the film callback; a pointer left from an earlier showing must not be followed
  // by the draw function.
  g_tort640ScrollActor = nullptr;
  g_tort640VerticalOffset = slow ? 0 : 101;
}

void AfterActors(VarnelResFile*) { Tort640_LoadSoundEffects(); }

}  // namespace

int16_t Dos94_Tort640_Play(ShellContext* shell) {
  // Static because the plan keeps only its address, which has to stay valid after this function
  // returns.
  static const KsFilmFinish finish = Dos94Film_WithDosClose(g_tort640Finish, Dos94_Tort640_CloseMusic);
  // Fields not named below stay zero or null.
  Dos94FilmPlan plan = {};
  plan.library = "torture.vrf";
  plan.slow_threshold = 2;
  plan.slow_film = "trfilm_s";
  plan.fast_film = "trfilm_f";
  plan.callback = Dos94_Tort640_film_Callback;
  plan.film = &g_tort640Film;
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_tort640BackgroundHandle;
  plan.backdrop_actor = &g_tort640BackgroundActor;
  plan.backdrop_user = Tort640_user_Background;
  plan.backdrop_draw = Dos94_Tort640_draw_Background;
  plan.close_actor = &g_tort640CloseActor;
  plan.close_user = Tort640_user_Close;
  plan.close_draw = Cutscene_DrawConditionalErase;
  plan.end_view = Tort640_end_View;
  plan.open_music = Tort640_OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &finish;
  return Dos94Film_Play(plan, shell);
}

int16_t Dos94_Tort640_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  static const Dos94FilmCodes codes = {Dos94_Tort640_film_Actor_To_Background, Tort640_user_DirtyActor,
                                       Tort640_user_SoundCue, nullptr, 0};
  const int16_t result = Dos94Film_Callback(film, object, codes);
  // The dirty actor whose user value is 1 moves the backdrop.
  VarnelActor* actor = object && object->kind == VARNEL_FILM_KIND_ACTOR ? static_cast<VarnelActor*>(object->object)
                                                                         : nullptr;
  // Tested after the shared callback, and only when that returned 0. If several actors match, the
  // last one wins.
  if (!result && actor && actor->user1 == DOS94_FILM_CODE_DIRTY && actor->user2 == 1) g_tort640ScrollActor = actor;
  return result;
}

int16_t Dos94_Tort640_film_Actor_To_Background(VarnelActor* actor) {
  // The offset is taken off again because the buffer itself is laid that far down: at full speed,
  // screen row 150 is row 49 of the buffer.
  return Dos94Film_StampActor(actor, g_tort640BackgroundHandle, (int16_t)-g_tort640VerticalOffset);
}

// The backdrop lies (offset + scroll actor's y) rows down; only the dirty
// area of it is copied.
void Dos94_Tort640_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                   int16_t refresh) {
  if (!refresh) return;
  // With offset 101 and the scroll actor at y -20 the backdrop lies 81 rows down. While no scroll
  // actor is known the shift is 0.
  const int16_t down =
      g_tort640ScrollActor ? (int16_t)(g_tort640VerticalOffset + g_tort640ScrollActor->y) : (int16_t)0;
  Dos94Film_CopyBackdrop(g_tort640BackgroundHandle, 0, down, &g_tort640PreviousDirtyRect);
}

void Dos94_Tort640_CloseMusic(void) { Dos94Film_CloseMusic("torture", 300, -1); }
