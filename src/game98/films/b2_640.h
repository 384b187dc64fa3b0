// The second dogfight shot of the opening sequence (scene 21): stamp actors
// paint a 320x200 tile that a kept stamp actor scrolls across the screen;
// the battle music "trofight" runs on into the next shot.
#pragma once
#include <cstdint>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelResFile;
struct VarnelRect;
struct VarnelSound;

struct B2MusicState {
  VarnelSound* music;
  VarnelFilm* film;
};

extern VarnelFilm* g_b2Film;
extern VarnelHandle g_b2BackgroundHandle;  // 640x480 allocated, used as one 320x200 tile
extern VarnelActor* g_b2CloseActor;
extern B2MusicState g_b2MusicState;
extern VarnelFilm* g_b2SoundFilm;
extern const char g_b2MusicName[];
extern const char g_b2MusicFilename[];
extern const char g_b2FilmName[];
extern const char g_b2ResourceFilename[];
// The two subtitles are the film's script; empty ones are not shown.
extern const char* g_b2Subtitles[2];
extern const KsFilmFinish g_b2Finish;

void B2_640_Play(ShellContext* shell);
void B2_640_end_View(int32_t view_time);
int16_t B2_640_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t B2_640_film_Actor_To_Background(VarnelActor* actor);
void B2_640_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                            int16_t y, int16_t refresh);
void B2_640_user_Close(VarnelActor* actor, int32_t view_time);
void B2_640_user_Sound(VarnelActor* actor, int32_t view_time);
void B2_640_OpenMusic(VarnelResFile* library, VarnelFilm* film);
int32_t B2_640_OpenSounds(VarnelResFile* library, VarnelFilm* film);
void B2_640_PlaySoundCue(int32_t cue);
int16_t KsB2_RunView(VarnelResFile* library);
