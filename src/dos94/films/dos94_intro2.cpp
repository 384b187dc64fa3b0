#include "dos94/films/dos94_intro2.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/intro2.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/soundext.h"
#include "varnel/xsound.h"

namespace {

// The attack music, with the DOS film's own events.
void OpenMusic(VarnelResFile* library, VarnelFilm* film) {
  Intro2_OpenMusic(library, film);
  if (g_intro2MusicState.music) xsound_Set_Sound_User_Function(g_intro2MusicState.music, Dos94_Intro2_user_Music);
}

void AfterActors(VarnelResFile*) { Intro2_LoadSoundEffects(); }

}  // namespace

// The slow systems' form of this film (two backdrop buffers and a panning
// sky) is not built: every system plays the full-speed film, which plays
// the same scene, only with more of the screen redrawn each frame.
int16_t Dos94_Intro2_Attack(ShellContext* shell) {
  Dos94FilmPlan plan = {};
  plan.library = "intro.vrf";
  plan.fast_film = "intro2_f";
  plan.callback = Intro2_film_Callback;
  plan.film = &g_intro2Film;
  plan.plain = 1;
  plan.end_view = Dos94_Intro2_end_View;
  plan.open_music = OpenMusic;
  plan.after_actors = AfterActors;
  plan.finish = &g_intro2Finish;
  return Dos94Film_Play(plan, shell);
}

void Dos94_Intro2_end_View(int32_t) { Dos94Film_ExitRule(g_intro2Film, 15, 26); }

void Dos94_Intro2_user_Music(VarnelSound* music, int32_t) {
  if (!g_intro2MusicState.film) return;
  switch (g_intro2MusicState.film->current_frame) {
    case 63: soundext_SetHook(music, 0, 2, 0); break;
    case 80: if (ShellPreferences_GetSfxEnabled()) soundext_FadeVolume(music, 110, 180); break;
    case 110: soundext_SetHook(music, 0, 3, 0); break;
    case 155: soundext_SetHook(music, 0, 4, 0); break;
    case 260: soundext_FadeVolume(music, 128, 60); break;
    default: break;
  }
}
