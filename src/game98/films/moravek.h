// The station commander's film (scene 164), between two parts of the
// station battle: redrawn by dirty rectangles over a backdrop, or whole
// while a marked actor asks for it; its last frame is not blanked.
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

extern VarnelFilm* g_moravekFilm;
extern VarnelHandle g_moravekBackgroundHandle;
// Its first user word is the full-redraw flag of the frame.
extern VarnelActor* g_moravekBackgroundActor;
extern VarnelActor* g_moravekCloseActor;
extern VarnelRect g_moravekCurrentDirtyRect;
extern VarnelRect g_moravekPreviousDirtyRect;
extern CutsceneMusicState g_moravekMusicState;
extern VarnelSound* g_moravekSpeech;
// The subtitles are the game's script; empty ones are not shown.
extern const char* g_moravekSubtitles[2];
extern const KsFilmFinish g_moravekFinish;

void Moravek_Play(ShellContext* shell);
void Moravek_end_View(int32_t view_time);
int16_t Moravek_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Moravek_film_Actor_To_Background(VarnelActor* actor);
void Moravek_user_Background(VarnelActor* actor, int32_t view_time);
void Moravek_user_DirtyActor(VarnelActor* actor, int32_t view_time);
void Moravek_user_Close(VarnelActor* actor, int32_t view_time);
void Moravek_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
void Moravek_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Moravek_user_Music(VarnelSound* music, int32_t view_time);
void Moravek_LoadSpeech(void);
void Moravek_user_SoundCue(VarnelActor* actor, int32_t view_time);
void Moravek_PlaySoundCue(int32_t cue);
int16_t KsMoravek_RunView(VarnelResFile* library);
