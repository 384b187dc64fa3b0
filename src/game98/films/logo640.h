// The company-logo film, the first scene the front end plays (scene 6): a
// 640x480 film with its own music and one sound cue, which nobody can skip
// and which leads to the title (scene 7) when it ends.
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

struct Logo640MusicState {
  VarnelSound* music;
  VarnelFilm* film;
};

extern VarnelFilm* g_logo640Film;
extern Logo640MusicState g_logo640MusicState;
extern const char* const g_logo640ResourceNames[2];       // library, film
extern const char* const g_logo640MusicResourceNames[2];  // music library, music
extern const KsFilmFinish g_logo640Finish;
// The slow systems' form, which the DOS twin plays: a backdrop, its actor,
// the close actor and the dirty rectangles.
extern VarnelHandle g_logo640BackgroundHandle;
extern VarnelActor* g_logo640BackgroundActor;
extern VarnelActor* g_logo640EraseActor;
extern VarnelRect g_logo640DirtyRect;
extern VarnelRect g_logo640PreviousDirtyRect;

void Logo640_Play(ShellContext* shell);
void Logo640_end_View(int32_t view_time);
int16_t Logo640_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Logo640_OpenMusic(VarnelResFile* library, VarnelFilm* film);
int32_t Logo640_LoadSoundEffects(void);
void Logo640_user_SoundAction(VarnelActor* actor, int32_t view_time);
void Logo640_HandleSoundAction(int32_t cue);
int16_t KsLogo640_RunView(VarnelResFile* library);
// The slow form's per-frame functions: last frame's dirty area becomes the
// frame rectangle (the canvas at the start), moving actors add theirs, and
// the close actor redraws both, or the whole canvas at the film's end.
void Logo640_user_BeginDirtyFrame(VarnelActor* actor, int32_t view_time);
void Logo640_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Logo640_user_Erase(VarnelActor* actor, int32_t view_time);
