// The DOS cruiser-hangar films: the launch of the opening sequence (scene
// 17), the return to the flagship (83), the returns to the cruiser after a
// tour mission (250-253) and the departures for one (282, 286-288). The
// twin of the 1998 module: its state, dirty rectangles, sound cues, music
// and continuation, with a 320x200 backdrop buffer of its own drawing.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xfilm.h"
#include "varnel/xrect.h"

struct VarnelActor;

// The films by scene: slow-class name, full-speed name, from the expansion
// craft's library.
struct Dos94Hangar3Film {
  int16_t scene;
  char slow[14];
  char full[14];
  int16_t dorvan;
};
enum : int { DOS94_HANGAR3_FILM_COUNT = 10 };
extern const Dos94Hangar3Film g_dos94Hangar3Films[DOS94_HANGAR3_FILM_COUNT];
// The location captions (our own wording).
extern const char* g_dos94Hangar3FlagshipCaption;
extern const char* g_dos94Hangar3CruiserCaption;
extern const char* g_dos94Hangar3DepartureCaption;

const Dos94Hangar3Film* Dos94_Hangar3_FilmRow(int scene);
// A scene's continue and skip scenes; 0 for a scene the module does not play.
int Dos94_Hangar3_Exits(int scene, int* next, int* skip);

// The entry: the push's result, or 0 when nothing could be opened.
int16_t Dos94_Hangar3(ShellContext* shell);
int16_t Dos94_Hangar3_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Dos94_Hangar3_StampBackground(VarnelActor* actor);
void Dos94_Hangar3_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                   int16_t x, int16_t y, int16_t refresh);
void Dos94_Hangar3_end_View(int32_t view_time);
