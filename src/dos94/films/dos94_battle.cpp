/*
 * Plays a battle or launch film chosen by the current scene number. Dos94_Battle finds the scene's
 * table row, resets g_dos94Battle and opens the library, then sets up captions, backdrop, film,
 * close actor, music and effects in that order before it runs the scene. The film callback and the
 * actor functions are given no battle context, so they read the scene, backdrop and film from
 * g_dos94Battle. Finish closes music and resets the view, while Release gives back the backdrop
 * and the library.
 */
#include "dos94/films/dos94_battle.h"

#include <cstring>
#include <initializer_list>

#include "dos94/films/dos94_transit_film.h"
#include "game98/films/b1b640.h"
#include "game98/films/b2_640.h"
#include "game98/films/b3_640.h"
#include "game98/films/b4_640.h"
#include "game98/films/sunshot.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "game98/world/flight.h"
#include "varnel/xactor.h"
#include "varnel/xres.h"
#include "varnel/xview.h"

Dos94BattleState g_dos94Battle;

// The last two columns are where Dos94_Battle_end_View goes when the film ends or is skipped.
// Scene 27 leads to 20, and 20 to 23 lead on in turn to 24; a skip goes to 26 from these and to
// 115 from the launches.
const Dos94BattleFilm g_dos94BattleFilms[DOS94_BATTLE_FILM_COUNT] = {
    {20, "battle1.vrf", "bat1_f", 0, 21, 26},   {21, "battle2.vrf", "bat2_f", 0, 22, 26},
    {22, "battle3.vrf", "bat3_f", 0, 23, 26},   {23, "battle4.vrf", "bat4_f", 0, 24, 26},
    {27, "battle1b.vrf", "bat1b_f", 0, 20, 26}, {310, "battle1b.vrf", "tendt_f", 0, 290, 115},
    {311, "battle1b.vrf", "tendk_f", 0, 291, 115}, {312, "battle1b.vrf", "tendp_f", 0, 292, 115},
    {313, "battle1b.vrf", "tendd_f", 1, 296, 115},
};

const char* const g_dos94BattleRadioCalls[5] = {
    "Two on my tail!", "Hold on, I'm coming!", "Stay in formation.", "They're breaking through!", "I see them.",
};

namespace {

int Scene(void) { return g_dos94Battle.active_scene; }
// Scene 27 counts as a launch because it shares the b1b640 music, effects, jitter and caption pair
// with 310-313.
bool Launch(int scene) { return scene == 27 || (scene >= 310 && scene <= 313); }

// The leader's two lines of a caption pair; the framework keeps only the
// pointers, so each 40-byte half is copied into a terminated line.
char s_pairLines[2][41];

// The mask keeps the variant inside rows 0 to 3 of the caption table. The two halves of a row land
// ten pixels apart, at y 176 and 186.
void AddCaptions(int scene, int16_t variant) {
  static const struct {
    int16_t scene, caption, first, last, x, y, colour;
  } kCalls[] = {
      {21, 0, 26, 36, 80, 120, 14}, {21, 1, 43, 53, 160, 120, 14}, {22, 2, 4, 13, 100, 120, 14},
      {22, 3, 14, 24, 30, 40, 51},  {22, 4, 25, 39, 180, 140, 14},
  };
  for (const auto& c : kCalls)
    if (c.scene == scene)
      Dos94_TransitFilm_Caption(g_dos94BattleRadioCalls[c.caption], c.first, c.last, c.x, c.y, c.colour);
  if (!Launch(scene)) return;
  for (int half = 0; half < 2; ++half) {
    std::memcpy(s_pairLines[half], g_b1b640Captions[variant & 3] + 40 * half, 40);
    // The copy fills bytes 0 to 39 and brings no terminator with it, so the 41st byte has to end
    // the line.
    s_pairLines[half][40] = 0;
    Dos94_TransitFilm_Caption(s_pairLines[half], 10, 50, 80, (int16_t)(176 + 10 * half), 14);
  }
}

void OpenMusic(VarnelResFile* library, VarnelFilm* film, int scene) {
  switch (scene) {
    case 20: Cutscene_EnsureTroFightMusic(library, film); break;
    case 21: if (ShellPreferences_GetMusicEnabled()) B2_640_OpenMusic(library, film); break;
    case 22: if (ShellPreferences_GetMusicEnabled()) B3_640_OpenMusic(library, film); break;
    case 23: if (ShellPreferences_GetMusicEnabled()) B4_640_OpenMusic(library, film); break;
    default: if (ShellPreferences_GetMusicEnabled()) B1b640_OpenMusic(library, film); break;
  }
}

// The cues of the opening shots play the 1998 shots' effects, which must
// be loaded to be heard; the launches' speech is loaded with the music.
void LoadEffects(VarnelResFile* library, VarnelFilm* film, int scene) {
  switch (scene) {
    case 20: SunShot_LoadSounds(); break;
    case 21: B2_640_OpenSounds(library, film); break;
    case 22:
      // These two effects are the ones kShot22 names in Dos94_Battle_PlaySoundCue; an effect added
      // there must be loaded here as well.
      if (ShellPreferences_GetSfxEnabled())
        for (int32_t effect : {4, 7}) soundext_LoadSfx(effect, 0, nullptr, 0);
      break;
    case 23: B4_640_OpenSounds(); break;
    default: B1b640_OpenSounds(library, film, g_b1b640CaptionVariant); break;
  }
}

}  // namespace

// Returns null for a scene without a row, which makes Dos94_Battle decline with 0 and
// Dos94_Battle_end_View do nothing.
const Dos94BattleFilm* Dos94_Battle_FilmRow(int scene) {
  for (const Dos94BattleFilm& row : g_dos94BattleFilms)
    if (row.scene == scene) return &row;
  return nullptr;
}

// The level is compared with one above the training level. With training level 3, level 4 gives 1,
// level 5 gives 2 and level 7 gives 3.
int16_t Dos94_Battle_CaptionVariant(int scene, int level_digit, int train_level) {
  if (scene < 310 || scene > 313) return 0;
  if (level_digit > train_level + 1) return level_digit < 7 ? 2 : 3;
  return 1;
}

int16_t Dos94_Battle(ShellContext*) {
  const int scene = shellext_Get_Cur_Scene();
  const Dos94BattleFilm* row = Dos94_Battle_FilmRow(scene);
  if (!row) return 0;
  // The reset comes after the row lookup, so a scene without a row leaves the old state as it was.
  // The scene number must be stored before the film is loaded, because the callback asks for it.
  g_dos94Battle = Dos94BattleState{};
  g_dos94Battle.active_scene = scene;
  g_dos94Battle.background_height = scene == 23 ? 100 : 200;
  g_dos94Battle.resource = Dos94Film_OpenLibrary(row->library);
  if (!g_dos94Battle.resource) return 0;
  // Other scenes leave the variant alone: AddCaptions returns before using it, and LoadEffects
  // reads it just for the launches.
  if (Launch(scene)) {
    g_b1b640CaptionVariant = 0;
    g_b1b640CaptionVariant =
        Dos94_Battle_CaptionVariant(scene, g_missionRuntimeState.courseLevel, shipext_Get_Train_Level());
  }
  AddCaptions(scene, g_b1b640CaptionVariant);
  // The film callback stamps into this buffer, so it is made before the film is loaded. Its size
  // follows the height set above: 320 x 100 is 32000 bytes in scene 23, and 320 x 200 is 64000
  // elsewhere.
  g_dos94Battle.background = Dos94Film_AllocBackdrop((uint32_t)DOS94_FILM_WIDTH * g_dos94Battle.background_height);
  g_dos94Battle.film =
      Dos94_TransitFilm_Load(g_dos94Battle.resource, row->film, row->dorvan, Dos94_Battle_film_Callback);
  Cutscene_AddCustomActor(-200, Dos94_Battle_user_Close, KsCutscene_DrawClose);
  xview_Set_View_Update_Function(Dos94_Battle_end_View);
  OpenMusic(g_dos94Battle.resource, g_dos94Battle.film, scene);
  LoadEffects(g_dos94Battle.resource, g_dos94Battle.film, scene);
  return Dos94_TransitFilm_RunScene(Dos94_Battle_Finish, Dos94_Battle_Release);
}

int16_t Dos94_Battle_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  // The shared callback runs first, so the jitter functions set below replace whatever it gave the
  // same actor.
  const int16_t result = Cutscene_TiledFormCallback(film, object, Dos94_Battle_StampBackground,
                                                    Dos94_Battle_draw_Tiled, Dos94_Battle_user_Sound);
  // The object pointer may be cast to an actor just when the kind says so; for other kinds the
  // pointer stays null and the jitter test fails.
  VarnelActor* actor =
      object && object->kind == VARNEL_FILM_KIND_ACTOR ? static_cast<VarnelActor*>(object->object) : nullptr;
  if (actor && actor->user1 == 10 && Launch(Scene())) {
    actor->user_function = B1b640_user_Jitter;
    actor->draw_function = B1b640_draw_Jitter;
  }
  return result;
}

int16_t Dos94_Battle_StampBackground(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_dos94Battle.background, DOS94_FILM_WIDTH,
                                    g_dos94Battle.background_height);
}

// Repeats the tile so that it covers the screen wherever the scrolling actor stands, for x within
// -320..320 and y within -200..200. A position of zero or more is first moved back by one screen:
// x = 50 gives columns at -270 and 50, which together span -270 to 370.
void Dos94_Battle_draw_Tiled(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t x, int16_t y,
                             int16_t refresh) {
  if (!refresh) return;
  const int16_t height = g_dos94Battle.background_height;
  const int16_t left = x >= 0 ? (int16_t)(x - DOS94_FILM_WIDTH) : x;
  const int16_t top = y >= 0 ? (int16_t)(y - DOS94_FILM_HEIGHT) : y;
  VarnelRect source;
  xrect_Set_Rect(&source, 0, 0, DOS94_FILM_WIDTH, height);
  // Steps down by tile height over two screens. With height 100 and y = 30, the rows start at
  // -170, -70, 30 and 130 and reach 230. The height test matters because a step of zero would loop
  // forever.
  for (int k = 0; height > 0 && k <= 399; k += height)
    for (int16_t column : {left, (int16_t)(left + DOS94_FILM_WIDTH)})
      Cutscene_RestoreBackdrop(g_dos94Battle.background, DOS94_FILM_WIDTH, height, &source, column,
                               (int16_t)(top + k));
}

void Dos94_Battle_user_Close(VarnelActor* actor, int32_t) {
  if (actor) actor->user1 = (int16_t)Cutscene_FilmEnded(g_dos94Battle.film);
}

// The cue number travels in user2; zero or less plays nothing.
void Dos94_Battle_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) Dos94_Battle_PlaySoundCue(actor->user2);
}

void Dos94_Battle_PlaySoundCue(int32_t cue) {
  if (cue <= 0) return;
  const int scene = Scene();
  if (scene == 20) {
    SunShot_PlaySoundAction(cue);
  } else if (scene == 21) {
    B2_640_PlaySoundCue(cue);
  } else if (scene == 22 || scene == 23) {
    if (!ShellPreferences_GetSfxEnabled()) return;
    // Cues count from 1, so cue 2 of scene 22 plays effect 7 and cue 3 of scene 23 plays effect 0.
    // The upper limits below keep the index inside these tables and must grow with them.
    static const int16_t kShot22[] = {4, 7}, kShot23[] = {10, 7, 0, 16};
    if (scene == 22 && cue <= 2) soundext_Play_SFX(kShot22[cue - 1]);
    if (scene == 23 && cue <= 4) soundext_Play_SFX(kShot23[cue - 1]);
  } else if (Launch(scene)) {
    B1b640_PlaySoundCue(cue);
  }
}

void Dos94_Battle_end_View(int32_t) {
  const Dos94BattleFilm* row = Dos94_Battle_FilmRow(Scene());
  if (row) Dos94Film_ExitRule(g_dos94Battle.film, row->next, row->skip);
}

// Closes music for scene 22 and the launches; scenes 20, 21 and 23 leave theirs untouched here.
void Dos94_Battle_Finish(void*) {
  const int scene = Scene();
  if (scene == 22) B3_640_CloseMusic();
  if (Launch(scene)) B1b640_CloseMusic();
  xview_Clear_View_Update_Function();
  KsViewContinuation_ResetView();
}

void Dos94_Battle_Release(void*) {
  xview_Clear_View_Update_Function();
  KsViewContinuation_FreeHandle(&g_dos94Battle.background);
  if (g_dos94Battle.resource) xres_Close_Resource(g_dos94Battle.resource);
  // Clearing the pointer keeps a second call from closing the same library twice.
  g_dos94Battle.resource = nullptr;
}
