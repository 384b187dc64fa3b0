// The game-logo film (scene 24): the logo over a black screen, redrawn only
// where its moving actors were; it leads to the credits (25), or to pilot
// registration (26) when the player skips.
#pragma once
#include <cstdint>

#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xrect.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelResFile;
struct VarnelSound;

extern VarnelFilm* g_klogoFilm;
extern VarnelActor* g_klogoUpdateActor;
extern VarnelActor* g_klogoCloseActor;
extern VarnelRect g_klogoCurrentDirtyRect;
extern VarnelRect g_klogoPreviousDirtyRect;
extern VarnelSound* g_klogoMusic;
extern VarnelFilm* g_klogoMusicFilm;
extern const char g_klogoMusicName[];
extern const char g_klogoMusicResourceName[];
extern const KsFilmFinish g_klogoFinish;

void KLogo_KLogo(ShellContext* shell);
void KLogo_end_View(int32_t view_time);
int16_t KLogo_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void KLogo_user_BeginDirtyFrame(VarnelActor* actor, int32_t view_time);
void KLogo_user_AccumulateDirtyRect(VarnelActor* actor, int32_t view_time);
void KLogo_user_Close(VarnelActor* actor, int32_t view_time);
void KLogo_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void KLogo_user_Music(VarnelSound* music, int32_t view_time);
int32_t KLogo_LoadSoundEffects(void);
void KLogo_user_Sound(VarnelActor* actor, int32_t view_time);
void KLogo_HandleSoundAction(int32_t cue);
int16_t KsKLogo_RunView(VarnelResFile* library);
