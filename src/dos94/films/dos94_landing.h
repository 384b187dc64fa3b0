// The DOS landing films after a flight, from "land.vrf": the player's
// craft lands on the cruiser after a tour mission (255-258) or on the
// frigate after a training or historic-combat flight (293-295, 297,
// 303-305, 307). In the slow class two back actors keep the background
// under the moving craft and only the dirty area is redrawn.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xfilm.h"
#include "varnel/xrect.h"

struct VarnelActor;
struct VarnelResFile;

struct Dos94LandingState {
  VarnelResFile* resource;
  VarnelFilm* film;
  int16_t slow;  // slower than 2
  VarnelRect dirty, previous_dirty;
  VarnelActor* back_z0;  // keeps the background under the actors of z-plane 0
  VarnelActor* back_z5;  // ... and of z-plane 5
};
extern Dos94LandingState g_dos94Landing;

// The film's base name by scene and whether the expansion craft's library
// holds it; null for a scene the module does not play.
const char* Dos94_Landing_BaseName(int scene, int* dorvan);
// A scene's continue and skip scenes; 0 for a scene the module does not play.
int Dos94_Landing_Exits(int scene, int* next, int* skip);

// The entry: the push's result, or 0 when nothing was opened (another
// scene, no library, a full task stack).
int16_t Dos94_Landing(ShellContext* shell);
int16_t Dos94_Landing_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Dos94_Landing_dirty_bounds(VarnelActor* actor, int32_t view_time);
void Dos94_Landing_user_Sound(VarnelActor* actor, int32_t view_time);
void Dos94_Landing_user_BeginFrame(VarnelActor* actor, int32_t view_time);
void Dos94_Landing_user_Close(VarnelActor* actor, int32_t view_time);
void Dos94_Landing_end_View(int32_t view_time);
void Dos94_Landing_Release(void* state);
