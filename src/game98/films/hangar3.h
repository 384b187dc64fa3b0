// The hangar transit films: the launch of the opening sequence (scene 17),
// the return to the flagship after a historic or training flight (83), the
// returns after tour missions (250-253) and the departures for tour
// missions (282, 286-288), each a 640x480 film redrawn by dirty rectangles
// over a backdrop buffer. The hangar music hands over to the next piece
// through music triggers.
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

struct Hangar3MusicState {
  VarnelSound* music;
  VarnelFilm* music_film;
};

extern VarnelFilm* g_hangar3Film;
extern VarnelHandle g_hangar3BackgroundHandle;
extern VarnelActor* g_hangar3BackgroundActor;
extern VarnelActor* g_hangar3EraseActor;
extern VarnelRect g_hangar3DirtyRect;
extern VarnelRect g_hangar3PreviousDirtyRect;
extern Hangar3MusicState g_hangar3MusicState;
// 14-byte slots: the library at 0, each played film after its slow-system
// twin (offsets 308-532 hold the films the table of scenes names).
extern const char g_hangar3ResourceNames[][14];
// The captions are the game's script; empty ones are not shown.
extern const char* g_hangar3ReturnCaption;
extern const char* g_hangar3DepartureCaption;
extern const KsFilmFinish g_hangar3Finish;

// The film a scene plays ("launch2f" for 17 and any scene it does not know).
const char* Hangar3_FilmName(int scene);
// 1 for the scenes whose music and effects the module opens (17 and any
// scene it does not know).
int Hangar3_OpensMusic(int scene);

void Hangar3_Play(ShellContext* shell);
void Hangar3_end_View(int32_t view_time);
int16_t Hangar3_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Hangar3_StampBackground(VarnelActor* actor);
void Hangar3_user_BeginDirtyFrame(VarnelActor* actor, int32_t view_time);
void Hangar3_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
void Hangar3_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Hangar3_user_Erase(VarnelActor* actor, int32_t view_time);
void Hangar3_user_SoundAction(VarnelActor* actor, int32_t view_time);
void Hangar3_HandleSoundAction(int32_t cue);
int32_t Hangar3_LoadSoundEffects(void);
void Hangar3_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Hangar3_CloseMusic(void);
// The continuation: preset 2, view reset and the backdrop freed; with the
// flag (the module opened its music) the music closes, a transition wait
// may run, and the effect cache is reset (1998 front end) a frame later.
int16_t KsHangar3_RunView(VarnelResFile* library, int32_t flag);
