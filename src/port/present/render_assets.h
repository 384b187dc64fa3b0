// The render asset registry: copies of the game data the modern renderer
// builds its GPU assets from (models, images, fonts, panels, textures and
// data the capture derives), each under a 64-bit handle that is never reused
// in the process, with a reference count so that a snapshot slot keeps a
// source alive after the game has dropped it. Once per view a resource set
// ("flight/set") lists every source of the mission.
//
// An entry stays while it is live (the current holder of its identity),
// bound to a game resource handle id or referenced; when none of the three
// holds it is collected: its free function runs and the entry is zeroed.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/files/vfs.h"

struct KsRenderSnapshot;

enum : uint32_t {
  KS_RENDER_ASSET_CAPACITY = 1024,
  KS_RENDER_TYPE_COUNT = 211,
  KS_RENDER_ASSET_NAME_CAPACITY = 1024,
};
static constexpr uint64_t KS_RENDER_ASSET_MAX_SIZE = 64ull * 1024 * 1024;

typedef uint32_t KsRenderAssetKind;
enum : uint32_t {
  KS_ASSET_OPT_MODEL = 0,
  KS_ASSET_IMAGE = 1,
  KS_ASSET_TEXTURE = 2,  // kept across missions
  KS_ASSET_FLIGHT_FONT = 3,
  KS_ASSET_FLIGHT_DATA = 4,
  KS_ASSET_BUFFER_DATA = 5,
  KS_ASSET_PANEL_VIEWS = 6,
  KS_ASSET_PANEL_ART = 7,
  KS_ASSET_DOS_MODEL = 8,
  KS_ASSET_DOS_COMPONENTS = 9,
  KS_ASSET_DOS_MATERIALS = 10,
  KS_ASSET_ANIMATION = 11,
  KS_ASSET_STAR_FIELD = 12,
  KS_ASSET_COCKPIT = 13,
  KS_ASSET_WORLD_LAYOUT = 14,
  KS_ASSET_RESOURCE_SET = 15,
};

typedef void (*KsRenderAssetFree)(void* data);

struct KsRenderAssetSource {
  uint64_t handle;  // 0: free entry
  KsRenderAssetKind kind;
  uint8_t registry_edition;  // the mission's edition code at registration
  uint8_t source_edition;    // the edition code the registrant gave
  uint8_t classic;
  char name[KS_RENDER_ASSET_NAME_CAPACITY];  // normalised, lower case
  void* data;
  uint64_t size;
  uint32_t references;
  uint16_t bound_id;  // the game's resource handle id, 0 none
  uint8_t live;
  KsRenderAssetFree free_data;
};

struct KsRenderTypeBinding {
  uint64_t model;       // 1998: the kind-0 source of the type's model id; DOS: normalised geometry
  uint64_t image;       // 1998: the kind-1 source of that id; DOS: the normalised bitmap model
  uint64_t dos_alternate;
  uint64_t dos_remap;
  uint64_t animation;   // kind 11
  uint64_t dos_components;
  uint32_t sequence_start;
  uint32_t sequence_length;
  uint32_t size_words;  // the type row's size word and the word after it
  uint8_t model_flags;
  uint8_t markings;
  uint16_t row_word;
};
static_assert(sizeof(KsRenderTypeBinding) == 64, "type binding is 64 bytes");

struct KsRenderResourceSet {
  uint8_t edition;
  uint16_t type_count;
  KsRenderTypeBinding bindings[KS_RENDER_TYPE_COUNT];
  uint64_t damage_animation;
  uint64_t fragment_animation;
  uint64_t dos_materials;
  uint64_t world_layout;
  uint64_t station_texture;
  uint64_t trench_texture;
  uint32_t handle_count;
  uint64_t handles[KS_RENDER_ASSET_CAPACITY];
  uint8_t failed;
};
static_assert(sizeof(KsRenderResourceSet) == 21768, "resource set is 21,768 bytes");
static_assert(offsetof(KsRenderResourceSet, bindings) == 8, "resource set layout");
static_assert(offsetof(KsRenderResourceSet, handle_count) == 13560, "resource set layout");
static_assert(offsetof(KsRenderResourceSet, failed) == 21760, "resource set layout");

// Lifecycle (driven by the render snapshot and the capture state).
void KsRenderAssets_Init(void);
void KsRenderAssets_Shutdown(void);
void KsRenderAssets_BeginMission(uint8_t edition_code, uint8_t classic);
void KsRenderAssets_EndMission(void);

// Registration: a handle, or 0 (the data is freed in every failing case).
// Without an open mission everything is dropped silently.
uint64_t KsRenderAssets_RegisterBytes(KsRenderAssetKind kind, uint16_t id, const char* name, uint8_t edition_code,
                                      const void* bytes, uint64_t size);
// Reads the whole file and puts its position back; the source edition is
// that of the installation storage last opened a file from.
uint64_t KsRenderAssets_RegisterStream(KsRenderAssetKind kind, uint16_t id, OstrelVfsFile* file, const char* name);
// Takes the data over; `free_data` (null: the standard free) releases it.
uint64_t KsRenderAssets_RegisterOwned(KsRenderAssetKind kind, const char* name, uint8_t edition_code, void* data,
                                      uint64_t size, KsRenderAssetFree free_data);

const KsRenderAssetSource* KsRenderAssets_Source(uint64_t handle);
const KsRenderResourceSet* KsRenderAssets_Set(uint64_t handle);
void KsRenderAssets_Retain(uint64_t handle);
void KsRenderAssets_Release(uint64_t handle);

// Game resource handle ids.
uint64_t KsRenderAssets_HandleId(uint16_t id);
void KsRenderAssets_AttachHandle(uint16_t id, uint64_t handle);
void KsRenderAssets_FreeHandle(uint16_t id);

uint64_t KsRenderAssets_Find(KsRenderAssetKind kind, const char* name);
void KsRenderAssets_ClearDosModels(void);
void KsRenderAssets_BindDos(int type, uint64_t geometry, uint64_t bitmaps, uint64_t alternate, uint64_t remap,
                            uint64_t components);

// The resource set of a slot: rebuilt when something changed, else shared.
void KsRenderAssets_Capture(KsRenderSnapshot* slot);
// The slot takes the registry's current set as it stands.
void KsRenderAssets_ExportResident(KsRenderSnapshot* slot);

void KsRenderAssets_Fail(const char* context, const char* message);

// Entries in use (live, bound or referenced), for tests and diagnostics.
int KsRenderAssets_Count(void);
