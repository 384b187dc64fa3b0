// The recovery film after a mission the pilot did not fly home from: found
// by friends (scene 220) or taken by the enemy (221). The film repaints
// itself; the module adds its cues, subtitles and music.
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

extern VarnelFilm* g_rescue64Film;
extern CutsceneMusicState g_rescue64MusicState;
extern VarnelSound* g_rescue64Speech[2];
extern VarnelFilm* g_rescue64SpeechFilm;
// The library, then the films of scenes 220 and 221.
extern const char* const g_rescue64ResourceNames[3];
// The subtitles are the game's script (two per scene, 220 first); empty
// ones are not shown.
extern const char* g_rescue64Subtitles[4];
extern const KsFilmFinish g_rescue64Finish;
// The slow systems' form, which the DOS twin plays: a 320x200 backdrop
// (0 in the plain form), its actor, the close actor and the dirty
// rectangles. With a backdrop the film callback stamps code-20 actors into
// it and gives code-10 actors the dirty function.
extern VarnelHandle g_rescue64BackgroundHandle;
extern VarnelActor* g_rescue64BackgroundActor;
extern VarnelActor* g_rescue64CloseActor;
extern VarnelRect g_rescue64CurrentDirtyRect;
extern VarnelRect g_rescue64PreviousDirtyRect;

void Rescue64_Play(ShellContext* shell);
void Rescue64_end_View(int32_t view_time);
int16_t Rescue64_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Rescue64_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Rescue64_LoadSoundEffects(VarnelResFile* library, VarnelFilm* film);
void Rescue64_user_SoundCue(VarnelActor* actor, int32_t view_time);
void Rescue64_PlaySoundCue(int32_t cue);
int16_t KsRescue64_RunView(VarnelResFile* library);
void Rescue64_user_Background(VarnelActor* actor, int32_t view_time);
void Rescue64_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                              int16_t y, int16_t refresh);
void Rescue64_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Rescue64_user_Close(VarnelActor* actor, int32_t view_time);
