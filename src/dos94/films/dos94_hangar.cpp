/*
 * Plays the hangar films in two modes that share g_dos94Hangar: Dos94_Hangar1 starts mode 1,
 * Dos94_Hangar2 mode 2. Both reset the state, open the library, build backdrop, film and two
 * custom actors, open music and effects, then push the view. While the film loads, its callback
 * gives the actors their functions; each frame then runs from BeginFrame, through actors that add
 * to the dirty area and play cues, to Close, while end_View watches for the exit. Finish and
 * Release undo the setup.
 */
#include "dos94/films/dos94_hangar.h"

#include <initializer_list>

#include "dos94/films/dos94_transit_film.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "game98/world/flightobj.h"
#include "port/legacy/crt_random.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

Dos94HangarState g_dos94Hangar;
const char* g_dos94HangarCaption = "Aboard the flagship";

// Scenes 260 and 270, and the pairs like them, play the same film and differ only in their exits
// and music. The last column goes to Dos94_TransitFilm_Load. Scene 15 has no row, as mode 1 names
// its film itself.
const Dos94HangarFilm g_dos94HangarFilms[DOS94_HANGAR_FILM_COUNT] = {
    {16, "hang2k_s", "hang2k_f", 0},  {283, "hang2k_s", "hang2k_f", 0}, {260, "qel2k_s", "qel2k_f", 0},
    {270, "qel2k_s", "qel2k_f", 0},   {261, "qel2p_s", "qel2p_f", 0},   {271, "qel2p_s", "qel2p_f", 0},
    {262, "qel2t_s", "qel2t_f", 0},   {272, "qel2t_s", "qel2t_f", 0},   {266, "qel2d_s", "qel2d_f", 1},
    {276, "qel2d_s", "qel2d_f", 1},   {281, "hang2d_s", "hang2d_f", 1}, {284, "hang2p_s", "hang2p_f", 0},
    {285, "hang2t_s", "hang2t_f", 0}, {320, "qrept_s", "qrept_f", 0},   {330, "qrept_s", "qrept_f", 0},
    {321, "qrepk_s", "qrepk_f", 0},   {331, "qrepk_s", "qrepk_f", 0},   {322, "qrepp_s", "qrepp_f", 0},
    {332, "qrepp_s", "qrepp_f", 0},   {323, "qrepd_s", "qrepd_f", 1},   {333, "qrepd_s", "qrepd_f", 1},
    {340, "rept_s", "rept_f", 0},     {341, "repk_s", "repk_f", 0},     {342, "repp_s", "repp_f", 0},
    {343, "repd_s", "repd_f", 1},
};

namespace {

// Points into the global state. Reset assigns over that struct in place, so these addresses stay
// valid from film to film.
const CutsceneDirty kDirty = {&g_dos94Hangar.dirty, &g_dos94Hangar.previous_dirty};
const char kInattack[] = "inattack";
const char kHangar[] = "hangar";
const char kHangarMusicLibrary[] = "hr1music.vrf";
const char kLaunch[] = "launch";
const char kSwirls[] = "swirls";

int Scene(void) { return shellext_Get_Cur_Scene(); }
bool Mode2(void) { return g_dos94Hangar.hangar_number == 2; }
bool Repair(void) { return Mode2() && Dos94_Hangar_IsRepairScene(Scene()); }
bool MusicOn(void) { return ShellPreferences_GetMusicEnabled() != 0; }
bool SfxOn(void) { return ShellPreferences_GetSfxEnabled() != 0; }

// Stamped within its frame and the buffer (mode 2's films were stamped
// without clipping to the buffer, which could write past it).
int16_t StampBackground(VarnelActor* actor) { return Dos94Film_StampActor(actor, g_dos94Hangar.background, 0); }

// Forgets the old handles and pointers without freeing them, so the previous film must already be
// released. It has to come first, because the film callback asks for the mode while the film
// loads.
void Reset(int32_t number) {
  g_dos94Hangar = Dos94HangarState{};
  g_dos94Hangar.hangar_number = number;
}

// The film, the backdrop and the two custom actors; the library is open.
void BuildFilm(const char* name, int from_dorvan) {
  // Made before the film, because stamp actors are drawn into it during the load.
  g_dos94Hangar.background = Dos94Film_AllocBackdrop(DOS94_FILM_BACKDROP_BYTES);
  g_dos94Hangar.film =
      Dos94_TransitFilm_Load(g_dos94Hangar.resource, name, from_dorvan, Dos94_Hangar_film_Callback);
  Cutscene_AddCustomActor(200, Dos94_Hangar_user_BeginFrame, Dos94_Hangar_draw_Background);
  Cutscene_AddCustomActor(-200, Dos94_Hangar_user_Close, Dos94_Hangar_draw_Close);
}

int16_t RunView(void) {
  xview_Set_View_Update_Function(Dos94_Hangar_end_View);
  return Dos94_TransitFilm_RunScene(Dos94_Hangar_Finish, Dos94_Hangar_Release);
}

// If the opening piece is still loaded, the hangar music waits: Dos94_Hangar_hangar1_music is
// hooked to that piece and starts it once the film reaches frame 1. Otherwise the hangar music
// starts at once.
void OpenHangar1Music(void) {
  VarnelSound* intro = xsound_Find_Gmid(kInattack);
  if (intro) {
    j_lolevel_SnPause();
    const int32_t position = soundext_GetMusicParam(intro, 7);
    j_lolevel_SnResume();
    // Only an earlier position jumps to 227: at 100 the piece jumps, at 230 it plays on and is not
    // sent back.
    if (position < 227) soundext_JumpMidi(intro, 0, 227, position);
    xsound_Set_Sound_User_Function(intro, Dos94_Hangar_hangar1_music);
    g_dos94Hangar.intro_music = intro;
    return;
  }
  VarnelSound* hangar = Cutscene_LoadMusic(kHangar, kHangarMusicLibrary);
  if (!hangar) return;
  soundext_Start_Resource_Sound(hangar);
  soundext_SetHook(hangar, 0, 4, 0);
  xsound_Set_Sound_Keep(hangar);
}

// The launch music takes over from the training room's or the combat
// room's piece, which jumps to its own part of the launch.
void OpenLaunchMusic(const char* previous_name, int32_t part) {
  VarnelSound* previous = xsound_Find_Gmid(previous_name);
  VarnelSound* launch = xsound_Find_Gmid(kLaunch);
  // A launch piece that is already loaded is not started again, only marked to be kept.
  if (!launch) {
    launch = Cutscene_LoadMusic(kLaunch, "hr2music.vrf");
    if (!launch) return;
    soundext_Start_Resource_Sound(launch);
    if (previous) {
      soundext_ShareParts(previous, launch);
      // The position is read from the previous piece before that piece is made to jump, so the
      // launch music picks up from where it stood.
      soundext_ScanMidi(launch, 0, 4, soundext_GetMusicParam(previous, 8));
      soundext_JumpMidi(previous, part, 0, 0);
      soundext_FadeVolume(launch, 127, 180);
    } else {
      soundext_ScanMidi(launch, 0, 70, 240);
    }
  }
  xsound_Set_Sound_Keep(launch);
}

// Among the scenes with a film row, only scene 16 reaches the last branch and gets the hangar
// music.
void OpenHangar2Music(int scene) {
  if ((scene >= 260 && scene <= 262) || scene == 266)
    OpenLaunchMusic("concord", 2);
  else if ((scene >= 270 && scene <= 272) || scene == 276 || scene == 281 || (scene >= 283 && scene <= 285))
    OpenLaunchMusic("adrift", 1);
  else if (Dos94_Hangar_IsRepairScene(scene))
    Cutscene_FindOrStartMusic(kSwirls, "ldmusic.vrf", 24, 240);
  else
    Cutscene_FindOrStartMusic(kHangar, kHangarMusicLibrary, 70, 240);
}

// The launch sequence of mode 2 (the actor of value 1): the actor's tag
// word counts the frames, its flag 1 marks that the sequence started.
void RunLaunchSequence(VarnelActor* actor) {
  VarnelActor* companion = g_dos94Hangar.companion;
  // First call: the actor goes to state 1, the companion is hidden and the count starts at 2, so
  // the launch itself comes two calls later.
  if (!(actor->flags & VARNEL_ACTOR_FLAG1)) {
    xactor_Set_Actor_Flag1(actor);
    actor->tag = 2;
    xactor_Set_Actor_State(actor, 1, 0);
    if (companion) xactor_Hide_Actor(companion);
    return;
  }
  // The count runs on below zero. At 0 the companion appears in state 0 and the effect plays; from
  // -1 to -6 the actor flips between states 0 and 1 while the companion steps through states 1 to
  // 6; at -7 the companion is hidden and a new wait is set.
  const int16_t counter = --actor->tag;
  if (counter > 0) return;
  if (counter == 0) {
    if (companion) {
      xactor_Show_Actor(companion);
      xactor_Set_Actor_State(companion, 0, 0);
    }
    if (SfxOn()) soundext_Play_SFX(23);
  } else if (counter >= -6) {
    xactor_Set_Actor_State(actor, actor->state ? 0 : 1, 0);
    if (companion) xactor_Set_Actor_State(companion, (int16_t)(companion->state + 1), 0);
  } else {
    if (companion) xactor_Hide_Actor(companion);
    xactor_Set_Actor_State(actor, 1, 0);
    const VarnelFilm* film = g_dos94Hangar.film;
    // Another launch is planned only with more than 12 frames left: in a film of 100 frames, frame
    // 87 draws a wait of 3 to 18 calls, frame 88 gets 99. The shortest wait needs 10 calls until
    // the companion is hidden again.
    const bool room = film && film->length - film->current_frame > 12;
    actor->tag = room ? (int16_t)(3 + (KsCrtRandom_Next() & 15)) : 99;
  }
}

}  // namespace

const Dos94HangarFilm* Dos94_Hangar_FilmRow(int scene) {
  for (const Dos94HangarFilm& row : g_dos94HangarFilms)
    if (row.scene == scene) return &row;
  return nullptr;
}

int Dos94_Hangar_IsRepairScene(int scene) {
  return (scene >= 320 && scene <= 323) || (scene >= 330 && scene <= 333) || (scene >= 340 && scene <= 343);
}

int Dos94_Hangar_KeepsDamageActor(int value, int hull_damage) {
  if (value < 10) return 1;
  // An undamaged craft keeps only value 20 of the values from 10 up. With damage 2, values 10, 11
  // and 22 stay: the lower range grows with the damage, while just one value of the 20s fits each
  // level.
  if (hull_damage <= 0) return value == 20;
  return value <= hull_damage + 9 || value == hull_damage + 20;
}

// For an unknown scene `next` and `skip` are left untouched, and Dos94_Hangar_end_View then
// applies no exit rule.
int Dos94_Hangar_Exits(int scene, int* next, int* skip) {
  int n = 0, s = 0;
  if (scene == 15) {
    n = 14, s = 26;
  } else if (scene == 16) {
    n = 17, s = 26;
  } else if ((scene >= 260 && scene <= 262) || scene == 266) {
    // The fourth film of the group breaks the step of three: 260 leads to 263, but 266 to 267.
    n = scene == 266 ? 267 : scene + 3, s = 2;
  } else if ((scene >= 270 && scene <= 272) || scene == 276) {
    n = scene == 276 ? 277 : scene + 3, s = 3;
  } else if (scene == 281 || (scene >= 283 && scene <= 285)) {
    // 281 leads to 282, while 283 to 285 lead to 286 to 288.
    n = scene + 1 + (scene >= 283 ? 2 : 0), s = 4;
  } else if (scene >= 320 && scene <= 323) {
    n = s = 116;
  } else if (scene >= 330 && scene <= 333) {
    n = s = 115;
  } else if (scene >= 340 && scene <= 343) {
    n = s = shipext_Get_Pending_Tour_Cutscene();
  } else {
    return 0;
  }
  return Dos94_TransitFilm_Exits(n, s, next, skip);
}

int16_t Dos94_Hangar1(ShellContext*) {
  Reset(1);
  g_dos94Hangar.resource = Dos94Film_OpenLibrary("hanger1.vrf");
  if (!g_dos94Hangar.resource) return 0;
  Dos94_TransitFilm_Caption(g_dos94HangarCaption, 3, 80, 50, 180, 16);
  BuildFilm("hang1_f", 0);
  if (MusicOn()) OpenHangar1Music();
  if (SfxOn()) {
    for (int32_t effect : {19, 18, 20, 22, 23, 24}) soundext_LoadSfx(effect, 0, nullptr, effect == 19 ? 1 : 0);
    // The slots follow the cue numbers in Dos94_Hangar_update_sound: cue 4 plays slot 0, cue 5
    // slot 1.
    g_dos94Hangar.speech[0] = soundext_LoadSpeech(25, 0, nullptr);
    g_dos94Hangar.speech[1] = soundext_LoadSpeech(22, 0, nullptr);
  }
  return RunView();
}

int16_t Dos94_Hangar2(ShellContext*) {
  const int scene = Scene();
  Reset(2);
  // Masked to 0 to 3 and stored before the film is built, since the callback drops damage actors
  // by it during the load.
  g_dos94Hangar.hull_damage = g_playerFlightState.hullDamageLevel & 3;
  const Dos94HangarFilm* row = Dos94_Hangar_FilmRow(scene);
  // Checked before the library is opened, so there is nothing to release on this way out.
  if (!row) return 0;
  g_dos94Hangar.resource = Dos94Film_OpenLibrary("hanger2.vrf");
  if (!g_dos94Hangar.resource) return 0;
  BuildFilm(Dos94Film_PickFilm(1, row->slow, row->full), row->dorvan);
  if (MusicOn()) OpenHangar2Music(scene);
  if (SfxOn()) soundext_LoadSfx(23, 0, nullptr, 0);
  return RunView();
}

int16_t Dos94_Hangar_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  static const Dos94FilmCodes kCodes = {StampBackground, Dos94_Hangar_update_actor, Dos94_Hangar_update_sound,
                                        nullptr, 0};
  const int16_t result = Dos94Film_Callback(film, object, kCodes);
  VarnelActor* actor =
      object && object->kind == VARNEL_FILM_KIND_ACTOR ? static_cast<VarnelActor*>(object->object) : nullptr;
  if (!actor) return result;
  // Remembered for RunLaunchSequence. Value 2 lies below 10, so the damage test that follows
  // cannot drop an actor whose pointer is kept here.
  if (Mode2() && actor->user1 == DOS94_FILM_CODE_DIRTY && actor->user2 == 2) g_dos94Hangar.companion = actor;
  // A repair film shows as much damage as the craft took.
  if (Repair() && !Dos94_Hangar_KeepsDamageActor(actor->user2, g_dos94Hangar.hull_damage)) return 1;
  return result;
}

void Dos94_Hangar_user_BeginFrame(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void Dos94_Hangar_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                  int16_t refresh) {
  if (!refresh) return;
  if (Mode2() && Cutscene_FilmEnded(g_dos94Hangar.film)) return;
  Dos94Film_DrawBackdrop(g_dos94Hangar.background, &g_dos94Hangar.previous_dirty, refresh);
}

void Dos94_Hangar_user_Close(VarnelActor* actor, int32_t) {
  if (!Mode2()) {
    Cutscene_CloseDirtyFrameOnRequest(kDirty, actor, g_dos94Hangar.film, &g_dos94Hangar.full_refresh);
    return;
  }
  const VarnelFilm* film = g_dos94Hangar.film;
  // The flag turns true when there is no film, or from its last frame on: with a length of 50,
  // from frame 49.
  Cutscene_CloseDirtyFrame(kDirty, actor, !film || film->current_frame > film->length - 2);
  xcanvas_Invalid_Screen_Diff();
}

void Dos94_Hangar_draw_Close(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh) {
  KsCutscene_DrawCloseOnRefresh(actor, view_frame, clip, x, y, refresh);
  if (Mode2()) xcanvas_Invalid_Screen_Diff();
}

void Dos94_Hangar_update_actor(VarnelActor* actor, int32_t) {
  if (!actor) return;
  // Done before the visibility test, so a hidden actor is still passed on to the dirty area in
  // both modes.
  Cutscene_AccumulateDirty(kDirty, actor);
  if (!Mode2()) {
    // In mode 1 any nonzero value asks for a whole redraw, which Dos94_Hangar_user_Close picks up
    // through the address of this field.
    if (actor->user2) g_dos94Hangar.full_refresh = 1;
    return;
  }
  // A hidden actor does not count down, so its launch sequence pauses until it is shown.
  if (!(actor->flags & VARNEL_ACTOR_VISIBLE)) return;
  if (actor->user2 == 1) RunLaunchSequence(actor);
}

void Dos94_Hangar_update_sound(VarnelActor* actor, int32_t) {
  if (!actor) return;
  const int16_t cue = actor->user2;
  // Without damage a repair film leaves out cue 2, the one cue that makes a sound in mode 2.
  if (Repair() && g_dos94Hangar.hull_damage == 0 && cue == 2) return;
  if (cue == 0 || !SfxOn()) return;
  if (Mode2()) {
    if (cue == 2) soundext_Play_SFX(23);
    return;
  }
  switch (cue) {
    case 1: soundext_Play_SFX(19); break;
    case 2: soundext_Play_SFX(18); break;
    case 3: soundext_Play_SFX(20); break;
    case 4: case 5:
      if (VarnelSound* speech = g_dos94Hangar.speech[cue - 4]) soundext_Start_Resource_SFX(speech);
      break;
    // Cues 9, 10 and 11 end the effects that cues 1, 2 and 3 started.
    case 9: soundext_Fade_SFX(19, 0, 120); break;
    case 10: soundext_Fade_SFX(18, 0, 30); break;
    case 11: soundext_Stop_SFX(20); break;
    default: break;
  }
}

void Dos94_Hangar_hangar1_music(VarnelSound*, int32_t) {
  const VarnelFilm* film = g_dos94Hangar.film;
  // Runs for as long as the opening piece calls it, but acts only while the film stands at frame
  // 1.
  if (!film || film->current_frame != 1) return;
  if (g_dos94Hangar.intro_music) soundext_FadeVolume(g_dos94Hangar.intro_music, 0, 2100);
  VarnelSound* hangar = Cutscene_LoadMusic(kHangar, kHangarMusicLibrary);
  if (!hangar) return;
  soundext_Start_Resource_Sound(hangar);
  soundext_SetHook(hangar, 0, 1, 0);
  // Old triggers are cleared before the context is set and new ones are queued, so none left from
  // another piece can fire among them.
  soundext_ClearTriggers();
  soundext_SetTriggerContext(hangar, 1);
  soundext_QueueTriggerCommand(262, hangar, 130, 0, 0);
  soundext_QueueTriggerCommand(268, hangar, 0, 4, 0);
  soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
  xsound_Set_Sound_Keep(hangar);
}

void Dos94_Hangar_end_View(int32_t) {
  int next = 0, skip = 0;
  // Mode 1 always uses the exits of scene 15, whatever the current scene number says.
  const int scene = g_dos94Hangar.hangar_number == 1 ? 15 : Scene();
  if (Dos94_Hangar_Exits(scene, &next, &skip)) Dos94Film_ExitRule(g_dos94Hangar.film, next, skip);
}

void Dos94_Hangar_Finish(void*) {
  xview_Clear_View_Update_Function();
  KsViewContinuation_ResetView();
  KsViewContinuation_FreeHandle(&g_dos94Hangar.background);
  if (!Mode2()) return;
  // Only the repair music is faded here; launch and hangar music are left playing for the scenes
  // that follow.
  if (Repair() && MusicOn())
    if (VarnelSound* swirls = xsound_Find_Gmid(kSwirls)) soundext_FadeVolume(swirls, 0, 120);
  soundext_ResetEnabledSfxCache();
}

void Dos94_Hangar_Release(void*) {
  KsViewContinuation_FreeHandle(&g_dos94Hangar.background);
  xview_Clear_View_Update_Function();
  if (g_dos94Hangar.resource) xres_Close_Resource(g_dos94Hangar.resource);
  // Zeroed so that a second call does not close the library twice.
  g_dos94Hangar.resource = nullptr;
}
