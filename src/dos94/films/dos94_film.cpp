#include "dos94/films/dos94_film.h"

#include "ostrel/platform/log.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xio.h"
#include "varnel/xres.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

namespace {
const char kCategory[] = "dos94.films";

VarnelActor* AddActor(int16_t z, int16_t fallback_z, VarnelActorUserFunction user, VarnelActorDrawFunction draw) {
  return Cutscene_AddCustomActor(z ? z : fallback_z, user, draw);
}
}  // namespace

VarnelHandle Dos94Film_AllocBackdrop(uint32_t bytes) {
  const VarnelHandle handle = xmemhdl_Alloc_Clear_Handle(bytes, DOS94_FILM_BACKDROP_FLAGS);
  return handle > 0 ? handle : 0;
}

void Dos94Film_FreeBackdrop(VarnelHandle* backdrop) { KsViewContinuation_FreeHandle(backdrop); }

int Dos94Film_IsSlow(int16_t threshold) { return threshold > 0 && xio_Is_System_Slower_Than(threshold); }

const char* Dos94Film_PickFilm(int16_t threshold, const char* slow, const char* fast) {
  return Dos94Film_IsSlow(threshold) && slow ? slow : fast;
}

int16_t Dos94Film_StampActor(VarnelActor* actor, VarnelHandle backdrop, int16_t dy) {
  if (!actor || backdrop <= 0) return 0;
  uint8_t* pixels = static_cast<uint8_t*>(xmemhdl_Lock_Handle(backdrop));
  if (!pixels) return 0;
  uint8_t* old_pixels = nullptr;
  VarnelRect old_clip;
  int16_t old_width = 0, old_height = 0;
  xcanvas_Push_Canvas(&old_pixels, pixels, &old_clip, &old_width, &old_height, DOS94_FILM_WIDTH, DOS94_FILM_HEIGHT,
                      0);
  int16_t drawn = 0;
  if (actor->draw_function) {
    VarnelRect canvas, clip = actor->frame;
    xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
    xrect_Offset_Rect(&clip, 0, dy);
    if (xrect_Clip_Rect(&clip, &canvas)) {
      xcanvas_Set_Drawing_Canvas_Clip(&clip);
      actor->draw_function(actor, &canvas, &clip, actor->x, (int16_t)(actor->y + dy), 1);
    }
    xcanvas_Max_Drawing_Canvas_Clip();
    drawn = 1;
  }
  xcanvas_Pop_Canvas(old_pixels, &old_clip, old_width, old_height);
  xmemhdl_Unlock_Handle(backdrop);
  return drawn;
}

int16_t Dos94Film_CopyBackdrop(VarnelHandle backdrop, int16_t dx, int16_t dy, const VarnelRect* limit) {
  if (backdrop <= 0) return 0;
  VarnelRect place;
  xrect_Set_Rect(&place, dx, dy, (int16_t)(dx + DOS94_FILM_WIDTH), (int16_t)(dy + DOS94_FILM_HEIGHT));
  if (limit && !xrect_Clip_Rect(&place, limit)) return 0;
  // The buffer part that lies under the place: the place moved back.
  VarnelRect source = place;
  xrect_Offset_Rect(&source, (int16_t)-dx, (int16_t)-dy);
  const uint8_t* pixels = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(backdrop));
  if (!pixels) return 0;
  const int16_t copied = stub_Copy_From_Clipped_Buffer(pixels, &source, place.left, place.top, DOS94_FILM_WIDTH);
  xmemhdl_Unlock_Handle(backdrop);
  return copied ? 1 : 0;
}

int16_t Dos94Film_DrawBackdrop(VarnelHandle backdrop, const VarnelRect* frame, int16_t refresh) {
  if (!refresh) return refresh;
  if (frame) Dos94Film_CopyBackdrop(backdrop, 0, 0, frame);
  return 1;
}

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
    Ostrel_LogWarn(kCategory, "The film library %s cannot be opened", name ? name : "(none)");
    return nullptr;
  }
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  return library;
}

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
  const int slow = Dos94Film_IsSlow(plan.slow_threshold);
  if (plan.before_film) plan.before_film(slow);
  const bool backdrop = plan.backdrop_bytes && plan.backdrop && (!plan.backdrop_only_slow || slow);
  if (plan.backdrop) *plan.backdrop = backdrop ? Dos94Film_AllocBackdrop(plan.backdrop_bytes) : 0;
  VarnelFilm* film = Cutscene_LoadFilm(library, Dos94Film_PickFilm(plan.slow_threshold, plan.slow_film, plan.fast_film),
                                       plan.callback);
  if (film && shell) xfilm_Set_Film_Def_Palette(film, shell->palette);
  if (plan.film) *plan.film = film;
  VarnelActor* back = backdrop ? AddActor(plan.backdrop_z, 200, plan.backdrop_user, plan.backdrop_draw) : nullptr;
  VarnelActor* close = backdrop ? AddActor(plan.close_z, -200, plan.close_user, plan.close_draw) : nullptr;
  if (plan.backdrop_actor) *plan.backdrop_actor = back;
  if (plan.close_actor) *plan.close_actor = close;
  if (plan.after_actors) plan.after_actors();
  xview_Set_View_Update_Function(plan.end_view);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (plan.open_music) plan.open_music(library, film);
  return Dos94Film_Run(plan.finish, library, plan.finish_flag, plan.backdrop);
}

KsFilmFinish Dos94Film_WithDosClose(const KsFilmFinish& finish, void (*dos_close_music)(void)) {
  KsFilmFinish copy = finish;
  copy.dos_close_music = dos_close_music;
  return copy;
}
