// The interrogation film (scene 222): a 640x480 room redrawn by dirty
// rectangles over a backdrop that the film pans vertically through its
// scroll actor, with a breathing effect that pauses under the speech.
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

extern VarnelFilm* g_tort640Film;
extern CutsceneMusicState g_tort640MusicState;
extern VarnelSound* g_tort640Speech;
extern VarnelHandle g_tort640BackgroundHandle;
extern VarnelActor* g_tort640BackgroundActor;
extern VarnelActor* g_tort640CloseActor;
extern VarnelRect g_tort640CurrentDirtyRect;
extern VarnelRect g_tort640PreviousDirtyRect;
// The film's scroll actor (a dirty-bounds actor whose second word is 1), or
// null; its y pans the backdrop.
extern VarnelActor* g_tort640ScrollActor;
// How many rows above the screen's place the stamps land (101).
extern int16_t g_tort640VerticalOffset;
// The library and the film.
extern const char* const g_tort640ResourceNames[2];
// The caption is the game's script: the prefix, the launch film's caption
// separator and the rest; not shown while the prefix is empty.
extern const char* g_tort640CaptionPrefix;
extern const char* g_tort640CaptionRest;
extern const KsFilmFinish g_tort640Finish;

void Tort640_Play(ShellContext* shell);
void Tort640_end_View(int32_t view_time);
int16_t Tort640_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Tort640_film_Actor_To_Background(VarnelActor* actor);
void Tort640_user_Background(VarnelActor* actor, int32_t view_time);
void Tort640_user_DirtyActor(VarnelActor* actor, int32_t view_time);
void Tort640_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
void Tort640_user_Close(VarnelActor* actor, int32_t view_time);
void Tort640_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Tort640_user_Music(VarnelSound* music, int32_t view_time);
void Tort640_CloseMusic(void);
VarnelSound* Tort640_LoadSoundEffects(void);
void Tort640_user_SoundCue(VarnelActor* actor, int32_t view_time);
void Tort640_PlaySoundCue(int32_t cue);
int16_t KsTort640_RunView(VarnelResFile* library);
