// What every film of the DOS front end shares. A DOS film is the twin of a
// 1998 film module: it plays the 1994 edition's film at 320x200 and keeps
// the 1998 module's per-frame functions, music and state, but brings its own
// library and film names, its 320-wide backdrop buffer with the functions
// that stamp actors into it and copy it back, and its film callback.
//
// The backdrop is a cleared block of 320 x 200 palette indices (pitch 320).
// Film actors of the stamp code are drawn into it once and dropped; each
// frame the backdrop actor copies last frame's dirty area from it onto the
// canvas, so that only what moved is redrawn.
#pragma once
#include <cstdint>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xactor.h"
#include "varnel/xfilm.h"
#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"

struct VarnelActor;
struct VarnelResFile;

enum : int16_t { DOS94_FILM_WIDTH = 320, DOS94_FILM_HEIGHT = 200 };
enum : uint32_t { DOS94_FILM_BACKDROP_BYTES = 64000 };
enum : uint16_t { DOS94_FILM_BACKDROP_FLAGS = 4096 };  // a movable block

// The user codes of film actors, read when the film loads them.
enum : int16_t {
  DOS94_FILM_CODE_DIRTY = 10,   // adds its rectangle to the dirty area
  DOS94_FILM_CODE_SCROLL = 15,  // moves the backdrop (award and governor films)
  DOS94_FILM_CODE_STAMP = 20,   // drawn into the backdrop once, then dropped
  DOS94_FILM_CODE_CUE = 50,     // plays the film's sound cues
};

// A cleared backdrop block of `bytes`; 0 when it cannot be had.
VarnelHandle Dos94Film_AllocBackdrop(uint32_t bytes);
// Frees a backdrop block and zeroes the handle; 0 is ignored.
void Dos94Film_FreeBackdrop(VarnelHandle* backdrop);

// Speed classes: the system is slower than `threshold` (1 or 2). A
// threshold of 0 names no slow class: always the full-speed film.
int Dos94Film_IsSlow(int16_t threshold);
// The film name for this system: `slow` (the "_s" variant) in the slow
// class, else `fast`.
const char* Dos94Film_PickFilm(int16_t threshold, const char* slow, const char* fast);

// Draws an actor into a 320x200 backdrop with its own draw function, `dy`
// rows below where it stands, clipped to its frame rectangle (moved with
// it) and to the buffer. 1 when the actor had a draw function, else 0.
int16_t Dos94Film_StampActor(VarnelActor* actor, VarnelHandle backdrop, int16_t dy);

// Copies the backdrop onto the canvas as if it lay with its top-left at
// (dx, dy): only the part inside `limit` (null: all of it) and inside the
// canvas clip is copied, each pixel from under its place. 1 when anything
// was copied.
int16_t Dos94Film_CopyBackdrop(VarnelHandle backdrop, int16_t dx, int16_t dy, const VarnelRect* limit);
// The backdrop actor's draw: on a pass without the draw flag, the flag is
// returned unchanged; otherwise `frame` (last frame's dirty area) is copied
// from the backdrop to the same place of the canvas and 1 is returned.
int16_t Dos94Film_DrawBackdrop(VarnelHandle backdrop, const VarnelRect* frame, int16_t refresh);

// What a DOS film callback does with each code; null entries leave actors
// of that code alone. `scroll`, when set, receives the scroll actor.
struct Dos94FilmCodes {
  int16_t (*stamp)(VarnelActor* actor);
  void (*dirty)(VarnelActor* actor, int32_t view_time);
  void (*cue)(VarnelActor* actor, int32_t view_time);
  VarnelActor** scroll;
  uint8_t flag_marked;  // an actor with a user value (and not stamped or a cue) gets flag 1
};
// The DOS film callback: only the load event of an actor counts. The actor
// is rewound; a stamp actor is drawn into the backdrop and dropped (1); a
// cue actor gets the cue function; any other actor may be flagged, a dirty
// actor gets the dirty function and a scroll actor is remembered (0).
int16_t Dos94Film_Callback(VarnelFilm* film, VarnelFilmObject* object, const Dos94FilmCodes& codes);

// The exit rule of the DOS films, once a frame: Enter or the right button
// leaves to `skip`, Space or the left button to `next`, the film's end to
// `next`. 1 when the exit code was set.
int Dos94Film_ExitRule(const VarnelFilm* film, ShellScene next, ShellScene skip);

// How a DOS film opens. Fields left null are not made.
struct Dos94FilmPlan {
  const char* library;
  int16_t slow_threshold;  // 0: no slow class
  const char* slow_film;   // the film in the slow class
  const char* fast_film;   // the film otherwise
  VarnelFilmCallback callback;
  VarnelFilm** film;
  // A plain film keeps the view erasing; any other film starts on a
  // cleared view that no longer erases, and redraws by its own actors.
  uint8_t plain;
  // The backdrop: made always, or only in the slow class.
  uint8_t backdrop_only_slow;
  uint32_t backdrop_bytes;  // 0: none
  VarnelHandle* backdrop;
  int16_t backdrop_z, close_z;  // 0: 200 and -200
  // The backdrop and close actors, made when `backdrop_draw` is given and
  // the backdrop asked for was made.
  VarnelActor** backdrop_actor;
  VarnelActorUserFunction backdrop_user;
  VarnelActorDrawFunction backdrop_draw;
  VarnelActor** close_actor;
  VarnelActorUserFunction close_user;
  VarnelActorDrawFunction close_draw;
  void (*end_view)(int32_t view_time);
  void (*open_music)(VarnelResFile* library, VarnelFilm* film);  // only with music on
  // Called once the library is open, before the film loads, with the slow
  // class; and once the actors are made. Every film gives both.
  void (*before_film)(int slow);
  void (*after_actors)(VarnelResFile* library);
  const KsFilmFinish* finish;
  int32_t finish_flag;  // the flag handed to the continuation
};
// Opens a DOS film: library, cleared view, backdrop, film with the shell's
// palette, backdrop and close actors, end-of-view test, hidden cursor, music,
// then the continuation and view tasks. A library that is missing is
// refused before anything is made; a film that does not load plays as an
// ended film. Returns what the continuation's push returns (0: nothing runs,
// and the library and backdrop are released again).
int16_t Dos94Film_Play(const Dos94FilmPlan& plan, ShellContext* shell);
// Opens a film's library; null (and a log line) when it is missing.
VarnelResFile* Dos94Film_OpenLibrary(const char* name);
// The last step alone: hides the cursor and pushes the continuation; on a
// failed push frees `backdrop` (when given) and closes the library.
int16_t Dos94Film_Run(const KsFilmFinish* finish, VarnelResFile* library, int32_t flag, VarnelHandle* backdrop);

// The DOS films' music close: with music on, the loaded piece `name` (none:
// nothing) fades to 0 over `time`; with `priority_after` below 0 its
// priority drops to 0 first, otherwise it is set to `priority_after` after
// the fade.
void Dos94Film_CloseMusic(const char* name, int32_t time, int32_t priority_after);

// A copy of a 1998 film's finish with the DOS twin's music close.
KsFilmFinish Dos94Film_WithDosClose(const KsFilmFinish& finish, void (*dos_close_music)(void));
