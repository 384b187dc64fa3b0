// The arrival of the new craft at the fleet (scenes 510 and 511): films at
// 320x200 whose actors come from the fleet library too, redrawn by dirty
// rectangles over a backdrop, with recorded dialogue that lowers the music.
#pragma once
#include <cstdint>

#include "game98/films/gfire.h"
#include "varnel/xrect.h"

extern VarnelFilm* g_dintroFilm;
extern VarnelHandle g_dintroBackgroundBuffer;
extern VarnelActor* g_dintroBackgroundActor;
extern VarnelActor* g_dintroEraseActor;
extern VarnelRect g_dintroDirtyRect;
extern VarnelRect g_dintroPreviousDirtyRect;
extern VarnelSound* g_dintroSpeechSounds[3];
extern StationMusicState g_dintroMusicState;
extern const char g_dintroResourceNames[5][14];
// Scene 510's subtitle, then 511's five: the films' script.
extern const char* g_dintroSubtitles[6];
extern const KsFilmFinish g_dintroFinish;

void DIntro_DorvanArrival(ShellContext* shell);
void DIntro_end_View(int32_t view_time);
int16_t DIntro_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t DIntro_StampBackground(VarnelActor* actor);
void DIntro_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                            int16_t y, int16_t refresh);
void DIntro_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void DIntro_user_Erase(VarnelActor* actor, int32_t view_time);
void DIntro_user_SoundAction(VarnelActor* actor, int32_t view_time);
void DIntro_HandleSoundAction(int32_t cue);
void DIntro_LoadSoundEffects(void);
void DIntro_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void DIntro_user_Music(VarnelSound* music, int32_t view_time);
void DIntro_SetLegacyMusicLevel(int32_t level, int32_t time);
int16_t KsDIntro_RunView(VarnelResFile* library, VarnelResFile* second_library);
