/*
 * Turns one frame's scenery into draw calls: collectors append quads and models to a shared build
 * record, then an edition-specific pass walks that record. Prepare resets the record's counts,
 * fills it through the surface and trench collectors, makes sure the needed meshes exist, and
 * submits. Meshes, record arrays and component tables live in file-level state and outlast the
 * frame, so later frames mostly reuse them. Quads store matrices relative to the view origin,
 * while models keep integer world positions until submission. Failure is passed up as false, and
 * Shutdown releases what was kept.
 */
#include "remaster/shared/special_world.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/model/flight_model.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/config/render_settings.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/core/camera.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/render_math.h"
#include "remaster/shared/world_course.h"
#include "remaster/shared/world_surface.h"
#include "remaster/shared/world_trench.h"

namespace {

// Its snapshot, set, layout and view pointers are borrowed from the last preparation; only the two
// arrays are owned here.
KsSpecialWorldBuild build;
KsSpecialWorldLinks g_links;
// Indexed by quad type and filled on demand, so an entry stays null until a frame uses that type.
OstrelSceneMesh* windows_meshes[KS_WORLD_QUAD_TYPES];
// Asset ids the cached meshes were built from: [0] the surface texture, [1] the trench texture.
uint64_t texture_ids[2];
uint64_t layout_id;
OstrelSceneComponentTable components[OSTREL_SCENE_COMPONENTS];
uint8_t components_ready;
KsDosMesh* dos_quad;

// Grows an array by doubling; false when it cannot.
bool Grow(void** array, uint32_t* capacity, uint32_t needed, size_t element) {
  if (needed <= *capacity) return true;
  // Starts at 256, so needing 257 elements gives 512. Both callers check their maximum first,
  // which keeps the doubling far from overflow.
  uint32_t next = *capacity ? *capacity : 256;
  while (next < needed) next *= 2;
  // The result goes to a separate pointer so that a failed realloc leaves the old array and its
  // capacity intact.
  void* grown = std::realloc(*array, (size_t)next * element);
  if (!grown) return false;
  *array = grown;
  *capacity = next;
  return true;
}

// The returned pointer holds only until the next call, since growing may move the array. The slot
// is already counted, so the caller must fill it.
KsSpecialWorldQuad* NewQuad(KsSpecialWorldBuild* b, uint32_t type) {
  if (b->quad_count >= KS_WORLD_MAX_QUADS ||
      !Grow((void**)&b->quads, &b->quad_capacity, b->quad_count + 1, sizeof(KsSpecialWorldQuad)))
    return nullptr;
  KsSpecialWorldQuad* quad = &b->quads[b->quad_count++];
  // Slots are reused from earlier frames. Clearing them lets callers write only the nonzero matrix
  // elements.
  std::memset(quad, 0, sizeof *quad);
  quad->type = type;
  quad->matrix[15] = 1.0f;
  return quad;
}

// Finds the texture of the page that holds frame 0. An atlas without a page list counts as using
// page 0; a page out of range gives null.
OstrelTexture* PageTexture(const OstrelRuntimeAtlas* atlas) {
  const int32_t page = atlas->atlas.pages ? atlas->atlas.pages[0] : 0;
  if (page < 0 || page >= atlas->atlas.page_count || !atlas->pages) return nullptr;
  return atlas->pages[page].texture;
}

void DestroyWindowsMeshes(void) {
  for (OstrelSceneMesh*& mesh : windows_meshes) {
    if (!mesh) continue;
    mesh->atlases[0] = nullptr;  // the texture belongs to the atlas, not to the mesh
    OstrelScene_MeshDestroy(mesh);
    mesh = nullptr;
  }
  // With the ids zeroed, the next KsSpecialWorld_WindowsMeshes sees a mismatch and cannot take the
  // cache for current.
  layout_id = 0;
  texture_ids[0] = texture_ids[1] = 0;
}

// Submits quads first, then models. It relies on KsSpecialWorld_WindowsMeshes having succeeded for
// this same record; a missing mesh or a full counter stops it partway, with earlier instances
// already in the scene.
bool Windows(OstrelScene* scene, int still, KsSpecialWorldCounters* counters) {
  for (uint32_t i = 0; i < build.quad_count; ++i) {
    const KsSpecialWorldQuad& quad = build.quads[i];
    OstrelSceneMesh* mesh = KsSpecialWorld_WindowsQuad(quad.type);
    if (!mesh) return false;
    OstrelSceneMeshInstance instance = {};
    instance.mesh = mesh;
    std::memcpy(instance.world, quad.matrix, sizeof instance.world);
    // World and previous world are the same matrix, so the scenery shows no movement of its own.
    std::memcpy(instance.previous_world, quad.matrix, sizeof instance.previous_world);
    instance.no_motion = still;
    if (!KsSpecialWorld_Submit(scene, build.view, &instance, mesh->radius, counters)) return false;
  }
  for (uint32_t i = 0; i < build.model_count; ++i) {
    const KsSpecialWorldModel& model = build.models[i];
    const KsRemasterMesh* entry = KsAssetCache_Mesh(build.set->bindings[model.type].model);
    if (!entry || !entry->mesh || entry->component_count == 0) return false;
    KsRenderObject object = {};
    object.type = (uint8_t)model.type;
    object.x = model.x, object.y = model.y, object.z = model.z;
    object.pitch = 0x4000;  // a quarter turn
    object.matrix_stale = 1;
    OstrelSceneMeshInstance instance = {};
    instance.mesh = entry->mesh;
    KsRenderMath_ObjectMatrix(&object, 98, build.view->main_view.origin, instance.world);
    std::memcpy(instance.previous_world, instance.world, sizeof instance.world);
    // A whole model keeps the null component table. Otherwise a component the mesh lacks falls
    // back: 3 on a two-component mesh becomes 1, while 2 on that mesh, or 3 on a one-component
    // mesh, becomes 0.
    if (model.component != KS_WORLD_WHOLE_MODEL) {
      uint32_t c = 0;
      if (model.component < entry->component_count)
        c = model.component;
      else if (model.component == 3 && entry->component_count != 1)
        c = 1;
      instance.component_table = KsSpecialWorld_Component(c);
    }
    instance.no_motion = still;
    instance.cull_mode = 2;
    // Model radii are multiplied by KS_RENDER_OPT_SCALE before the visibility test; quad radii are
    // passed as they are.
    if (!KsSpecialWorld_Submit(scene, build.view, &instance, entry->mesh->radius * KS_RENDER_OPT_SCALE, counters))
      return false;
  }
  return true;
}

// Needs KsSpecialWorld_DosMeshes first, because every quad is a component of the one shared quad
// mesh. Model components are passed on unchanged, without the fallback Windows applies.
bool Dos(void) {
  if (!g_links.dos_add_mesh || !g_links.dos_add_component) return false;
  for (uint32_t i = 0; i < build.quad_count; ++i)
    if (!g_links.dos_add_mesh(dos_quad, build.quads[i].type, 0x2000, build.quads[i].matrix)) return false;
  for (uint32_t i = 0; i < build.model_count; ++i) {
    const KsSpecialWorldModel& model = build.models[i];
    KsRenderObject object = {};
    object.x = model.x, object.y = model.y, object.z = model.z;
    object.type = (uint8_t)model.type;
    object.genus = 14;
    object.pitch = 0x4000;
    object.matrix_stale = 1;
    if (!g_links.dos_add_component(build.snapshot, build.set, &object, build.view, model.component, model.dos_tag,
                                   -1))
      return false;
  }
  return true;
}

}  // namespace

// Copies the table, so the caller's struct need not outlive the call. Null clears every link,
// after which DOS surface frames fail.
void KsSpecialWorld_SetLinks(const KsSpecialWorldLinks* links) {
  g_links = links ? *links : KsSpecialWorldLinks{};
}
const KsSpecialWorldLinks* KsSpecialWorld_Links(void) { return &g_links; }
const KsSpecialWorldBuild* KsSpecialWorld_Build(void) { return &build; }

// Refuses a type outside the resource set, so the later passes can index its bindings without
// another check.
bool KsSpecialWorld_Model(KsSpecialWorldBuild* b, uint32_t type, uint16_t component, int32_t x, int32_t y, int32_t z,
                   uint16_t dos_tag) {
  if (!b->set || type >= b->set->type_count || b->model_count >= KS_WORLD_MAX_MODELS ||
      !Grow((void**)&b->models, &b->model_capacity, b->model_count + 1, sizeof(KsSpecialWorldModel)))
    return false;
  b->models[b->model_count++] = KsSpecialWorldModel{x, y, z, (uint16_t)type, component, dos_tag};
  return true;
}

// The edges become matrix columns 0 and 1 and the origin column 3, so mesh point (u, v, 0) lands
// at origin + u * first + v * second. With origin (10,0,0), first (4,0,0) and second (0,2,0),
// point (1,1,0) lands at (14,2,0).
bool KsSpecialWorld_Quad(KsSpecialWorldBuild* b, uint32_t type, const float origin[3], const float first[3],
                  const float second[3]) {
  KsSpecialWorldQuad* quad = NewQuad(b, type);
  if (!quad) return false;
  for (int r = 0; r < 3; ++r) {
    quad->matrix[4 * r + 0] = first[r];
    quad->matrix[4 * r + 1] = second[r];
    quad->matrix[4 * r + 3] = origin[r];
  }
  return true;
}

// Places a tile on the plane z = 0 by translation alone; its size comes from the mesh, not from
// the matrix as with KsSpecialWorld_Quad.
bool KsSpecialWorld_Tile(KsSpecialWorldBuild* b, uint32_t type, int32_t x, int32_t y) {
  const int32_t position[3] = {x, y, 0};
  float origin[3];
  KsRenderMath_Local(b->view->main_view.origin, position, origin);
  KsSpecialWorldQuad* quad = NewQuad(b, type);
  if (!quad) return false;
  for (int r = 0; r < 3; ++r) {
    // Step 5 walks the diagonal (0, 5, 10) of the row-major 4x4 matrix.
    quad->matrix[5 * r] = 1.0f;
    quad->matrix[4 * r + 3] = origin[r];
  }
  return true;
}

// Projects the offset from the eye onto the third row of the camera rotation. The result is
// signed, and is not the straight-line distance.
float KsSpecialWorld_Depth(const KsSpecialWorldBuild* b, const int32_t position[3]) {
  const KsRenderCamera& camera = b->snapshot->camera;
  const int32_t eye[3] = {camera.eye_x, camera.eye_y, camera.eye_z};
  float d[3];
  KsRenderMath_Local(eye, position, d);
  return camera.rotation[6] * d[0] + camera.rotation[7] * d[1] + camera.rotation[8] * d[2];
}

// Probes linearly from start and wraps at the table's end, visiting each cell at most once.
const uint8_t* KsSpecialWorld_Damage(const uint8_t (*table)[16], uint32_t start, uint16_t key) {
  for (uint32_t i = 0; i < KS_RENDER_SURFACE_CELLS; ++i) {
    const uint8_t* record = table[(start + i) % KS_RENDER_SURFACE_CELLS];
    // The key is stored low byte first: bytes 0x34, 0x12 read as 0x1234. A zero key marks an empty
    // cell and ends the search, so key 0 is never found.
    const uint16_t slot_key = (uint16_t)(record[0] | record[1] << 8);
    if (slot_key == 0) return nullptr;
    if (slot_key == key) return record + 2;
  }
  return nullptr;
}

// A record is one count byte followed by 19 slots of 3 bytes, 58 in all; fourteen of them end at
// 812, where the base quad begins. On null, count is left untouched.
const uint8_t* KsSpecialWorld_Record(const KsSpecialWorldBuild* b, uint32_t record, uint32_t* count) {
  const uint8_t* data = b->layout + record * KS_WORLD_RECORD_BYTES;
  // A count above 19 would read past the record into the next one (and past
  // the layout for the last): inconsistent data.
  if (record >= 14 || data[0] > KS_WORLD_RECORD_ENTRIES) return nullptr;
  *count = data[0];
  return data + 1;
}

float KsSpecialWorld_LayoutFloat(const KsSpecialWorldBuild* b, uint32_t offset) {
  float value;
  // Copied bytewise because the offset need not be aligned for a float. The caller must keep
  // offset + 4 within the layout.
  std::memcpy(&value, b->layout + offset, sizeof value);
  return value;
}

// Only the low 16 bits hold the size. The type is not checked here, so it must already be below
// the set's type count.
uint32_t KsSpecialWorld_TypeSize(const KsRenderResourceSet* set, uint32_t type) {
  return set->bindings[type].size_words & 0xFFFF;
}

bool KsSpecialWorld_Submit(OstrelScene* scene, const KsCameraFrame* view, const OstrelSceneMeshInstance* instance,
                    float radius, KsSpecialWorldCounters* counters) {
  // A visible instance goes in once and skips the shadow path below; that path is for instances
  // outside the view whose shadow may still fall into it.
  if (KsRenderMath_Visible(&view->main_view, instance->world, radius)) {
    if (++counters->visible > KS_WORLD_MAX_INSTANCES) return false;
    OstrelScene_AddMeshInstance(scene, instance);
    return true;
  }
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  if (!settings || settings->shadows.mode == 0) return true;
  const float* eye = view->main_view.scene.position;
  const float dx = instance->world[3] - eye[0], dy = instance->world[7] - eye[1], dz = instance->world[11] - eye[2];
  // Measured to the instance's near side: with radius 50 and a shadow distance of 1000, an origin
  // 1050 away still casts and one 1051 away is dropped. Being dropped counts as success.
  if (std::sqrt(dx * dx + dy * dy + dz * dz) > radius + settings->shadows.max_distance) return true;
  if (++counters->shadows > KS_WORLD_MAX_INSTANCES) return false;
  OstrelScene_AddShadowCaster(scene, instance);
  return true;
}

const OstrelSceneComponentTable* KsSpecialWorld_Component(uint32_t index) {
  if (index >= OSTREL_SCENE_COMPONENTS) return nullptr;
  // Built once on first use. Table k has an identity transform, visibility and factor for
  // component k alone; zeros hide the others. The tables are static, so instances may keep the
  // pointer.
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

OstrelSceneMesh* KsSpecialWorld_WindowsMesh(OstrelCommandBuffer* cb, const uint8_t* layout, uint32_t type,
                                     const OstrelRuntimeAtlas* atlas) {
  if (!atlas || atlas->atlas.frame_count != 1) return nullptr;
  OstrelTexture* texture = PageTexture(atlas);
  if (!texture) return nullptr;
  const int32_t page = atlas->atlas.pages ? atlas->atlas.pages[0] : 0;
  const float page_width = (float)atlas->pages[page].width, page_height = (float)atlas->pages[page].height;
  if (!(page_width > 0.0f) || !(page_height > 0.0f)) return nullptr;
  const uint32_t quads = type == KS_WORLD_TRENCH_TILE ? 3 : 1;
  // The base quad serves every type but the trench tile, which has three quads of its own, 92
  // bytes each.
  const uint8_t* source = layout + (type == KS_WORLD_TRENCH_TILE ? KS_WORLD_TRENCH_QUADS : KS_WORLD_BASE_QUAD);
  OstrelFlightVertex vertices[12] = {};
  uint16_t indices[18];
  for (uint32_t q = 0; q < quads; ++q) {
    // Twelve position floats (four corners), eight texture coordinates, then one normal shared by
    // the corners.
    float data[23];
    std::memcpy(data, source + 92 * q, sizeof data);
    // A tile straddling the trench keeps the part beyond its wall.
    if (type >= 1 && type <= 33) {
      // Types 1-33 move corners 0 and 1. Type 17 cuts at x = -3072, type 18 at -68608, each step
      // shifting by one tile width of 65536. The texture coordinate moves in proportion and must
      // be updated before the old x is overwritten: from x = 0 to -3072 it changes by -0.046875.
      const float x = -3072.0f - (float)((int32_t)type - 17) * 65536.0f;
      for (int c = 0; c < 2; ++c) data[12 + 2 * c] += (x - data[3 * c]) / 65536.0f, data[3 * c] = x;
    } else if (type >= 34 && type <= 66) {
      // The mirrored case for types 34-66 moves corners 2 and 3; type 50 cuts at x = 3072.
      const float x = 3072.0f - (float)((int32_t)type - 50) * 65536.0f;
      for (int c = 2; c < 4; ++c) data[12 + 2 * c] += (x - data[3 * c]) / 65536.0f, data[3 * c] = x;
    }
    for (uint32_t c = 0; c < 4; ++c) {
      OstrelFlightVertex& v = vertices[4 * q + c];
      std::memcpy(v.position, data + 3 * c, sizeof v.position);
      std::memcpy(v.normal, data + 20, sizeof v.normal);
      // A normal without a z part means an upright face. Its tangent runs along y, since x could
      // coincide with the normal there.
      const bool wall = data[22] == 0.0f;
      v.tangent[0] = wall ? 0.0f : 1.0f;
      v.tangent[1] = wall ? 1.0f : 0.0f;
      v.tangent[3] = 1.0f;
      v.texCoord[0] = data[12 + 2 * c];
      v.texCoord[1] = data[13 + 2 * c];
    }
    const uint16_t j = (uint16_t)(4 * q);
    // Two triangles share the diagonal from corner 0 to corner 2; the second quad gives 4,5,6 and
    // 4,6,7.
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
  const float* rect = atlas->atlas.rects;
  // Turns the frame's pixel rectangle into page fractions, so the tile samples only its own part:
  // 256 on a page 1024 wide becomes 0.25.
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
  // Mask and blend ranges start at the end of the indices and are therefore empty; everything is
  // opaque.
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
  // Borrowed from the atlas, which is why DestroyWindowsMeshes clears it before destroying the
  // mesh.
  if (mesh) mesh->atlases[0] = texture;
  return mesh;
}

bool KsSpecialWorld_WindowsMeshes(OstrelCommandBuffer* cb, const KsSpecialWorldBuild* b) {
  const uint64_t surface_id = b->set->station_texture, trench_id = b->set->trench_texture;
  const OstrelRuntimeAtlas* surface = surface_id ? KsAssetCache_Image(surface_id) : nullptr;
  const OstrelRuntimeAtlas* trench = trench_id ? KsAssetCache_Image(trench_id) : nullptr;
  if (!surface || !trench) return false;
  // A new layout or texture invalidates all cached meshes, as corners and page fractions were
  // baked in from them.
  if (b->set->world_layout != layout_id || surface_id != texture_ids[0] || trench_id != texture_ids[1])
    DestroyWindowsMeshes();
  for (uint32_t i = 0; i < b->quad_count; ++i) {
    const uint32_t t = b->quads[i].type;
    if (t >= KS_WORLD_QUAD_TYPES) return false;
    const OstrelRuntimeAtlas* atlas = t == KS_WORLD_TRENCH_TILE ? trench : surface;
    if (!windows_meshes[t] && !(windows_meshes[t] = KsSpecialWorld_WindowsMesh(cb, b->layout, t, atlas))) return false;
    // Every frame, so that the mesh follows the atlas the cache holds now.
    windows_meshes[t]->atlases[0] = PageTexture(atlas);
  }
  // Stored only once every quad has its mesh. If a rebuild fails midway the ids stay zero, and the
  // next call discards the partial set.
  texture_ids[0] = surface_id;
  texture_ids[1] = trench_id;
  layout_id = b->set->world_layout;
  return true;
}

OstrelSceneMesh* KsSpecialWorld_WindowsQuad(uint32_t type) {
  return type < KS_WORLD_QUAD_TYPES ? windows_meshes[type] : nullptr;
}

// One mesh serves all DOS quads and is kept across frames. After a failure the pointer stays null,
// so the next frame tries again.
bool KsSpecialWorld_DosMeshes(OstrelCommandBuffer* cb) {
  if (dos_quad) return true;
  if (!g_links.dos_quad_mesh) return false;
  dos_quad = g_links.dos_quad_mesh(cb);
  return dos_quad != nullptr;
}

KsDosMesh* KsSpecialWorld_DosQuad(void) { return dos_quad; }

// Leaves the build record alone, so meshes can be dropped by themselves; the next surface frame
// builds them anew.
void KsSpecialWorld_MeshesShutdown(void) {
  DestroyWindowsMeshes();
  if (dos_quad && g_links.dos_destroy_mesh) g_links.dos_destroy_mesh(dos_quad);
  dos_quad = nullptr;
}

bool KsSpecialWorld_Prepare(OstrelCommandBuffer* cb, OstrelScene* scene, const KsRenderSnapshot* snapshot,
                            const KsCameraFrame* view, int still) {
  if (!snapshot || !view) return false;
  const KsRenderResourceSet* set = KsRenderAssets_Set(snapshot->resource_set);
  if (!set || set->failed) return false;
  KsSpecialWorldCounters counters = {};
  // The course runs before the surface test because its gates do not depend on surface mode. It
  // shares the counters, so gates use up part of the same instance limits.
  if (!KsWorld_Course(scene, snapshot, view, set, still, &counters)) return false;
  const KsRenderCamera& camera = snapshot->camera;
  // Skips the surface, successfully, when the eye is at or above z = 0 and the camera's third axis
  // points within about 41 degrees of +z (cosine 0.75). The build record then still describes an
  // earlier frame.
  if (!snapshot->world.surface_mode || (camera.rotation[8] >= 0.75f && camera.eye_z >= 0)) return true;
  const KsRenderAssetSource* source = KsRenderAssets_Source(set->world_layout);
  // The exact size check is what lets the collectors and mesh builder read the layout at fixed
  // offsets.
  if (!source || source->kind != KS_ASSET_WORLD_LAYOUT || source->size != KS_WORLD_LAYOUT_SIZE || !source->data ||
      source->source_edition != snapshot->edition_code)
    return false;
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  build.snapshot = snapshot;
  build.set = set;
  build.layout = (const uint8_t*)source->data;
  build.view = view;
  build.shadow_distance = settings && settings->shadows.mode != 0 ? settings->shadows.max_distance : 0.0f;
  // Only the counts are reset; the arrays keep their capacity, so a steady scene needs no further
  // allocation.
  build.model_count = build.quad_count = 0;
  // Both collectors must finish before meshes are made, since the recorded quad types decide which
  // ones are needed.
  if (!KsWorld_Surface(&build) || !KsWorld_Trench(&build)) return false;
  if (snapshot->edition_code == 98)
    return KsSpecialWorld_WindowsMeshes(cb, &build) && Windows(scene, still, &counters);
  return KsSpecialWorld_DosMeshes(cb) && Dos();
}

void KsSpecialWorld_Shutdown(void) {
  KsSpecialWorld_MeshesShutdown();
  std::free(build.models);
  std::free(build.quads);
  // Clearing pointers and capacities together lets a later preparation start again from empty
  // arrays.
  std::memset(&build, 0, sizeof build);
}
