// The third dogfight shot of the opening sequence (scene 22): three spoken
// lines at their frames, and at its end the battle music passes into
// "runs2" at its next trigger point.
#pragma once
#include <cstdint>

#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelResFile;
struct VarnelSound;

struct B3MusicState {
  VarnelSound* music;
  VarnelFilm* film;
};
struct B3SpeechState {
  VarnelSound* speech[3];
  VarnelFilm* film;
};

extern VarnelFilm* g_b3Film;
extern VarnelActor* g_b3CloseActor;
extern B3MusicState g_b3MusicState;
extern B3SpeechState g_b3SpeechState;
extern VarnelHandle g_b3LegacyBufferHandle;  // never allocated; freed when set
extern const char g_b3MusicName[];
extern const char g_b3MusicFilename[];
extern const char g_b3NextMusicName[];
extern const char g_b3NextMusicFilename[];
extern const char g_b3FilmName[];
extern const char g_b3ResourceFilename[];
// The three subtitles are the film's script; empty ones are not shown.
extern const char* g_b3Subtitles[3];
extern const KsFilmFinish g_b3Finish;

void B3_640_Play(ShellContext* shell);
void B3_640_end_View(int32_t view_time);
void B3_640_user_Close(VarnelActor* actor, int32_t view_time);
void B3_640_SpeechCallback(VarnelSound* speech, int32_t view_time);
void B3_640_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void B3_640_CloseMusic(void);
void B3_640_OpenSounds(VarnelResFile* library, VarnelFilm* film);
int16_t KsB3_RunView(VarnelResFile* library);
