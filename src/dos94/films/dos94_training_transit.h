// The DOS training transit films, from "totrain.vrf": the departures from
// the flagship (40-42, 50-52, 80, 81) and the facility flights (43, 53,
// 263-265, 267, 273-275, 277, 290-292, 296, 300-302, 306). The twin of the
// 1998 module, whose music, sound cues and statics it uses; in its
// back-actor mode a back actor keeps the background under the moving
// craft and a black actor covers the rest.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xfilm.h"

struct VarnelActor;
struct VarnelResFile;
struct VarnelSound;

// One scene: its caption (role, frames, x; y 176, colour 16), its films
// (back-actor mode, otherwise), the WAV started once the film is built,
// whether the expansion craft's library holds the film, and its exits.
struct Dos94TransitScene {
  int16_t scene;
  int8_t caption;  // Dos94TransitCaption
  int16_t first, last, x;
  const char* back_film;  // null: never back-actor mode (departures)
  const char* film;
  const char* wav;
  int16_t dorvan;
  int16_t next, skip;
};
enum Dos94TransitCaption : int8_t {
  DOS94_TT_LEAVING_FLAGSHIP, DOS94_TT_HYPERSPACE, DOS94_TT_ARRIVING_TRAINING, DOS94_TT_ARRIVING_COMBAT,
  DOS94_TT_LEAVING_TRAINING, DOS94_TT_LEAVING_COMBAT, DOS94_TT_RETURNING_TRAINING, DOS94_TT_RETURNING_COMBAT,
  DOS94_TT_CAPTION_COUNT
};
enum : int { DOS94_TT_DEPARTURE_COUNT = 8, DOS94_TT_FACILITY_COUNT = 18 };
extern const Dos94TransitScene g_dos94TransitDepartures[DOS94_TT_DEPARTURE_COUNT];
extern const Dos94TransitScene g_dos94TransitFacilityFlights[DOS94_TT_FACILITY_COUNT];
// Our own wording of the captions, by role.
extern const char* const g_dos94TransitCaptions[DOS94_TT_CAPTION_COUNT];

// The module's statics: the library and whether back-actor mode is on.
extern VarnelResFile* g_dos94TransitResource;
extern int16_t g_dos94TransitBackMode;

// The departure's or the facility flight's row of a scene, or null.
const Dos94TransitScene* Dos94_TrainingTransit_Row(int scene);

// The entries: the push's result, or 0 when nothing was opened (a scene
// outside the entry's table, no library, a full task stack).
int16_t Dos94_TrainingTransit_PlayDeparture(ShellContext* shell);
int16_t Dos94_TrainingTransit_PlayFacilityFlight(ShellContext* shell);

void Dos94_TrainingTransit_allocate_background(void);
int16_t Dos94_TrainingTransit_facility_callback(VarnelFilm* film, VarnelFilmObject* object);
void Dos94_TrainingTransit_save_region(VarnelActor* actor, int32_t view_time);
void Dos94_TrainingTransit_music_update(VarnelSound* music, int32_t view_time);
void Dos94_TrainingTransit_end_View(int32_t view_time);
void Dos94_TrainingTransit_Release(void* state);
