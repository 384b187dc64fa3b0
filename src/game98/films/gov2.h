// The governor's audience (scenes 421-425): 320x200 over a backdrop wider
// than the screen that pans with a scroll actor, palette cycling in two
// scenes, and recorded speech.
#pragma once
#include <cstdint>

#include "game98/films/gfire.h"
#include "varnel/xrect.h"

extern VarnelFilm* g_gov2Film;
extern VarnelHandle g_gov2BackgroundHandle;
extern VarnelActor* g_gov2BackgroundActor;
extern VarnelActor* g_gov2CloseActor;
extern VarnelActor* g_gov2ScrollActor;
extern int16_t g_gov2PreviousScrollX;
extern int16_t g_gov2FullRefreshFrames;
extern VarnelRect g_gov2CurrentDirtyRect;
extern VarnelRect g_gov2RestoreRect;
extern VarnelRect g_gov2PreviousMovingBounds;
extern StationMusicState g_gov2MusicState;
extern VarnelSound* g_gov2SpeechSounds[5];
extern const char g_gov2ResourceNames[11][14];
// The captions of scenes 422 (three) and 423 (three) are the films' script.
extern const char* g_gov2Captions[6];
extern const KsFilmFinish g_gov2Finish;

void Gov2_Play(ShellContext* shell);
void Gov2_end_View(int32_t view_time);
int16_t Gov2_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Gov2_StampForegroundAndBackground(VarnelActor* actor);
void Gov2_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Gov2_user_Close(VarnelActor* actor, int32_t view_time);
void Gov2_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                          int16_t y, int16_t refresh);
void Gov2_user_Sound(VarnelActor* actor, int32_t view_time);
void Gov2_PlaySoundCue(int32_t cue);
void Gov2_LoadSoundEffects(VarnelResFile* library);
void Gov2_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Gov2_user_Music(VarnelSound* music, int32_t view_time);
int16_t KsGov2_RunView(VarnelResFile* library);
