// The 1998 flight scene: one modern picture of a 1998 flight from the
// render snapshot and the flight view record. It owns the scene renderer
// instance and, each frame that needs a new picture, fills it in a fixed
// order (sky and backdrops, lighting, every captured object as a mesh
// instance with its engine glows, effects, the special world, the HUD's world
// markers), renders it through the flight pipeline and publishes the result.
// A frame in which nothing changed reuses the previous picture without GPU
// work. Snapshots of the DOS editions go to the DOS flight scene. Every
// failure is fatal ("1998 flight scene preparation") and is not retried for
// the same mission, world, settings, resource set and size. Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/scene/scene_layouts.h"

struct OstrelScene;
struct OstrelSceneMeshInstance;
struct KsRenderObject;
struct KsRenderSettings;
struct KsRemasterMesh;
struct KsShipSelection;
struct KsRenderSnapshot;
struct KsCameraFrame;
struct KsRemasterOutput;

// The DOS flight scene, which draws the DOS editions. Without it the DOS
// editions get no modern picture.
// A link: the DOS flight scene (dos) lies above world98.
struct KsFlightSceneLinks {
  bool (*dos_prepare_resources)(int32_t width, int32_t height);
  int (*dos_frame)(const KsRenderSnapshot* snapshot, const KsCameraFrame* frame);
  const KsRemasterOutput* (*dos_output)(void);
  void (*dos_invalidate)(void);
  void (*dos_shutdown)(void);
};
void KsFlightScene_SetLinks(const KsFlightSceneLinks* links);
const KsFlightSceneLinks* KsFlightScene_Links(void);

// The decisions the scene makes per captured object, before any GPU work:
// Whether the object is the craft the camera sits in, seen from its cockpit
// (no replay view, not the chase view): it is added as a shadow caster only.
bool KsFlightScene_CockpitCraft(const KsRenderSnapshot* snapshot, const KsRenderObject* object);
// Whether object `index` has no motion history at all this frame: a cut, an
// object new in the view record, or a world that did not move on.
bool KsFlightScene_NoHistory(const KsCameraFrame* frame, uint32_t index, bool cut);
// Rebuilds the previous frame of object `index` into `previous_table` and the
// instance (whose component table is the current one): false fails the
// scene; the instance's no-motion flag is set when the object cannot be
// followed back (no previous entry, another mesh, component or variant, or
// a component shown or hidden since).
bool KsFlightScene_PreviousFrame(const KsCameraFrame* frame, uint32_t index, const KsRemasterMesh* mesh,
                                 const KsShipSelection& selection, const KsRenderSettings* settings,
                                 OstrelSceneComponentTable* previous_table, OstrelSceneMeshInstance* instance);

// Non-zero when a picture exists for the snapshot (new or reused).
int KsFlightScene_Frame(const KsRenderSnapshot* snapshot, const KsCameraFrame* frame, bool direct);
// GPU resources of the edition's scene, while the loading screen shows.
bool KsFlightScene_PrepareResources(uint8_t edition, int32_t width, int32_t height);
// The 1998 picture when it has a texture or is direct, else the DOS scene's.
const KsRemasterOutput* KsFlightScene_Output(void);
void KsFlightScene_Invalidate(void);
void KsFlightScene_Shutdown(void);

// The scene instance, for tests and diagnostics (null before the first frame).
OstrelScene* KsFlightScene_Scene(void);

// What both flight scenes share. A scene's last failure: a frame with the
// same mission, world, renderer settings, resource set and size is not
// tried (nor reported) again while the flag is set.
struct KsFlightSceneFailure {
  uint64_t mission, world, generation, resource_set;
  int32_t width, height;
  uint8_t flag;
};
// The key of a snapshot's frame at a size (flag clear).
KsFlightSceneFailure KsFlightScene_FailureKey(const KsRenderSnapshot* snapshot, int32_t width, int32_t height);
// Whether `failed` is set and names the same frame as `key`.
bool KsFlightScene_Failed(const KsFlightSceneFailure* failed, const KsFlightSceneFailure* key);
// Fills a published picture with the snapshot's serials, the size, the
// direct flag, the next revision of `revision` and the output mode.
void KsFlightScene_Publish(KsRemasterOutput* output, OstrelTexture* texture, const KsRenderSnapshot* snapshot,
                           int32_t width, int32_t height, bool direct, uint64_t* revision, int32_t mode);
