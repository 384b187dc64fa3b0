// The recovery film after a mission the pilot did not fly home from: found
// by friends (scene 220) or taken by the enemy (221). The film repaints
// itself; the module adds its cues, subtitles and music.
#pragma once
#include <cstdint>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelResFile;
struct VarnelSound;

extern VarnelFilm* g_rescue64Film;
extern CutsceneMusicState g_rescue64MusicState;
extern VarnelSound* g_rescue64Speech[2];
extern VarnelFilm* g_rescue64SpeechFilm;
// The library, then the films of scenes 220 and 221.
extern const char* const g_rescue64ResourceNames[3];
// The subtitles are the game's script (two per scene, 220 first); empty
// ones are not shown.
extern const char* g_rescue64Subtitles[4];
extern const KsFilmFinish g_rescue64Finish;

void Rescue64_Play(ShellContext* shell);
void Rescue64_end_View(int32_t view_time);
int16_t Rescue64_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Rescue64_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Rescue64_LoadSoundEffects(VarnelResFile* library, VarnelFilm* film);
void Rescue64_user_SoundCue(VarnelActor* actor, int32_t view_time);
void Rescue64_PlaySoundCue(int32_t cue);
int16_t KsRescue64_RunView(VarnelResFile* library);
