// The enemy battle station's films of the third tour: its approach and
// firing (scenes 150-154), its completion (163), and the firing and prison
// sequence (165-168), at 320x200 with view erasing on, a cue table of
// effects and speech, and music hooks through the whole sequence.
#pragma once
#include <cstdint>

#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelResFile;
struct VarnelSound;

struct StationMusicState {
  VarnelSound* music;
  VarnelFilm* music_film;
};

extern VarnelFilm* g_gfireFilm;
extern StationMusicState g_gfireMusicState;
extern VarnelSound* g_gfireSpeechSounds[4];
extern VarnelHandle g_gfireBackgroundHandle;  // stays 0: these films have no backdrop
// The subtitles are the films' script (empty ones are not shown): scene
// 150's line, 151's, the four of 163 and 165's.
extern const char* g_gfireSubtitles[7];
extern const KsFilmFinish g_gfireFinish;

const char* GFire_FilmName(int scene);
// The music's scan position when a scene starts it itself (0: none).
int32_t GFire_MusicPosition(int scene);

void GFire_Play(ShellContext* shell);
void GFire_end_View(int32_t view_time);
int16_t GFire_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void GFire_user_Sound(VarnelActor* actor, int32_t view_time);
void GFire_PlaySoundCue(int32_t cue);
void GFire_LoadSoundEffects(VarnelResFile* library, VarnelFilm* film);
void GFire_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void GFire_user_Music(VarnelSound* music, int32_t view_time);
void GFire_CloseMusic(void);
int16_t KsGFire_RunView(VarnelResFile* library, int32_t flag);
