/*
 * Fills the scene with the mesh instances of a flight's special surroundings.
 * KsWorldMeshes_Prepare submits the course gates first, then collects the build record, uploads
 * its quad meshes and submits its quads and models. Each instance goes through
 * KsWorldMeshes_Submit, which picks camera view, shadow map or nothing and counts against one set
 * of counters for the whole call. The quad meshes live in a file-wide cache keyed by layout and
 * texture ids. KsWorldMeshes_Upload must run before Windows, because KsWorldMeshes_Quad merely
 * looks the meshes up. A false anywhere ends the call, with the instances submitted so far left in
 * the scene.
 */
#include "remaster/world98/world_meshes.h"

#include <cmath>
#include <cstring>

#include "ostrel/model/flight_model.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/config/render_settings.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/assets/gate_lights.h"
#include "remaster/core/camera.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/render_math.h"
#include "remaster/shared/world.h"
#include "remaster/shared/world_course.h"

namespace {

// One mesh per quad type, null until a build record first needs it. The mesh is owned here, but
// the texture in its atlases[0] is borrowed from the asset cache.
OstrelSceneMesh* windows_meshes[KS_WORLD_QUAD_TYPES];
// Surface texture first, trench texture second. Together with layout_id they name what the cached
// meshes were built from; all three are zero while nothing valid is cached.
uint64_t texture_ids[2];
uint64_t layout_id;
// Instances receive pointers into this array, so it is static and filled once rather than built
// for each draw.
OstrelSceneComponentTable components[OSTREL_SCENE_COMPONENTS];
uint8_t components_ready;

// Finds the page that holds frame 0, taking page 0 when the atlas has no page list. Null means the
// page index is out of range or there are no pages.
OstrelTexture* PageTexture(const OstrelRuntimeAtlas* atlas) {
  const int32_t page = atlas->atlas.pages ? atlas->atlas.pages[0] : 0;
  if (page < 0 || page >= atlas->atlas.page_count || !atlas->pages) return nullptr;
  return atlas->pages[page].texture;
}

// Zeroing the ids along with the meshes makes the next upload see a mismatch, so no old key can
// stand for an empty cache.
void DestroyWindowsMeshes(void) {
  for (OstrelSceneMesh*& mesh : windows_meshes) {
    if (!mesh) continue;
    mesh->atlases[0] = nullptr;  // the texture belongs to the atlas, not to the mesh
    OstrelScene_MeshDestroy(mesh);
    mesh = nullptr;
  }
  layout_id = 0;
  texture_ids[0] = texture_ids[1] = 0;
}

// Submits the build's quads, then its models. Both use the same matrix for this frame and the
// last, so they never show movement of their own. A missing mesh fails the call instead of leaving
// a gap.
bool Windows(OstrelScene* scene, const KsWorldBuild* build, int still, KsWorldMeshesCounters* counters) {
  for (uint32_t i = 0; i < build->quad_count; ++i) {
    const KsWorldQuad& quad = build->quads[i];
    OstrelSceneMesh* mesh = KsWorldMeshes_Quad(quad.type);
    if (!mesh) return false;
    OstrelSceneMeshInstance instance = {};
    instance.mesh = mesh;
    std::memcpy(instance.world, quad.matrix, sizeof instance.world);
    std::memcpy(instance.previous_world, quad.matrix, sizeof instance.previous_world);
    instance.no_motion = still;
    if (!KsWorldMeshes_Submit(scene, build->view, &instance, mesh->radius, counters)) return false;
  }
  for (uint32_t i = 0; i < build->model_count; ++i) {
    const KsWorldModel& model = build->models[i];
    const KsRemasterMesh* entry = KsAssetCache_Mesh(build->set->bindings[model.type].model);
    if (!entry || !entry->mesh || entry->component_count == 0) return false;
    // A temporary object carries the type, position and pitch to the shared matrix code, so placed
    // models go through the same conversion as real objects. All other fields stay zero.
    KsRenderObject object = {};
    object.type = (uint8_t)model.type;
    object.x = model.x, object.y = model.y, object.z = model.z;
    object.pitch = 0x4000;  // a quarter turn
    object.matrix_stale = 1;
    OstrelSceneMeshInstance instance = {};
    instance.mesh = entry->mesh;
    KsRenderMath_ObjectMatrix(&object, 98, build->view->main_view.origin, instance.world);
    std::memcpy(instance.previous_world, instance.world, sizeof instance.world);
    // Without a table the whole model is drawn. Otherwise a component the model has is used as it
    // is, a missing component 3 falls back to 1 if there is more than one, and anything else falls
    // back to 0. In a two-component model 3 becomes 1 and 5 becomes 0.
    if (model.component != KS_WORLD_WHOLE_MODEL) {
      uint32_t c = 0;
      if (model.component < entry->component_count)
        c = model.component;
      else if (model.component == 3 && entry->component_count != 1)
        c = 1;
      instance.component_table = KsWorldMeshes_Component(c);
    }
    instance.no_motion = still;
    instance.cull_mode = 2;
    // The radius of an OPT mesh is in model units and needs the scale before it is compared with
    // world distances. The quads above pass theirs unscaled.
    if (!KsWorldMeshes_Submit(scene, build->view, &instance, entry->mesh->radius * KS_RENDER_OPT_SCALE, counters))
      return false;
  }
  return true;
}

}  // namespace

bool KsWorldMeshes_CourseGate(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsCameraFrame* view,
                              uint32_t index, const KsRemasterMesh* entry, int still, KsWorldMeshesCounters* counters) {
  const KsRenderObject& object = snapshot->objects[index];
  const float depth = KsWorld_GateDepth(snapshot, object);
  if (!entry || !entry->mesh) return false;
  // Beyond a depth of 65536 one component stands for the whole gate. Nearer, type 202 has two and
  // the other gates ten. A model with fewer components than that is refused, as the loop below
  // would ask for ones it lacks.
  const uint32_t shown = depth > 65536.0f ? 1 : object.type == 202 ? 2 : 10;
  if (entry->component_count < shown) return false;
  const KsCameraObject& record = view->objects[index];
  // Motion history is off until proved usable: a still frame, a new object or a view that did not
  // advance keeps it off.
  int no_history = 1;
  if (!still && !record.is_new && view->advanced) {
    if (record.previous_index < 0 || (uint32_t)record.previous_index >= view->previous_object_count) {
      no_history = 0;
    } else {
      const KsRenderObject& previous = view->previous_objects[record.previous_index];
      // A gate that changed its type, shown components, colours or lit lamps has no matching
      // picture in the last frame, so its motion would be wrong.
      no_history = previous.type != object.type || KsWorld_CourseBits(&previous) != KsWorld_CourseBits(&object) ||
                   KsWorld_GateColours(&previous) != KsWorld_GateColours(&object) ||
                   previous.checkpoint_lights != object.checkpoint_lights;
    }
  }
  for (uint32_t j = 0; j < shown; ++j) {
    uint32_t variant = 0;
    // Components 4 to 9 follow course bits 0 to 5: with bits 0 and 2 set, components 4 and 6 are
    // shown and 5, 7, 8 and 9 are skipped.
    if (j >= 4 && !(KsWorld_CourseBits(&object) >> (j - 4) & 1)) continue;
    // Components 1 to 3 are the lamps, lit by bits 0 to 2 of checkpoint_lights. An unlit lamp
    // keeps variant 0.
    if (j >= 1 && j <= 3 && object.type != 202 && (object.checkpoint_lights >> (j - 1) & 1))
      variant = KsWorld_GateColour(&object, j);
    OstrelSceneMeshInstance instance = {};
    instance.mesh = entry->mesh;
    std::memcpy(instance.world, record.matrix, sizeof instance.world);
    std::memcpy(instance.previous_world, record.previous_matrix, sizeof instance.previous_world);
    instance.variant = variant;
    instance.component_table = KsWorldMeshes_Component(j);
    instance.no_motion = no_history;
    instance.cull_mode = 2;
    // Called before the visibility test and whatever its result, because a lamp outside the view
    // can still throw light into it.
    KsGateLights_Submit(scene, entry->gate_lights, j, variant, instance.world);
    if (!KsWorldMeshes_Submit(scene, view, &instance, entry->mesh->radius * KS_RENDER_OPT_SCALE, counters))
      return false;
  }
  return true;
}

bool KsWorldMeshes_Course(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsCameraFrame* view,
                          const KsRenderResourceSet* set, int still, KsWorldMeshesCounters* counters) {
  // A course that is not shown counts as success, so the rest of the world is still prepared.
  if (!KsWorld_CourseShown(snapshot)) return true;
  const uint32_t count =
      snapshot->object_count < KS_RENDER_OBJECT_CAPACITY ? snapshot->object_count : KS_RENDER_OBJECT_CAPACITY;
  for (uint32_t i = 0; i < count; ++i) {
    const KsRenderObject& object = snapshot->objects[i];
    if (!KsWorld_IsGate(&object) || !KsWorld_GateInReach(snapshot, &object)) continue;
    // The type indexes the bindings on the next line, so it has to be checked against this
    // resource set first.
    if (object.type >= set->type_count) return false;
    if (!KsWorldMeshes_CourseGate(scene, snapshot, view, i, KsAssetCache_Mesh(set->bindings[object.type].model),
                                  still, counters))
      return false;
  }
  return true;
}

bool KsWorldMeshes_Submit(OstrelScene* scene, const KsCameraFrame* view, const OstrelSceneMeshInstance* instance,
                          float radius, KsWorldMeshesCounters* counters) {
  // Instances in view go to the scene as normal meshes. The counter rises before the comparison,
  // so exactly KS_WORLD_MAX_INSTANCES are accepted and the next one fails.
  if (KsRenderMath_Visible(&view->main_view, instance->world, radius)) {
    if (++counters->visible > KS_WORLD_MAX_INSTANCES) return false;
    OstrelScene_AddMeshInstance(scene, instance);
    return true;
  }
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  // From here on the instance is out of view and matters just for its shadow. Without shadows,
  // dropping it is a success and not an error.
  if (!settings || settings->shadows.mode == 0) return true;
  const float* eye = view->main_view.scene.position;
  const float dx = instance->world[3] - eye[0], dy = instance->world[7] - eye[1], dz = instance->world[11] - eye[2];
  // The distance runs to the instance's centre, elements 3, 7 and 11 of its matrix, so the radius
  // is added to keep large objects whose edge is in reach. With radius 500 and a shadow distance
  // of 10000, a centre at 10400 still casts.
  if (std::sqrt(dx * dx + dy * dy + dz * dz) > radius + settings->shadows.max_distance) return true;
  if (++counters->shadows > KS_WORLD_MAX_INSTANCES) return false;
  OstrelScene_AddShadowCaster(scene, instance);
  return true;
}

const OstrelSceneComponentTable* KsWorldMeshes_Component(uint32_t index) {
  if (index >= OSTREL_SCENE_COMPONENTS) return nullptr;
  // Table k has an identity transform, visibility and factor in slot k and zeros in the others,
  // which hides every other component. The tables never change after this first call.
  if (!components_ready) {
    std::memset(components, 0, sizeof components);
    for (uint32_t k = 0; k < OSTREL_SCENE_COMPONENTS; ++k) {
      float* m = components[k].transforms[k];
      m[0] = m[5] = m[10] = 1.0f;
      components[k].visibility[k] = 1.0f;
      components[k].factors[k] = 1.0f;
    }
    components_ready = 1;
  }
  return &components[index];
}

OstrelSceneMesh* KsWorldMeshes_Mesh(OstrelCommandBuffer* cb, const uint8_t* layout, uint32_t type,
                                    const OstrelRuntimeAtlas* atlas) {
  // Just the first rectangle is used below, so an atlas with several frames is refused.
  if (!atlas || atlas->atlas.frame_count != 1) return nullptr;
  OstrelTexture* texture = PageTexture(atlas);
  if (!texture) return nullptr;
  const int32_t page = atlas->atlas.pages ? atlas->atlas.pages[0] : 0;
  const float page_width = (float)atlas->pages[page].width, page_height = (float)atlas->pages[page].height;
  if (!(page_width > 0.0f) || !(page_height > 0.0f)) return nullptr;
  const uint32_t quads = type == KS_WORLD_TRENCH_TILE ? 3 : 1;
  const uint8_t* source = layout + (type == KS_WORLD_TRENCH_TILE ? KS_WORLD_TRENCH_QUADS : KS_WORLD_BASE_QUAD);
  OstrelFlightVertex vertices[12] = {};
  uint16_t indices[18];
  for (uint32_t q = 0; q < quads; ++q) {
    // The 92 bytes of a quad are 23 floats: four corners of x, y, z at 0 to 11, four texture pairs
    // at 12 to 19 and one normal at 20 to 22. Copying them out avoids any demand on the alignment
    // of the layout bytes.
    float data[23];
    std::memcpy(data, source + 92 * q, sizeof data);
    // A tile straddling the trench keeps the part beyond its wall.
    if (type >= 1 && type <= 33) {
      // Corners 0 and 1 move to the wall, whose local x shifts by one tile of 65536 per type:
      // -3072 for type 17, -68608 for type 18. The texture coordinate is corrected before x is
      // overwritten, since it needs the distance moved; a shift of 16384 adds 0.25 and keeps the
      // image in place.
      const float x = -3072.0f - (float)((int32_t)type - 17) * 65536.0f;
      for (int c = 0; c < 2; ++c) data[12 + 2 * c] += (x - data[3 * c]) / 65536.0f, data[3 * c] = x;
    } else if (type >= 34 && type <= 66) {
      // The other side mirrors this with corners 2 and 3: x is 3072 for type 50 and -62464 for
      // type 51.
      const float x = 3072.0f - (float)((int32_t)type - 50) * 65536.0f;
      for (int c = 2; c < 4; ++c) data[12 + 2 * c] += (x - data[3 * c]) / 65536.0f, data[3 * c] = x;
    }
    for (uint32_t c = 0; c < 4; ++c) {
      OstrelFlightVertex& v = vertices[4 * q + c];
      std::memcpy(v.position, data + 3 * c, sizeof v.position);
      std::memcpy(v.normal, data + 20, sizeof v.normal);
      // A normal without a z part means an upright face. Its tangent runs along y, that of other
      // faces along x.
      const bool wall = data[22] == 0.0f;
      v.tangent[0] = wall ? 0.0f : 1.0f;
      v.tangent[1] = wall ? 1.0f : 0.0f;
      v.tangent[3] = 1.0f;
      v.texCoord[0] = data[12 + 2 * c];
      v.texCoord[1] = data[13 + 2 * c];
    }
    // Two triangles share the diagonal from corner 0 to corner 2; the second quad yields 4, 5, 6
    // and 4, 6, 7.
    const uint16_t j = (uint16_t)(4 * q);
    const uint16_t order[6] = {j, (uint16_t)(j + 1), (uint16_t)(j + 2), j, (uint16_t)(j + 2), (uint16_t)(j + 3)};
    std::memcpy(indices + 6 * q, order, sizeof order);
  }
  OstrelFlightMaterial material = Ostrel_FlightMaterialDefaults();
  material.baseColorFactor[0] = material.baseColorFactor[1] = material.baseColorFactor[2] = 1.0f;
  material.baseColorFactor[3] = 1.0f;
  material.emissiveFactor[0] = material.emissiveFactor[1] = material.emissiveFactor[2] = 0.0f;
  material.emissiveStrength = 0.0f;
  material.metallicFactor = 0.0f;
  material.roughnessFactor = 1.0f;
  material.doubleSided = 1;
  material.alphaMode = 0;
  // The rectangle is in pixels and the material wants fractions of the page: 256 on a page 1024
  // wide becomes 0.25.
  const float* rect = atlas->atlas.rects;
  material.baseColorTransform[0] = rect[0] / page_width;
  material.baseColorTransform[1] = rect[1] / page_height;
  material.baseColorTransform[2] = rect[2] / page_width;
  material.baseColorTransform[3] = rect[3] / page_height;
  uint32_t primitive_material = 0;
  OstrelFlightModel model = {};
  model.vertices = vertices;
  model.vertexCount = 4 * quads;
  model.indices = indices;
  model.indexCount = model.opaqueCount = 6 * quads;
  // Both later ranges start at the end of the indices and are therefore empty, so everything is
  // drawn as opaque.
  model.maskFirst = model.blendFirst = model.indexCount;
  model.materialCount = 1;
  model.materials = &material;
  model.variantSlots = 1;
  model.primitiveCount = 1;
  model.primitiveMaterials = &primitive_material;
  for (uint32_t v = 0; v < model.vertexCount; ++v)
    Ostrel_FlightBoundsInclude(model.boundsMin, model.boundsMax, vertices[v].position, v == 0);
  int32_t status = 0;
  OstrelSceneMesh* mesh = OstrelScene_MeshCreateFlight(cb, &model, "Kestra special world", &status);
  if (mesh) mesh->atlases[0] = texture;
  return mesh;
}

bool KsWorldMeshes_Upload(OstrelCommandBuffer* cb, const KsWorldBuild* b) {
  const uint64_t surface_id = b->set->station_texture, trench_id = b->set->trench_texture;
  const OstrelRuntimeAtlas* surface = surface_id ? KsAssetCache_Image(surface_id) : nullptr;
  const OstrelRuntimeAtlas* trench = trench_id ? KsAssetCache_Image(trench_id) : nullptr;
  if (!surface || !trench) return false;
  // Any changed id makes all cached quads stale, so they go before new ones are built.
  if (b->set->world_layout != layout_id || surface_id != texture_ids[0] || trench_id != texture_ids[1])
    DestroyWindowsMeshes();
  for (uint32_t i = 0; i < b->quad_count; ++i) {
    const uint32_t t = b->quads[i].type;
    if (t >= KS_WORLD_QUAD_TYPES) return false;
    const OstrelRuntimeAtlas* atlas = t == KS_WORLD_TRENCH_TILE ? trench : surface;
    if (!windows_meshes[t] && !(windows_meshes[t] = KsWorldMeshes_Mesh(cb, b->layout, t, atlas))) return false;
    // Every frame, so that the mesh follows the atlas the cache holds now.
    windows_meshes[t]->atlases[0] = PageTexture(atlas);
  }
  // Stored after full success. If a build fails after the cache was cleared, the ids stay zero and
  // the next call discards the partial set and starts again.
  texture_ids[0] = surface_id;
  texture_ids[1] = trench_id;
  layout_id = b->set->world_layout;
  return true;
}

OstrelSceneMesh* KsWorldMeshes_Quad(uint32_t type) {
  return type < KS_WORLD_QUAD_TYPES ? windows_meshes[type] : nullptr;
}

bool KsWorldMeshes_Prepare(OstrelCommandBuffer* cb, OstrelScene* scene, const KsRenderSnapshot* snapshot,
                           const KsCameraFrame* view, int still) {
  if (!snapshot || !view) return false;
  const KsRenderResourceSet* set = KsRenderAssets_Set(snapshot->resource_set);
  if (!set || set->failed) return false;
  KsWorldMeshesCounters counters = {};
  if (!KsWorldMeshes_Course(scene, snapshot, view, set, still, &counters)) return false;
  const KsWorldBuild* build = nullptr;
  if (!KsWorld_Collect(snapshot, view, set, &build)) return false;
  // A null build after a successful collect means there is nothing beyond the course to draw.
  return !build || (KsWorldMeshes_Upload(cb, build) && Windows(scene, build, still, &counters));
}

void KsWorldMeshes_Shutdown(void) {
  DestroyWindowsMeshes();
  KsWorld_Shutdown();
}
