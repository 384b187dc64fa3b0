// The first intro film (scene 10): the opening shot, with the attack music
// that the title queued and one sound cue; it leads to the first bridge
// film (13), or to pilot registration (26) when the player skips.
#pragma once
#include <cstdint>

#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelResFile;
struct VarnelSound;

struct Intro1MusicState {
  VarnelSound* music;
  VarnelFilm* film;
};

extern VarnelFilm* g_intro1Film;
extern Intro1MusicState g_intro1MusicState;
extern VarnelFilm* g_intro1SoundFilm;
extern const char g_intro1FilmName[];
extern const char g_intro1ResourceFilename[];
extern const char g_intro1MusicName[];
extern const char g_intro1MusicFilename[];
// The place caption, the film's script; none while empty.
extern const char* g_intro1PlaceCaption;
extern const KsFilmFinish g_intro1Finish;

void Intro1_Opening(ShellContext* shell);
void Intro1_end_View(int32_t view_time);
int16_t Intro1_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Intro1_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Intro1_user_Music(VarnelSound* music, int32_t view_time);
int32_t Intro1_LoadSoundEffects(VarnelResFile* library, VarnelFilm* film);
void Intro1_CloseSoundEffects(void);
void Intro1_user_SoundAction(VarnelActor* actor, int32_t view_time);
void Intro1_HandleSoundAction(int32_t cue);
int16_t KsIntro1_RunView(VarnelResFile* library);
