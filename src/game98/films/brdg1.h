// The enemy bridge of the opening sequence (scene 13): a spoken scene of
// six lines at 640x480, redrawn by dirty rectangles over a backdrop, with
// the attack music lowered while the crew speaks.
#pragma once
#include <cstdint>

#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelResFile;
struct VarnelSound;

struct BridgeMusicState {
  VarnelSound* music;
  VarnelFilm* music_film;
};

extern VarnelFilm* g_bridge1Film;
extern VarnelHandle g_bridge1BackgroundHandle;
extern VarnelActor* g_bridge1BackgroundActor;
extern VarnelActor* g_bridge1EraseActor;
extern VarnelRect g_bridge1DirtyRect;
extern VarnelRect g_bridge1PreviousDirtyRect;
extern BridgeMusicState g_bridge1MusicState;
extern VarnelFilm* g_bridge1SpeechFilm;
extern VarnelSound* g_bridge1SpeechSounds[6];
extern const char* const g_bridge1ResourceNames[3];
// The six subtitles are the film's script; empty ones are not shown.
extern const char* g_bridge1Subtitles[6];
extern const KsFilmFinish g_bridge1Finish;

void Brdg1_Play(ShellContext* shell);
void Brdg1_end_View(int32_t view_time);
int16_t Brdg1_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Brdg1_StampBackground(VarnelActor* actor);
void Brdg1_user_BeginDirtyFrame(VarnelActor* actor, int32_t view_time);
void Brdg1_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                           int16_t y, int16_t refresh);
void Brdg1_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Brdg1_user_Erase(VarnelActor* actor, int32_t view_time);
void Brdg1_user_SpeechAction(VarnelActor* actor, int32_t view_time);
void Brdg1_HandleSpeechAction(int32_t cue);
void Brdg1_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Brdg1_user_Music(VarnelSound* music, int32_t view_time);
void Brdg1_LoadSpeech(VarnelResFile* library, VarnelFilm* film);
int16_t KsBrdg1_RunView(VarnelResFile* library);
