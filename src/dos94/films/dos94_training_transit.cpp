/*
 * Plays short flights chosen by the current scene number from two tables. Each entry finds its
 * row, opens the library, adds the caption, loads the film and then pushes the view; after that
 * the end-view callback looks the row up again to apply the exits, and Release ends the showing.
 * In back-actor mode the film's actors carry user values that tell save_region when to move the
 * saved background and when to copy the whole screen. Library, mode, film and music state are
 * shared through globals, so one showing has to be released before the next is opened.
 */
#include "dos94/films/dos94_training_transit.h"


#include "dos94/films/dos94_transit_film.h"
#include "dos94/sound/gamesnd.h"
#include "game98/films/training_transit.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "varnel/xactback.h"
#include "varnel/xactor.h"
#include "varnel/xactrect.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

VarnelResFile* g_dos94TransitResource;
// Written by Open and read by Release, which must know whether the view erase was switched off.
int16_t g_dos94TransitBackMode;

// Indexed by Dos94TransitCaption, so the order here must follow that enum.
const char* const g_dos94TransitCaptions[DOS94_TT_CAPTION_COUNT] = {
    "Leaving the flagship",
    "Preparing for the jump to hyperspace",
    "Arriving at the training facilities",
    "Arriving at the combat training facilities",
    "Leaving the training facilities",
    "Leaving the combat training facilities",
    "Returning to the training facilities",
    "Returning to the combat training facilities",
};

// Scenes chain through the next column: 40 leads to 41, 42 and then 45, while a skip from any of
// those three goes straight to 45. Scene 40 shows its caption over frames 4 to 30 at x 60.
const Dos94TransitScene g_dos94TransitDepartures[DOS94_TT_DEPARTURE_COUNT] = {
    {40, DOS94_TT_LEAVING_FLAGSHIP, 4, 30, 60, "exit_s", "exit_f", "KestraCD\\music\\halmarch.wav", 0, 41, 45},
    {41, DOS94_TT_HYPERSPACE, 4, 50, 80, nullptr, "hyper_f", nullptr, 0, 42, 45},
    {42, DOS94_TT_ARRIVING_TRAINING, 4, 50, 30, "ttfilm_s", "ttfilm_f", nullptr, 0, 45, 45},
    {50, DOS94_TT_LEAVING_FLAGSHIP, 4, 30, 60, "exit_s", "exit_f", "KestraCD\\music\\halmarch.wav", 0, 51, 60},
    {51, DOS94_TT_HYPERSPACE, 4, 50, 80, nullptr, "hyper_f", nullptr, 0, 52, 60},
    {52, DOS94_TT_ARRIVING_COMBAT, 4, 50, 14, "tcfilm_s", "tcfilm_f", nullptr, 0, 60, 60},
    {80, DOS94_TT_LEAVING_FLAGSHIP, 4, 30, 60, "exit_s", "exit_f", "KestraCD\\music\\plans.wav", 0, 81, 112},
    {81, DOS94_TT_HYPERSPACE, 4, 50, 80, nullptr, "hyper_f", nullptr, 0, 82, 112},
};

// The facility flights always run in back-actor mode with their full-speed
// films.
const Dos94TransitScene g_dos94TransitFacilityFlights[DOS94_TT_FACILITY_COUNT] = {
    {43, DOS94_TT_LEAVING_TRAINING, 4, 40, 30, "tsret_f", "tsret_f", nullptr, 0, 30, 30},
    {53, DOS94_TT_LEAVING_COMBAT, 4, 40, 16, "csret_f", "csret_f", nullptr, 0, 30, 30},
    {263, DOS94_TT_LEAVING_TRAINING, 4, 40, 40, "tkestr_f", "tkestr_f", nullptr, 0, 2, 2},
    {264, DOS94_TT_LEAVING_TRAINING, 4, 40, 40, "tpalsk_f", "tpalsk_f", nullptr, 0, 2, 2},
    {265, DOS94_TT_LEAVING_TRAINING, 4, 40, 40, "ttesln_f", "ttesln_f", nullptr, 0, 2, 2},
    {267, DOS94_TT_LEAVING_TRAINING, 4, 40, 40, "tdorvn_f", "tdorvn_f", nullptr, 1, 2, 2},
    {273, DOS94_TT_LEAVING_COMBAT, 4, 40, 26, "ckestr_f", "ckestr_f", nullptr, 0, 3, 3},
    {274, DOS94_TT_LEAVING_COMBAT, 4, 40, 26, "cpalsk_f", "cpalsk_f", nullptr, 0, 3, 3},
    {275, DOS94_TT_LEAVING_COMBAT, 4, 40, 26, "ctesln_f", "ctesln_f", nullptr, 0, 3, 3},
    {277, DOS94_TT_LEAVING_COMBAT, 4, 40, 26, "cdorvn_f", "cdorvn_f", nullptr, 1, 3, 3},
    {290, DOS94_TT_RETURNING_TRAINING, 4, 40, 20, "ttret_f", "ttret_f", nullptr, 0, 293, 115},
    {291, DOS94_TT_RETURNING_TRAINING, 4, 40, 20, "tkret_f", "tkret_f", nullptr, 0, 294, 115},
    {292, DOS94_TT_RETURNING_TRAINING, 4, 40, 20, "tpret_f", "tpret_f", nullptr, 0, 295, 115},
    {296, DOS94_TT_RETURNING_TRAINING, 4, 40, 20, "tdret_f", "tdret_f", nullptr, 1, 297, 115},
    {300, DOS94_TT_RETURNING_COMBAT, 4, 40, 6, "ctret_f", "ctret_f", nullptr, 0, 303, 116},
    {301, DOS94_TT_RETURNING_COMBAT, 4, 40, 6, "ckret_f", "ckret_f", nullptr, 0, 304, 116},
    {302, DOS94_TT_RETURNING_COMBAT, 4, 40, 6, "cpret_f", "cpret_f", nullptr, 0, 305, 116},
    {306, DOS94_TT_RETURNING_COMBAT, 4, 40, 6, "cdret_f", "cdret_f", nullptr, 1, 307, 116},
};

namespace {

const char kLibrary[] = "totrain.vrf";

int Scene(void) { return shellext_Get_Cur_Scene(); }
bool MusicOn(void) { return ShellPreferences_GetMusicEnabled() != 0; }

// N is deduced from the array, so one search serves both tables and cannot run past either end.
template <int N>
const Dos94TransitScene* Find(const Dos94TransitScene (&rows)[N], int scene) {
  for (const Dos94TransitScene& row : rows)
    if (row.scene == scene) return &row;
  return nullptr;
}

// Opens the library, adds the caption and builds the film; 0 without the
// library.
int Open(const Dos94TransitScene& row, int back_mode, VarnelFilmCallback callback) {
  g_dos94TransitResource = xres_Open_Resource(kLibrary);
  if (!g_dos94TransitResource) return 0;
  Dos94_TransitFilm_Caption(g_dos94TransitCaptions[row.caption], row.first, row.last, row.x, 176, 16);
  g_dos94TransitBackMode = (int16_t)back_mode;
  // Cleared before the film is loaded: without back mode nothing allocates them, and save_region
  // tests the save actor before stopping it.
  g_trainingTransitBackgroundSaveActor = nullptr;
  g_trainingTransitBlackActor = nullptr;
  // In back mode scene 40 loads "exit_s", otherwise "exit_f". Rows with dorvan set take their film
  // from the other library.
  g_trainingTransitFilm =
      Dos94_TransitFilm_Load(g_dos94TransitResource, back_mode ? row.back_film : row.film, row.dorvan, callback);
  if (back_mode) Dos94_TrainingTransit_allocate_background();
  // The cues play the 1998 module's effects, which must be loaded to be
  // heard.
  TrainingTransit_LoadSoundEffects();
  return 1;
}

int16_t RunView(void) {
  xview_Set_View_Update_Function(Dos94_TrainingTransit_end_View);
  const int scene = Scene();
  if (MusicOn()) {
    TrainingTransit_OpenMusic(g_dos94TransitResource, g_trainingTransitFilm);
    VarnelSound* music = g_trainingTransitMusicState.music;
    // In these scenes the callback starts the music at a set film frame, so it has to be hooked up
    // before the view runs. Scenes above 289 are the returning flights.
    if (music && (scene == 43 || scene == 53 || scene == 80 || scene > 289))
      xsound_Set_Sound_User_Function(music, Dos94_TrainingTransit_music_update);
  }
  // Release also runs when the push fails, so the library opened earlier is closed either way.
  return Dos94_TransitFilm_RunScene(nullptr, Dos94_TrainingTransit_Release);
}

}  // namespace

// No scene number stands in both tables, so the order of the two searches does not affect the
// result.
const Dos94TransitScene* Dos94_TrainingTransit_Row(int scene) {
  const Dos94TransitScene* row = Find(g_dos94TransitDepartures, scene);
  return row ? row : Find(g_dos94TransitFacilityFlights, scene);
}

int16_t Dos94_TrainingTransit_PlayDeparture(ShellContext*) {
  const Dos94TransitScene* row = Find(g_dos94TransitDepartures, Scene());
  if (!row) return 0;
  // Rows without a back film, scenes 41, 51 and 81, keep the ordinary mode even on a slow system.
  const int back_mode = row->back_film && Dos94Film_IsSlow(2);
  if (!Open(*row, back_mode,
            back_mode ? Dos94_TrainingTransit_facility_callback : TrainingTransit_film_DepartureCallback))
    return 0;
  // Started only after Open succeeded, so a missing library leaves no sound playing without a
  // picture.
  if (row->wav) FrontendAudio_PlayFile(row->wav, 0);
  return RunView();
}

int16_t Dos94_TrainingTransit_PlayFacilityFlight(ShellContext*) {
  const Dos94TransitScene* row = Find(g_dos94TransitFacilityFlights, Scene());
  if (!row || !Open(*row, 1, Dos94_TrainingTransit_facility_callback)) return 0;
  return RunView();
}

void Dos94_TrainingTransit_allocate_background(void) {
  VarnelRect rect;
  // Both actors are given the full 320x200 view as their rectangle.
  xrect_Set_Rect(&rect, 0, 0, DOS94_FILM_WIDTH, DOS94_FILM_HEIGHT);
  g_trainingTransitBackgroundSaveActor = xactback_Alloc_Back_Actor(0, &rect, 0, 0, 1);
  // The actor and its pixel buffer are separate allocations; the buffer is requested only if the
  // actor exists.
  if (g_trainingTransitBackgroundSaveActor)
    xactback_Alloc_Back_Actor_Buffer(g_trainingTransitBackgroundSaveActor, 40000);
  g_trainingTransitBlackActor = xactrect_Alloc_Blank_Actor(0, &rect, 0, 0, 100);
  if (g_trainingTransitBlackActor) {
    g_trainingTransitBlackActor->color = 0;
    g_trainingTransitBlackActor->color2 = 0;
    xactor_Non_Refreshable_Actor(g_trainingTransitBlackActor);
  }
  // From here on drawn pixels stay until something draws over them. Release switches the erase on
  // again, guarded by g_dos94TransitBackMode.
  xview_Disable_All_View_Erase();
}

int16_t Dos94_TrainingTransit_facility_callback(VarnelFilm* film, VarnelFilmObject* object) {
  // Null means there is no actor to set up for this call, and the object is left as it is.
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (actor)
    actor->user_function =
        actor->user1 == 50 ? TrainingTransit_user_SoundCue : Dos94_TrainingTransit_save_region;
  return 0;
}

void Dos94_TrainingTransit_save_region(VarnelActor* actor, int32_t) {
  if (!actor) return;
  if (actor->user1 == 10) {
    // For user1 10, user2 selects the work: 0 does nothing, 1 stops the save actor, refreshes all
    // actors and forces a whole screen copy, and 3 only forces the copy. Every nonzero value then
    // moves the save actor.
    if (actor->user2 == 0) return;
    VarnelActor* save = g_trainingTransitBackgroundSaveActor;
    if (actor->user2 == 1) {
      if (save) xactback_Stop_Back_Actor(save);
      xactor_Refresh_Actors();
      xcanvas_Invalid_Screen_Diff();
    } else if (actor->user2 == 3) {
      xcanvas_Invalid_Screen_Diff();
    }
    TrainingTransit_MoveSaveActor(actor);
  } else if (actor->user1 == 20 && xactor_Is_Actor_Refreshable(actor)) {
    xactor_Non_Refreshable_Actor(actor);
  }
}

void Dos94_TrainingTransit_music_update(VarnelSound*, int32_t) {
  const TrainingTransitMusicState& state = g_trainingTransitMusicState;
  if (!state.music_film) return;
  const int current = state.music_film->current_frame;
  // Scene 80 starts its music at frame 20, the other hooked scenes at frame 10. The fade of the
  // second music at frame 12 thus comes before the start in scene 80 and after it elsewhere.
  if (current == (Scene() == 80 ? 20 : 10)) {
    if (state.music) {
      soundext_Start_Resource_Sound(state.music);
      soundext_SetGroup(state.music, 120);
    }
  } else if (state.plans_fade && current == 12 && state.second_music) {
    soundext_FadeVolume(state.second_music, 0, 480);
  }
}

void Dos94_TrainingTransit_end_View(int32_t) {
  const Dos94TransitScene* row = Dos94_TrainingTransit_Row(Scene());
  // A scene without a row sets no exit here.
  if (row) Dos94Film_ExitRule(g_trainingTransitFilm, row->next, row->skip);
}

void Dos94_TrainingTransit_Release(void*) {
  const int scene = Scene();
  if (MusicOn()) {
    if (scene == 42 || scene == 52) {
      VarnelSound* march = xsound_Find_Gmid("halmarch");
      // The march is left alone while triggers are still pending, as they may act on it.
      if (march && !Dos94_soundext_CheckTriggers()) soundext_FadeVolume(march, 0, 180);
    } else if (scene == 43 || scene == 53) {
      if (VarnelSound* plans = xsound_Find_Gmid("plans")) {
        soundext_FadeVolume(plans, 0, 300);
        soundext_SetPriority(plans, 0);
      }
    }
  }
  xview_Clear_View_Update_Function();
  if (g_dos94TransitBackMode) xview_Enable_All_View_Erase();
  if (g_dos94TransitResource) xres_Close_Resource(g_dos94TransitResource);
  // Cleared so that a second call cannot close the same library twice.
  g_dos94TransitResource = nullptr;
}
