#include "dos94/films/dos94_logo640.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/logo640.h"
#include "game98/sound/frontend_audio.h"
#include "port/session/varnel.h"
#include "varnel/xerror.h"
#include "varnel/xrect.h"

namespace {

// The logo asks for the 640x480 viewport as its 1998 twin does; while the
// DOS front end is active the port keeps the viewport at 320x200, so the
// logo and every film after it play at 320x200.
void BeforeFilm(int) {
  VarnelDisplay_SetLowResolutionMode(0);
  xrect_Clear_Rect(&g_logo640DirtyRect);
}

void AfterActors(VarnelResFile*) { Logo640_LoadSoundEffects(); }

}  // namespace

int16_t Dos94_Logo640_Play(ShellContext* shell) {
  // The slow form turns the view's erasing off: the continuation turns it
  // back on and frees the backdrop (a handle of 0 frees nothing).
  static const KsFilmFinish finish = [] {
    KsFilmFinish f = g_logo640Finish;
    f.view = KS_VIEW_RESET;
    f.handles[0] = &g_logo640BackgroundHandle;
    return f;
  }();
  const int slow = Dos94Film_IsSlow(1);
  Dos94FilmPlan plan = {};
  plan.library = "logo.vrf";
  plan.slow_threshold = 1;
  plan.slow_film = "logo_s";
  plan.fast_film = "logo_f";
  plan.callback = Dos94_Logo640_film_Callback;
  plan.film = &g_logo640Film;
  plan.plain = !slow;
  plan.backdrop_only_slow = 1;
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_logo640BackgroundHandle;
  plan.backdrop_actor = &g_logo640BackgroundActor;
  plan.backdrop_user = Logo640_user_BeginDirtyFrame;
  plan.backdrop_draw = Dos94_Logo640_draw_Background;
  plan.close_actor = &g_logo640EraseActor;
  plan.close_user = Logo640_user_Erase;
  plan.close_draw = KsCutscene_DrawCloseOnRefresh;
  plan.end_view = Dos94_Logo640_end_View;
  plan.open_music = Logo640_OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &finish;
  return Dos94Film_Play(plan, shell);
}

int16_t Dos94_Logo640_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  static const Dos94FilmCodes fast = {nullptr, nullptr, Logo640_user_SoundAction, nullptr, 0};
  static const Dos94FilmCodes slow = {Dos94_Logo640_StampBackground, Logo640_user_DirtyBounds,
                                      Logo640_user_SoundAction, nullptr, 0};
  return Dos94Film_Callback(film, object, Dos94Film_IsSlow(1) ? slow : fast);
}

int16_t Dos94_Logo640_StampBackground(VarnelActor* actor) {
  return Dos94Film_StampActor(actor, g_logo640BackgroundHandle, 0);
}

void Dos94_Logo640_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                   int16_t refresh) {
  Dos94Film_DrawBackdrop(g_logo640BackgroundHandle, &g_logo640PreviousDirtyRect, refresh);
}

// The intro WAV starts on the first frame; only the film's end leaves.
void Dos94_Logo640_end_View(int32_t view_time) {
  if (view_time == 1) FrontendAudio_PlayFile("KestraCD\\music\\ksintro.wav", 0);
  if (Cutscene_FilmEnded(g_logo640Film)) xerror_Set_Varnel_Exit(7);
}
