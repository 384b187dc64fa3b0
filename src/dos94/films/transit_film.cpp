/*
 * Gives the DOS films a backdrop buffer, a view without erasing, film loading from either of two
 * libraries, captions and a speed test. The functions keep no state of their own; a caller owns
 * the handle or film it receives.
 */
#include "dos94/films/transit_film.h"

#include "game98/frontend/cutscene.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xfade.h"
#include "varnel/xio.h"
#include "varnel/xres.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

const char g_dos94DorvanLibrary[] = "dorvan.vrf";

VarnelHandle Dos94_TransitFilm_AllocBackdrop(int16_t rows) {
  if (rows <= 0) return 0;
  // Widened before multiplying: 320 by 200 rows is 64000 bytes, too many for int16_t.
  const VarnelHandle handle = xmemhdl_Alloc_Clear_Handle((uint32_t)DOS94_FILM_WIDTH * (uint32_t)rows,
                                                         DOS94_BACKDROP_FLAGS);
  // Negative results are folded into 0, so callers need to test for one failure value only.
  return handle > 0 ? handle : 0;
}

void Dos94_TransitFilm_TakeView(void) {
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
}

VarnelFilm* Dos94_TransitFilm_Load(VarnelResFile* library, const char* name, int from_dorvan,
                                   VarnelFilmCallback callback) {
  if (!from_dorvan) return Cutscene_LoadFilm(library, name, callback);
  VarnelResFile* dorvan = xres_Open_Resource(g_dos94DorvanLibrary);
  VarnelFilm* film = Cutscene_LoadFilm(dorvan, name, callback);
  // A null library is not closed; one that did open is closed even if the film failed to load.
  if (dorvan) xres_Close_Resource(dorvan);
  return film;
}

void Dos94_TransitFilm_Caption(const char* text, int16_t first, int16_t last, int16_t x, int16_t y, int16_t colour) {
  if (text && *text) xfade_AddTimedText(text, first, last, 0, x, y, colour);
}

int Dos94_TransitFilm_Slower(int16_t n) { return xio_Is_System_Slower_Than(n) != 0; }

int Dos94_TransitFilm_Exits(int next_scene, int skip_scene, int* next, int* skip) {
  if (next) *next = next_scene;
  if (skip) *skip = skip_scene;
  return 1;
}
