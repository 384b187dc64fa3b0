// The two base-departure films of the fourth tour: craft leave the hangar
// (scene 410) and the fleet leaves the moon (411). Both redraw by dirty
// rectangles; the first erases what moved and lets the film repaint it,
// the second restores it from a backdrop. The hangar music runs through
// both, moved on to the second film's part as the first one ends.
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

extern VarnelFilm* g_leave1Film;
extern VarnelActor* g_leave1BackgroundActor;
extern VarnelActor* g_leave1CloseActor;
extern VarnelRect g_leave1CurrentDirtyRect;
extern VarnelRect g_leave1PreviousDirtyRect;
extern CutsceneMusicState g_leave1MusicState;
extern const char g_leave1MusicName[];
extern const char g_leave1MusicFilename[];
extern const KsFilmFinish g_leave1Finish;

extern VarnelFilm* g_leave2Film;
extern VarnelHandle g_leave2BackgroundHandle;
extern VarnelActor* g_leave2BackgroundActor;
extern VarnelActor* g_leave2CloseActor;
extern VarnelRect g_leave2CurrentDirtyRect;
extern VarnelRect g_leave2PreviousDirtyRect;
extern CutsceneMusicState g_leave2MusicState;
extern const char g_leave2MusicName[];
extern const char g_leave2MusicFilename[];
extern const KsFilmFinish g_leave2Finish;

void Leave1_Play(ShellContext* shell);
void Leave1_end_View(int32_t view_time);
int16_t Leave1_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Leave1_user_Background(VarnelActor* actor, int32_t view_time);
void Leave1_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Leave1_user_Close(VarnelActor* actor, int32_t view_time);
void Leave1_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Leave1_user_Music(VarnelSound* music, int32_t view_time);
// Jumps the hangar music to where the second film starts it, at the tick
// it has reached.
void Leave1_TransitionMusic(void);
void Leave1_LoadSoundEffects(void);
void Leave1_user_Sound(VarnelActor* actor, int32_t view_time);
void Leave1_PlaySoundCue(int32_t cue);
int16_t KsLeave1_RunView(VarnelResFile* library, VarnelResFile* second_library);

void Leave2_Play(ShellContext* shell);
void Leave2_end_View(int32_t view_time);
int16_t Leave2_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Leave2_film_Actor_To_Background(VarnelActor* actor);
void Leave2_user_Background(VarnelActor* actor, int32_t view_time);
void Leave2_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Leave2_user_Close(VarnelActor* actor, int32_t view_time);
void Leave2_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                            int16_t y, int16_t refresh);
void Leave2_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Leave2_user_Music(VarnelSound* music, int32_t view_time);
void Leave2_LoadSoundEffects(void);
void Leave2_user_Sound(VarnelActor* actor, int32_t view_time);
void Leave2_PlaySoundCue(int32_t cue);
int16_t KsLeave2_RunView(VarnelResFile* library, VarnelResFile* second_library);
