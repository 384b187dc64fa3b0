// The credits: text rising over a 640x480 film at the end of the opening
// sequence (scene 25) and after the final tour film (29), with colour ramps
// at the edges, underlined headings that grow and shrink, and a closing
// caption; the music fades in at the start and out after a fixed time.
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

struct CreditsMusicState {
  VarnelSound* music;
  VarnelFilm* music_film;
};

extern VarnelFilm* g_creditsFilm;
extern VarnelHandle g_creditsBackgroundHandle;
extern VarnelActor* g_creditsBackgroundActor;
extern VarnelActor* g_creditsOverlayActor;
extern VarnelActor* g_creditsTextActor;
extern VarnelRect g_creditsCurrentDirtyRect;
extern VarnelRect g_creditsPreviousDirtyRect;
extern VarnelHandle g_creditsText;
extern int16_t g_creditsParagraphCount;
extern int16_t g_creditsCurrentParagraphLineCount;
extern CreditsMusicState g_creditsMusicState;
extern const char g_creditsMusicName[];
extern const char g_creditsMusicFilename[];
extern const KsFilmFinish g_creditsFinish;

// The fade colour (16-47) of a line whose rectangle spans top..bottom.
int16_t Credits_EdgeColour(int16_t top, int16_t bottom);
// Half the width of a heading's underline (0-192).
int16_t Credits_UnderlineHalfWidth(int16_t top, int16_t bottom);

void credits_Credits(ShellContext* shell);
void credits_end_View(int32_t view_time);
int16_t credits_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t credits_Credit_Actor_To_Buffer(VarnelActor* actor);
void credits_user_Background(VarnelActor* actor, int32_t view_time);
void credits_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
void credits_user_DirtyBounds(VarnelActor* actor, int32_t view_time);
void credits_user_Close(VarnelActor* actor, int32_t view_time);
void credits_user_Sound(VarnelActor* actor, int32_t view_time);
void credits_user_Credit(VarnelActor* actor, int32_t view_time);
void credits_draw_Credit(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                         int16_t y, int16_t refresh);
void credits_OpenMusic(VarnelResFile* library, VarnelFilm* film);
void credits_user_Music(VarnelSound* music, int32_t view_time);
int16_t KsCredits_RunView(VarnelResFile* library);
