/*
 * Gives the DOS films their shared loading, caption, exit and run helpers. A film is loaded first
 * and RunScene comes last, since it pushes the view and takes over the duty to release.
 */
#include "dos94/films/dos94_transit_film.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/view_continuation.h"
#include "varnel/xcursor.h"
#include "varnel/xfade.h"
#include "varnel/xres.h"

const char g_dos94DorvanLibrary[] = "dorvan.vrf";

VarnelFilm* Dos94_TransitFilm_Load(VarnelResFile* library, const char* name, int from_dorvan,
                                   VarnelFilmCallback callback) {
  if (!from_dorvan) return Cutscene_LoadFilm(library, name, callback);
  VarnelResFile* dorvan = xres_Open_Resource(g_dos94DorvanLibrary);
  VarnelFilm* film = Cutscene_LoadFilm(dorvan, name, callback);
  // Closed as soon as the film is loaded, so callers never own this library.
  if (dorvan) xres_Close_Resource(dorvan);
  return film;
}

void Dos94_TransitFilm_Caption(const char* text, int16_t first, int16_t last, int16_t x, int16_t y, int16_t colour) {
  if (text && *text) xfade_AddTimedText(text, first, last, 0, x, y, colour);
}

int Dos94_TransitFilm_Exits(int next_scene, int skip_scene, int* next, int* skip) {
  if (next) *next = next_scene;
  if (skip) *skip = skip_scene;
  return 1;
}

int16_t Dos94_TransitFilm_RunScene(void (*finish)(void* state), void (*release)(void* state)) {
  // Hidden only when visible, so a cursor already hidden is not hidden again.
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  const int16_t pushed = KsScene_RunView(finish, release);
  // The release function is called with a null state here and must accept it.
  if (!pushed && release) release(nullptr);
  return pushed;
}
