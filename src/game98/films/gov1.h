// A shuttle arriving at the governor's planet (scene 420): 320x200 over a
// tiled backdrop that a kept stamp actor scrolls.
#pragma once
#include <cstdint>

#include "game98/films/gfire.h"
#include "varnel/xrect.h"

extern VarnelFilm* g_gov1Film;
extern VarnelHandle g_gov1BackgroundHandle;  // one 320x200 tile
extern VarnelActor* g_gov1CloseActor;
extern StationMusicState g_gov1MusicState;
extern const char* g_gov1Caption;  // the film's script; empty: not shown
extern const KsFilmFinish g_gov1Finish;

void Gov1_Play(ShellContext* shell);
void Gov1_end_View(int32_t view_time);
int16_t Gov1_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Gov1_film_Actor_To_Background(VarnelActor* actor);
void Gov1_draw_TiledBackground(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                               int16_t y, int16_t refresh);
void Gov1_user_Close(VarnelActor* actor, int32_t view_time);
void Gov1_user_Sound(VarnelActor* actor, int32_t view_time);
void Gov1_PlaySoundCue(int32_t cue);
int32_t Gov1_LoadSoundEffects(void);
void Gov1_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Gov1_user_Music(VarnelSound* music, int32_t view_time);
int16_t KsGov1_RunView(VarnelResFile* library);
