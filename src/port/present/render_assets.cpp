/*
 * Keeps the source data that rendering snapshots refer to, in a fixed table of reference-counted
 * entries addressed by handle. Between KsRenderAssets_BeginMission and KsRenderAssets_EndMission,
 * the register functions pass their data to Adopt, which reuses, replaces or adds an entry.
 * KsRenderAssets_Capture then refreshes the per-type bindings and gives the snapshot slot a
 * resource set, a frozen list of the live handles, building a new one only when something changed.
 * An entry lasts while it is live, bound to an id or referenced, so a slot can go on using a set
 * whose sources have since been replaced. The tables are shared without a lock.
 */
#include "port/present/render_assets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/platform/log.h"
#include "port/config/profile.h"
#include "port/edition/flight_types.h"
#include "port/present/capture_source.h"
#include "port/present/render_dos_assets.h"
#include "port/present/render_snapshot.h"
#include "port/storage/game_version.h"
#include "port/storage/storage.h"

static KsRenderAssetSource sources[KS_RENDER_ASSET_CAPACITY];
static KsRenderTypeBinding bindings[KS_RENDER_TYPE_COUNT];
static int initialized;
static int active;
static uint8_t version;
static uint8_t classic;
static int failed;
// Makes the next KsRenderAssets_Capture build a new set even if the bindings compare equal, as
// they do when a source without a binding is replaced.
static int dirty;
static uint64_t next_id = 1;
// The registry holds one reference of its own on this set, besides those of the slots that carry
// it.
static uint64_t current_set;

static void StandardFree(void* data) { std::free(data); }

// A handle names its entry: the count of registrations so far above the
// entry's index in the low bits. Handles still rise with every registration
// and never repeat, and a handle's entry is found without a scan (a set's
// rebuild takes a reference on every source of the mission).
static constexpr uint32_t kIndexBits = 10;
static_assert(KS_RENDER_ASSET_CAPACITY == 1u << kIndexBits, "an entry index fills the handle's low bits");

// Comparing the whole handle rejects a stale one whose entry has been reused. Registration 3 in
// entry 5 has handle 3 * 1024 + 5 = 3077; its low ten bits lead back to entry 5, but registration
// 9 in the same entry has handle 9221, so 3077 then finds null.
static KsRenderAssetSource* Entry(uint64_t handle) {
  if (handle == 0) return nullptr;
  KsRenderAssetSource& source = sources[handle & (KS_RENDER_ASSET_CAPACITY - 1)];
  return source.handle == handle ? &source : nullptr;
}

static void FreeData(void* data, KsRenderAssetFree free_data) {
  if (data) (free_data ? free_data : StandardFree)(data);
}

static void Collect(KsRenderAssetSource* source);

// Dropping the last reference frees nothing while the source is still live or bound to an id. The
// count stops at zero.
static void ReleaseEntry(KsRenderAssetSource* source) {
  if (!source) return;
  if (source->references > 0) --source->references;
  if (source->references == 0 && source->bound_id == 0 && !source->live) Collect(source);
}

static void CollectIfUnheld(KsRenderAssetSource* source) {
  if (source->handle && source->references == 0 && source->bound_id == 0 && !source->live) Collect(source);
}

// A collected resource set lets go of every source it listed.
static void Collect(KsRenderAssetSource* source) {
  void* data = source->data;
  KsRenderAssetFree free_data = source->free_data;
  bool is_set = source->kind == KS_ASSET_RESOURCE_SET && data;
  // The entry is emptied before the listed sources are released, so its handle already finds
  // nothing during that walk. The data itself must outlive the walk, since the list lies inside
  // it, and is freed last.
  std::memset(source, 0, sizeof *source);
  if (is_set) {
    const auto* set = static_cast<const KsRenderResourceSet*>(data);
    for (uint32_t i = 0; i < set->handle_count && i < KS_RENDER_ASSET_CAPACITY; ++i)
      ReleaseEntry(Entry(set->handles[i]));
  }
  FreeData(data, free_data);
}

void KsRenderAssets_Fail(const char* context, const char* message) {
  if (!initialized || !active) return;
  // Only the first failure of a mission raises the fatal error. Later ones keep the flag set, and
  // the next set built carries it to its readers.
  if (!failed) {
    char text[1536];
    std::snprintf(text, sizeof text, "Cannot capture rendering resource %s:\n\n%s", context ? context : "",
                  message ? message : "");
    Ostrel_RequestFatalError("Renderer Error", text);
  }
  failed = 1;
  dirty = 1;
}

void KsRenderAssets_Init(void) {
  if (initialized) KsRenderAssets_Shutdown();
  std::memset(sources, 0, sizeof sources);
  std::memset(bindings, 0, sizeof bindings);
  // next_id is not put back to 1: a handle names one source for the life of
  // the process, so a reader that kept a handle across a restart of the
  // registry finds nothing rather than some other source.
  current_set = 0;
  active = 0;
  failed = 0;
  dirty = 0;
  version = classic = 0;
  initialized = 1;
}

void KsRenderAssets_Shutdown(void) {
  if (!initialized) return;
  KsRenderAssets_EndMission();
  for (KsRenderAssetSource& source : sources) {
    // Collecting a set may already have emptied entries further along, so each one is tested when
    // it is reached. References are overridden here: a slot that still carries a handle will find
    // null afterwards.
    if (!source.handle) continue;
    source.bound_id = 0;
    source.live = 0;
    source.references = 0;
    Collect(&source);
  }
  initialized = 0;
}

void KsRenderAssets_BeginMission(uint8_t edition_code, uint8_t classic_content) {
  if (!initialized) return;
  KsRenderAssets_EndMission();
  version = edition_code;
  classic = classic_content;
  active = 1;
  dirty = 1;
  failed = 0;
}

void KsRenderAssets_EndMission(void) {
  if (!initialized) return;
  active = 0;
  for (KsRenderAssetSource& source : sources) {
    // Textures stay live from one mission to the next. Because entries keep the edition they were
    // registered under, a later mission of another edition does not list them in its sets.
    if (!source.handle || !source.live || source.kind == KS_ASSET_TEXTURE) continue;
    source.bound_id = 0;
    source.live = 0;
    dirty = 1;
    CollectIfUnheld(&source);
  }
  uint64_t set = current_set;
  current_set = 0;
  // Sources retired in the loop above may have survived through this set's references. They are
  // collected here, unless a slot still holds the set.
  ReleaseEntry(Entry(set));
  std::memset(bindings, 0, sizeof bindings);
}

// The current holder of an identity: kind and id, or for id 0 kind, source
// edition and name.
static KsRenderAssetSource* Holder(KsRenderAssetKind kind, uint16_t id, uint8_t source_edition, const char* name) {
  for (KsRenderAssetSource& source : sources) {
    if (!source.handle || !source.live || source.kind != kind) continue;
    // With a nonzero id the name and edition play no part, so a new source under that id replaces
    // the old one whatever it is called.
    if (id != 0 ? source.bound_id == id
                : source.bound_id == 0 && source.source_edition == source_edition && std::strcmp(source.name, name) == 0)
      return &source;
  }
  return nullptr;
}

static bool SameBytes(const KsRenderAssetSource* source, const char* name, const void* data, uint64_t size) {
  // The size is compared first, so memcmp never reads past the shorter buffer.
  return source->size == size && std::strcmp(source->name, name) == 0 && std::memcmp(source->data, data, size) == 0;
}

// Normalised, lower-cased name into `out`; 0 after reporting the failure.
static int SourceName(const char* name, char* out) {
  if (!name) {
    KsRenderAssets_Fail("source", "invalid source identity");
    return 0;
  }
  if (!KsStorage_Normalize(name, out, KS_RENDER_ASSET_NAME_CAPACITY)) {
    KsRenderAssets_Fail(name, "invalid source identity");
    return 0;
  }
  for (char* c = out; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
  return 1;
}

// Takes ownership of the data on every path: it is stored in an entry, or freed when the call
// fails or an identical source is already held. Callers must not touch the pointer afterwards
// unless they know that an entry took it.
static uint64_t Adopt(KsRenderAssetKind kind, uint16_t id, const char* name, uint8_t source_edition, void* data,
                      uint64_t size, KsRenderAssetFree free_data) {
  if (!initialized || !active) {
    FreeData(data, free_data);
    return 0;
  }
  char normalised[KS_RENDER_ASSET_NAME_CAPACITY];
  if (!SourceName(name, normalised)) {
    FreeData(data, free_data);
    return 0;
  }
  KsRenderAssetSource* holder = Holder(kind, id, source_edition, normalised);
  // An identical source keeps its handle and leaves dirty alone, so registering the same content
  // again does not cause a new set. Data that came with its own free function is not compared and
  // always takes a new entry.
  if (holder && holder->free_data == StandardFree && !free_data && SameBytes(holder, normalised, data, size)) {
    FreeData(data, free_data);
    return holder->handle;
  }
  KsRenderAssetSource* entry = nullptr;
  for (KsRenderAssetSource& source : sources)
    if (!source.handle) {
      entry = &source;
      break;
    }
  if (!entry) {
    FreeData(data, free_data);
    KsRenderAssets_Fail(normalised, "source registry capacity exceeded");
    return 0;
  }
  // The counter starts at 1, so no handle is 0, which is the value that means none.
  entry->handle = next_id++ << kIndexBits | (uint64_t)(entry - sources);
  entry->kind = kind;
  entry->registry_edition = version;
  entry->source_edition = source_edition;
  entry->classic = classic;
  std::memcpy(entry->name, normalised, sizeof entry->name);
  entry->data = data;
  entry->size = size;
  entry->references = 0;
  entry->bound_id = id;
  entry->live = 1;
  entry->free_data = free_data ? free_data : StandardFree;
  // The old holder is retired only after the new entry is complete, so a replacement needs a free
  // entry of its own. Sets that list the old source keep it alive until they are collected.
  if (holder) {
    holder->live = 0;
    holder->bound_id = 0;
    CollectIfUnheld(holder);
  }
  dirty = 1;
  return entry->handle;
}

static bool SizeFits(uint64_t size) { return size >= 1 && size <= KS_RENDER_ASSET_MAX_SIZE; }

uint64_t KsRenderAssets_RegisterBytes(KsRenderAssetKind kind, uint16_t id, const char* name, uint8_t edition_code,
                                      const void* bytes, uint64_t size) {
  if (!initialized || !active) return 0;
  if (!bytes || !SizeFits(size)) {
    KsRenderAssets_Fail(name ? name : "source", "invalid source size");
    return 0;
  }
  char normalised[KS_RENDER_ASSET_NAME_CAPACITY];
  if (!SourceName(name, normalised)) return 0;
  // An unchanged re-registration costs a comparison, not a copy.
  for (KsRenderAssetSource& source : sources) {
    if (source.handle && source.live && source.kind == kind && source.bound_id == id &&
        source.source_edition == edition_code && SameBytes(&source, normalised, bytes, size))
      return source.handle;
  }
  void* copy = std::malloc(size);
  if (!copy) {
    KsRenderAssets_Fail(normalised, "cannot retain source bytes");
    return 0;
  }
  std::memcpy(copy, bytes, size);
  return Adopt(kind, id, name, edition_code, copy, size, nullptr);
}

uint64_t KsRenderAssets_RegisterStream(KsRenderAssetKind kind, uint16_t id, OstrelVfsFile* file, const char* name) {
  if (!initialized || !active) return 0;
  const char* context = name ? name : "source";
  int64_t size = file ? OstrelVfs_GetSize(file) : -1;
  int64_t position = file ? OstrelVfs_Tell(file) : -1;
  if (size < 1 || (uint64_t)size > KS_RENDER_ASSET_MAX_SIZE || position < 0) {
    KsRenderAssets_Fail(context, "invalid file size");
    return 0;
  }
  void* data = std::malloc((size_t)size);
  if (!data) {
    KsRenderAssets_Fail(context, "cannot retain source bytes");
    return 0;
  }
  size_t count = 0;
  bool read = OstrelVfs_Seek(file, 0, 0) && OstrelVfs_Read(file, data, (size_t)size, &count) && count == (size_t)size;
  // The caller's position is put back even when the read failed, which is why this is not part of
  // the condition above.
  bool back = OstrelVfs_Seek(file, position, 0);
  if (!read || !back) {
    std::free(data);
    KsRenderAssets_Fail(context, "cannot retain original file");
    return 0;
  }
  int year = KsGameVersion_Year(KsStorage_LastInstallation());
  // The edition is the year less 1900, so 1998 gives 98, the value that the version tests below
  // look for. An unknown year gives 0.
  uint8_t edition = year ? (uint8_t)(year - 1900) : 0;
  return Adopt(kind, id, name, edition, data, (uint64_t)size, nullptr);
}

uint64_t KsRenderAssets_RegisterOwned(KsRenderAssetKind kind, const char* name, uint8_t edition_code, void* data,
                                      uint64_t size, KsRenderAssetFree free_data) {
  // Outside a mission the call goes on to Adopt, which frees the data and answers 0 without
  // reporting a failure. Either way the caller has given the data up.
  if (initialized && active && (!data || !SizeFits(size))) {
    FreeData(data, free_data);
    KsRenderAssets_Fail(name ? name : "source", "invalid source size");
    return 0;
  }
  return Adopt(kind, 0, name, edition_code, data, size, free_data);
}

const KsRenderAssetSource* KsRenderAssets_Source(uint64_t handle) { return Entry(handle); }

const KsRenderResourceSet* KsRenderAssets_Set(uint64_t handle) {
  const KsRenderAssetSource* source = Entry(handle);
  if (!source || source->kind != KS_ASSET_RESOURCE_SET) return nullptr;
  return static_cast<const KsRenderResourceSet*>(source->data);
}

void KsRenderAssets_Retain(uint64_t handle) {
  if (KsRenderAssetSource* source = Entry(handle)) ++source->references;
}

void KsRenderAssets_Release(uint64_t handle) { ReleaseEntry(Entry(handle)); }

uint64_t KsRenderAssets_HandleId(uint16_t id) {
  if (id == 0) return 0;
  for (const KsRenderAssetSource& source : sources)
    if (source.handle && source.live && source.bound_id == id) return source.handle;
  return 0;
}

void KsRenderAssets_AttachHandle(uint16_t id, uint64_t handle) {
  // Once bound to an id, a source no longer matches the identity by name that Holder uses for id
  // 0. Another source already bound to the same id keeps its binding, and KsRenderAssets_HandleId
  // then names the one with the lower entry index.
  if (KsRenderAssetSource* source = Entry(handle)) source->bound_id = id;
}

void KsRenderAssets_FreeHandle(uint16_t id) {
  if (id == 0) return;
  for (KsRenderAssetSource& source : sources) {
    if (!source.handle || source.bound_id != id) continue;
    source.bound_id = 0;
    // A bound source is the holder of an id identity; without the id nothing
    // can name it again, so it stops being live as well.
    source.live = 0;
    dirty = 1;
    CollectIfUnheld(&source);
  }
}

static const char* LastElement(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

uint64_t KsRenderAssets_Find(KsRenderAssetKind kind, const char* name) {
  if (!initialized || !active || !name || std::strlen(name) >= KS_RENDER_ASSET_NAME_CAPACITY) return 0;
  char wanted[KS_RENDER_ASSET_NAME_CAPACITY];
  size_t n = 0;
  for (; name[n]; ++n) wanted[n] = (name[n] >= 'A' && name[n] <= 'Z') ? (char)(name[n] - 'A' + 'a') : name[n];
  wanted[n] = '\0';
  const KsRenderAssetSource* newest = nullptr;
  for (const KsRenderAssetSource& source : sources) {
    if (!source.handle || !source.live || source.kind != kind || source.registry_edition != version) continue;
    // Only the last path element is compared, so "HULL.OPT" finds "models/hull.opt", while a
    // wanted name containing a slash matches nothing.
    if (std::strcmp(LastElement(source.name), wanted) != 0) continue;
    // The registration count fills a handle's high bits, so the larger handle is the later
    // registration, whichever entry it landed in.
    if (!newest || source.handle > newest->handle) newest = &source;
  }
  return newest ? newest->handle : 0;
}

void KsRenderAssets_ClearDosModels(void) {
  if (!initialized) return;
  KsRenderDosAssets_Reset();
  for (KsRenderAssetSource& source : sources) {
    if (!source.handle || !source.live || (source.kind != KS_ASSET_DOS_MODEL && source.kind != KS_ASSET_DOS_COMPONENTS))
      continue;
    source.bound_id = 0;
    source.live = 0;
    CollectIfUnheld(&source);
  }
  // This clears the rows of every type. The next KsRenderAssets_Capture refills what comes from
  // the flight code, but the DOS handles stay 0 until KsRenderAssets_BindDos is called again.
  std::memset(bindings, 0, sizeof bindings);
  dirty = 1;
}

void KsRenderAssets_BindDos(int type, uint64_t geometry, uint64_t bitmaps, uint64_t alternate, uint64_t remap,
                            uint64_t components) {
  if (type < 0 || type >= (int)KS_RENDER_TYPE_COUNT) return;
  KsRenderTypeBinding& binding = bindings[type];
  // The handles are stored without taking references. The sources stay because they are live, and
  // later because a set lists them.
  binding.model = geometry;
  binding.image = bitmaps;
  binding.dos_alternate = alternate;
  binding.dos_remap = remap;
  binding.dos_components = components;
  dirty = 1;
}

// The slot's set changes hands: take the new reference, then drop the old.
static void SlotTakesSet(KsRenderSnapshot* slot, uint64_t set) {
  uint64_t old = slot->resource_set;
  // Retaining first matters when the slot already carries this set: releasing first could drop its
  // last reference and free it.
  KsRenderAssets_Retain(set);
  slot->resource_set = Entry(set) ? set : 0;
  KsRenderAssets_Release(old);
}

// The object types of the active flight profile, at most the bindings'.
static uint16_t TypeCount(void) {
  const KsFlightProfile* profile = KsProfile_ActiveFlight();
  uint16_t count = profile ? profile->object_type_count : 0;
  return count < KS_RENDER_TYPE_COUNT ? count : (uint16_t)KS_RENDER_TYPE_COUNT;
}

// Each type's row as the flight code keeps it: its size words, model flags,
// markings and the word after its two leading bytes, and for 1998 flights
// the model or image source bound to the row's art handle (a DOS flight's
// sources are bound by its model loader).
static void RefreshTypeRows(void) {
  const KsModelTypeInfo* rows = KsCaptureSource_Get()->model_types;
  uint16_t count = TypeCount();
  // The live sources bound to game resource ids, ordered by id and then by
  // entry: the first of an id is the one KsRenderAssets_HandleId names, and
  // each type finds it without a scan of the registry.
  struct Bound {
    uint16_t id, index;
  };
  // The scratch table is shared between calls, so this function must not run twice at the same
  // time.
  static Bound bound[KS_RENDER_ASSET_CAPACITY];
  uint32_t bound_count = 0;
  if (rows && version == 98)
    for (uint32_t i = 0; i < KS_RENDER_ASSET_CAPACITY; ++i) {
      const KsRenderAssetSource& source = sources[i];
      if (source.handle && source.live && source.bound_id) bound[bound_count++] = {source.bound_id, (uint16_t)i};
    }
  auto before = [](const Bound& a, const Bound& b) { return a.id != b.id ? a.id < b.id : a.index < b.index; };
  std::sort(bound, bound + bound_count, before);
  for (uint16_t type = 0; type < count; ++type) {
    KsRenderTypeBinding& binding = bindings[type];
    binding.model_flags = KsFlightTypes_ModelFlags(type);
    if (!rows) continue;
    const KsModelTypeInfo& row = rows[type];
    // The size goes in the low half and the extent in the high half: size 3 and extent 2 give
    // 0x00020003.
    binding.size_words = (uint32_t)row.size | (uint32_t)row.extent << 16;
    binding.markings = row.marks;
    binding.row_word = (uint16_t)(row.class_pair[0] | row.class_pair[1] << 8);
    if (version != 98) continue;
    uint16_t id = (uint16_t)(row.model[0] | row.model[1] << 8);
    // Searching for index 0 lands on the first entry of the id, since the order puts lower indexes
    // first. If the id is absent, the search stops at the next higher id or at the end, hence the
    // tests that follow.
    const Bound* found = std::lower_bound(bound, bound + bound_count, Bound{id, 0}, before);
    const KsRenderAssetSource* holder =
        id && found != bound + bound_count && found->id == id ? &sources[found->index] : nullptr;
    // One art handle serves as either a model or an image, so at most one of these two is nonzero.
    // Both become 0 when the id has no live source.
    binding.model = holder && holder->kind == KS_ASSET_OPT_MODEL ? holder->handle : 0;
    binding.image = holder && holder->kind == KS_ASSET_IMAGE ? holder->handle : 0;
  }
}

static uint64_t BuildSet(void) {
  auto* set = static_cast<KsRenderResourceSet*>(std::calloc(1, sizeof(KsRenderResourceSet)));
  if (!set) {
    KsRenderAssets_Fail("resource set", "allocation failed");
    return 0;
  }
  set->edition = version;
  set->type_count = TypeCount();
  std::memcpy(set->bindings, bindings, sizeof bindings);
  set->failed = (uint8_t)failed;
  for (const KsRenderAssetSource& source : sources) {
    // Sets are left out so that no set holds another, which keeps the release in Collect one level
    // deep.
    if (!source.handle || !source.live || source.registry_edition != version || source.kind == KS_ASSET_RESOURCE_SET)
      continue;
    set->handles[set->handle_count++] = source.handle;
    switch (source.kind) {
      case KS_ASSET_WORLD_LAYOUT: set->world_layout = source.handle; break;
      case KS_ASSET_DOS_MATERIALS: set->dos_materials = source.handle; break;
      case KS_ASSET_ANIMATION:
        if (std::strcmp(source.name, "animation/damage") == 0) set->damage_animation = source.handle;
        if (std::strcmp(source.name, "animation/fragments") == 0) set->fragment_animation = source.handle;
        break;
      case KS_ASSET_TEXTURE:
        if (std::strstr(source.name, "grimholdtexture")) set->station_texture = source.handle;
        if (std::strstr(source.name, "trenchtexture")) set->trench_texture = source.handle;
        break;
      default: break;
    }
  }
  // Ownership of the set passes on here, and a failed registration frees it. Nothing may read it
  // before the entry has been checked.
  uint64_t handle = KsRenderAssets_RegisterOwned(KS_ASSET_RESOURCE_SET, "flight/set", version, set, sizeof *set, nullptr);
  KsRenderAssetSource* entry = Entry(handle);
  if (!entry) return 0;
  for (uint32_t i = 0; i < set->handle_count; ++i) KsRenderAssets_Retain(set->handles[i]);
  // The set now lives by references alone. As it is no longer live, Holder does not find it when
  // the next set is registered under the same name, so the two are never merged or exchanged.
  entry->live = 0;
  ++entry->references;
  uint64_t old = current_set;
  current_set = handle;
  ReleaseEntry(Entry(old));
  // Registering the set has itself raised this flag, so it is cleared last; cleared earlier, it
  // would make every capture build another set.
  dirty = 0;
  return handle;
}

static uint64_t RegisterCodes(const char* name, const uint16_t* codes, uint32_t count) {
  if (!codes || count == 0) return 0;
  return KsRenderAssets_RegisterBytes(KS_ASSET_ANIMATION, 0, name, version, codes, (uint64_t)count * 2);
}

// The 1998 animation codes as kind-11 sources: the component damage frames,
// the fragments' second layer and every type's script, each type bound to
// its whole script. Unchanged codes keep their source (a registration of the
// same bytes answers the holder's handle), so only a new mission's scripts
// make a new set.
static void RegisterAnimations(void) {
  const KsCaptureSource* source = KsCaptureSource_Get();
  if (version != 98) return;
  RegisterCodes("animation/damage", source->damage_frames, (uint32_t)KS_CAPTURE_DAMAGE_FRAMES);
  RegisterCodes("animation/fragments", source->fragment_frames, source->fragment_frame_count);
  const uint16_t count = TypeCount();
  for (uint16_t type = 0; type < count; ++type) {
    KsRenderTypeBinding& binding = bindings[type];
    uint32_t length = 0;
    const uint16_t* codes = source->animation_script ? source->animation_script(type, &length) : nullptr;
    char name[32];
    std::snprintf(name, sizeof name, "animation/type%u", (unsigned)type);
    // A type without codes gets handle 0 and therefore a sequence length of 0.
    binding.animation = RegisterCodes(name, codes, length);
    binding.sequence_start = 0;
    binding.sequence_length = binding.animation ? length : 0;
  }
}

void KsRenderAssets_Capture(KsRenderSnapshot* slot) {
  if (!slot || !initialized || !active) return;
  // Both refreshes come before the comparison below because they rewrite the bindings, and a new
  // animation source also sets dirty.
  RefreshTypeRows();
  RegisterAnimations();
  const KsRenderResourceSet* set = KsRenderAssets_Set(current_set);
  uint64_t handle = current_set;
  // RefreshTypeRows changes bindings without setting dirty, so the byte comparison is what notices
  // a changed row.
  if (!set || dirty || std::memcmp(set->bindings, bindings, sizeof bindings) != 0) handle = BuildSet();
  if (!handle) {
    // Without a set the view is marked invalid and the slot lets go of its old set, so it does not
    // keep pairing new state with earlier sources.
    slot->view_valid = 0;
    SlotTakesSet(slot, 0);
    return;
  }
  SlotTakesSet(slot, handle);
}

void KsRenderAssets_ExportResident(KsRenderSnapshot* slot) {
  if (!slot) return;
  // Passes on the set as last built, with no refresh, so changes made since the last capture are
  // not in it. Outside a mission the slot is left with none.
  SlotTakesSet(slot, initialized && active ? current_set : 0);
}

int KsRenderAssets_Count(void) {
  int n = 0;
  // Counts occupied entries, including retired ones that a set or slot still holds.
  for (const KsRenderAssetSource& source : sources) n += source.handle != 0;
  return n;
}
