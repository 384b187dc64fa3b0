// The second intro film (scene 11): the attack, whose interactive music
// changes section at set film frames; it leads to the second bridge film
// (14), or to pilot registration (26) when the player skips.
#pragma once
#include <cstdint>

#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelResFile;
struct VarnelSound;

struct Intro2MusicState {
  VarnelSound* music;
  VarnelFilm* film;
};

extern VarnelFilm* g_intro2Film;
extern Intro2MusicState g_intro2MusicState;
extern const char g_intro2FilmName[];
extern const char g_intro2ResourceFilename[];
extern const KsFilmFinish g_intro2Finish;

void Intro2_Attack(ShellContext* shell);
void Intro2_end_View(int32_t view_time);
int16_t Intro2_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Intro2_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Intro2_user_Music(VarnelSound* music, int32_t view_time);
void Intro2_CloseMusic(void);
int32_t Intro2_LoadSoundEffects(void);
void Intro2_user_SoundAction(VarnelActor* actor, int32_t view_time);
void Intro2_HandleSoundAction(int32_t cue);
int16_t KsIntro2_RunView(VarnelResFile* library);
