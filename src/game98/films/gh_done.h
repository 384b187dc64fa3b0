// The enemy battle station under construction (scene 160): a plain film at
// 320x200 with one cue, under the station's music.
#pragma once
#include <cstdint>

#include "game98/films/gfire.h"

extern VarnelFilm* g_ghdoneFilm;
extern StationMusicState g_ghdoneMusicState;
extern const char* g_ghdoneSubtitle;  // the film's script; empty: not shown
extern const KsFilmFinish g_ghdoneFinish;

void GhDone_Play(ShellContext* shell);
void GhDone_end_View(int32_t view_time);
int16_t GhDone_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void GhDone_user_Sound(VarnelActor* actor, int32_t view_time);
void GhDone_PlaySoundCue(int32_t cue);
int32_t GhDone_LoadSoundEffects(void);
void GhDone_OpenMusic(VarnelResFile* library, VarnelFilm* film);
int16_t KsGhDone_RunView(VarnelResFile* library);
