/*
 * Holds the playing sequence and small helpers shared by the DOS films. A film module fills in a
 * Dos94FilmPlan, and Dos94Film_Play turns it into a library, backdrop, film, actors and music,
 * storing the results through the plan's pointers for the module's own hooks to read.
 * Dos94Film_Run then pushes the view and cleans up if the push fails. During the film,
 * Dos94Film_Callback sorts actors by the code in user1.
 */
#include "dos94/films/dos94_film.h"

#include "dos94/frontend/dos94_backdrop.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xio.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

namespace {
const char kCategory[] = "dos94.films";

// Zero means that the plan gave no depth, so a plan cannot ask for depth 0 itself.
VarnelActor* AddActor(int16_t z, int16_t fallback_z, VarnelActorUserFunction user, VarnelActorDrawFunction draw) {
  return Cutscene_AddCustomActor(z ? z : fallback_z, user, draw);
}
}  // namespace

VarnelHandle Dos94Film_AllocBackdrop(uint32_t bytes) { return Dos94Backdrop_Alloc(bytes); }

void Dos94Film_FreeBackdrop(VarnelHandle* backdrop) { Dos94Backdrop_Free(backdrop); }

int Dos94Film_IsSlow(int16_t threshold) { return threshold > 0 && xio_Is_System_Slower_Than(threshold); }

// A slow system still gets the fast film when no slow one is named.
const char* Dos94Film_PickFilm(int16_t threshold, const char* slow, const char* fast) {
  return Dos94Film_IsSlow(threshold) && slow ? slow : fast;
}

int16_t Dos94Film_StampActor(VarnelActor* actor, VarnelHandle backdrop, int16_t dy) {
  return Dos94Backdrop_StampActor(actor, backdrop, dy);
}

int16_t Dos94Film_CopyBackdrop(VarnelHandle backdrop, int16_t dx, int16_t dy, const VarnelRect* limit) {
  return Dos94Backdrop_Copy(backdrop, dx, dy, limit);
}

// A null frame copies nothing, yet the result is still 1 on a refresh.
int16_t Dos94Film_DrawBackdrop(VarnelHandle backdrop, const VarnelRect* frame, int16_t refresh) {
  if (!refresh) return refresh;
  if (frame) Dos94Film_CopyBackdrop(backdrop, 0, 0, frame);
  return 1;
}

// Stamp actors are drawn into the backdrop at once and are the one case that returns 1. Cue actors
// leave before the flag test, so their user2 does not flag them. Dirty, scroll and other codes can
// be flagged and also get their own handling.
int16_t Dos94Film_Callback(VarnelFilm* film, VarnelFilmObject* object, const Dos94FilmCodes& codes) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  const int16_t code = actor->user1;
  if (code == DOS94_FILM_CODE_STAMP && codes.stamp) {
    codes.stamp(actor);
    return 1;
  }
  if (code == DOS94_FILM_CODE_CUE && codes.cue) {
    actor->user_function = codes.cue;
    return 0;
  }
  if (codes.flag_marked && actor->user2) xactor_Set_Actor_Flag1(actor);
  if (code == DOS94_FILM_CODE_DIRTY && codes.dirty) actor->user_function = codes.dirty;
  if (code == DOS94_FILM_CODE_SCROLL && codes.scroll) *codes.scroll = actor;
  return 0;
}

int Dos94Film_ExitRule(const VarnelFilm* film, ShellScene next, ShellScene skip) {
  return Cutscene_ExitRule(film, next, skip, 0);
}

VarnelResFile* Dos94Film_OpenLibrary(const char* name) {
  VarnelResFile* library = name ? xres_Open_Resource(name) : nullptr;
  if (!library) {
    // Named where the search for it ended, in the player's installation folder.
    char shown[1024];
    Ostrel_LogWarn(kCategory, "The film library %s cannot be opened",
                   name ? KsVarnel_LastFilePath(shown, sizeof shown) : "(none)");
    return nullptr;
  }
  return library;
}

// The pushed view's end normally releases the library and backdrop, so the caller must not release
// them after a nonzero result, nor after a zero one, where it is done here.
int16_t Dos94Film_Run(const KsFilmFinish* finish, VarnelResFile* library, int32_t flag, VarnelHandle* backdrop) {
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  const int16_t pushed = KsViewContinuation_RunView(finish, library, nullptr, flag);
  if (!pushed) {
    // Nothing will run the continuation's end: release here what it would.
    xview_Set_View_Update_Function(nullptr);
    if (backdrop) Dos94Film_FreeBackdrop(backdrop);
    if (library) xres_Close_Resource(library);
  }
  return pushed;
}

int16_t Dos94Film_Play(const Dos94FilmPlan& plan, ShellContext* shell) {
  // A missing library is refused at once, before any state is made, so
  // that the dispatcher can go on to the next scene.
  VarnelResFile* library = Dos94Film_OpenLibrary(plan.library);
  if (!library) return 0;
  if (!plan.plain) {
    xviewadd_Clear_View();
    xview_Disable_All_View_Erase();
    xcanvas_Invalid_Screen_Diff();
  }
  const int slow = Dos94Film_IsSlow(plan.slow_threshold);
  // This hook and after_actors are called without a null test, so a plan has to supply both;
  // open_music may be null.
  plan.before_film(slow);
  const bool backdrop = plan.backdrop_bytes && plan.backdrop && (!plan.backdrop_only_slow || slow);
  // Storing 0 when no backdrop is wanted clears any old handle, which Dos94Film_Run would
  // otherwise free if the push failed. The buffer also has to exist before the film callback can
  // stamp into it.
  if (plan.backdrop) *plan.backdrop = backdrop ? Dos94Film_AllocBackdrop(plan.backdrop_bytes) : 0;
  VarnelFilm* film = Cutscene_LoadFilm(library, Dos94Film_PickFilm(plan.slow_threshold, plan.slow_film, plan.fast_film),
                                       plan.callback);
  if (film && shell) xfilm_Set_Film_Def_Palette(film, shell->palette);
  // Stored before after_actors and open_music run, because speech loaders such as the bridge
  // films' read it from the module's global.
  if (plan.film) *plan.film = film;
  // A plan that asks for a backdrop on slow systems alone gets no actors on a fast one; a plan
  // with a draw function and no buffer size still gets them.
  const bool actors = plan.backdrop_draw && (backdrop || !plan.backdrop_bytes);
  VarnelActor* back = actors ? AddActor(plan.backdrop_z, 200, plan.backdrop_user, plan.backdrop_draw) : nullptr;
  VarnelActor* close = actors ? AddActor(plan.close_z, -200, plan.close_user, plan.close_draw) : nullptr;
  if (plan.backdrop_actor) *plan.backdrop_actor = back;
  if (plan.close_actor) *plan.close_actor = close;
  plan.after_actors(library);
  xview_Set_View_Update_Function(plan.end_view);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (plan.open_music && ShellPreferences_GetMusicEnabled()) plan.open_music(library, film);
  return Dos94Film_Run(plan.finish, library, plan.finish_flag, plan.backdrop);
}

// The sign of priority_after sets the order: a negative value drops the priority to 0 before the
// fade, and any other value is applied after the fade is requested.
void Dos94Film_CloseMusic(const char* name, int32_t time, int32_t priority_after) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelSound* music = xsound_Find_Gmid(name);
  if (!music) return;
  if (priority_after < 0) soundext_SetPriority(music, 0);
  soundext_FadeVolume(music, 0, time);
  if (priority_after >= 0) soundext_SetPriority(music, priority_after);
}

// Works on a copy, so the finish record passed in keeps its own closing function.
KsFilmFinish Dos94Film_WithDosClose(const KsFilmFinish& finish, void (*dos_close_music)(void)) {
  KsFilmFinish copy = finish;
  copy.dos_close_music = dos_close_music;
  return copy;
}
