// The second intro film (scene 11): the attack, whose interactive music
// changes section at set film frames; it leads to the second bridge film
// (14), or to pilot registration (26) when the player skips.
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

struct Intro2MusicState {
  VarnelSound* music;
  VarnelFilm* film;
};

extern VarnelFilm* g_intro2Film;
extern Intro2MusicState g_intro2MusicState;
extern const char g_intro2FilmName[];
extern const char g_intro2ResourceFilename[];
extern const KsFilmFinish g_intro2Finish;

// The slow systems' form, which only the DOS front end plays: a 320x200
// backdrop of everything stamped, and a sky of 320 x 125 pixels of which
// the top 75 rows of the screen show a window that the scroll actor (code
// 15) moves: the sky's row (screen row + scroll actor's y, kept within
// 0..50). Stamped actors go into both buffers at their place. Each frame
// the backdrop actor restores last frame's dirty area (the whole canvas
// for two frames after the sky moved), the close actor makes that area
// and this frame's the view frame, and the view's end empties this
// frame's dirty rectangle. Without the backdrop none of this is made.
enum : uint32_t { INTRO2_SKY_BYTES = 40000 };
enum : int16_t { INTRO2_SKY_ROWS = 125, INTRO2_SKY_SHOWN_ROWS = 75 };
extern VarnelHandle g_intro2BackgroundHandle;  // 64,000 bytes
extern VarnelHandle g_intro2SkyHandle;         // 40,000 bytes
extern VarnelActor* g_intro2BackgroundActor;
extern VarnelActor* g_intro2CloseActor;
extern VarnelActor* g_intro2ScrollActor;
extern VarnelRect g_intro2CurrentDirtyRect;   // this frame's moving actors
extern VarnelRect g_intro2PreviousDirtyRect;  // last frame's
extern VarnelRect g_intro2FrameRect;          // what the backdrop restores this frame
extern int16_t g_intro2RefreshCount;          // frames still redrawn whole
extern int16_t g_intro2PreviousSkyRow;        // the sky's first shown row last frame

void Intro2_Attack(ShellContext* shell);
void Intro2_end_View(int32_t view_time);
int16_t Intro2_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Intro2_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void Intro2_user_Music(VarnelSound* music, int32_t view_time);
void Intro2_CloseMusic(void);
int32_t Intro2_LoadSoundEffects(void);
void Intro2_user_SoundAction(VarnelActor* actor, int32_t view_time);
void Intro2_HandleSoundAction(int32_t cue);
int16_t KsIntro2_RunView(VarnelResFile* library);

// The slow form's functions (see above).
int16_t Intro2_SkyRow(void);
void Intro2_user_Background(VarnelActor* actor, int32_t view_time);
void Intro2_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                            int16_t y, int16_t refresh);
void Intro2_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void Intro2_user_Erase(VarnelActor* actor, int32_t view_time);
