// The pilot's death: the interior (scene 230, redrawn by dirty rectangles
// over a backdrop), the exterior (231) and the planet (524), with the
// death music running from the first into the second.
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

struct Death640MusicState {
  VarnelSound* music;
  VarnelFilm* music_film;
};

extern VarnelFilm* g_death640Film;
extern VarnelHandle g_death640BackgroundHandle;
extern VarnelActor* g_death640BackgroundActor;
extern VarnelActor* g_death640CloseActor;
extern VarnelRect g_death640CurrentDirtyRect;
extern VarnelRect g_death640PreviousDirtyRect;
extern Death640MusicState g_death640MusicState;
// Set by a dirty-bounds actor whose second word asks for a whole redraw;
// the close actor then blanks and redraws the canvas and clears it.
extern int16_t g_death640RefreshRequest;
extern const char g_death640ResourceFilename[];
extern const char g_death640InteriorFilmName[];
extern const char g_death640ExteriorFilmName[];
extern const char g_death640PlanetFilmName[];
extern const KsFilmFinish g_death640Finish;

void Death640_Play(ShellContext* shell);
void Death640_end_View(int32_t view_time);
int16_t Death640_film_InteriorCallback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Death640_film_ExteriorCallback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Death640_film_Actor_To_Background(VarnelActor* actor);
void Death640_user_Background(VarnelActor* actor, int32_t view_time);
void Death640_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                              int16_t y, int16_t refresh);
void Death640_user_Close(VarnelActor* actor, int32_t view_time);
void Death640_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Death640_user_Sound(VarnelActor* actor, int32_t view_time);
void Death640_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Death640_CloseMusic(void);
int32_t Death640_LoadSoundEffects(void);
void Death640_PlaySoundCue(int32_t cue);
// The flag is 1 for the scenes without a backdrop of their own.
int16_t KsDeath640_RunView(VarnelResFile* library, int32_t flag);
