// The probe film (scenes 520-522): two ships swap the enemy's probes for
// modified ones, over a wrapping tiled backdrop that a kept stamp actor
// draws.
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

struct ProbeMusicState {
  uint32_t regroup_count;  // 1 once the music moved to its second group
  VarnelSound* music;
  VarnelFilm* music_film;
};

extern VarnelFilm* g_probeFilm;
extern VarnelHandle g_probeBackgroundHandle;
extern VarnelActor* g_probeCloseActor;
extern ProbeMusicState g_probeMusicState;
// 14-byte slots: the two libraries, then the films of scenes 520-522.
extern const char g_probeResourceNames[5][14];
// The subtitles are the game's script: two each for 520 and 521, one for 522.
extern const char* g_probeSubtitles[3][2];
extern const KsFilmFinish g_probeFinish;

void Probe_Play(ShellContext* shell);
void Probe_end_View(int32_t view_time);
int16_t Probe_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Probe_film_Actor_To_Background(VarnelActor* actor);
void Probe_draw_TiledBackground(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                                int16_t y, int16_t refresh);
void Probe_user_Close(VarnelActor* actor, int32_t view_time);
void Probe_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Probe_user_Music(VarnelSound* music, int32_t view_time);
void Probe_LoadSoundEffects(void);
void Probe_user_SoundCue(VarnelActor* actor, int32_t view_time);
void Probe_PlaySoundCue(int32_t cue);
int16_t KsProbe_RunView(VarnelResFile* library, VarnelResFile* second_library);
