// The enemy battle station's bay (scene 161): a film wider than the
// 320x200 screen over a 640x200 panorama kept in two halves, which the pan
// actor's position scrolls.
#pragma once
#include <cstdint>

#include "game98/films/gfire.h"
#include "varnel/xrect.h"

extern VarnelFilm* g_ghbayFilm;
extern VarnelHandle g_ghbayBackgroundHandles[2];  // the panorama's left and right halves, 320x200 each
extern VarnelActor* g_ghbayBackgroundActor;
extern VarnelActor* g_ghbayCloseActor;
extern VarnelActor* g_ghbayScrollActor;
extern VarnelRect g_ghbayRestoreRect;
extern VarnelRect g_ghbayCurrentDirtyRect;
extern StationMusicState g_ghbayMusicState;
extern const KsFilmFinish g_ghbayFinish;

void GhBay_Play(ShellContext* shell);
void GhBay_end_View(int32_t view_time);
int16_t GhBay_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t GhBay_film_Actor_To_Background(VarnelActor* actor);
void GhBay_user_Background(VarnelActor* actor, int32_t view_time);
void GhBay_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                           int16_t y, int16_t refresh);
void GhBay_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void GhBay_user_Close(VarnelActor* actor, int32_t view_time);
void GhBay_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void GhBay_user_Music(VarnelSound* music, int32_t view_time);
int16_t KsGhBay_RunView(VarnelResFile* library);
