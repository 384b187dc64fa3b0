// The award ceremony after a tour (scenes 240-242) and the medal ceremony
// (245-247): pictures taller than the screen that a scroll actor pans,
// the part off screen waiting in the backdrop, and one stamp actor showing
// the medal pending for the pilot.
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

extern VarnelFilm* g_awards640Film;
extern VarnelHandle g_awards640BackgroundHandle;
extern VarnelActor* g_awards640BackgroundActor;
extern VarnelActor* g_awards640CloseActor;
extern VarnelActor* g_awards640ScrollActor;
extern VarnelRect g_awards640DirtyRect;
extern int16_t g_awards640PreviousScrollY;
extern int16_t g_awards640FullRefreshCountdown;
extern VarnelSound* g_awards640Music;
extern VarnelFilm* g_awards640MusicFilm;
extern VarnelSound* g_awards640Speech;
// The subtitle of scene 240 is the film's script; empty: not shown.
extern const char* g_awards640CongratulationsText;
extern const KsFilmFinish g_awards640Finish;

// The animation frame of the medal actor for a pending medal index, or -1
// to leave the film's own frame.
int16_t Awards640_MedalState(int16_t medal_index);

void Awards640_Play(ShellContext* shell);
void Awards640_end_View(int32_t view_time);
int16_t Awards640_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Awards640_ActorToScreenAndBackground(VarnelActor* actor);
void Awards640_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                               int16_t y, int16_t refresh);
void Awards640_user_Actor(VarnelActor* actor, int32_t view_time);
void Awards640_user_Close(VarnelActor* actor, int32_t view_time);
void Awards640_user_Sound(VarnelActor* actor, int32_t view_time);
void Awards640_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Awards640_CloseMusic(void);
int32_t Awards640_OpenSounds(void);
void Awards640_PlaySoundCue(int32_t cue);
int16_t KsAwards640_RunView(VarnelResFile* library);
