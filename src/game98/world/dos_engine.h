// The DOS flight engine as the shared flight code reaches it: a DOS
// edition's flight runs the shared code, which hands to the DOS engine its
// display and drawing, its view transforms, its models and hit tests, its
// large ships' damage and the jump. That engine lies above the shared code,
// so the program registers it here once at start. A call with nothing
// registered is a binding fault: it stops the program with a message,
// never passes silently.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/world/flightobj.h"

struct FlightRadarBlip;
struct KsCraftState;
struct Dos94CollideFace;

struct KsDosEngine {
  // Its display: whether its flight display exists, its own drawing
  // routines bound into the flight graphics pointers, its font, a dot of
  // the cockpit, and the radar's markers.
  int (*display_up)(void);
  void (*bind_graphics)(void);
  void (*set_font_size)(int size);
  void (*draw_dot)(uint16_t x, uint16_t y, uint8_t colour);
  void (*draw_blips)(FlightRadarBlip* blips, uint16_t count);
  void (*remove_blips)(FlightRadarBlip* blips, uint16_t count);
  void (*draw_bracket)(void);
  void (*remove_bracket)(void);
  void (*draw_cross)(uint16_t x, uint16_t y, uint8_t colour);
  void (*remove_cross)(uint16_t x, uint16_t y);
  // Its view transforms, which take the shared ones' arguments.
  void (*calcrotatemove)(uint16_t pitch, uint16_t heading, KsFlightObject* object);
  void (*transformaxes)(int32_t x, int32_t y, int32_t z, uint16_t angle);
  void (*newcalcview)(uint16_t roll, uint16_t pitch, uint16_t heading, uint16_t extra, uint16_t side, uint16_t up,
                      KsFlightObject* object);
  void (*newcalcrotate)(uint16_t roll, uint16_t pitch, uint16_t heading, uint16_t extra, KsFlightObject* object);
  // The 1993 radar's unsigned divide and arctangent.
  uint32_t (*divide)(uint32_t value, uint32_t divisor);
  void (*arctan)(int32_t a, int32_t b, uint16_t* angle);
  // The cockpit: how far an offset's projection lies from the sight centre
  // (across plus down), the detail presets, the craft sprites a replay
  // screen gives back, and the course's training panel.
  int32_t (*sight_score)(int32_t lateral, int32_t vertical, int32_t depth);
  void (*set_detail_level)(uint16_t preset);
  void (*restore_craft_sprites)(void);
  void (*training_panel)(int32_t x, int32_t y);
  // The player's ion damage that found no system left to knock out.
  void (*ion_exhausted)(void);
  // Its models: one loaded for a type (1, or 0 with the reason), whether
  // the assets are the 1993 edition's, a model's damageable components and
  // the end marker of its component states (-1 each for no model), a
  // craft's components and closed wings set up.
  int32_t (*model_ensure)(uint16_t type, char* message, size_t capacity);
  int (*assets_1993)(void);
  int32_t (*component_count)(uint16_t type);
  int32_t (*component_end)(uint16_t type);
  void (*init_components)(KsCraftState* craft, uint16_t type);
  void (*init_closed_folds)(KsCraftState* craft, uint16_t type);
  // A component's level-of-detail records (72 bytes each) and their count;
  // face n and vertex n of a shape view: 1 when readable.
  const uint8_t* (*component)(uint16_t type, int32_t component, uint32_t* count);
  int (*face)(const uint8_t* view, uint32_t n, Dos94CollideFace* out);
  int (*vertex)(const uint8_t* view, uint32_t n, int16_t out[3]);
  // Its world: a component's box (min x, y, z, max x, y, z; 0 when there is
  // none), the hit test on the shape whose box was asked for last (object
  // point, special flag; the hit offset on a hit), the trench cell key, the
  // gate opening's test and its dot products' clamp (the high half, still to
  // be shifted by 15).
  int (*bounds)(uint16_t type, int32_t mesh, int16_t box[6]);
  int (*hit)(const int16_t box[6], int32_t x, int32_t y, int32_t z, int special, int32_t offset[3]);
  uint16_t (*trench_key)(uint16_t cell_y);
  int (*gate_plane_test)(uint16_t type);
  int32_t (*clamp_dot)(int32_t value);
  // Large ships: a hit's damage to a component (what is left to pass on),
  // the partial and final explosions, and the corvette mesh that turns with
  // the upper (1) or lower gun.
  uint16_t (*damage_component)(uint16_t ship, uint16_t mesh, uint16_t damage);
  void (*partial_explosion)(uint16_t ship);
  void (*final_explosion)(uint16_t ship);
  int32_t (*gun_component)(int32_t upper);
  // The jump: the wing sound, its set-up and the streak (phase 0 grows it).
  void (*tessfold_sound)(void);
  void (*hyperspace_init)(void);
  void (*hyperspace_streak)(int32_t phase);
};

// Puts the engine in place (the table is kept, not copied; null: none).
void KsDosEngine_Register(const KsDosEngine* engine);
const KsDosEngine* KsDosEngine_Registered(void);

// Logs the entry asked for with no engine (or no such entry) registered and
// stops the program.
[[noreturn]] void KsDosEngine_Missing(const char* entry);
template <typename Entry>
Entry KsDosEngine_Check(Entry entry, const char* name) {
  if (!entry) KsDosEngine_Missing(name);
  return entry;
}
// An entry of the registered engine, to be called: KS_DOS(draw_dot)(x, y, colour).
#define KS_DOS(entry) \
  (KsDosEngine_Check(KsDosEngine_Registered() ? KsDosEngine_Registered()->entry : nullptr, #entry))
