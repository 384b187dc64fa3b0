// The films that carry the player between the flagship and the training
// facilities: the departures (leaving the flagship, the jump, the arrival
// at a facility) and the facility flights (leaving a facility in a craft
// before a practice flight, returning after it, and back to the concourse).
#pragma once
#include <cstdint>

#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelResFile;
struct VarnelSound;

struct TrainingTransitMusicState {
  VarnelSound* music;         // the piece this module starts or holds
  VarnelSound* second_music;  // the piece it fades out
  VarnelFilm* music_film;
  uint32_t plans_fade;        // set once, never cleared
};

// The caption roles; their texts are the film's script (empty: not shown).
enum TrainingTransitCaption : int {
  KS_TT_LEAVING_FLAGSHIP, KS_TT_HYPERSPACE, KS_TT_ARRIVING_TRAINING, KS_TT_ARRIVING_COMBAT,
  KS_TT_LEAVING_TRAINING, KS_TT_LEAVING_COMBAT, KS_TT_RETURNING_TRAINING, KS_TT_RETURNING_COMBAT,
  KS_TT_CAPTION_COUNT
};

extern VarnelFilm* g_trainingTransitFilm;
extern TrainingTransitMusicState g_trainingTransitMusicState;
extern VarnelHandle g_trainingTransitBackgroundHandle;
extern VarnelActor* g_trainingTransitBackgroundActor;
extern VarnelActor* g_trainingTransitCloseActor;
extern VarnelRect g_trainingTransitCurrentDirtyRect;
extern VarnelRect g_trainingTransitPreviousDirtyRect;
extern VarnelActor* g_trainingTransitBackgroundSaveActor;
extern VarnelActor* g_trainingTransitBlackActor;
extern int16_t g_trainingTransitUseTransitSfx;
extern const char* g_trainingTransitCaptions[KS_TT_CAPTION_COUNT];
extern const KsFilmFinish g_trainingDepartureFinish;
extern const KsFilmFinish g_trainingFacilityFinish;

// A scene's film, or null for a scene the module does not play.
const char* TrainingTransit_FilmName(int scene);

void TrainingTransit_PlayDeparture(ShellContext* shell);
void TrainingTransit_PlayFacilityFlight(ShellContext* shell);
void TrainingTransit_end_View(int32_t view_time);
int16_t TrainingTransit_film_DepartureCallback(VarnelFilm* film, VarnelFilmObject* object);
int16_t TrainingTransit_film_FacilityCallback(VarnelFilm* film, VarnelFilmObject* object);
void TrainingTransit_user_SaveRegion(VarnelActor* actor, int32_t view_time);
// Moves the background save actor to a craft's rectangle inside the canvas.
void TrainingTransit_MoveSaveActor(VarnelActor* craft);
void TrainingTransit_user_Background(VarnelActor* actor, int32_t view_time);
void TrainingTransit_user_Close(VarnelActor* actor, int32_t view_time);
void TrainingTransit_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                     int16_t x, int16_t y, int16_t refresh);
void TrainingTransit_OpenMusic(VarnelResFile* library, VarnelFilm* film);
VarnelSound* TrainingTransit_EnsureMusic(const char* name, const char* library, int32_t position);
void TrainingTransit_user_Music(VarnelSound* music, int32_t view_time);
void TrainingTransit_CloseMusic(void);
int32_t TrainingTransit_LoadSoundEffects(void);
void TrainingTransit_user_SoundCue(VarnelActor* actor, int32_t view_time);
void TrainingTransit_PlaySoundCue(int32_t cue);
// `flag` is 1 for the hyperspace scenes; their continuation selects preset 3.
int16_t KsTrainingDeparture_RunView(VarnelResFile* library, int32_t flag);
int16_t KsTrainingFacility_RunView(VarnelResFile* library);
