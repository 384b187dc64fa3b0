// The DOS front end's scene dispatcher: opens the 1994 edition's screen or
// film for a front-end scene, and shortens transit scenes into their
// destinations when the player has switched transitions off.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

// A DOS screen or film entry: builds the scene and pushes its tasks; 0 when
// it could not (a library missing, the task stack full), nonzero otherwise.
typedef int16_t (*Dos94SceneEntry)(ShellContext* shell);

// The entries of the DOS films, which live above the dispatcher and are
// bound by the application; the front end's own screens are called
// directly.
struct Dos94SceneLinks {
  Dos94SceneEntry logo640, title, intro1, intro2, brdg1, brdg2, hangar1, hangar2, hangar3, battle, klogo,
      credits, training_departure, training_facility_flight, flet640, gh_bay, rescue64, tort640, med640, death640,
      awards640, landing, gov2;
};
void Dos94Scene_Bind(const Dos94SceneLinks* links);  // null: none
const Dos94SceneLinks* Dos94Scene_Links(void);

// One row of the routing table: the scenes first..last open one entry,
// a DOS screen, a DOS film of the links or a 1998 tour film that already
// draws at 320x200.
struct Dos94SceneRoute {
  int16_t first, last;
  Dos94SceneEntry screen;                   // null: `entry` or `film` instead
  Dos94SceneEntry Dos94SceneLinks::*entry;  // null: `screen` or `film` instead
  KsSceneEntryFunction film;
  const char* name;
};
extern const Dos94SceneRoute g_dos94SceneRoutes[];
extern const int g_dos94SceneRouteCount;
// The route of a scene, or null when the DOS front end does not handle it.
const Dos94SceneRoute* Dos94Scene_Route(int scene);
// The WAV a scene starts before its entry ("KestraCD\music\...wav"), or null.
const char* Dos94Scene_Wav(int scene);

// Opens a scene: 1 when its tasks are on the stack (or, when its entry
// failed, when the exit code names the scene to go on to), 0 when the DOS
// front end does not handle the scene (a flight code among them).
int32_t Dos94_OpenScene(int32_t scene, ShellContext* shell);

// The redirect rows: a transit scene and where it leads.
struct Dos94Redirect {
  int16_t from, to;
};
enum : int { DOS94_REDIRECT_COUNT = 30 };
extern const Dos94Redirect g_dos94Redirects[DOS94_REDIRECT_COUNT];
// The redirect target of a scene (only the low 16 bits of both arguments
// count), or the scene unchanged. A redirect with `sudden_end` set ends the
// current scene suddenly.
int16_t Dos94_ConvertTransition(int32_t scene, int32_t sudden_end);

// Where a scene goes on to when its entry cannot open it: its film's
// continue scene, a transit's destination, or 0 when it has none.
int Dos94Scene_Fallback(int scene);
