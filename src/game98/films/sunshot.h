// The sun shot of the opening (scene 523): its snapshot actors carry the
// picture drawn under them when the film loaded; it leads to the first
// dogfight shot (21), or to pilot registration (26) on a key, whatever the
// intro playback mode.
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

extern VarnelFilm* g_sunshotFilm;
extern VarnelActor* g_sunshotCloseActor;
extern VarnelHandle g_sunshotBackgroundHandle;
extern const char g_sunshotFilmName[];
extern const char g_sunshotResourceFilename[];
extern const KsFilmFinish g_sunshotFinish;

void SunShot_Play(ShellContext* shell);
void SunShot_user_Close(VarnelActor* actor, int32_t view_time);
void SunShot_end_View(int32_t view_time);
int16_t SunShot_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t SunShot_ActorToBackground(VarnelActor* actor);
void SunShot_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
// Loads the shots' one effect, kept; also used by the battle shot.
int32_t SunShot_LoadSounds(void);
void SunShot_user_Sound(VarnelActor* actor, int32_t view_time);
void SunShot_PlaySoundAction(int32_t cue);
int16_t KsSunshot_RunView(VarnelResFile* library);
