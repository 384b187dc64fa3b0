// The enemy battle station's explosion (scene 170) over black space: the
// dirty-rectangle form at 320x200, what moved filled with black rather than
// restored, and the last frame not blanked.
#pragma once
#include <cstdint>

#include "game98/films/gfire.h"
#include "varnel/xrect.h"

extern VarnelFilm* g_ghboomFilm;
extern VarnelActor* g_ghboomBackgroundActor;
extern VarnelActor* g_ghboomCloseActor;
extern VarnelRect g_ghboomCurrentDirtyRect;
extern VarnelRect g_ghboomPreviousDirtyRect;
extern StationMusicState g_ghboomMusicState;
extern const char g_ghboomMusicName[];
extern const char g_ghboomMusicFilename[];
extern const KsFilmFinish g_ghboomFinish;

void GhBoom_Play(ShellContext* shell);
void GhBoom_end_View(int32_t view_time);
int16_t GhBoom_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void GhBoom_user_Background(VarnelActor* actor, int32_t view_time);
void GhBoom_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                            int16_t y, int16_t refresh);
void GhBoom_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void GhBoom_user_Close(VarnelActor* actor, int32_t view_time);
void GhBoom_user_Sound(VarnelActor* actor, int32_t view_time);
void GhBoom_PlaySoundCue(int32_t cue);
void GhBoom_OpenMusic(VarnelResFile* library, VarnelFilm* film);
int32_t GhBoom_LoadSoundEffects(void);
void GhBoom_CloseSoundEffects(void);
int16_t KsGhBoom_RunView(VarnelResFile* library);
