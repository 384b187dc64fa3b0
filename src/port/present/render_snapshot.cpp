/*
 * Keeps three snapshot slots and rotates them, so that one tick is written while the last two
 * committed slots stay untouched. BeginTick seeds the writer slot from the current one, the
 * capture code exports into it, and Commit stamps it and turns the indices; CancelTick empties it
 * instead. Slots hold counted asset references, so they are filled and emptied through Copy and
 * Clear, not by plain assignment. Ticks do nothing until Init has run.
 */
#include "port/present/render_snapshot.h"

#include <cstddef>
#include <cstring>

#include "port/present/render_assets.h"
#include "port/present/hud.h"
#include "port/present/render_capture.h"

static KsRenderSnapshot slots[3];
static int writer;
static int current = -1;
static int previous = -1;
static uint64_t host_serial;
static int tick_open;
static int initialized;

// Everything before the counted arrays; the arrays are touched only as far
// as their counts reach.
static constexpr size_t kHeaderBytes = offsetof(KsRenderSnapshot, objects);

static void ReleaseHandles(KsRenderSnapshot* slot) {
  KsRenderAssets_Release(slot->resource_set);
  KsRenderAssets_Release(slot->cockpit);
  KsRenderAssets_Release(slot->star_field);
  // The hud lies behind the counted arrays, outside the bytes Clear zeroes, and gives up its
  // references through its own call.
  KsHud_Release(&slot->hud);
}

void KsRenderSnapshot_Clear(KsRenderSnapshot* slot) {
  if (!slot) return;
  ReleaseHandles(slot);
  // Zeroing the header also zeroes both counts, so objects and poses left in the arrays no longer
  // count as content.
  std::memset(slot, 0, kHeaderBytes);
}

static void CopyCounted(KsRenderSnapshot* destination, const KsRenderSnapshot* source) {
  // The clamp keeps the memcpy inside the array: an object_count of 200 would copy 180 records.
  uint32_t objects = source->object_count <= KS_RENDER_OBJECT_CAPACITY ? source->object_count : KS_RENDER_OBJECT_CAPACITY;
  uint32_t poses = source->pose_count <= KS_RENDER_POSE_CAPACITY ? source->pose_count : KS_RENDER_POSE_CAPACITY;
  std::memcpy(destination->objects, source->objects, objects * sizeof(KsRenderObject));
  std::memcpy(destination->poses, source->poses, poses * sizeof(KsRenderComponentPose));
}

void KsRenderSnapshot_Copy(KsRenderSnapshot* destination, const KsRenderSnapshot* source) {
  if (!destination || !source || destination == source) return;
  // Take before release: a handle both slots hold must not drop to zero.
  KsRenderAssets_Retain(source->star_field);
  KsRenderAssets_Retain(source->resource_set);
  KsRenderAssets_Retain(source->cockpit);
  KsRenderAssets_Release(destination->star_field);
  KsRenderAssets_Release(destination->resource_set);
  KsRenderAssets_Release(destination->cockpit);
  // The handle fields are overwritten here as raw bytes, so the references must have been
  // exchanged before this point.
  std::memcpy(destination, source, kHeaderBytes);
  CopyCounted(destination, source);
  KsHud_Copy(&destination->hud, &source->hud);
}

// The completion fields run from the completion mission serial up to the
// resource set.
static constexpr size_t kCompletionStart = offsetof(KsRenderSnapshot, completion_mission_serial);
// The range ends before resource_set, so no handle is put back without its reference.
static constexpr size_t kCompletionBytes = offsetof(KsRenderSnapshot, resource_set) - kCompletionStart;

void KsRenderSnapshot_CopyKeepingCompletion(KsRenderSnapshot* destination, const KsRenderSnapshot* source) {
  if (!destination || !source || destination == source) return;
  unsigned char kept[kCompletionBytes];
  // Saved first, because Copy overwrites the whole header, these fields included.
  std::memcpy(kept, reinterpret_cast<const unsigned char*>(destination) + kCompletionStart, kCompletionBytes);
  KsRenderSnapshot_Copy(destination, source);
  std::memcpy(reinterpret_cast<unsigned char*>(destination) + kCompletionStart, kept, kCompletionBytes);
}

void KsRenderSnapshot_Init(void) {
  if (initialized) return;
  KsRenderAssets_Init();
  for (KsRenderSnapshot& slot : slots) KsRenderSnapshot_Clear(&slot);
  writer = 0;
  current = previous = -1;
  host_serial = 0;
  tick_open = 0;
  initialized = 1;
  KsRenderCapture_Init();
}

void KsRenderSnapshot_Shutdown(void) {
  KsRenderCapture_Shutdown();
  // The slots give up their references while the asset registry is still running.
  for (KsRenderSnapshot& slot : slots) KsRenderSnapshot_Clear(&slot);
  KsRenderAssets_Shutdown();
  tick_open = 0;
  initialized = 0;
  current = previous = -1;
}

void KsRenderSnapshot_BeginTick(void) {
  if (!initialized || tick_open) return;
  if (current < 0) KsRenderSnapshot_Clear(&slots[writer]);
  else KsRenderSnapshot_Copy(&slots[writer], &slots[current]);
  tick_open = 1;
  KsRenderCapture_Export(&slots[writer]);
}

void KsRenderSnapshot_Commit(int focused, int paused) {
  if (!initialized || !tick_open) return;
  KsRenderSnapshot* slot = &slots[writer];
  KsRenderCapture_Export(slot);
  // The writer carried the serial of the slot it was copied from until now; the first commit after
  // Init gets 1.
  slot->commit_serial = ++host_serial;
  slot->focused = focused ? 1 : 0;
  slot->paused = paused ? 1 : 0;
  previous = current;
  current = writer;
  // Takes the lowest index that is neither current nor previous. From the start, the commits go to
  // slots 0, 1, 2 and then 0 again, so a slot is written again only after two further commits.
  if (current != 0 && previous != 0) writer = 0;
  else if (current != 1 && previous != 1) writer = 1;
  else writer = 2;
  tick_open = 0;
}

void KsRenderSnapshot_CancelTick(void) {
  // The indices stay as they are, so readers notice nothing and the next BeginTick fills this same
  // slot again.
  if (tick_open) KsRenderSnapshot_Clear(&slots[writer]);
  tick_open = 0;
}

KsRenderSnapshot* KsRenderSnapshot_Current(void) { return current >= 0 ? &slots[current] : nullptr; }
KsRenderSnapshot* KsRenderSnapshot_Previous(void) { return previous >= 0 ? &slots[previous] : nullptr; }
KsRenderSnapshot* KsRenderSnapshot_Writer(void) { return tick_open ? &slots[writer] : nullptr; }

int KsRenderSnapshot_Index(const KsRenderSnapshot* slot) {
  for (int i = 0; i < 3; ++i)
    if (slot == &slots[i]) return i;
  return -1;
}

int KsRenderSnapshot_TickOpen(void) { return tick_open; }
