// The medical film (scene 225): a 640x480 ward redrawn by dirty rectangles
// over a backdrop, in which the marked actors sway on a fixed path.
#pragma once
#include <cstdint>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelResFile;
struct VarnelSound;

extern VarnelFilm* g_med640Film;
extern CutsceneMusicState g_med640MusicState;
extern VarnelHandle g_med640BackgroundHandle;
extern VarnelActor* g_med640BackgroundActor;
extern VarnelActor* g_med640CloseActor;
extern VarnelRect g_med640CurrentDirtyRect;
extern VarnelRect g_med640PreviousDirtyRect;
// This frame's sway, set at the end of the previous frame.
extern int16_t g_med640MotionX;
extern int16_t g_med640MotionY;
// The sway path: 16 steps out and back.
extern const int8_t g_med640MotionYTable[16];
extern const int8_t g_med640MotionXTable[16];
extern const KsFilmFinish g_med640Finish;

// The step of the sway path at view time t: 0..15 and back over 64 frames.
int Med640_SwayIndex(int32_t view_time);

void Med640_Play(ShellContext* shell);
void Med640_end_View(int32_t view_time);
int16_t Med640_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Med640_film_Actor_To_Background(VarnelActor* actor);
void Med640_user_Background(VarnelActor* actor, int32_t view_time);
void Med640_user_DirtyActor(VarnelActor* actor, int32_t view_time);
void Med640_user_Close(VarnelActor* actor, int32_t view_time);
void Med640_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                            int16_t y, int16_t refresh);
void Med640_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Med640_CloseMusic(void);
int32_t Med640_LoadSoundEffects(VarnelResFile* library);
void Med640_user_SoundCue(VarnelActor* actor, int32_t view_time);
void Med640_PlaySoundCue(int32_t cue);
int16_t KsMed640_RunView(VarnelResFile* library);
