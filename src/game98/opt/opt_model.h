// The OPT model runtime: loads a model file (converting the two legacy
// versions), then copies it into one compact, relocatable block in a flight
// memory handle, the runtime model that the craft-species loader keeps per
// object type and the renderer and the mesh queries walk. Also the look-up of
// nodes by name.
//
// Module state, one per process: the last loaded source model (freed by the
// next load), the walk's current vertex count and the source arrays that the
// conversion and the normal computation share. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/opt/ks_opt.h"

inline constexpr uint32_t OPT_MODEL_PATH_LIMIT = 256;  // longest path a load accepts

// The vertex-normal array in effect during a walk: a kind-11 node is in
// effect for its own subtree, the siblings after it and their subtrees.
struct OptModelWalkScope {
  const OptModelNode* vertexNormals;
};

// What the runtime needs of the flight renderer, which sits above it: one
// interface, registered once at start by the application's binder with the
// renderer's own entries (RenderScene_ModelLoaderLinks). An entry asked for
// while null is a binding fault that stops the program, naming the entry,
// rather than a model loaded without its capacities or colours.
struct OptModelRendererLinks {
  // Raises the renderer's pools to the largest face-list edge count and the
  // largest vertex array seen (they only grow).
  void (*raise_capacities)(int32_t edges, int32_t vertices);
  // The flight palette, 256 triplets of 6-bit components.
  const uint8_t* (*software_palette)(void);
  // Writes the display's 16-bit pixels for `count` 6-bit triplets.
  void (*build_16bpp_range)(const uint8_t* triplets, uint16_t* out, int32_t first, int32_t count);
  // Filters 16 levels of 256 colours for the hardware texture format.
  void (*filter_hardware_palette)(uint16_t* colours);
  // Adds an image's colours to the mission palette being built.
  void (*classify_indexed_16bpp_image)(const uint8_t* pixels, const uint16_t* colours, uint32_t width,
                                       uint32_t height);
  // Turns a 24-bit image into indexed pixels followed by a palette block.
  void (*build_paletted_shade_table)(uint8_t* out, const uint8_t* rgb24, uint32_t width, uint32_t height);
};
void OptModel_BindRenderer(const OptModelRendererLinks* links);  // null: none
const OptModelRendererLinks* OptModel_RendererLinks(void);
// Logs the entry asked for with none registered and stops the program.
[[noreturn]] void OptModel_MissingRenderer(const char* entry);
template <typename Entry>
Entry OptModel_CheckRenderer(Entry entry, const char* name) {
  if (!entry) OptModel_MissingRenderer(name);
  return entry;
}
// An entry of the registered renderer, to be called: OPT_RENDERER(software_palette)().
#define OPT_RENDERER(entry) (OptModel_CheckRenderer(OptModel_RendererLinks()->entry, #entry))

// The walk's current vertex count (that of the latest vertex array met),
// and the source arrays of the normal computation.
extern int32_t g_optCurrentVertexCount;
extern const float* g_optSourceVertices;   // three floats per vertex
extern const float* g_optSourceTexCoords;  // two floats per entry, or null
extern int32_t g_optSourceTexCoordCount;

// Loads a model and builds its runtime model: the handle, or 0. A null path
// or one of more than OPT_MODEL_PATH_LIMIT characters gives 0 silently; a
// file that cannot be loaded ends the program ("Cannot load required OPT
// model") and gives 0.
uint16_t OptModel_LoadHandle(const char* path);
// Loads a model file as the module's source model, converting versions 0
// and 1, and raises the renderer's capacities: the source handle, or 0.
uint16_t OptModel_LoadFileToHandle(const char* path);
// Builds the runtime model of a source model: the handle, or 0.
uint16_t OptModel_CreateRuntimeHandle(uint16_t source);
// Frees the source model and the conversion's buffers.
void OptModel_ReleaseSource(void);
uint16_t OptModel_SourceHandle(void);

// Bytes the node and its subtree take in a runtime model; with a
// destination, writes them there (8-byte aligned).
uint64_t OptModel_BuildRuntimeNode(const OptModelNode* node, OptModelWalkScope* scope, uint8_t* destination);
// The loaded model's size rule, walked for the renderer's capacities.
uint64_t OptModel_GetSerializedNodeSize(const OptModelNode* node, OptModelWalkScope* scope);

void OptModel_AdjustOptimizedPolyObjectPointers(OptModelHandle* model);
void OptModel_AdjustOptimizedNodePointers(OptModelNode* node, ptrdiff_t delta);
// Locks a model handle and rebases the model when it moved: null for 0.
OptModelHandle* OptModel_Lock(uint16_t handle);

// The first node in pre-order (the node itself first) named `name`,
// ignoring ASCII case; null children are skipped.
OptModelNode* OptModel_FindNodeByName(OptModelNode* node, const char* name);
// The first match over the model's roots in order.
OptModelNode* OptModel_ResolveNodeRef(OptModelHandle* model, const char* name);

// Walks of a load spend from one budget, so that a model whose references
// or shared nodes would make a walk run without end fails instead. Outside
// a load nothing is counted.
int OptModel_SpendWalk(void);  // 0 once the budget is spent
int OptModel_WalkExhausted(void);
