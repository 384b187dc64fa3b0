// The sabotage film of the first tour: agents approach a capital ship and
// land (scene 140), crates are loaded and the shuttle lifts off (the middle
// scene, 141), the hidden device goes off (142). Scenes 140 and 142 redraw
// the whole screen each frame from a wrapping tile; the middle scene pans
// across a picture twice the screen's width.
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

extern VarnelFilm* g_sabotageFilm;
extern VarnelHandle g_sabotageBackgroundHandle;
extern VarnelActor* g_sabotageClearActor;
extern VarnelSound* g_sabotageMusic;
extern VarnelFilm* g_sabotageMusicFilm;
// The captions of scene 140 are the game's script; empty ones are not shown.
extern const char* g_sabotageCaptions[2];
extern const KsFilmFinish g_sabotageFinish;

extern VarnelFilm* g_sabotageMiddleFilm;
extern VarnelHandle g_sabotageMiddleBackgroundHandle;
extern VarnelActor* g_sabotageMiddleBackgroundActor;
extern VarnelActor* g_sabotageMiddleViewActor;
// The film's scroll actor: its x is where the picture's left edge lies on
// the screen; null when the film has none (it then does not pan).
extern VarnelActor* g_sabotageMiddleScrollActor;
extern int16_t g_sabotageMiddlePreviousX;
extern int16_t g_sabotageMiddleFullRedrawFrames;
extern VarnelRect g_sabotageMiddleDirtyRect;
extern VarnelSound* g_sabotageMiddleMusic;
extern VarnelFilm* g_sabotageMiddleMusicFilm;
extern VarnelSound* g_sabotageMiddleSpeech33;
extern VarnelSound* g_sabotageMiddleSpeech10;
extern VarnelSound* g_sabotageMiddleSpeech3;
extern VarnelSound* g_sabotageMiddleSpeech17;
// The middle scene's subtitles (the game's script): three lines of speech,
// then two caption lines.
extern const char* g_sabotageMiddleSubtitles[5];
extern const KsFilmFinish g_sabotageMiddleFinish;

void Sabotage_Sabotage(ShellContext* shell);
void Sabotage_end_View(int32_t view_time);
int16_t Sabotage_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Sabotage_film_Actor_To_Background(VarnelActor* actor);
void Sabotage_draw_TiledBackground(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                   int16_t x, int16_t y, int16_t refresh);
void Sabotage_draw_Clear(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                         int16_t y, int16_t refresh);
void Sabotage_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Sabotage_user_Music(VarnelSound* music, int32_t view_time);
void Sabotage_CloseMusic(void);
void Sabotage_LoadSoundEffects(void);
void Sabotage_user_Sound(VarnelActor* actor, int32_t view_time);
void Sabotage_HandleSoundAction(int32_t cue);
int16_t KsSabotage_RunView(VarnelResFile* library);

void Sabotage_MiddleScene(ShellContext* shell);
void Sabotage_middle_EndView(int32_t view_time);
int16_t Sabotage_middle_FilmCallback(VarnelFilm* film, VarnelFilmObject* object);
void Sabotage_middle_AccumulateDirtyRect(VarnelActor* actor, int32_t view_time);
int16_t Sabotage_middle_StampBackground(VarnelActor* actor);
void Sabotage_middle_DrawBackground(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                    int16_t x, int16_t y, int16_t refresh);
void Sabotage_middle_UpdateViewFrame(VarnelActor* actor, int32_t view_time);
void Sabotage_middle_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Sabotage_middle_UserMusic(VarnelSound* music, int32_t view_time);
void Sabotage_middle_LoadSounds(void);
void Sabotage_middle_UserSound(VarnelActor* actor, int32_t view_time);
void Sabotage_middle_HandleSoundAction(int32_t cue);
int16_t KsSabotageMiddle_RunView(VarnelResFile* library);
