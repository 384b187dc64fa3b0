// The plans film (scenes 186, 187, 189): a corvette receives the plans,
// they are handed over, the corvette is caught. Scene 187 redraws by dirty
// rectangles over a backdrop; the others are plain films.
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

extern VarnelFilm* g_plansFilm;
extern VarnelHandle g_plansBackgroundHandle;
extern VarnelActor* g_plansBackgroundActor;
extern VarnelActor* g_plansCloseActor;
extern VarnelRect g_plansCurrentDirtyRect;
extern VarnelRect g_plansPreviousDirtyRect;
// Set by a dirty actor whose second word is not 0 (a whole redraw).
extern int16_t g_plansRefreshRequest;
extern VarnelSound* g_plansSpeech[2];
extern CutsceneMusicState g_plansMusicState;
// The subtitles are the game's script: two for 186 and 187, one for 189.
extern const char* g_plansSubtitles[3][2];
extern const KsFilmFinish g_plansFinish;

void Plans_Play(ShellContext* shell);
void Plans_end_View(int32_t view_time);
int16_t Plans_film_NormalCallback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Plans_film_SavedBackgroundCallback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Plans_film_Actor_To_Background(VarnelActor* actor);
void Plans_user_Background(VarnelActor* actor, int32_t view_time);
void Plans_user_DirtyActor(VarnelActor* actor, int32_t view_time);
void Plans_user_Close(VarnelActor* actor, int32_t view_time);
void Plans_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                           int16_t y, int16_t refresh);
void Plans_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Plans_user_Music(VarnelSound* music, int32_t view_time);
void Plans_CloseMusic(void);
void Plans_LoadSoundEffects(void);
void Plans_user_SoundCue(VarnelActor* actor, int32_t view_time);
void Plans_PlaySoundCue(int32_t cue);
// The flag is 1 for a plain scene (no backdrop to free, view erasing left on).
int16_t KsPlans_RunView(VarnelResFile* library, int32_t flag);
