// Arrivals at fleet ships and the enemy fleet's departure: scenes 82, 85
// and 86 at 640x480 and 188 at 320x200, plain films with a caption and
// their own music.
#pragma once
#include <cstdint>

#include "game98/films/gfire.h"
#include "varnel/xrect.h"

extern VarnelFilm* g_flet640Film;
extern StationMusicState g_flet640MusicState;
extern VarnelHandle g_flet640BackgroundHandle;  // stays 0: no backdrop
extern const char g_flet640ValtessaFastFilmName[];
extern const char g_flet640ConcordFastFilmName[];
extern const char g_flet640HegemonyFastFilmName[];
extern const char g_flet640PlansFastFilmName[];
extern const char g_flet640ResourceFilename[];
// The captions of scenes 82, 85, 86 and 188 are the films' script; empty
// ones are not shown.
extern const char* g_flet640Captions[4];
extern const KsFilmFinish g_flet640Finish;
// The slow systems' form, which the DOS twin plays: its backdrop actor,
// close actor and dirty rectangles.
extern VarnelActor* g_flet640BackgroundActor;
extern VarnelActor* g_flet640CloseActor;
extern VarnelRect g_flet640CurrentDirtyRect;
extern VarnelRect g_flet640PreviousDirtyRect;

void Flet640_Play(ShellContext* shell);
void Flet640_end_View(int32_t view_time);
int16_t Flet640_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Flet640_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Flet640_CloseMusic(void);
int16_t KsFlet640_RunView(VarnelResFile* library);
// The slow form's per-frame functions: last frame's dirty area becomes the
// frame rectangle, moving actors add theirs (one whose user value is 1
// also has the whole screen copied again), and the close actor redraws
// both, or the whole canvas at the film's end.
void Flet640_user_Background(VarnelActor* actor, int32_t view_time);
void Flet640_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Flet640_user_Close(VarnelActor* actor, int32_t view_time);
