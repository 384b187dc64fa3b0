// The fourth tour's enemy drydock (scenes 400-402): plain films at
// 320x200 under the station's music, which fades at the last one's end.
#pragma once
#include <cstdint>

#include "game98/films/gfire.h"

extern VarnelFilm* g_dockFilm;
extern StationMusicState g_dockMusicState;
extern VarnelHandle g_dockBackgroundHandle;  // stays 0: no backdrop
extern const char g_dockResourceNames[7][14];
// The captions of scenes 400, 401 and the two of 402 are the films' script.
extern const char* g_dockCaptions[4];
extern const KsFilmFinish g_dockFinish;

void Dock_Play(ShellContext* shell);
void Dock_end_View(int32_t view_time);
int16_t Dock_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Dock_user_Sound(VarnelActor* actor, int32_t view_time);
void Dock_PlaySoundCue(int32_t cue);
int32_t Dock_LoadSoundEffects(void);
void Dock_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Dock_user_Music(VarnelSound* music, int32_t view_time);
void Dock_CloseSoundEffects(void);
int16_t KsDock_RunView(VarnelResFile* library);
