// The ice-planet film of the fifth tour (scenes 500-502): the fleet
// arrives, a creature and its rider, a conversation at the new base. The
// picture is 480 columns wide, panned by the film's scroll actor: the
// backdrop holds its first 320 columns, the extension the other 160. The
// speech comes from the film's own speech library.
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

extern VarnelFilm* g_skarnFilm;
extern VarnelHandle g_skarnBackgroundHandle;  // picture columns 0-319
extern VarnelHandle g_skarnExtensionHandle;   // picture columns 320-479
extern VarnelActor* g_skarnBackgroundActor;
extern VarnelActor* g_skarnEraseActor;
// The scroll actor: its x is the screen column of the picture's column 0;
// null when the film has none (it then does not pan).
extern VarnelActor* g_skarnScrollActor;
extern int16_t g_skarnLastBackgroundX;
extern int16_t g_skarnFullRedrawCountdown;
extern VarnelRect g_skarnDirtyRect;
// The rectangle restored from the backdrop this frame.
extern VarnelRect g_skarnRestoreRect;
// Where the tracked actor (second word 2) was last frame.
extern VarnelRect g_skarnTrackedActorRect;
extern VarnelSound* g_skarnSpeechSounds[4];
extern CutsceneMusicState g_skarnMusicState;
// 14-byte slots: the library at 0, the films of 500, 501 and 502 at 14, 28
// and 56.
extern const char g_skarnResourceNames[5][14];
// The subtitles are the game's script: the caption of 500, then the six
// lines of 502; empty ones are not shown.
extern const char* g_skarnSubtitles[7];
extern const KsFilmFinish g_skarnFinish;

void Skarn_Play(ShellContext* shell);
void Skarn_end_View(int32_t view_time);
int16_t Skarn_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Skarn_StampBackground(VarnelActor* actor);
void Skarn_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                           int16_t y, int16_t refresh);
void Skarn_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Skarn_user_Erase(VarnelActor* actor, int32_t view_time);
void Skarn_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Skarn_user_Music(VarnelSound* music, int32_t view_time);
void Skarn_CloseMusic(void);
// Fades the music to `level` over `time` when it is loaded.
void Skarn_SetMusicLevel(int32_t level, int32_t time);
void Skarn_LoadSoundEffects(void);
void Skarn_user_SoundAction(VarnelActor* actor, int32_t view_time);
void Skarn_HandleSoundAction(int32_t cue);
int16_t KsSkarn_RunView(VarnelResFile* library);
