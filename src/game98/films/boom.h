// The end of the fourth tour (scenes 430-432): a ramming run and the
// explosion at 320x200 over a tile that wraps without end, the battle music
// steered into "runs2" with a jump and a transposition at the climax.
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

struct BoomMusicState {
  VarnelSound* music;
  VarnelSound* second_music;
  VarnelFilm* music_film;
};

extern VarnelFilm* g_boomFilm;
extern VarnelHandle g_boomBackgroundHandle;  // one 320x200 tile
extern VarnelActor* g_boomCloseActor;
extern int16_t g_boomFullHeightBackground;
extern VarnelSound* g_boomSpeech[2];
extern BoomMusicState g_boomMusicState;
extern const char g_boomFilmNames[5][14];
extern const char g_boomResourceFilename[];
extern const char g_boomFirstMusicName[];
extern const char g_boomFirstMusicFilename[];
extern const char g_boomSecondMusicName[];
extern const char g_boomSecondMusicFilename[];
extern const char* g_boomSubtitles[2];  // scene 430's, the films' script
extern const KsFilmFinish g_boomFinish;

// Where the wrapping tile's four copies go for an actor at (x, y): at
// columns x1 and x2, rows y1 and y1 + 200.
struct BoomTilePlaces {
  int16_t x1, x2, y1;
};
BoomTilePlaces Boom_TilePlaces(int16_t x, int16_t y);

void Boom_Play(ShellContext* shell);
void Boom_end_View(int32_t view_time);
int16_t Boom_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Boom_film_Actor_To_Background(VarnelActor* actor);
void Boom_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                          int16_t y, int16_t refresh);
void Boom_user_Close(VarnelActor* actor, int32_t view_time);
void Boom_user_Sound(VarnelActor* actor, int32_t view_time);
void Boom_PlaySoundCue(int32_t cue);
void Boom_OpenSounds(VarnelResFile* library);
void Boom_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Boom_MusicCallback(VarnelSound* music, int32_t view_time);
int16_t KsBoom_RunView(VarnelResFile* library);
