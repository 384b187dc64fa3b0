/*
 * Plays a single film over music that carries on from shot to shot, with a 640 by 480 buffer held
 * for its duration. Ossht7_Play sets up the film, the close actor and the exit rule, then gives
 * the library to KsOssht7_RunView. While the view runs, the close actor keeps the film's ended
 * state in its first user word, and Ossht7_end_View picks the next scene. Both read g_ossht7Film,
 * so the film is loaded first.
 */
#include "game98/films/ossht7.h"

#include "game98/films/sunshot.h"
#include "game98/frontend/cutscene.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_ossht7Film;
VarnelActor* g_ossht7CloseActor;
VarnelHandle g_ossht7BufferHandle;
const char g_ossht7FilmName[] = "ossht7";
const char g_ossht7ResourceFilename[] = "shot7640.vrf";
// Holds the address of the handle, not its value, so the record can be constant although
// Ossht7_Play allocates the buffer later.
const KsFilmFinish g_ossht7Finish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 0, -1, 0, -1, 0,
                                     {&g_ossht7BufferHandle, nullptr}, nullptr, nullptr};

void Ossht7_Play(ShellContext*) {
  VarnelResFile* library = xres_Open_Resource(g_ossht7ResourceFilename);
  // Nothing draws into this buffer; the continuation frees it.
  g_ossht7BufferHandle = xmemhdl_Alloc_Clear_Handle(640 * 480, 0);
  xviewadd_Clear_View();
  xcanvas_Invalid_Screen_Diff();
  g_ossht7Film = Cutscene_LoadFilm(library, g_ossht7FilmName, nullptr);
  g_ossht7CloseActor = Cutscene_AddCustomActor(-200, Ossht7_user_Close, KsCutscene_DrawClose);
  xview_Set_View_Update_Function(Ossht7_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  Cutscene_EnsureTroFightMusic(library, g_ossht7Film);
  SunShot_LoadSounds();
  KsOssht7_RunView(library);
}

void Ossht7_user_Close(VarnelActor* actor, int32_t) {
  if (actor) actor->user1 = (int16_t)Cutscene_FilmEnded(g_ossht7Film);
}

void Ossht7_end_View(int32_t) { Cutscene_ExitRule(g_ossht7Film, 523, 26, 1); }

int16_t KsOssht7_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_ossht7Finish, library, nullptr, 0);
}
