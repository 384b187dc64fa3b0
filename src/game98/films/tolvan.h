// The three victory films after the battle station falls: the approach to
// the moon base (scene 171), the landing (172) and the base itself (173).
// The first two redraw by dirty rectangles over a backdrop; the third pans
// its backdrop with its scroll actor. The victory music runs through all
// three, nearly silent across the cut from the second into the third.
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

extern VarnelFilm* g_tolvan1Film;
extern VarnelHandle g_tolvan1BackgroundHandle;
extern VarnelActor* g_tolvan1BackgroundActor;
extern VarnelActor* g_tolvan1CloseActor;
extern VarnelRect g_tolvan1CurrentDirtyRect;
extern VarnelRect g_tolvan1PreviousDirtyRect;
extern CutsceneMusicState g_tolvan1MusicState;
extern VarnelFilm* g_tolvan1SoundEffectsFilm;
// The subtitle of scene 171 (the game's script); not shown while empty.
extern const char* g_tolvan1Subtitle;
extern const KsFilmFinish g_tolvan1Finish;

extern VarnelFilm* g_tolvan2Film;
extern VarnelHandle g_tolvan2BackgroundHandle;
extern VarnelActor* g_tolvan2BackgroundActor;
extern VarnelActor* g_tolvan2CloseActor;
extern VarnelRect g_tolvan2CurrentDirtyRect;
extern VarnelRect g_tolvan2PreviousDirtyRect;
extern CutsceneMusicState g_tolvan2MusicState;
extern VarnelFilm* g_tolvan2SoundEffectsFilm;
extern const KsFilmFinish g_tolvan2Finish;

extern VarnelFilm* g_tolvan3Film;
extern VarnelHandle g_tolvan3BackgroundHandle;
extern VarnelActor* g_tolvan3BackgroundActor;
extern VarnelActor* g_tolvan3CloseActor;
extern VarnelRect g_tolvan3CurrentDirtyRect;
extern VarnelRect g_tolvan3PreviousDirtyRect;
extern CutsceneMusicState g_tolvan3MusicState;
extern VarnelFilm* g_tolvan3SoundEffectsFilm;
// The film's scroll actor (its x is where the backdrop is drawn), or null.
extern VarnelActor* g_tolvan3ScrollActor;
extern int16_t g_tolvan3FullRefreshCountdown;
// The subtitle of scene 173 (the game's script); not shown while empty.
extern const char* g_tolvan3Subtitle;
extern const KsFilmFinish g_tolvan3Finish;

void Tolvan1_Play(ShellContext* shell);
void Tolvan1_end_View(int32_t view_time);
int16_t Tolvan1_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Tolvan1_film_Actor_To_Background(VarnelActor* actor);
void Tolvan1_user_Background(VarnelActor* actor, int32_t view_time);
void Tolvan1_user_DirtyActor(VarnelActor* actor, int32_t view_time);
void Tolvan1_user_Close(VarnelActor* actor, int32_t view_time);
void Tolvan1_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
void Tolvan1_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Tolvan1_LoadSoundEffects(VarnelResFile* library, VarnelFilm* film);
void Tolvan1_user_SoundCue(VarnelActor* actor, int32_t view_time);
void Tolvan1_PlaySoundCue(int32_t cue);
int16_t KsTolvan1_RunView(VarnelResFile* library);

void Tolvan2_Play(ShellContext* shell);
void Tolvan2_end_View(int32_t view_time);
int16_t Tolvan2_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Tolvan2_film_Actor_To_Background(VarnelActor* actor);
void Tolvan2_user_Background(VarnelActor* actor, int32_t view_time);
void Tolvan2_user_DirtyActor(VarnelActor* actor, int32_t view_time);
void Tolvan2_user_Close(VarnelActor* actor, int32_t view_time);
void Tolvan2_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
void Tolvan2_OpenMusic(VarnelResFile* library, VarnelFilm* film);
// Leaves the music nearly silent and queued to move on at its next trigger,
// where scene 173 picks it up.
void Tolvan2_CloseMusic(void);
void Tolvan2_LoadSoundEffects(VarnelResFile* library, VarnelFilm* film);
int16_t KsTolvan2_RunView(VarnelResFile* library);

void Tolvan3_Play(ShellContext* shell);
void Tolvan3_end_View(int32_t view_time);
int16_t Tolvan3_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Tolvan3_film_Actor_To_Background(VarnelActor* actor);
void Tolvan3_user_DirtyActor(VarnelActor* actor, int32_t view_time);
void Tolvan3_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
void Tolvan3_user_Close(VarnelActor* actor, int32_t view_time);
void Tolvan3_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Tolvan3_user_Music(VarnelSound* music, int32_t view_time);
void Tolvan3_LoadSoundEffects(VarnelResFile* library, VarnelFilm* film);
void Tolvan3_user_SoundCue(VarnelActor* actor, int32_t view_time);
void Tolvan3_PlaySoundCue(int32_t cue);
int16_t KsTolvan3_RunView(VarnelResFile* library);
