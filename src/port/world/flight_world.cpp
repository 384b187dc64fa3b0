/*
 * Holds the single table of pointers through which flight state is reached, and answers slot and
 * axis lookups against it. Installing a world starts from the empty table and lays the caller's
 * non-null pointers over it; the record as passed is kept separately. Accessors follow the current
 * table on each call, so they see live engine values and switch over at the next install. Craft
 * and guidance lookups go from slot to object to its state pointer, which must name a whole record
 * before it is returned. Nothing here locks, so installing must not overlap with reads from
 * another thread.
 */
#include "port/world/flight_world.h"

#include <cstdlib>

#include "ostrel/platform/log.h"

// The empty world: what the port reads while no engine has installed its own.
static uint16_t s_elapsedTicks, s_simStepScale, s_replayViewMode, s_flightKeyMods, s_divideFraction;
static uint16_t s_trigYaw, s_trigPitch;
static uint32_t s_trigDistance;
static int32_t s_moveDelta[3];
static int32_t s_cameraForward[3];
static int16_t s_scaledYaw, s_scaledPitch;
static uint8_t s_hyperspace, s_missionResult, s_missionEnd;
static uint16_t s_currentActionKey, s_actionKey;
static KsFlightObject s_objects[KS_FLIGHT_WORLD_OBJECTS];
static KsCraftState s_craft[KS_FLIGHT_WORLD_CRAFT];
static KsWarheadGuidance s_guidance[KS_FLIGHT_WORLD_GUIDANCE];
static KsPlayerFlightState s_player;
// Zero is a valid slot number, so a merely zeroed camera would follow object 0; the target has to
// be set to the no-object value explicitly.
static KsFlightCameraState s_camera = [] {
  KsFlightCameraState camera = {};
  camera.target = KS_FLIGHT_WORLD_NO_OBJECT;
  return camera;
}();

// The empty world has no engine to run its routines: a routine reached
// without one is a binding fault, which stops the program naming the routine
// rather than letting the flight go on with a skipped step.
[[noreturn]] static void Unbound(const char* routine) {
  // The log call comes first because abort ends the process without returning here.
  Ostrel_LogError("ks.world", "The flight world's routine '%s' was called with no engine installed", routine);
  std::abort();
}
static int32_t UnboundPercentage(int32_t, uint16_t) { Unbound("percentage"); }
static int32_t UnboundFramerateAdjust(int16_t) { Unbound("framerate_adjust"); }
static void UnboundCalcView(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, KsFlightObject*) {
  Unbound("calc_view");
}
static void UnboundCtop(int32_t, int32_t, int32_t) { Unbound("ctop"); }
static uint64_t UnboundCtop93(int32_t, int32_t, int32_t) { Unbound("ctop93"); }
static void UnboundReplayView(void) { Unbound("replay_view"); }

// The table is const but the storage it points at is writable: writes through a fallback pointer
// land in the statics above and stay there across installs, since nothing clears them. Designated
// initializers must keep the member order of KsFlightWorld.
static const KsFlightWorld kEmpty = {
    .elapsed_ticks = &s_elapsedTicks,
    .sim_step_scale = &s_simStepScale,
    .objects = s_objects,
    .craft = s_craft,
    .guidance = s_guidance,
    .player = &s_player,
    .camera = &s_camera,
    .hyperspace = &s_hyperspace,
    .replay_view_mode = &s_replayViewMode,
    .flight_key_mods = &s_flightKeyMods,
    .scaled_input_yaw = &s_scaledYaw,
    .scaled_input_pitch = &s_scaledPitch,
    .move_delta_x = &s_moveDelta[0],
    .move_delta_y = &s_moveDelta[1],
    .move_delta_z = &s_moveDelta[2],
    .divide_fraction = &s_divideFraction,
    .camera_forward_x = &s_cameraForward[0],
    .camera_forward_y = &s_cameraForward[1],
    .camera_forward_z = &s_cameraForward[2],
    .trig_yaw = &s_trigYaw,
    .trig_pitch = &s_trigPitch,
    .trig_distance = &s_trigDistance,
    .mission_result = &s_missionResult,
    .mission_end = &s_missionEnd,
    .current_action_key = &s_currentActionKey,
    .action_key = &s_actionKey,
    .percentage = UnboundPercentage,
    .framerate_adjust = UnboundFramerateAdjust,
    .calc_view = UnboundCalcView,
    .ctop = UnboundCtop,
    .ctop93 = UnboundCtop93,
    .replay_view = UnboundReplayView,
};

// Starts as the empty table, so the accessors have something to dereference before the first
// install. kEmpty has to stay defined above this line.
static KsFlightWorld s_world = kEmpty;
static KsFlightWorld s_installed = {};

// Serves data pointers and routine pointers alike, because T may also be deduced as a function
// type.
template <typename T>
static T* Or(T* value, T* fallback) {
  return value ? value : fallback;
}

// Copies pointers, not the records behind them, so the engine's storage must outlive the
// installation. The record itself may go away after the call.
void KsFlightWorld_Install(const KsFlightWorld* world) {
  // Resetting first means nothing from an earlier install survives where the new record has a
  // null. It also means the argument must not be the pointer KsFlightWorld_Get returns, as its
  // contents would be overwritten before being read.
  s_world = kEmpty;
  s_installed = world ? *world : KsFlightWorld{};
  if (!world) return;
  s_world.elapsed_ticks = Or(world->elapsed_ticks, kEmpty.elapsed_ticks);
  s_world.sim_step_scale = Or(world->sim_step_scale, kEmpty.sim_step_scale);
  // The object table and the craft and guidance tables its state pointers
  // name come as one: a table without its records would leave the records
  // looked up against the wrong storage.
  if (world->objects) {
    s_world.objects = world->objects;
    // Taken without a fallback: with objects set and craft or guidance null, the table pointer
    // stays null and RecordOf answers null for every lookup in it.
    s_world.craft = world->craft;
    s_world.guidance = world->guidance;
  }
  s_world.player = Or(world->player, kEmpty.player);
  s_world.camera = Or(world->camera, kEmpty.camera);
  s_world.hyperspace = Or(world->hyperspace, kEmpty.hyperspace);
  s_world.replay_view_mode = Or(world->replay_view_mode, kEmpty.replay_view_mode);
  s_world.flight_key_mods = Or(world->flight_key_mods, kEmpty.flight_key_mods);
  s_world.scaled_input_yaw = Or(world->scaled_input_yaw, kEmpty.scaled_input_yaw);
  s_world.scaled_input_pitch = Or(world->scaled_input_pitch, kEmpty.scaled_input_pitch);
  s_world.move_delta_x = Or(world->move_delta_x, kEmpty.move_delta_x);
  s_world.move_delta_y = Or(world->move_delta_y, kEmpty.move_delta_y);
  s_world.move_delta_z = Or(world->move_delta_z, kEmpty.move_delta_z);
  s_world.camera_forward_x = Or(world->camera_forward_x, kEmpty.camera_forward_x);
  s_world.camera_forward_y = Or(world->camera_forward_y, kEmpty.camera_forward_y);
  s_world.camera_forward_z = Or(world->camera_forward_z, kEmpty.camera_forward_z);
  s_world.divide_fraction = Or(world->divide_fraction, kEmpty.divide_fraction);
  s_world.trig_yaw = Or(world->trig_yaw, kEmpty.trig_yaw);
  s_world.trig_pitch = Or(world->trig_pitch, kEmpty.trig_pitch);
  s_world.trig_distance = Or(world->trig_distance, kEmpty.trig_distance);
  s_world.mission_result = Or(world->mission_result, kEmpty.mission_result);
  s_world.mission_end = Or(world->mission_end, kEmpty.mission_end);
  s_world.current_action_key = Or(world->current_action_key, kEmpty.current_action_key);
  s_world.action_key = Or(world->action_key, kEmpty.action_key);
  s_world.percentage = Or(world->percentage, kEmpty.percentage);
  s_world.framerate_adjust = Or(world->framerate_adjust, kEmpty.framerate_adjust);
  s_world.calc_view = Or(world->calc_view, kEmpty.calc_view);
  s_world.ctop = Or(world->ctop, kEmpty.ctop);
  s_world.ctop93 = Or(world->ctop93, kEmpty.ctop93);
  s_world.replay_view = Or(world->replay_view, kEmpty.replay_view);
}

// The address is the same for the whole run; a kept pointer shows the new contents after another
// install.
const KsFlightWorld* KsFlightWorld_Get(void) { return &s_world; }

const KsFlightWorld* KsFlightWorld_Installed(void) { return &s_installed; }

uint16_t KsFlightWorld_Ticks(void) { return *s_world.elapsed_ticks; }

KsFlightObject* KsFlightWorld_Object(uint32_t slot) {
  return slot < KS_FLIGHT_WORLD_OBJECTS ? &s_world.objects[slot] : nullptr;
}

// Returns 0 for a slot beyond the table too, since the object lookup gives null there.
int KsFlightWorld_InUse(uint32_t slot) {
  const KsFlightObject* object = KsFlightWorld_Object(slot);
  return object && object->type != 0;
}

// The record of `table` (count records of `size` bytes) that `pointer`
// names, compared as addresses: a state pointer may point anywhere, and only
// a whole record of the table counts.
static void* RecordOf(const void* pointer, void* table, size_t size, size_t count) {
  // The lower bound is tested before the subtraction, which would otherwise wrap. With 28 craft
  // records of 476 bytes, offset 952 is the third record, 953 fails the remainder test, and 13,328
  // is one past the end and refused.
  if (!pointer || !table) return nullptr;
  uintptr_t p = (uintptr_t)pointer, base = (uintptr_t)table;
  if (p < base || p >= base + size * count || (p - base) % size != 0) return nullptr;
  return (void*)pointer;
}

// The record returned is the one the object points at, which need not have the same index as the
// slot.
KsCraftState* KsFlightWorld_Craft(uint32_t slot) {
  if (slot >= KS_FLIGHT_WORLD_CRAFT) return nullptr;
  return (KsCraftState*)RecordOf(s_world.objects[slot].state, s_world.craft, sizeof(KsCraftState),
                                 KS_FLIGHT_WORLD_CRAFT);
}

KsWarheadGuidance* KsFlightWorld_Guidance(uint32_t slot) {
  // Accepts slots 28 to 75; slot 76 and above hold no guidance entry even though the object table
  // continues to 115.
  if (slot < KS_FLIGHT_WORLD_FIRST_PROJECTILE || slot >= KS_FLIGHT_WORLD_FIRST_PROJECTILE + KS_FLIGHT_WORLD_GUIDANCE)
    return nullptr;
  return (KsWarheadGuidance*)RecordOf(s_world.objects[slot].state, s_world.guidance, sizeof(KsWarheadGuidance),
                                      KS_FLIGHT_WORLD_GUIDANCE);
}

// In the axis helpers any value other than 0 or 1 selects z, so an out-of-range axis is not
// reported. The record pointer is not checked for null.
int32_t KsFlightWorld_Position(const KsFlightObject* object, uint32_t axis) {
  return axis == 0 ? object->x : axis == 1 ? object->y : object->z;
}

int32_t KsFlightWorld_Previous(const KsFlightObject* object, uint32_t axis) {
  return axis == 0 ? object->prevX : axis == 1 ? object->prevY : object->prevZ;
}

int16_t KsFlightWorld_Direction(const KsFlightObject* object, uint32_t axis) {
  return axis == 0 ? object->moveX : axis == 1 ? object->moveY : object->moveZ;
}

int32_t KsFlightWorld_Push(const KsCraftState* craft, uint32_t axis) {
  return axis == 0 ? craft->pushX : axis == 1 ? craft->pushY : craft->pushZ;
}

int32_t KsFlightWorld_EyeOffset(const KsPlayerFlightState* player, uint32_t axis) {
  return axis == 0 ? player->eyeNow.x : axis == 1 ? player->eyeNow.y : player->eyeNow.z;
}

// Returns the address rather than the value, so callers can change the movement in place.
int32_t* KsFlightWorld_MoveDelta(uint32_t axis) {
  return axis == 0 ? s_world.move_delta_x : axis == 1 ? s_world.move_delta_y : s_world.move_delta_z;
}

int32_t KsFlightWorld_CameraForward(uint32_t axis) {
  return *(axis == 0 ? s_world.camera_forward_x : axis == 1 ? s_world.camera_forward_y : s_world.camera_forward_z);
}

int KsFlightWorld_ThrottleOwner(int16_t* slot, const void** craft) {
  // Cleared before any test, so each refusal below leaves -1 and null. Either output may be
  // omitted by passing null.
  if (slot) *slot = -1;
  if (craft) *craft = nullptr;
  const KsPlayerFlightState* player = s_world.player;
  // The slot limit of 28 also guarantees that the object lookup below is not null, which the type
  // and kind tests rely on.
  if (*s_world.mission_end || *s_world.hyperspace || player->ejected || player->slot >= KS_FLIGHT_WORLD_CRAFT) return 0;
  const KsFlightObject* object = KsFlightWorld_Object(player->slot);
  const KsCraftState* state = KsFlightWorld_Craft(player->slot);
  // Comparing against the player's own pointers rejects a slot whose object or craft state is no
  // longer the player's. In the untouched empty world slot 0 exists but the player's object is
  // null, so the first comparison already refuses.
  if (object != player->object || object->type == 0 || object->kind != 0 || !state || state != player->craft) return 0;
  if (slot) *slot = (int16_t)player->slot;
  if (craft) *craft = state;
  return 1;
}
