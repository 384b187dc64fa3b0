/*
 * Turns one captured snapshot into a rendered flight scene and publishes the result in `output`.
 * KsFlightScene_Frame checks the snapshot against its camera frame, decides whether the last
 * picture can stand, and otherwise fills one command buffer: sky and lighting, the craft with
 * their glows, effects, world meshes and HUD markers, then KsFlightPipeline_Finish to render it
 * all. The pipeline must be begun before content is added and committed before its output is
 * published. Errors while building go through Fail, which remembers what failed and asks for a
 * fatal renderer error.
 */
#include "remaster/world98/flight_scene.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/window.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/config/render_settings.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/cockpit/hud_renderer.h"
#include "remaster/core/camera.h"
#include "remaster/core/component_animation.h"
#include "remaster/core/remaster_config.h"
#include "remaster/shared/flight_output.h"
#include "remaster/world98/craft_meshes.h"
#include "remaster/world98/effects.h"
#include "remaster/world98/engine_glows.h"
#include "remaster/world98/flight_pipeline.h"
#include "remaster/world98/lighting.h"
#include "remaster/world98/sky.h"
#include "remaster/world98/world_meshes.h"

namespace {

OstrelScene* scene;
int32_t width, height, samples;
OstrelSceneComponentTable (*tables)[2];  // per captured object: current, previous
// An empty output has view_serial 0, which the next Frame treats as a cut, so clearing it also
// drops the motion history.
KsRemasterOutput output;
uint64_t output_revision;
KsFlightOutputFailure failed;

const uint8_t kEdition1998 = 98;
const float kModelScale = 0.0244140625f;  // 1 / 40.96

void InvalidateAll(void) {
  output = {};
  KsFlightPipeline_Invalidate();
}

// The new scene exists before the old one is destroyed, so a failed creation leaves the old scene
// in place. Replacing it clears the output and the pipeline's frame, since the pipeline may still
// point at the old scene's colour texture.
bool EnsureScene(int32_t w, int32_t h, int32_t msaa) {
  if (!tables) {
    tables = (OstrelSceneComponentTable(*)[2])SDL_calloc(KS_RENDER_OBJECT_CAPACITY, sizeof *tables);
    if (!tables) return false;
  }
  if (scene && width == w && height == h && samples == msaa) return true;
  OstrelSceneDesc desc = {};
  desc.max_width = w;
  desc.max_height = h;
  desc.color_format = OSTREL_TEXTURE_RGBA16F;
  // The normal and velocity targets, which ambient occlusion, motion blur
  // and the temporal upscaler read.
  desc.normal_target = 1;
  desc.msaa_samples = msaa;
  desc.view_to_metres = kModelScale;
  OstrelScene* made = OstrelScene_Create(&desc);
  if (!made) return false;
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  OstrelScene_SetClearColor(made, black);
  OstrelScene_Destroy(scene);
  scene = made;
  output = {};
  width = w, height = h, samples = msaa;
  KsFlightPipeline_Invalidate();
  return true;
}

// A valid presented 1998 view that the flight view record was built from.
bool Matches(const KsRenderSnapshot* s, const KsCameraFrame* f) {
  // Equal object counts and commit serials let Frame use one index for s->objects and f->objects,
  // and the capacity test keeps that index inside `tables`. The caller has already ruled out a
  // null snapshot.
  return s->edition_code == kEdition1998 && s->view_valid && s->hud_valid && s->capture_owner == KS_CAPTURE_PRESENTED &&
         f && f->present && f->valid && f->resource_set == s->resource_set &&
         s->object_count <= KS_RENDER_OBJECT_CAPACITY && s->pose_count <= KS_RENDER_POSE_CAPACITY &&
         f->object_count == s->object_count && f->commit_serial == s->commit_serial;
}

// Returns 0 so callers can end with it. The stored key lets Frame stop early through
// KsFlightOutput_Failed instead of building the same failing frame again.
int Fail(const KsFlightOutputFailure& key) {
  failed = key;
  failed.flag = 1;
  KsWorldMeshes_Shutdown();
  output = {};
  KsFlightPipeline_Invalidate();
  KsSky_Shutdown();
  Ostrel_RequestFatalRendererError("1998 flight scene preparation");
  return 0;
}

const KsRenderComponentPose* PoseOf(const KsRenderComponentPose* poses, uint32_t count, const KsRenderObject& o) {
  return o.pose_index >= 0 && (uint32_t)o.pose_index < count ? &poses[o.pose_index] : nullptr;
}

void DrawWorldMarkers(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t, int32_t, void*) {
  KsHudRenderer_DrawWorldMarkers(cb, pass, OstrelScene_ColorRt(scene));
}

}  // namespace

OstrelScene* KsFlightScene_Scene(void) { return scene; }

bool KsFlightScene_PrepareResources(int32_t w, int32_t h) {
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  return settings && EnsureScene(w, h, settings->msaa_samples) && KsEngineGlows_Prepare() &&
         KsFlightPipeline_PrepareResources(scene, w, h);
}

const KsRemasterOutput* KsFlightScene_Output(void) {
  return output.texture || output.direct ? &output : nullptr;
}

void KsFlightScene_Invalidate(void) { InvalidateAll(); }

void KsFlightScene_Shutdown(void) {
  KsWorldMeshes_Shutdown();
  KsSky_Shutdown();
  KsFlightPipeline_Shutdown();
  OstrelScene_Destroy(scene);
  scene = nullptr;
  KsEngineGlows_Shutdown();
  SDL_free(tables);
  tables = nullptr;
  failed = {};
  output = {};
  samples = width = height = 0;
  KsFlightPipeline_Invalidate();
}

// Fills the previous-frame half of an instance whose current half is already set. An object
// without a usable past gets no_motion and still returns true; false means the previous component
// table could not be built, which cancels the frame.
bool KsFlightScene_PreviousFrame(const KsCameraFrame* f, uint32_t i, const KsRemasterMesh* mesh,
                                 const KsCraftSelection& selection, const KsRenderSettings* settings,
                                 OstrelSceneComponentTable* previous_table, OstrelSceneMeshInstance* instance) {
  const KsCameraObject& entry = f->objects[i];
  if (entry.previous_index < 0 || (uint32_t)entry.previous_index >= f->previous_object_count) {
    instance->no_motion = 1;
    return true;
  }
  const KsRenderObject& before = f->previous_objects[entry.previous_index];
  KsCraftSelection previous = {};
  // The earlier pose is applied to the current mesh, so it only fits if mesh source, component and
  // variant are all unchanged.
  if (KsCraftMeshes_Select(KsRenderAssets_Set(f->previous_resource_set), &before, &previous) != 1 ||
      previous.mesh_source != selection.mesh_source || previous.component != selection.component ||
      previous.variant != selection.variant) {
    instance->no_motion = 1;
    return true;
  }
  OstrelSceneComponentTable& table = *previous_table;
  if (!KsCraftMeshes_BuildMeshTable(mesh, &before, PoseOf(f->previous_poses, f->previous_pose_count, before),
                             previous.component, KsComponentAnimation_Angles(&before, true), &table))
    return false;
  // A component that was shown or hidden in between has no matching surface in the other frame, so
  // the whole instance goes without motion.
  if (std::memcmp(table.visibility, instance->component_table->visibility, sizeof table.visibility) != 0)
    instance->no_motion = 1;
  instance->previous_component_table = &table;
  if (KsCraftMeshes_Projectile(&before)) {
    const int32_t* origin = f->main_view.origin;
    const KsRenderCamera& camera = f->previous_camera;
    const int32_t previous_eye[3] = {camera.eye_x, camera.eye_y, camera.eye_z};
    // A bolt's matrix turns it towards an eye point. The previous eye is used only when camera
    // movement should count in blur or upscaling; otherwise the current origin is used, leaving
    // the bolt's own movement.
    const bool camera_motion = settings->motion_blur_camera_blur || settings->temporal_upscaling_mode != 0;
    KsCraftMeshes_ProjectileMatrix(&before, camera_motion ? previous_eye : origin, origin, instance->previous_world);
  }
  return true;
}

bool KsFlightScene_NoHistory(const KsCameraFrame* f, uint32_t i, bool cut) {
  return cut || f->objects[i].is_new || !f->advanced;
}

bool KsFlightScene_CockpitCraft(const KsRenderSnapshot* s, const KsRenderObject* o) {
  return o->id == s->camera.target_id && s->camera.replay_view_mode == 0 && s->camera.chase_view == 0;
}

int KsFlightScene_Frame(const KsRenderSnapshot* s, const KsCameraFrame* f, bool direct) {
  if (!s) {
    InvalidateAll();
    return 0;
  }
  if (!Matches(s, f)) {
    InvalidateAll();
    return 0;
  }
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  const int32_t w = f->main_view.scene.viewport[2], h = f->main_view.scene.viewport[3];
  const KsFlightOutputFailure key = KsFlightOutput_FailureKey(s, w, h);
  if (KsFlightOutput_Failed(&failed, &key)) return 0;
  if (!settings) return Fail(key);

  const int32_t msaa = settings->msaa_samples;
  const bool recreate = !scene || width != w || height != h || samples != msaa;
  int32_t window_w = 0, window_h = 0;
  Ostrel_GetPresentationPixelSize(&window_w, &window_h);
  // Direct drawing needs a window of exactly the view's pixel size, and is not asked for while
  // paused or unfocused, nor on a reset or a scene about to be rebuilt.
  const bool ask = direct && !s->paused && s->focused && window_w == w && window_h == h && !recreate && !f->reset;
  const bool use_direct = KsFlightPipeline_SetDirect(ask, w, h);
  if (Ostrel_FatalErrorRequested()) return 0;
  const bool cut = f->reset || recreate || output.view_serial == 0;
  // The last picture stands if nothing asks for a redraw and its route is unchanged. Pausing a
  // direct frame changes the route, so the frame is rendered once more into the composition
  // target.
  if (!cut && !f->redraw && (output.direct != 0) == use_direct) return 1;

  if (!EnsureScene(w, h, msaa) || !KsEngineGlows_Prepare()) return Fail(key);
  const KsFlightPipelineView pipeline_view = {&f->main_view, &f->previous_view,
                                              {f->picture_rect[0], f->picture_rect[1], f->picture_rect[2],
                                               f->picture_rect[3]},
                                              f->elapsed_us, f->advanced};
  if (!KsFlightPipeline_Begin(scene, s, &pipeline_view, cut)) return Fail(key);
  OstrelCommandBuffer* cb = g_sceneGpu->acquire_command_buffer();
  if (!cb) return Fail(key);
  // From here until the submit each failure must pass through this, or the acquired command buffer
  // would never be given back.
  auto cancel = [&] {
    g_sceneGpu->cancel_command_buffer(cb);
    return Fail(key);
  };

  if (!KsSky_Prepare(cb, scene, s, &f->main_view)) return cancel();
  if (!KsLighting_Begin(scene, s)) return cancel();
  KsLighting_Environment(scene, &s->appearance);
  const KsRenderResourceSet* set = KsRenderAssets_Set(s->resource_set);
  if (!set || set->failed || set->edition != kEdition1998) return cancel();

  const int32_t eye[3] = {s->camera.eye_x, s->camera.eye_y, s->camera.eye_z};
  for (uint32_t i = 0; i < s->object_count; ++i) {
    const KsRenderObject& o = s->objects[i];
    if (!KsCraftMeshes_Eligible(s, &o)) continue;
    KsCraftSelection selection = {};
    const int selected = KsCraftMeshes_Select(set, &o, &selection);
    // Negative is an error that ends the whole frame, while 0 only skips this object.
    if (selected < 0) return cancel();
    if (selected == 0) continue;
    const KsRemasterMesh* mesh = KsAssetCache_Mesh(selection.mesh_source);
    if (!mesh || !mesh->mesh) return cancel();
    const KsRenderComponentPose* pose = PoseOf(s->poses, s->pose_count, o);
    OstrelSceneComponentTable* table = &tables[i][0];
    if (!KsCraftMeshes_BuildMeshTable(mesh, &o, pose, selection.component, KsComponentAnimation_Angles(&o, false), table))
      return cancel();

    const bool projectile = KsCraftMeshes_Projectile(&o);
    OstrelSceneMeshInstance instance = {};
    instance.mesh = mesh->mesh;
    std::memcpy(instance.world, f->objects[i].matrix, sizeof instance.world);
    std::memcpy(instance.previous_world, f->objects[i].previous_matrix, sizeof instance.previous_world);
    instance.variant = selection.variant;
    // Both tables start as the current one, so without history the components show no movement;
    // PreviousFrame replaces the second.
    instance.component_table = instance.previous_component_table = table;
    instance.no_motion = KsFlightScene_NoHistory(f, i, cut);
    instance.cull_mode = 2;
    if (projectile) {
      // The bolt turned towards the eye, lit by its own emission, neither
      // casting nor receiving shadows.
      KsCraftMeshes_ProjectileMatrix(&o, eye, eye, instance.world);
      std::memcpy(instance.previous_world, instance.world, sizeof instance.world);
      instance.emissive_strength = settings->models_opt_projectile_emissive_strength;
      instance.cull_mode = 0;
      instance.flags = 3;
    }
    if (!instance.no_motion &&
        !KsFlightScene_PreviousFrame(f, i, mesh, selection, settings, &tables[i][1], &instance))
      return cancel();

    // Comes before the cockpit and visibility tests, so a craft that is not drawn itself still
    // lights the scene with its engines.
    KsEngineGlows_Lights(scene, mesh->mesh, pose, table, instance.world);
    const float radius = KsCraftMeshes_Radius(mesh, table, instance.world);
    // Written this way so that a NaN radius is skipped as well as zero and negative ones.
    if (!(radius > 0.0f)) continue;
    // The craft the camera sits in: only its shadow, in the cockpit view.
    if (KsFlightScene_CockpitCraft(s, &o)) {
      // Leaving here also skips the glow billboards, which would otherwise be drawn around the
      // camera.
      OstrelScene_AddShadowCaster(scene, &instance);
      continue;
    }
    if (!KsEngineGlows_Submit(scene, s, pose, mesh, table, instance.world, &f->main_view)) return cancel();
    // A craft outside the view can still throw its shadow into it, so it is kept as a caster.
    if (KsRenderMath_Visible(&f->main_view, instance.world, radius))
      OstrelScene_AddMeshInstance(scene, &instance);
    else
      OstrelScene_AddShadowCaster(scene, &instance);
  }

  if (!KsEffects_Submit(scene, s, f)) return cancel();
  const int still = cut || !f->advanced;
  if (!KsWorldMeshes_Prepare(cb, scene, s, f, still)) return cancel();
  if (!KsHudRenderer_PrepareWorldMarkers(cb, s, f, scene)) return cancel();
  // The hook fires while Finish renders the scene, so the markers have to be prepared before that.
  OstrelScene_SetPassHook(scene, 1, DrawWorldMarkers, nullptr);
  if (!KsFlightPipeline_Finish(cb, scene)) return cancel();
  // After this call the buffer is no longer ours to cancel, so a failed submit goes straight to
  // Fail.
  const bool submitted = g_sceneGpu->submit_command_buffer(cb) != 0;
  KsFlightPipeline_Commit(submitted);
  if (!submitted) return Fail(key);

  // Needs the Commit above, as KsFlightPipeline_Output is null before it. For a direct frame it
  // stays null, and use_direct is passed to tell that case apart.
  KsFlightOutput_Publish(&output, KsFlightPipeline_Output(), s, w, h, use_direct, &output_revision, 1);
  failed.flag = 0;
  return output.texture || output.direct ? 1 : 0;
}
