/*
 * Turns the sources of a snapshot's resource set into GPU meshes and atlases, spread over frames
 * by an upload budget. KsAssetCache_Frame gathers the new set in `pending`, reusing committed
 * entries where it can, while the lookups go on answering from `entries`. When every eligible
 * source is pending, Commit swaps the lists in one step, so a half-built set is never visible to
 * the lookups. A failure drops the pending work, requests a fatal error and is remembered until
 * the set or the renderer settings change.
 */
#include "remaster/assets/asset_cache.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "ostrel/files/vfs.h"
#include "ostrel/model/flight_model.h"
#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/config/render_settings.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/dos_images.h"
#include "remaster/assets/dos_mesh.h"
#include "remaster/assets/effect_images.h"
#include "remaster/assets/gate_lights.h"
#include "remaster/assets/opt_mesh.h"
#include "remaster/core/remaster_config.h"

namespace {

// Builders receive the message as a bare pointer and are told this size, so the buffer behind it
// must be this large.
const uint32_t kMessageBytes = 256;
const uint32_t kDosModelHeaderBytes = 64;

KsAssetCacheEntry entries[KS_REMASTER_ASSET_CAPACITY];
uint32_t count;
// `built` marks an entry whose GPU objects belong to this list. With `built` 0 the objects are
// shared with `entries` and must not be destroyed from here.
KsAssetCacheEntry pending[KS_REMASTER_ASSET_CAPACITY];
uint32_t pending_count;
// Each nonzero handle stands for one reference held on that resource set.
uint64_t committed_set, pending_set;
KsOptMeshPolicy policy, pending_policy;
uint8_t policy_loaded;
// The source being built, so that Fail can name it; 0 when a failure is not tied to one source.
uint64_t preparing_source;
uint64_t failed_set, failed_source, failed_config;

KsOptMeshPolicy PolicyOf(const KsRenderSettings* settings) {
  KsOptMeshPolicy out = {};
  if (!settings) return out;
  out.values[0] = settings->models_smooth_angle_degrees;
  out.values[1] = settings->models_opt_emissive_strength;
  out.values[2] = settings->models_opt_projectile_emissive_strength;
  out.values[3] = settings->models_engine_emissive_strength;
  return out;
}

// Only the smoothing angle and the OPT emissive strength change a converted
// mesh; the other two values are read when drawing.
bool SameMeshPolicy(const KsOptMeshPolicy& a, const KsOptMeshPolicy& b) {
  return a.values[0] == b.values[0] && a.values[1] == b.values[1];
}

// The final zeroing leaves no pointer behind that a second call could release again.
void DestroyEntry(KsAssetCacheEntry* entry) {
  OstrelScene_MeshDestroy(entry->mesh.mesh);
  if (entry->dos_mesh) KsDosMesh_Free(entry->dos_mesh);
  Ostrel_RuntimeAtlasRelease(&entry->atlas);
  std::memset(entry, 0, sizeof *entry);
}

void DropPending(void) {
  // Reused entries are skipped: their objects are still in `entries` and may be in use for
  // drawing.
  for (uint32_t i = 0; i < pending_count; ++i)
    if (pending[i].built) DestroyEntry(&pending[i]);
  std::memset(pending, 0, sizeof pending);
  pending_count = 0;
  KsRenderAssets_Release(pending_set);
  pending_set = 0;
}

const KsAssetCacheEntry* FindIn(const KsAssetCacheEntry* list, uint32_t n, uint64_t source) {
  for (uint32_t i = 0; i < n; ++i)
    if (list[i].source == source) return &list[i];
  return nullptr;
}

bool SetLists(const KsRenderResourceSet* set, uint64_t source) {
  uint32_t n = set->handle_count < KS_RENDER_ASSET_CAPACITY ? set->handle_count : KS_RENDER_ASSET_CAPACITY;
  for (uint32_t i = 0; i < n; ++i)
    if (set->handles[i] == source) return true;
  return false;
}

bool IsDosShapeModel(const KsRenderAssetSource* source) {
  // The size is checked before the header is read. Any DOS model that is refused here goes to the
  // image builder instead.
  if (source->kind != KS_ASSET_DOS_MODEL || !source->data || source->size < kDosModelHeaderBytes) return false;
  uint16_t bitmap_frames = 0;
  // Copied rather than read through a pointer cast, as the data need not be aligned for 16-bit
  // access.
  std::memcpy(&bitmap_frames, (const uint8_t*)source->data + 4, sizeof bitmap_frames);
  return bitmap_frames == 0;
}

// What the cache builds: OPT models and images of the 1998 edition, images
// and DOS models of the others. The DOS builders are bound by the program's
// binder; one that is missing fails the build (Build) rather than leaving
// its kind out.
bool Eligible(const KsRenderAssetSource* source) {
  if (source->registry_edition == 98)
    return source->kind == KS_ASSET_OPT_MODEL || source->kind == KS_ASSET_IMAGE || source->kind == KS_ASSET_TEXTURE;
  return source->kind == KS_ASSET_IMAGE || source->kind == KS_ASSET_DOS_MODEL;
}

KsAssetBuildState Fail(uint64_t handle, const char* reason) {
  // The source is looked up and the text written before DropPending gives up the set's reference,
  // after which the name might be gone. Committed entries are not touched.
  const KsRenderAssetSource* source = preparing_source ? KsRenderAssets_Source(preparing_source) : nullptr;
  char text[1536];
  if (source)
    std::snprintf(text, sizeof text, "Unable to prepare modern rendering resource %s (set %llu):\n\n%s", source->name,
                  (unsigned long long)handle, reason);
  else
    std::snprintf(text, sizeof text, "Unable to prepare modern rendering resources (set %llu):\n\n%s",
                  (unsigned long long)handle, reason);
  DropPending();
  failed_set = handle;
  failed_source = preparing_source;
  // Storing the settings generation lets KsAssetCache_Frame try again once the settings change.
  failed_config = KsRemasterConfig_Generation();
  Ostrel_RequestFatalError("Renderer Error", text);
  return KS_ASSETS_FAILED;
}

KsAssetBuildState Cancel(OstrelCommandBuffer* cb, uint64_t handle, const char* reason) {
  // The recorded uploads are dropped before Fail destroys the pending objects they refer to.
  if (cb) Ostrel_CancelCommandBuffer(cb);
  return Fail(handle, reason);
}

// Builds an OPT model source into `entry`; null, or the failure text (in
// `message` when it came from a builder).
const char* BuildOpt(OstrelCommandBuffer* cb, const KsRenderAssetSource* source, KsAssetCacheEntry* entry,
                     char* message) {
  // The tables load with the first OPT model and then stay until shutdown. Shutting down first
  // clears what an earlier attempt left when only one of the two loads succeeded.
  if (!policy_loaded) {
    KsOptMesh_Shutdown();
    // The tables of the resource folder every model is built with: a
    // failure names the table (its message says which), not this model.
    if (!KsOptMesh_Init(Ostrel_GetVfs(), message, kMessageBytes) ||
        !KsGateLights_Init(Ostrel_GetVfs(), message, kMessageBytes)) {
      // With no source recorded, the failure answers for this set only and not for other sets that
      // hold the same model.
      preparing_source = 0;
      return message;
    }
    policy_loaded = 1;
  }
  OstrelFlightModel model = {};
  if (!KsOptMesh_Build(source, &pending_policy, &model, message, kMessageBytes)) return message;
  // The CPU model is freed on this path as well as after the upload; it never outlives this
  // function.
  if (model.componentCount > OSTREL_FLIGHT_MAX_COMPONENTS) {
    Ostrel_FlightModelFree(&model);
    return "OPT component count exceeds the snapshot contract";
  }
  int32_t status = 0;
  entry->mesh.mesh = OstrelScene_MeshCreateFlight(cb, &model, source->name, &status);
  // Copied out now because the model they come from is freed below.
  entry->mesh.component_count = model.componentCount;
  entry->mesh.root_component = model.bridgeComponent;
  entry->mesh.gate_lights = KsGateLights_Model(source->name);
  Ostrel_FlightModelFree(&model);
  return entry->mesh.mesh ? nullptr : "OPT GPU creation failed";
}

// Builds any eligible source into `entry`; null or the failure text.
const char* Build(OstrelCommandBuffer* cb, const KsRenderAssetSource* source, KsAssetCacheEntry* entry,
                  char* message) {
  if (source->kind == KS_ASSET_OPT_MODEL) return BuildOpt(cb, source, entry, message);
  // A DOS model with bitmap frames is not a shape and falls through to the image builders.
  if (source->registry_edition != 98 && IsDosShapeModel(source)) {
    entry->dos_mesh = KsDosMesh_Create(cb, source, message, kMessageBytes);
    if (entry->dos_mesh) return nullptr;
    // An empty message means the builder gave no reason. This relies on the caller having emptied
    // the buffer beforehand.
    return message[0] ? message : "DOS mesh upload unavailable";
  }
  if (source->registry_edition == 98) {
    if (KsEffectImages_Build(cb, source, &entry->atlas, message, kMessageBytes)) return nullptr;
  } else {
    if (KsDosImages_Build(cb, source, &entry->atlas, message, kMessageBytes)) return nullptr;
  }
  return message[0] ? message : "image upload command buffer unavailable";
}

// Whether every eligible source of the set after index `k` is pending.
bool RestPending(const KsRenderResourceSet* set, uint32_t k) {
  // Asked when the budget runs out at source `k`: if nothing is left to add, the set can be
  // committed in this frame. A source that could be reused from `entries` but is not yet pending
  // still counts as left.
  for (uint32_t i = k + 1; i < set->handle_count && i < KS_RENDER_ASSET_CAPACITY; ++i) {
    const KsRenderAssetSource* source = KsRenderAssets_Source(set->handles[i]);
    if (source && Eligible(source) && !FindIn(pending, pending_count, source->handle)) return false;
  }
  return true;
}

KsAssetBuildState Commit(void) {
  // An old entry survives only if pending shares its objects. With A and B committed, and pending
  // holding a reused A and a new C, B is destroyed and A and C remain. A model rebuilt under a new
  // policy replaces its old entry, which is destroyed.
  for (uint32_t i = 0; i < count; ++i) {
    bool carried = false;
    for (uint32_t j = 0; j < pending_count && !carried; ++j)
      carried = pending[j].source == entries[i].source && !pending[j].built;
    if (!carried) DestroyEntry(&entries[i]);
  }
  std::memcpy(entries, pending, sizeof entries);
  count = pending_count;
  for (uint32_t i = 0; i < count; ++i) entries[i].built = 0;
  // Zeroed without destroying anything, as the objects now belong to `entries`.
  std::memset(pending, 0, sizeof pending);
  pending_count = 0;
  KsRenderAssets_Release(committed_set);
  // The pending reference becomes the committed one, so no extra retain is needed.
  committed_set = pending_set;
  pending_set = 0;
  failed_source = 0;
  failed_set = 0;
  policy = pending_policy;
  return KS_ASSETS_READY;
}

// Keeps the pending set for a new set of the same policy: its entries that
// the new set no longer names go.
void NarrowPending(const KsRenderResourceSet* set) {
  for (uint32_t i = 0; i < pending_count;) {
    if (SetLists(set, pending[i].source)) {
      ++i;
      continue;
    }
    if (pending[i].built) DestroyEntry(&pending[i]);
    // The last entry fills the gap, so `i` stays put and the moved entry is checked next. The
    // vacated slot is zeroed so that it holds no copy of the pointers.
    pending[i] = pending[--pending_count];
    std::memset(&pending[pending_count], 0, sizeof pending[pending_count]);
  }
}

void Adopt(uint64_t handle, const KsOptMeshPolicy& current) {
  // Retaining before releasing keeps whatever both sets share from going unheld in between.
  KsRenderAssets_Retain(handle);
  KsRenderAssets_Release(pending_set);
  pending_set = handle;
  pending_policy = current;
}

}  // namespace


KsAssetBuildState KsAssetCache_Frame(const KsRenderSnapshot* snapshot) {
  if (!snapshot || !snapshot->resource_set) {
    // Without a resource set nothing is worth keeping. This can happen frame after frame, so the
    // shutdown has to cope with an already empty cache.
    KsAssetCache_Shutdown();
    return KS_ASSETS_NOTHING;
  }
  const uint64_t handle = snapshot->resource_set;
  const KsRenderResourceSet* set = KsRenderAssets_Set(handle);
  const uint64_t generation = KsRemasterConfig_Generation();
  // A failure answers for its set, and for any set that still holds the
  // failed source, until the renderer settings change.
  if (failed_set && generation == failed_config &&
      (handle == failed_set || (failed_source && set && SetLists(set, failed_source)))) {
    preparing_source = 0;
    return KS_ASSETS_FAILED;
  }
  preparing_source = 0;
  if (!set || set->failed) return Fail(handle, "source capture failed");
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  if (!settings) return Fail(handle, "renderer settings unavailable");
  const KsOptMeshPolicy current = PolicyOf(settings);
  // The usual case once a set is built. A change in the two drawing-only settings does not lead to
  // a rebuild.
  if (handle == committed_set && SameMeshPolicy(current, policy)) return KS_ASSETS_READY;

  // Work already done carries over to a new set while the mesh settings match. After a change in
  // them the pending models would be wrong, so everything starts over.
  if (pending_set && SameMeshPolicy(current, pending_policy)) {
    if (handle != pending_set) {
      NarrowPending(set);
      Adopt(handle, current);
    }
  } else {
    DropPending();
    Adopt(handle, current);
  }

  OstrelCommandBuffer* cb = nullptr;
  const uint32_t n = set->handle_count < KS_RENDER_ASSET_CAPACITY ? set->handle_count : KS_RENDER_ASSET_CAPACITY;
  for (uint32_t k = 0; k < n; ++k) {
    const KsRenderAssetSource* source = KsRenderAssets_Source(set->handles[k]);
    if (!source) return Cancel(cb, handle, "retained source is missing");
    // Sources finished in earlier frames are skipped here, which is how a build resumes where it
    // stopped.
    if (!Eligible(source) || FindIn(pending, pending_count, source->handle)) continue;
    if (pending_count == KS_REMASTER_ASSET_CAPACITY) return Cancel(cb, handle, "asset cache capacity exceeded");
    const KsAssetCacheEntry* committed = FindIn(entries, count, source->handle);
    // Images and DOS models do not depend on the policy, so a committed one can always be reused;
    // an OPT model only if it was built with the same mesh settings.
    if (committed && (source->kind != KS_ASSET_OPT_MODEL || SameMeshPolicy(policy, pending_policy))) {
      pending[pending_count] = *committed;
      // The copy shares its GPU objects with the committed entry, so it must not own them.
      pending[pending_count++].built = 0;
      continue;
    }
    preparing_source = source->handle;
    // Acquired with the first real build, so a frame that only reuses entries takes no command
    // buffer.
    if (!cb) cb = Ostrel_AcquireCommandBuffer();
    if (!cb) return Fail(handle, "asset upload command buffer unavailable");
    KsAssetCacheEntry entry = {};
    entry.source = source->handle;
    entry.built = 1;
    char message[kMessageBytes] = "";
    const char* failure = Build(cb, source, &entry, message);
    if (failure) {
      // The entry is not in `pending` yet, so DropPending would not reach whatever the builder had
      // created.
      DestroyEntry(&entry);
      return Cancel(cb, handle, failure);
    }
    // Added before the usage query, so that a failure there frees it along with the other pending
    // entries.
    pending[pending_count++] = entry;
    OstrelUploadUsage usage = {};
    if (!Ostrel_CommandBufferGetUploadUsage(cb, &usage)) return Cancel(cb, handle, "upload usage query failed");
    // Checked after each build, so one large source may overshoot the budget but a call always
    // makes progress. Reaching a limit exactly does not stop the loop.
    if (usage.bytes_uploaded > KS_REMASTER_UPLOAD_BYTE_BUDGET || usage.uploads > KS_REMASTER_UPLOAD_COUNT_BUDGET) {
      int submitted = Ostrel_SubmitCommandBuffer(cb);
      // The buffer is spent; clearing it keeps the code after the loop from submitting it again.
      cb = nullptr;
      if (!submitted) return Fail(handle, "upload submission failed");
      if (!RestPending(set, k)) return KS_ASSETS_BUILDING;
      break;
    }
  }
  if (cb && !Ostrel_SubmitCommandBuffer(cb)) return Fail(handle, "upload submission failed");
  return Commit();
}

// The pointer leads into `entries`, which Commit overwrites, so it should be fetched again after
// each KsAssetCache_Frame.
const KsRemasterMesh* KsAssetCache_Mesh(uint64_t source) {
  const KsAssetCacheEntry* entry = source ? FindIn(entries, count, source) : nullptr;
  return entry && entry->mesh.mesh ? &entry->mesh : nullptr;
}

KsDosMesh* KsAssetCache_DosMesh(uint64_t source) {
  const KsAssetCacheEntry* entry = source ? FindIn(entries, count, source) : nullptr;
  return entry ? entry->dos_mesh : nullptr;
}

const OstrelRuntimeAtlas* KsAssetCache_Image(uint64_t source) {
  const KsAssetCacheEntry* entry = source ? FindIn(entries, count, source) : nullptr;
  return entry && entry->atlas.pages ? &entry->atlas : nullptr;
}

void KsAssetCache_Shutdown(void) {
  // Pending entries go first and free only what they own; shared objects are then destroyed once,
  // through `entries`.
  DropPending();
  for (uint32_t i = 0; i < count; ++i) DestroyEntry(&entries[i]);
  std::memset(entries, 0, sizeof entries);
  count = 0;
  KsRenderAssets_Release(committed_set);
  committed_set = 0;
  // The tables are released below, so the next OPT build has to load them again.
  policy_loaded = 0;
  failed_config = 0;
  preparing_source = 0;
  failed_source = 0;
  // Forgetting the failure lets the same set be tried again after a shutdown.
  failed_set = 0;
  KsOptMesh_Shutdown();
  KsGateLights_Shutdown();
}

uint32_t KsAssetCache_CommittedCount(void) { return count; }
uint32_t KsAssetCache_PendingCount(void) { return pending_count; }
