// An arrival at the enemy battle station (scene 162): the dirty-rectangle
// film form at 320x200 over a backdrop, with one shuttle cue (also played
// by the fleet film).
#pragma once
#include <cstdint>

#include "game98/films/gfire.h"
#include "varnel/xrect.h"

extern VarnelFilm* g_ghlandFilm;
extern VarnelHandle g_ghlandBackgroundHandle;
extern VarnelActor* g_ghlandBackgroundActor;
extern VarnelActor* g_ghlandCloseActor;
extern VarnelRect g_ghlandCurrentDirtyRect;
extern VarnelRect g_ghlandPreviousDirtyRect;
extern StationMusicState g_ghlandMusicState;
extern const char* g_ghlandSubtitle;  // the film's script; empty: not shown
extern const KsFilmFinish g_ghlandFinish;

void GhLand_Play(ShellContext* shell);
void GhLand_end_View(int32_t view_time);
int16_t GhLand_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t GhLand_film_Actor_To_Background(VarnelActor* actor);
void GhLand_user_Background(VarnelActor* actor, int32_t view_time);
void GhLand_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                            int16_t y, int16_t refresh);
void GhLand_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void GhLand_user_Close(VarnelActor* actor, int32_t view_time);
void GhLand_user_Sound(VarnelActor* actor, int32_t view_time);
void GhLand_PlaySoundCue(int32_t cue);
int32_t GhLand_LoadSoundEffects(VarnelResFile* library);
void GhLand_OpenMusic(VarnelResFile* library, VarnelFilm* film);
int16_t KsGhLand_RunView(VarnelResFile* library);
