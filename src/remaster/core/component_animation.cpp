/*
 * Interpolates component angles between animation steps, with one entry per mobile slot.
 * KsComponentAnimation_Prepare turns the ticks since the last step into a fraction of the
 * reference period and moves each component that far from its old target to its new one, or snaps
 * it where the change is not continuous. The view serial ties entries to the latest prepared
 * snapshot: one not refreshed for it is stale, both for the next Prepare and for
 * KsComponentAnimation_Angles.
 */
#include "remaster/core/component_animation.h"

#include <algorithm>
#include <cstring>

#include "port/present/render_assets.h"
#include "port/present/render_objects.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/render_math.h"

namespace {

enum : uint32_t { kComponents = 50 };

struct Entry {
  uint64_t view_serial;
  uint64_t animation_serial;
  uint64_t model_source;
  uint32_t generation;
  uint8_t type;
  uint8_t component_count;
  uint8_t valid;
  // The two ends of the running turn; current lies between them, and previous is what current was
  // one view earlier.
  uint8_t from[kComponents];
  uint8_t to[kComponents];
  uint8_t tag[kComponents];
  uint8_t blown[kComponents];
  float current[kComponents];
  float previous[kComponents];
};

Entry poses[KS_COMPONENT_ANIMATION_SLOTS];
uint64_t mission, world, view, view_time;

void ClearAll(void) {
  std::memset(poses, 0, sizeof poses);
  mission = world = view = view_time = 0;
}

// The shorter way round from a to b, in steps.
float Toward(uint8_t from, uint8_t to, float f) { return (float)from + f * (float)(int8_t)(uint8_t)(to - from); }

// Sets both angles to the target, so the component shows no motion for this view.
void Snap(Entry& e, uint32_t j, uint8_t target) {
  e.from[j] = e.to[j] = target;
  e.current[j] = e.previous[j] = (float)target;
}

}  // namespace

void KsComponentAnimation_Reset(void) { ClearAll(); }

void KsComponentAnimation_Prepare(const KsRenderSnapshot* s, int force) {
  if (!s || !s->view_valid || !s->timing_unlocked || s->reference_period == 0) {
    ClearAll();
    return;
  }
  if (force || s->mission_serial != mission || s->world_serial != world || s->completed_movement_ticks < view_time)
    ClearAll();
  const KsRenderResourceSet* set = KsRenderAssets_Set(s->resource_set);
  if (!set) {
    ClearAll();
    return;
  }
  mission = s->mission_serial;
  world = s->world_serial;
  // A repeated call for one view must not run the loop, which would copy current over previous and
  // lose the motion.
  if (s->view_serial == view) return;

  const uint64_t ticks = s->completed_movement_ticks;
  const bool behind = ticks < s->animation_time;
  float f = 0.0f;
  if (!behind) {
    const uint64_t d = ticks - s->animation_time;
    // With a period of 8, 2 ticks give 0.25. The cap at 1 stops a late step from overshooting the
    // target.
    f = d >= s->reference_period ? 1.0f : (float)d / (float)s->reference_period;
  }
  const uint8_t articulated = s->edition_code == 98 ? 4 : 118;
  const uint32_t type_count = std::min<uint32_t>(set->type_count, KS_RENDER_TYPE_COUNT);
  const uint32_t objects = std::min<uint32_t>(s->object_count, KS_RENDER_OBJECT_CAPACITY);
  const uint32_t pose_count = std::min<uint32_t>(s->pose_count, KS_RENDER_POSE_CAPACITY);
  for (uint32_t i = 0; i < objects; ++i) {
    const KsRenderObject& o = s->objects[i];
    const uint32_t slot = KsRenderMath_IdSlot(o.id);
    // A skipped object's entry keeps its old view serial, so its angles read as null for this
    // view.
    if (KsRenderMath_IdKind(o.id) != KS_RENDER_ID_MOBILE || slot >= KS_COMPONENT_ANIMATION_SLOTS || o.genus > 4 ||
        o.pose_index < 0 || (uint32_t)o.pose_index >= pose_count || (o.type != 1 && o.type != articulated) ||
        o.type >= type_count)
      continue;
    const KsRenderComponentPose& pose = s->poses[o.pose_index];
    if (pose.component_count > kComponents) continue;
    const uint64_t source = set->bindings[o.type].model;
    const uint32_t generation = KsRenderMath_IdGeneration(o.id);
    Entry& e = poses[slot];
    const bool same_serial = e.animation_serial == s->animation_serial;
    const bool next_serial = e.animation_serial + 1 == s->animation_serial;
    // view still holds the last prepared serial here, so an entry that missed that view starts
    // afresh.
    const bool reset = !e.valid || e.view_serial != view || e.generation != generation || e.type != o.type ||
                       e.model_source != source || e.component_count != pose.component_count ||
                       (!same_serial && !next_serial);
    for (uint32_t j = 0; j < pose.component_count; ++j) {
      const uint8_t target = pose.second[j], tag = pose.third[j], blown = pose.states[j];
      if (reset || behind || tag == 0 || blown != 0 || tag != e.tag[j] || e.blown[j] != 0) {
        Snap(e, j, target);
      } else if (same_serial) {
        // A target that changes within one step has no start time of its own to turn from.
        if (target != e.to[j]) {
          Snap(e, j, target);
        } else {
          e.previous[j] = e.current[j];
          // The byte difference wraps: from 250 to 4 is 10 steps, so f = 0.5 gives 255. At f = 1
          // the result is 260, the same angle as 4.
          e.current[j] = Toward(e.from[j], e.to[j], f);
        }
      } else if (s->edition_code != 98 && o.type == 118 && target != e.to[j] && (target == 64 || e.to[j] == 64)) {
        // The expansion craft's fold to and from 64 is a jump, not a turn.
        Snap(e, j, target);
      } else {
        e.previous[j] = e.current[j];
        // The old target becomes the start: after a turn from 10 to 20, a new target of 30 runs
        // from 20.
        e.from[j] = e.to[j];
        e.to[j] = target;
        e.current[j] = Toward(e.from[j], target, f);
      }
      e.tag[j] = tag;
      e.blown[j] = blown;
    }
    e.view_serial = s->view_serial;
    e.animation_serial = s->animation_serial;
    e.model_source = source;
    e.generation = generation;
    e.type = o.type;
    e.component_count = pose.component_count;
    e.valid = 1;
  }
  // Set after the loop, because the reset test compares entries with the earlier serial.
  view = s->view_serial;
  view_time = ticks;
}

const float* KsComponentAnimation_Angles(const KsRenderObject* object, bool previous) {
  if (!object || KsRenderMath_IdKind(object->id) != KS_RENDER_ID_MOBILE) return nullptr;
  const uint32_t slot = KsRenderMath_IdSlot(object->id);
  if (slot >= KS_COMPONENT_ANIMATION_SLOTS) return nullptr;
  const Entry& e = poses[slot];
  // Checking generation and type again keeps a reused slot from handing out another object's
  // angles.
  if (!e.valid || e.view_serial != view || e.generation != KsRenderMath_IdGeneration(object->id) ||
      e.type != object->type)
    return nullptr;
  return previous ? e.previous : e.current;
}
