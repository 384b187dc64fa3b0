// The launch film: the squadron formation of the opening sequence (scene
// 27) and the launch of the player's craft before a proving-ground flight
// (310-313, one per craft). Moving actors shake with the camera, a kept
// stamp actor scrolls a tiled backdrop, the caption follows the pilot's
// training progress, and the hangar music ducks under three speech cues.
#pragma once
#include <cstdint>

#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelResFile;
struct VarnelRect;
struct VarnelSound;

extern VarnelFilm* g_b1b640Film;
extern VarnelHandle g_b1b640BackgroundHandle;
extern VarnelActor* g_b1b640CloseActor;
extern int16_t g_b1b640CaptionVariant;
extern VarnelSound* g_b1b640Speech[3];
extern VarnelSound* g_b1b640Music;
extern VarnelFilm* g_b1b640MusicFilm;
extern VarnelSound* g_b1b640HangarMusic;
extern const char g_b1b640MusicName[];
extern const char g_b1b640MusicFilename[];
extern const char g_b1b640HangarMusicName[];
extern const char g_b1b640DigitalMusicPath[];
// Four captions, each two halves of 40 bytes shown joined by the separator:
// 0 the formation, 1-3 the launch by training progress. They are the
// film's script; an empty caption is not shown.
extern char g_b1b640Captions[4][80];
extern const char g_b1b640CaptionSeparator[];
extern const int16_t g_b1b640JitterX[8];
extern const int16_t g_b1b640JitterY[8];
extern const KsFilmFinish g_b1b640Finish;

// The caption variant for a scene: 0 for the formation; for a launch, from
// the chosen training level `chosen` and the runtime level `level`.
int16_t B1b640_CaptionVariant(int scene, int chosen, int level);

void B1b640_Play(ShellContext* shell);
void B1b640_end_View(int32_t view_time);
int16_t B1b640_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t B1b640_film_Actor_To_Background(VarnelActor* actor);
// The new jitter index is left in the actor's tag word.
void B1b640_user_Jitter(VarnelActor* actor, int32_t view_time);
void B1b640_draw_Jitter(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                        int16_t y, int16_t refresh);
void B1b640_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                            int16_t y, int16_t refresh);
void B1b640_user_Close(VarnelActor* actor, int32_t view_time);
void B1b640_user_Sound(VarnelActor* actor, int32_t view_time);
void B1b640_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void B1b640_MusicCallback(VarnelSound* music, int32_t view_time);
void B1b640_CloseMusic(void);
VarnelSound* B1b640_OpenSounds(VarnelResFile* library, VarnelFilm* film, int16_t variant);
void B1b640_PlaySoundCue(int32_t cue);
int16_t KsB1b640_RunView(VarnelResFile* library);

// The tiled backdrop: copies `rect` of a backdrop buffer (pitch, height)
// four times in a 2x2 pattern that the actor's position scrolls; also used
// by the second dogfight shot.
void Cutscene_DrawTiledBackdrop(VarnelHandle backdrop, int16_t pitch, int16_t height, const VarnelActor* actor);
