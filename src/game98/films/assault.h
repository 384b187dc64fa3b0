// The first tour's assault (scenes 190-192): 320x200 films redrawn by
// dirty rectangles over a backdrop, with drifting and half-size actors,
// cues of effects and speech, and the attack music handed to the next
// piece.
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

extern VarnelFilm* g_assaultFilm;
extern VarnelHandle g_assaultBackgroundHandle;
extern VarnelActor* g_assaultBackgroundActor;
extern VarnelActor* g_assaultCloseActor;
extern VarnelRect g_assaultCurrentDirtyRect;
extern VarnelRect g_assaultPreviousDirtyRect;
extern VarnelSound* g_assaultMusic;
extern VarnelFilm* g_assaultMusicFilm;
extern VarnelSound* g_assaultSpeech;
// The film's refresh request: the close actor blanks and redraws the whole
// canvas on the frame it is set and clears it.
extern int16_t g_assaultRefreshRequest;
// Scene 190's two subtitles, 191's and 192's: the films' script.
extern const char* g_assaultSubtitles[4];
extern const KsFilmFinish g_assaultFinish;

void Assault_Play(ShellContext* shell);
void Assault_end_View(int32_t view_time);
int16_t Assault_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Assault_ActorToBackground(VarnelActor* actor);
void Assault_user_Background(VarnelActor* actor, int32_t view_time);
void Assault_user_Actor(VarnelActor* actor, int32_t view_time);
void Assault_user_Close(VarnelActor* actor, int32_t view_time);
void Assault_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
void Assault_user_Sound(VarnelActor* actor, int32_t view_time);
void Assault_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Assault_MusicCallback(VarnelSound* music, int32_t view_time);
void Assault_CloseMusic(void);
void Assault_OpenSounds(VarnelResFile* library);
void Assault_PlaySoundCue(int32_t cue);
int16_t KsAssault_RunView(VarnelResFile* library);
