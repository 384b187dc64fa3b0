// Engine glows: per enabled engine-glow marker of a drawn 1998 craft with
// running engines, one camera-facing billboard (premultiplied alpha, core
// colour at the centre, outer colour at the corners, shaped by a small radial
// coverage texture), and for large markers a point light. Brightness follows
// the engine levels of the craft's pose. One model unit is 40.96 world units
// in every size here. The coverage texture lives from the first Prepare to
// Shutdown; per-frame work keeps no state.
#pragma once
#include <cstdint>

#include "ostrel/scene/scene_layouts.h"

struct OstrelScene;
struct OstrelSceneMesh;
struct OstrelTexture;
struct KsRenderSnapshot;
struct KsRenderComponentPose;
struct KsRemasterMesh;
struct KsRenderView;

enum : int32_t { KS_ENGINE_GLOW_TEXTURE_SIZE = 32 };

// The coverage texture exists afterwards (made and uploaded once).
bool KsEngineGlows_Prepare(void);
// The point lights of one craft.
void KsEngineGlows_Lights(OstrelScene* scene, const OstrelSceneMesh* mesh, const KsRenderComponentPose* pose,
                          const OstrelSceneComponentTable* table, const float matrix[16]);
// The billboards of one craft; false only when the coverage texture is missing.
bool KsEngineGlows_Submit(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsRenderComponentPose* pose,
                          const KsRemasterMesh* mesh, const OstrelSceneComponentTable* table, const float matrix[16],
                          const KsRenderView* view);
void KsEngineGlows_Shutdown(void);
// The coverage texture, or null.
OstrelTexture* KsEngineGlows_Texture(void);
// The engines' mean level of a pose, 0 without running engines.
float KsEngineGlows_Level(const KsRenderComponentPose* pose);
