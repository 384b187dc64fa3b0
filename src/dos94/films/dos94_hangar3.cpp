/*
 * Plays the hangar films by scene number: one table gives a scene its slow and full film names,
 * and Dos94_Hangar3_Exits gives the scenes that may follow. The entry sets up caption, backdrop,
 * film, two custom actors, music and sounds, then hands over to Dos94Film_Run. From there the film
 * callback sorts out the film's actors and the view function tests for the exit. The film,
 * backdrop handle and dirty rectangles are globals of the 1998 hangar module, so the two must not
 * be in use at once.
 */
#include "dos94/films/dos94_hangar3.h"

#include "dos94/films/dos94_transit_film.h"
#include "game98/films/hangar3.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "varnel/xres.h"
#include "varnel/xtimer.h"
#include "varnel/xview.h"

const Dos94Hangar3Film g_dos94Hangar3Films[DOS94_HANGAR3_FILM_COUNT] = {
    {17, "intro5_s", "intro5_f", 0}, {83, "hang3k_s", "hang3k_f", 0},  {286, "hang3k_s", "hang3k_f", 0},
    {287, "hang3p_s", "hang3p_f", 0}, {288, "hang3t_s", "hang3t_f", 0}, {282, "hang3d_s", "hang3d_f", 1},
    {250, "rett_s", "rett_f", 0},    {251, "retk_s", "retk_f", 0},     {252, "retp_s", "retp_f", 0},
    {253, "retd_s", "retd_f", 1},
};
const char* g_dos94Hangar3FlagshipCaption = "Returning to the flagship";
const char* g_dos94Hangar3CruiserCaption = "Returning to the cruiser";
const char* g_dos94Hangar3DepartureCaption = "Leaving the cruiser";

namespace {

int Scene(void) { return shellext_Get_Cur_Scene(); }
bool TourReturn(int scene) { return scene >= 250 && scene <= 253; }
bool Departure(int scene) { return scene == 282 || (scene >= 286 && scene <= 288); }

void AddCaption(int scene) {
  if (scene == 83)
    Dos94_TransitFilm_Caption(g_dos94Hangar3FlagshipCaption, 4, 40, 98, 176, 16);
  else if (TourReturn(scene))
    Dos94_TransitFilm_Caption(g_dos94Hangar3CruiserCaption, 4, 40, 60, 176, 16);
  else if (Departure(scene))
    Dos94_TransitFilm_Caption(g_dos94Hangar3DepartureCaption, 4, 40, 98, 176, 16);
}

}  // namespace

// Returns a pointer into the constant table, so the caller must not free it. A scene without a row
// gives null, which makes Dos94_Hangar3 return 0 before it opens anything.
const Dos94Hangar3Film* Dos94_Hangar3_FilmRow(int scene) {
  for (const Dos94Hangar3Film& row : g_dos94Hangar3Films)
    if (row.scene == scene) return &row;
  return nullptr;
}

// Covers the same scenes as g_dos94Hangar3Films. A scene added to the table alone would play, but
// Dos94_Hangar3_end_View would apply no exit rule to it. When this returns 0 from the last branch,
// next and skip are left unwritten.
int Dos94_Hangar3_Exits(int scene, int* next, int* skip) {
  int n = 0, s = 0;
  if (scene == 17) {
    n = 27, s = 26;
  } else if (scene == 83) {
    n = s = 30;
  } else if (TourReturn(scene)) {
    // Adding 5 leads from a return film to the landing film with the same last letter: 251 (retk)
    // gives 256, which the landing module plays as landk. Skipping goes to the pending tour
    // cutscene instead.
    n = scene + 5, s = shipext_Get_Pending_Tour_Cutscene();
  } else if (Departure(scene)) {
    n = s = 4;
  } else {
    return 0;
  }
  return Dos94_TransitFilm_Exits(n, s, next, skip);
}

int16_t Dos94_Hangar3(ShellContext*) {
  const int scene = Scene();
  const Dos94Hangar3Film* row = Dos94_Hangar3_FilmRow(scene);
  if (!row) return 0;
  VarnelResFile* library = Dos94Film_OpenLibrary("hanger3.vrf");
  if (!library) return 0;
  AddCaption(scene);
  // The handle is set before the film loads because the film's callback stamps actors through it.
  g_hangar3BackgroundHandle = Dos94Film_AllocBackdrop(DOS94_FILM_BACKDROP_BYTES);
  xrect_Clear_Rect(&g_hangar3DirtyRect);
  if (scene == 17) xtimer_Set_FrameRatePreset(4);
  g_hangar3Film = Dos94_TransitFilm_Load(library, Dos94Film_PickFilm(1, row->slow, row->full), row->dorvan,
                                         Dos94_Hangar3_film_Callback);
  g_hangar3BackgroundActor =
      Cutscene_AddCustomActor(200, Hangar3_user_BeginDirtyFrame, Dos94_Hangar3_draw_Background);
  g_hangar3EraseActor = Cutscene_AddCustomActor(-200, Hangar3_user_Erase, KsCutscene_DrawCloseOnRefresh);
  Hangar3_OpenMusic(library, g_hangar3Film);
  // The cues play the 1998 module's effects, which must be loaded to be
  // heard.
  Hangar3_LoadSoundEffects();
  xview_Set_View_Update_Function(Dos94_Hangar3_end_View);
  // The 1998 module's continuation (KsHangar3_RunView) with its music close.
  return Dos94Film_Run(&g_hangar3Finish, library, 1, &g_hangar3BackgroundHandle);
}

int16_t Dos94_Hangar3_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  static const Dos94FilmCodes kCodes = {Dos94_Hangar3_StampBackground, Hangar3_user_DirtyBounds,
                                        Hangar3_user_SoundAction, nullptr, 0};
  return Dos94Film_Callback(film, object, kCodes);
}

int16_t Dos94_Hangar3_StampBackground(VarnelActor* actor) {
  return Dos94Film_StampActor(actor, g_hangar3BackgroundHandle, 0);
}

void Dos94_Hangar3_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                   int16_t refresh) {
  Dos94Film_DrawBackdrop(g_hangar3BackgroundHandle, &g_hangar3PreviousDirtyRect, refresh);
}

void Dos94_Hangar3_end_View(int32_t) {
  int next = 0, skip = 0;
  if (Dos94_Hangar3_Exits(Scene(), &next, &skip)) Dos94Film_ExitRule(g_hangar3Film, next, skip);
}
