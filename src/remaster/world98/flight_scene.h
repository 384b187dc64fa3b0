// The 1998 flight scene: one modern picture of a 1998 flight from the
// render snapshot and the flight view record. It owns the scene renderer
// instance and, each frame that needs a new picture, fills it in a fixed
// order (sky and backdrops, lighting, every captured object as a mesh
// instance with its engine glows, effects, the special world, the HUD's world
// markers), renders it through the flight pipeline and publishes the result.
// A frame in which nothing changed reuses the previous picture without GPU
// work. The driver hands it the 1998 edition's snapshots only. Every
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
struct KsCraftSelection;
struct KsRenderSnapshot;
struct KsCameraFrame;
struct KsRemasterOutput;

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
                                 const KsCraftSelection& selection, const KsRenderSettings* settings,
                                 OstrelSceneComponentTable* previous_table, OstrelSceneMeshInstance* instance);

// Non-zero when a picture exists for the snapshot (new or reused); 0 for
// a snapshot of another edition.
int KsFlightScene_Frame(const KsRenderSnapshot* snapshot, const KsCameraFrame* frame, bool direct);
// The scene's GPU resources, while the loading screen shows.
bool KsFlightScene_PrepareResources(int32_t width, int32_t height);
// The picture when it has a texture or is direct, else null.
const KsRemasterOutput* KsFlightScene_Output(void);
void KsFlightScene_Invalidate(void);
void KsFlightScene_Shutdown(void);

// The scene instance, for tests and diagnostics (null before the first frame).
OstrelScene* KsFlightScene_Scene(void);
