#include "dos94/films/dos94_ghbay.h"

#include "dos94/films/dos94_film.h"
#include "game98/films/gh_bay.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/view_continuation.h"
#include "varnel/xcursor.h"
#include "varnel/xres.h"
#include "varnel/xview.h"

namespace {

VarnelResFile* s_library;

// The continuation's end: the view's update function and the library go.
void Release(void*) {
  xview_Set_View_Update_Function(nullptr);
  if (s_library) xres_Close_Resource(s_library);
  s_library = nullptr;
}

}  // namespace

int16_t Dos94_GhBay(ShellContext* shell) {
  // A plain film: the view keeps erasing, so the library is opened alone.
  s_library = xres_Open_Resource("ghbay.vrf");
  if (!s_library) return 0;
  g_ghbayFilm = Cutscene_LoadFilm(s_library, "ghbay_f", nullptr);
  if (g_ghbayFilm && shell) xfilm_Set_Film_Def_Palette(g_ghbayFilm, shell->palette);
  xview_Set_View_Update_Function(GhBay_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) GhBay_OpenMusic(s_library, g_ghbayFilm);
  const int16_t pushed = KsScene_RunView(nullptr, Release);
  if (!pushed) Release(nullptr);
  return pushed;
}
