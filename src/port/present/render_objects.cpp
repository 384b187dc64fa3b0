/*
 * Gives flight and mission objects ids that change when a slot is reused, and copies their state
 * into a render snapshot. The generation counters are the shared state: the Replace calls raise
 * them, and MakeId folds them into each id. The capture walks the flight slots, then the mission
 * objects, and adds poses for craft; a bad type or a missing craft empties the object and pose
 * lists. KsRenderObjects_MissionPose later patches the pending view by looking for the same id, so
 * it misses an object whose generation has risen since the capture. A reset has to come first, as
 * it starts the counters at 1.
 */
#include "port/present/render_objects.h"

#include <cstdio>
#include <cstring>

#include "ostrel/platform/log.h"
#include "port/config/profile.h"
#include "port/edition/flight_types.h"
#include "port/present/capture_source.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"

static uint32_t mobile_generation[KS_CAPTURE_OBJECT_SLOTS];
static uint32_t mission_generation[KS_CAPTURE_MISSION_OBJECTS];
static int reported_error;

// Slot 3 of kind 1 at generation 2 becomes 0x0001000300000002. The index has 16 bits before it
// would run into the kind.
static uint64_t MakeId(uint64_t kind, uint32_t index, uint32_t generation) {
  return kind << 48 | (uint64_t)index << 32 | generation;
}

void KsRenderObjects_Reset(void) {
  for (uint32_t& g : mobile_generation) g = 1;
  for (uint32_t& g : mission_generation) g = 1;
  reported_error = 0;
}

static void Replace(uint32_t* generation) {
  if (*generation == 0xFFFFFFFFu) {
    // Wrapping would give a new object the id of an old one; a world change
    // makes the renderer forget every id instead (and resets the counters).
    KsRenderCapture_WorldChanged();
    return;
  }
  ++*generation;
}

// Has to be called for each new occupant, or the new object inherits the old one's id. A slot past
// the table is ignored.
void KsRenderObjects_ReplaceMobile(uint32_t slot) {
  if (slot < KS_CAPTURE_OBJECT_SLOTS) Replace(&mobile_generation[slot]);
}

void KsRenderObjects_ReplaceMission(uint32_t index) {
  if (index < KS_CAPTURE_MISSION_OBJECTS) Replace(&mission_generation[index]);
}

// 0 is the answer for an unknown kind or index; after a reset no counter holds 0, since Replace
// does not let one wrap.
uint32_t KsRenderObjects_Generation(uint64_t kind, uint32_t index) {
  if (kind == KS_RENDER_ID_MOBILE && index < KS_CAPTURE_OBJECT_SLOTS) return mobile_generation[index];
  if (kind == KS_RENDER_ID_MISSION && index < KS_CAPTURE_MISSION_OBJECTS) return mission_generation[index];
  return 0;
}

// A reference has an id only while its slot is occupied: a missing profile, a failed read or type
// 0 gives 0.
uint64_t KsRenderObjects_Id(uint32_t reference) {
  const KsCaptureSource* source = KsCaptureSource_Get();
  const KsFlightProfile* profile = KsProfile_ActiveFlight();
  if (!profile) return 0;
  // A slot reference is settled inside this branch, so an empty slot does not fall through to the
  // mission test.
  if (reference < profile->object_slots && reference < KS_CAPTURE_OBJECT_SLOTS) {
    KsCaptureObject object;
    if (source->object && source->object(reference, &object) && object.type != 0)
      return MakeId(KS_RENDER_ID_MOBILE, reference, mobile_generation[reference]);
    return 0;
  }
  // Unsigned: references below 0x3800 wrap far past the mission objects.
  uint32_t index = reference - KS_CAPTURE_MISSION_REFERENCE;
  // With the mission base at 0x3800, reference 0x3805 is mission object 5.
  if (index < profile->mission_object_slots && index < KS_CAPTURE_MISSION_OBJECTS) {
    KsCaptureMissionObject object;
    if (source->mission_object && source->mission_object(index, &object) && object.type != 0)
      return MakeId(KS_RENDER_ID_MISSION, index, mission_generation[index]);
  }
  return 0;
}

// Empties the lists rather than leaving half a scene, and returns 0 so that the capture can return
// its result directly.
static int CaptureError(KsRenderSnapshot* view, uint32_t number, const char* reason) {
  // Only the first failure since a reset raises the message, so a lasting fault does not raise it
  // again on each capture.
  if (!reported_error) {
    reported_error = 1;
    char text[512];
    std::snprintf(text, sizeof text, "Cannot capture flight object 0x%04x:\n\n%s", number, reason);
    Ostrel_RequestFatalError("Renderer Error", text);
  }
  view->object_count = 0;
  view->pose_count = 0;
  return 0;
}

static void CapturePose(KsRenderComponentPose* pose, const KsCaptureObject& object, const KsCaptureCraft& craft,
                        const KsFlightProfile* profile, const KsCaptureSource* source, bool dos) {
  std::memset(pose, 0, sizeof *pose);
  // Bounds the copies below by both the profile's slots and the record's size.
  uint32_t limit = profile->component_slots < KS_CAPTURE_COMPONENTS ? profile->component_slots : (uint32_t)KS_CAPTURE_COMPONENTS;
  int components = KsFlightTypes_ComponentCount(object.type);
  if (components < 0) components = 0;
  uint32_t count = (uint32_t)components < limit ? (uint32_t)components : limit;
  pose->component_count = (uint8_t)count;
  // The whole limit is copied although component_count covers only the type's own components, so
  // bytes past the last one reach the snapshot too.
  std::memcpy(pose->states, craft.states, limit);
  std::memcpy(pose->third, craft.third, limit);
  std::memcpy(pose->second, craft.second, limit);
  pose->damage_frame = 0;
  // The state byte after the last component picks a damage animation; it
  // comes from the game and is checked against the 25-entry frame table.
  if (!dos && components < (int)KS_CAPTURE_COMPONENTS && source->damage_frames) {
    // A type that fills every component slot has no byte left for this state, hence the test
    // above.
    uint8_t state = craft.states[components];
    if (state < KS_CAPTURE_DAMAGE_FRAMES) {
      uint16_t frame = source->damage_frames[state];
      // Only 0x8000 to 0xFEFF counts as a frame. As int16_t these values are negative, 0x8000
      // becoming -32768, and damage_present tells a stored frame from the default 0.
      if (frame >= 0x8000 && frame <= 0xFEFF) {
        pose->damage_frame = (int16_t)frame;
        pose->damage_present = 1;
      }
    }
  }
  pose->craft_bytes[0] = craft.pose_bytes[0];
  pose->craft_bytes[1] = craft.pose_bytes[1];
  pose->system_flags = craft.system_flags;
  int definition = KsFlightTypes_Definition(object.type);
  // An unknown definition leaves the hardpoint count at 0, so the loop at the end copies nothing.
  if (definition >= 0 && definition < (int)profile->craft_definition_count && source->hardpoint_count) {
    int n = source->hardpoint_count(definition);
    // The reported number is clamped to 0..4: -1 gives 0 and 6 gives 4.
    pose->hardpoint_count = (uint8_t)(n < 0 ? 0 : n > 4 ? 4 : n);
  }
  pose->more_craft_bytes[0] = craft.pose_bytes[2];
  pose->more_craft_bytes[1] = craft.pose_bytes[3];
  // Without flag 0x40 the hardpoint values stay zero although the count is still set.
  if (craft.system_flags & 0x40)
    for (uint32_t i = 0; i < pose->hardpoint_count; ++i) pose->hardpoints[i] = craft.hardpoints[i];
}

static void FillMobile(KsRenderObject* out, uint32_t slot, const KsCaptureObject& object,
                       const KsCaptureFlightState& state) {
  std::memset(out, 0, sizeof *out);
  out->id = MakeId(KS_RENDER_ID_MOBILE, slot, mobile_generation[slot]);
  out->x = object.position[0];
  out->y = object.position[1];
  out->z = object.position[2];
  out->previous_x = object.previous[0];
  out->previous_y = object.previous[1];
  out->previous_z = object.previous[2];
  out->heading = object.heading;
  out->pitch = object.pitch;
  out->roll = object.roll;
  // Side row first, then forward, then up.
  std::memcpy(&out->orientation[0], &object.orientation[3], 3 * sizeof(int16_t));
  // The first two rows trade places against the source, and the third keeps its position.
  std::memcpy(&out->orientation[3], &object.orientation[0], 3 * sizeof(int16_t));
  std::memcpy(&out->orientation[6], &object.orientation[6], 3 * sizeof(int16_t));
  // -1 means no pose; the capture puts an index here when it stores one.
  out->pose_index = -1;
  out->owner = object.owner;
  out->speed = object.speed;
  out->type = object.type;
  out->genus = object.genus;
  out->kind = object.kind;
  out->creation_type = object.creation_type;
  out->iff = object.iff;
  out->group = object.group;
  out->header_byte = object.header_byte;
  out->spare = object.spare;
  out->extra = object.extra;
  out->matrix_stale = object.matrix_stale;
  // The order of the tests matters: a low slot is class 0 even if the debris range were to cover
  // it. The debris end is exclusive.
  if (slot < KS_CAPTURE_CRAFT_SLOTS) out->object_class = 0;
  else if (slot >= state.debris_start && slot < state.debris_end) out->object_class = 2;
  else out->object_class = 1;
}

static void FillMission(KsRenderObject* out, uint32_t index, const KsCaptureMissionObject& object,
                        const KsCaptureSource* source) {
  std::memset(out, 0, sizeof *out);
  out->id = MakeId(KS_RENDER_ID_MISSION, index, mission_generation[index]);
  // Mission coordinates are coarser by a factor of 256, so 100 is stored as 25600. Previous and
  // current are equal, so the object shows no movement.
  out->x = out->previous_x = (int32_t)object.x * 256;
  out->y = out->previous_y = (int32_t)object.y * 256;
  out->z = out->previous_z = (int32_t)object.z * 256;
  // The stored angle moves to the high byte: 0x40 becomes 0x4000.
  out->heading = (uint16_t)(object.heading << 8);
  out->pitch = (uint16_t)(object.pitch << 8);
  out->roll = (uint16_t)(object.roll << 8);
  out->pose_index = -1;
  out->type = object.type;
  out->genus = object.genus;
  // The type was checked against the profile; the rows cover every type.
  if (source->model_types && object.type < KS_FLIGHT_TYPES_1998_COUNT)
    out->kind = source->model_types[object.type].class_pair[0];
  out->mission_word = object.last_word;
  // No orientation is filled in for mission objects, so the matrix is marked stale.
  out->matrix_stale = 1;
  out->object_class = 3;
}

int KsRenderObjects_Capture(KsRenderSnapshot* view) {
  if (!view) return 0;
  const KsCaptureSource* source = KsCaptureSource_Get();
  KsCaptureFlightState state;
  KsCaptureSource_FlightState(&state);
  // These fields are written before the checks, so they are set even when the capture fails.
  view->sky.hyperspace_state = state.hyperspace;
  view->world.surface_mode = state.surface_mode ? 1 : 0;
  view->world.mission_running = state.mission_running ? 1 : 0;
  const KsFlightProfile* profile = KsProfile_ActiveFlight();
  // Checked up front because the loops below take their limits from the profile while the tables
  // have fixed sizes.
  if (!profile || profile->object_slots > KS_CAPTURE_OBJECT_SLOTS ||
      profile->mission_object_slots > KS_CAPTURE_MISSION_OBJECTS || profile->component_slots > KS_CAPTURE_COMPONENTS)
    return CaptureError(view, 0xFFFF, "profile exceeds snapshot bounds");
  view->object_count = 0;
  view->pose_count = 0;
  bool dos = KsFlightTypes_Dos() != 0;
  if (source->object) {
    for (uint32_t slot = 0; slot < profile->object_slots; ++slot) {
      KsCaptureObject object;
      // Empty slots are skipped, so a position in the view's list is not a slot number; the id
      // carries the slot.
      if (!source->object(slot, &object) || object.type == 0) continue;
      if (object.type >= profile->object_type_count)
        return CaptureError(view, slot, "type is outside the active profile");
      KsRenderObject* out = &view->objects[view->object_count++];
      FillMobile(out, slot, object, state);
      // Only a low slot with kind 0 and a genus of at most 4 gets a pose; the rest keep pose_index
      // -1.
      if (slot >= KS_CAPTURE_CRAFT_SLOTS || object.kind != 0 || object.genus > 4) continue;
      KsCaptureCraft craft;
      // The craft index is signed, so its range is tested before the cast; -1 would otherwise
      // become a huge index.
      if (object.craft < 0 || object.craft >= (int)KS_CAPTURE_CRAFT_SLOTS || !source->craft ||
          !source->craft((uint32_t)object.craft, &craft))
        return CaptureError(view, slot, "craft has no owner in the craft pool");
      out->pose_index = (int16_t)view->pose_count;
      CapturePose(&view->poses[view->pose_count++], object, craft, profile, source, dos);
    }
  }
  if (source->mission_object) {
    for (uint32_t index = 0; index < profile->mission_object_slots; ++index) {
      KsCaptureMissionObject object;
      if (!source->mission_object(index, &object) || object.type == 0) continue;
      // A failure is reported by reference, so mission object 5 shows as 0x3805.
      if (object.type >= profile->object_type_count)
        return CaptureError(view, KS_CAPTURE_MISSION_REFERENCE + index, "type is outside the active profile");
      FillMission(&view->objects[view->object_count++], index, object, source);
    }
  }
  return 1;
}

void KsRenderObjects_MissionPose(uint32_t index) {
  KsRenderSnapshot* view = KsRenderCapture_Pending();
  const KsCaptureSource* source = KsCaptureSource_Get();
  if (!view || index >= KS_CAPTURE_MISSION_OBJECTS || !source->mission_object) return;
  uint64_t wanted = MakeId(KS_RENDER_ID_MISSION, index, mission_generation[index]);
  // The capture leaves out empty entries, so the object has to be searched for by id.
  for (uint32_t i = 0; i < view->object_count && i < KS_RENDER_OBJECT_CAPACITY; ++i) {
    KsRenderObject& object = view->objects[i];
    if (object.id != wanted) continue;
    KsCaptureMissionObject mission;
    if (!source->mission_object(index, &mission)) return;
    // Only the angles are refreshed, scaled as in FillMission; the position stays as captured.
    object.heading = (uint16_t)(mission.heading << 8);
    object.pitch = (uint16_t)(mission.pitch << 8);
    object.roll = (uint16_t)(mission.roll << 8);
    return;
  }
}
