// The fourth dogfight shot of the opening sequence (scene 23): it plays to
// "runs2", which the third shot queued at the battle music's trigger, or
// starts it itself when opened on its own.
#pragma once
#include <cstdint>

#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelResFile;
struct VarnelSound;

struct B4MusicState {
  VarnelSound* music;
  VarnelFilm* film;
};

extern VarnelFilm* g_b4Film;
extern VarnelActor* g_b4CloseActor;
extern B4MusicState g_b4MusicState;
extern VarnelHandle g_b4LegacyBufferHandle;  // never allocated; freed when set
extern const char g_b4PreviousMusicName[];
extern const char g_b4MusicName[];
extern const char g_b4MusicFilename[];
extern const char g_b4FilmName[];
extern const char g_b4ResourceFilename[];
extern const KsFilmFinish g_b4Finish;

void B4_640_Play(ShellContext* shell);
void B4_640_end_View(int32_t view_time);
void B4_640_user_Close(VarnelActor* actor, int32_t view_time);
void B4_640_OpenMusic(VarnelResFile* library, VarnelFilm* film);
int32_t B4_640_OpenSounds(void);
int16_t KsB4_RunView(VarnelResFile* library);
