// The outpost film (scenes 180-185): satellites deployed, a transmission
// near an asteroid field, an outpost that intercepts and decodes it. Some
// scenes are plain films that repaint themselves; the others redraw by
// dirty rectangles over a backdrop, the first of them from a half-height
// picture shown in both halves of the screen.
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

extern VarnelFilm* g_outpostFilm;
extern VarnelHandle g_outpostBackgroundHandle;
extern VarnelActor* g_outpostBackgroundActor;
extern VarnelActor* g_outpostCloseActor;
extern VarnelRect g_outpostCurrentDirtyRect;
extern VarnelRect g_outpostPreviousDirtyRect;
// 1 while the 320x100 backdrop of scene 180 is in use.
extern int16_t g_outpostRepeatBackground;
// Set by a dirty actor whose second word is not 0: the close actor then
// blanks and redraws the whole canvas and clears it.
extern int16_t g_outpostRefreshRequest;
extern VarnelSound* g_outpostSpeech[3];
extern CutsceneMusicState g_outpostMusicState;
// The subtitles are the game's script, up to three per scene (180-185);
// empty ones are not shown.
extern const char* g_outpostSubtitles[6][3];
extern const KsFilmFinish g_outpostFinish;

void Outpost_Play(ShellContext* shell);
void Outpost_end_View(int32_t view_time);
int16_t Outpost_film_NormalCallback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Outpost_film_SavedBackgroundCallback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Outpost_film_Actor_To_Background(VarnelActor* actor);
void Outpost_user_Background(VarnelActor* actor, int32_t view_time);
void Outpost_user_DirtyActor(VarnelActor* actor, int32_t view_time);
void Outpost_user_Close(VarnelActor* actor, int32_t view_time);
void Outpost_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
void Outpost_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Outpost_user_Music(VarnelSound* music, int32_t view_time);
void Outpost_CloseMusic(void);
void Outpost_LoadSoundEffects(void);
void Outpost_user_SoundCue(VarnelActor* actor, int32_t view_time);
void Outpost_PlaySoundCue(int32_t cue);
// The flag is 1 for a plain scene (no backdrop to free, view erasing left on).
int16_t KsOutpost_RunView(VarnelResFile* library, int32_t flag);
