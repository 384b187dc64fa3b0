// The flagship's bridge of the opening sequence (scene 14): a spoken scene
// of three lines at 640x480, redrawn by dirty rectangles over a backdrop,
// with the hangar music lowered while the crew speaks.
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

#include "game98/films/brdg1.h"

extern VarnelFilm* g_bridge2Film;
extern VarnelHandle g_bridge2BackgroundHandle;
extern VarnelActor* g_bridge2BackgroundActor;
extern VarnelActor* g_bridge2EraseActor;
extern VarnelRect g_bridge2DirtyRect;
extern VarnelRect g_bridge2PreviousDirtyRect;
extern BridgeMusicState g_bridge2MusicState;
extern VarnelFilm* g_bridge2SpeechFilm;
extern VarnelSound* g_bridge2SpeechSounds[3];
extern const char* const g_bridge2ResourceNames[3];
extern const char* const g_bridge2MusicResourceNames[2];
// The two subtitles are the film's script; empty ones are not shown.
extern const char* g_bridge2Subtitles[2];
extern const KsFilmFinish g_bridge2Finish;

void Brdg2_Play(ShellContext* shell);
void Brdg2_end_View(int32_t view_time);
int16_t Brdg2_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Brdg2_StampBackground(VarnelActor* actor);
void Brdg2_user_BeginDirtyFrame(VarnelActor* actor, int32_t view_time);
void Brdg2_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                           int16_t y, int16_t refresh);
void Brdg2_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Brdg2_user_Erase(VarnelActor* actor, int32_t view_time);
void Brdg2_user_SpeechAction(VarnelActor* actor, int32_t view_time);
void Brdg2_HandleSpeechAction(int32_t cue);
void Brdg2_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Brdg2_user_Music(VarnelSound* music, int32_t view_time);
void Brdg2_LoadSpeech(VarnelResFile* library, VarnelFilm* film);
int16_t KsBrdg2_RunView(VarnelResFile* library);
