#include "port/flight/flight_world.h"

// The empty world: what the port reads while no engine has installed its own.
static uint16_t s_elapsedTicks, s_simStepScale, s_replayViewMode, s_flightKeyMods, s_divideFraction;
static uint16_t s_trigYaw, s_trigPitch;
static int32_t s_trigDistance;
static int32_t s_moveDelta[3];
static int16_t s_cameraForward[3];
static int16_t s_scaledYaw, s_scaledPitch;
static uint8_t s_hyperspace, s_missionResult, s_missionEnd;
static uint16_t s_currentActionKey, s_actionKey;
static KsFlightWorldObject s_objects[KS_FLIGHT_WORLD_OBJECTS];
static KsFlightWorldPlayer s_player;
// The target is the one field that must not start at zero, because slot 0 is a real object slot.
static KsFlightWorldCamera s_camera = {{0, 0, 0}, KS_FLIGHT_WORLD_NO_OBJECT, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, {},
                                       {}, 0};

// These statics are writable and an install does not clear them: a value written through a
// fallback pointer is still there for the next reader.
static const KsFlightWorld kEmpty = {
    .elapsed_ticks = &s_elapsedTicks,
    .sim_step_scale = &s_simStepScale,
    .objects = s_objects,
    .player = &s_player,
    .camera = &s_camera,
    .hyperspace = &s_hyperspace,
    .replay_view_mode = &s_replayViewMode,
    .flight_key_mods = &s_flightKeyMods,
    .scaled_input_yaw = &s_scaledYaw,
    .scaled_input_pitch = &s_scaledPitch,
    .move_delta = s_moveDelta,
    .divide_fraction = &s_divideFraction,
    .camera_forward = s_cameraForward,
    .trig_yaw = &s_trigYaw,
    .trig_pitch = &s_trigPitch,
    .trig_distance = &s_trigDistance,
    .mission_result = &s_missionResult,
    .mission_end = &s_missionEnd,
    .current_action_key = &s_currentActionKey,
    .action_key = &s_actionKey,
    .percentage = nullptr,
    .framerate_adjust = nullptr,
    .calc_view = nullptr,
    .ctop = nullptr,
    .ctop93 = nullptr,
    .replay_view = nullptr,
};

static KsFlightWorld s_world = kEmpty;

template <typename T>
static T* Or(T* value, T* fallback) {
  return value ? value : fallback;
}

void KsFlightWorld_Install(const KsFlightWorld* world) {
  // Starting from the defaults drops all pointers of the previous engine, and makes a null record
  // an uninstall. The record itself is copied, but what its pointers refer to must outlive its use
  // here.
  s_world = kEmpty;
  if (!world) return;
  s_world.elapsed_ticks = Or(world->elapsed_ticks, kEmpty.elapsed_ticks);
  s_world.sim_step_scale = Or(world->sim_step_scale, kEmpty.sim_step_scale);
  s_world.objects = Or(world->objects, kEmpty.objects);
  s_world.player = Or(world->player, kEmpty.player);
  s_world.camera = Or(world->camera, kEmpty.camera);
  s_world.hyperspace = Or(world->hyperspace, kEmpty.hyperspace);
  s_world.replay_view_mode = Or(world->replay_view_mode, kEmpty.replay_view_mode);
  s_world.flight_key_mods = Or(world->flight_key_mods, kEmpty.flight_key_mods);
  s_world.scaled_input_yaw = Or(world->scaled_input_yaw, kEmpty.scaled_input_yaw);
  s_world.scaled_input_pitch = Or(world->scaled_input_pitch, kEmpty.scaled_input_pitch);
  s_world.move_delta = Or(world->move_delta, kEmpty.move_delta);
  s_world.divide_fraction = Or(world->divide_fraction, kEmpty.divide_fraction);
  s_world.camera_forward = Or(world->camera_forward, kEmpty.camera_forward);
  s_world.trig_yaw = Or(world->trig_yaw, kEmpty.trig_yaw);
  s_world.trig_pitch = Or(world->trig_pitch, kEmpty.trig_pitch);
  s_world.trig_distance = Or(world->trig_distance, kEmpty.trig_distance);
  s_world.mission_result = Or(world->mission_result, kEmpty.mission_result);
  s_world.mission_end = Or(world->mission_end, kEmpty.mission_end);
  s_world.current_action_key = Or(world->current_action_key, kEmpty.current_action_key);
  s_world.action_key = Or(world->action_key, kEmpty.action_key);
  // Routines are taken as given, so a caller has to test each for null before the call.
  s_world.percentage = world->percentage;
  s_world.framerate_adjust = world->framerate_adjust;
  s_world.calc_view = world->calc_view;
  s_world.ctop = world->ctop;
  s_world.ctop93 = world->ctop93;
  s_world.replay_view = world->replay_view;
}

const KsFlightWorld* KsFlightWorld_Get(void) { return &s_world; }

uint16_t KsFlightWorld_Ticks(void) { return *s_world.elapsed_ticks; }

KsFlightWorldObject* KsFlightWorld_Object(uint32_t slot) {
  // The slot is unsigned, so one comparison covers the range: 115 gives the last entry, while 116
  // and KS_FLIGHT_WORLD_NO_OBJECT (0xFFFF) give null.
  return slot < KS_FLIGHT_WORLD_OBJECTS ? &s_world.objects[slot] : nullptr;
}

int KsFlightWorld_InUse(uint32_t slot) {
  // An out-of-range slot comes back as null and so counts as not in use.
  const KsFlightWorldObject* object = KsFlightWorld_Object(slot);
  return object && object->type != 0;
}
