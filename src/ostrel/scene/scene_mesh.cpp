/*
 * Turns mesh data held by the caller into an OstrelSceneMesh with its own GPU buffers, textures
 * and CPU copies. OstrelScene_MeshCreateFlight repacks a flight model into OstrelSceneMeshData and
 * hands that to OstrelScene_MeshCreate, which does the real work for both entry points. Creation
 * validates first, then decodes the atlases, and only then allocates the mesh and fills it step by
 * step. Once decoding has begun, a failed step goes through Fail, which destroys what exists so
 * far, so the caller gets a complete mesh or null. GPU work goes through g_sceneGpu, which must be
 * set up beforehand.
 */
#include "ostrel/scene/scene_mesh.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ostrel/draw2d/image_cache.h"
#include "ostrel/draw2d/ktx2.h"
#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_layouts.h"

static const char kCategory[] = "ostrel.scene";
// Same order as the atlas arrays in the mesh data and in the mesh, so one index picks the bytes,
// the texture and its name.
static const char* const kAtlasNames[4] = {"base_color", "normal", "metallic_rough", "emissive"};

// One atlas: 2D KTX2 bytes to a texture made and filled through the scene's
// GPU table. 0 with the texture, 1 for bytes that are not a 2D KTX2 image, 2
// for lack of memory or a failed upload.
static int DecodeAtlas(OstrelCommandBuffer* cb, const OstrelSceneMeshAtlasBytes& bytes, const char* name,
                       OstrelTexture** out) {
  *out = nullptr;
  // Where size_t has 32 bits, the cast below would cut a larger size short.
  if (bytes.size > SIZE_MAX) return 1;
  int32_t status = OSTREL_KTX2_FAILED;
  OstrelKtx2* image = ktx2_open_mem_status(bytes.data, (size_t)bytes.size, name, &status);
  if (!image) return status == OSTREL_KTX2_OUT_OF_MEMORY ? 2 : 1;
  // Each stage sets the code that holds if it stops there; only a finished upload sets 0.
  int code = 1;
  OstrelTextureDesc desc;
  // A cube map has six faces and can't fill a 2D atlas slot, so it counts as bad data, not as a
  // failed upload.
  if (ktx2_face_count(image) != 1) {
    Ostrel_LogError(kCategory, "%s: expected a 2D KTX2 atlas", name);
  } else {
    // From here the bytes are accepted as a 2D image, so a missing description, texture, upload
    // list or batch is reported as 2.
    code = 2;
    uint32_t count = 0;
    OstrelTextureUpload* uploads = nullptr;
    if (Ostrel_ImageKtx2Desc(image, name, &desc)) *out = g_sceneGpu->create_texture(&desc, name);
    if (*out) uploads = Ostrel_ImageKtx2Uploads(image, *out, name, &count);
    if (uploads && g_sceneGpu->upload_texture_batch(cb, uploads, count)) code = 0;
    std::free(uploads);
    // Clearing the pointer matters as much as destroying the texture: the caller passes its whole
    // atlas array to Fail, which would otherwise destroy this one a second time.
    if (code != 0 && *out) {
      g_sceneGpu->destroy_texture(*out);
      *out = nullptr;
    }
  }
  ktx2_close(image);
  return code;
}

// Accepts the ranges only if opaque, mask and blend follow each other without gap or overlap,
// cover all the indices and each hold whole triangles. With 36 indices, opaque 12, mask 6 from 12
// and blend 18 from 18 passes; blend 15 from 18 fails, because three indices would belong to no
// range. Each start is compared with the total before it is subtracted from it, so no difference
// can wrap.
static int RangesValid(const OstrelSceneMeshData* d) {
  uint64_t n = d->index_count;
  return d->mask_start == d->opaque_count && d->mask_start <= n && d->mask_count <= n - d->mask_start &&
         (uint64_t)d->blend_start == (uint64_t)d->mask_start + d->mask_count && d->blend_start <= n &&
         d->blend_count == n - d->blend_start && d->opaque_count % 3 == 0 && d->mask_count % 3 == 0 &&
         d->blend_start % 3 == 0 && d->blend_count % 3 == 0;
}

// Needs both a pointer and a nonzero size; either one alone counts as absent.
static int AtlasPresent(const OstrelSceneMeshAtlasBytes& a) { return a.data && a.size; }

// Builds the 128-byte GPU record of a material.
static void MaterialRecord(const OstrelSceneMaterialSource& m, OstrelSceneMaterialRecord* out) {
  // The record goes to the GPU as raw bytes, so fields not set below must be zero, and the flags
  // need a zero start for the |= lines.
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->atlas_rects, m.atlas_rects, sizeof out->atlas_rects);
  std::memcpy(out->base_color_factor, m.base_color_factor, sizeof out->base_color_factor);
  std::memcpy(out->emissive_factor, m.emissive_factor, sizeof out->emissive_factor);
  out->emissive_strength = m.emissive_strength;
  out->metallic_factor = m.metallic_factor, out->roughness_factor = m.roughness_factor;
  out->alpha_cutoff = m.alpha_cutoff;
  // Bits 0 to 2 stand for the normal, metallic_rough and emissive rectangles, each set when either
  // of its scales is positive. A material with a normal and an emissive rectangle gets 1 | 4 = 5,
  // and with mask 5 | 32 = 37. The base colour rectangle has no bit.
  for (uint32_t i = 1; i < 4; ++i)
    if (m.atlas_rects[i][2] > 0 || m.atlas_rects[i][3] > 0) out->flags |= 1u << (i - 1);
  if (m.blend) out->flags |= 8;
  if (m.legacy_emissive) out->flags |= 16;
  if (m.mask) out->flags |= 32;
}

// Destroys what the mesh owns; textures not yet handed to it are the caller's.
void OstrelScene_MeshDestroy(OstrelSceneMesh* mesh) {
  // Fail passes null when the mesh has not been allocated yet.
  if (!mesh) return;
  g_sceneGpu->destroy_buffer(mesh->vertex_buffer);
  g_sceneGpu->destroy_buffer(mesh->index_buffer);
  g_sceneGpu->destroy_buffer(mesh->material_buffer);
  g_sceneGpu->destroy_buffer(mesh->variant_buffer);
  for (OstrelTexture* atlas : mesh->atlases) g_sceneGpu->destroy_texture(atlas);
  // These arrays come from SDL's allocator and must go back to it. SDL_free accepts null, which
  // covers a mesh that failed before they were made.
  SDL_free(mesh->retained_vertices);
  SDL_free(mesh->retained_indices);
  SDL_free(mesh->engine_glows);
  SDL_free(mesh);
}

// Common exit for failures once atlases may exist. Ownership decides the arguments: until the mesh
// holds the textures, the caller passes a null mesh and its atlas array, and afterwards the mesh
// with a null array. Passing both then would destroy each texture twice.
static OstrelSceneMesh* Fail(OstrelSceneMesh* mesh, OstrelTexture* atlases[4], int32_t* status, int32_t code) {
  OstrelScene_MeshDestroy(mesh);
  if (atlases)
    for (int i = 0; i < 4; ++i) g_sceneGpu->destroy_texture(atlases[i]);
  if (status) *status = code;
  return nullptr;
}

// A zero size is refused, so a caller with nothing to store must still ask for one entry. The
// upper limit is what the 32-bit size in the description can hold; callers multiply in 64 bits so
// that an oversized product is caught here instead of wrapping.
static OstrelBuffer* MakeBuffer(uint64_t size, uint32_t usage, const char* mesh_name, const char* suffix) {
  if (size == 0 || size > 0xFFFFFFFFull) return nullptr;
  char name[256];
  std::snprintf(name, sizeof name, "%s.%s", mesh_name, suffix);
  OstrelBufferDesc desc = {(uint32_t)size, usage, 0};
  return g_sceneGpu->create_buffer(&desc, name);
}

// Checks the index ranges and that every index names a vertex; status 1
// (logged) for invalid data, status left at 2 for missing arrays.
static int MeshDataValid(const OstrelSceneMeshData* d, const char* name, int32_t* status) {
  if (!RangesValid(d)) {
    Ostrel_LogError(kCategory, "%s: invalid opaque/mask/blend index ranges", name);
    if (status) *status = 1;
    return 0;
  }
  // A mesh that lacks vertices or indices is still accepted; it gets no vertex or index buffer,
  // and its indices are not checked.
  int geometry = d->vertex_count > 0 && d->index_count > 0;
  if (geometry && (!d->vertices || !d->indices)) return 0;
  // Mended: the indices are used on the CPU (retained for picking and
  // bounds) and by the GPU; one that names a vertex past the end would read
  // outside the vertex data, so such a mesh is refused as invalid.
  for (uint32_t i = 0; geometry && i < d->index_count; ++i) {
    // With 24 vertices, index 23 passes and 24 is refused.
    if (d->indices[i] >= d->vertex_count) {
      Ostrel_LogError(kCategory, "%s: index %u names vertex %u of %u", name, i, d->indices[i], d->vertex_count);
      if (status) *status = 1;
      return 0;
    }
  }
  return 1;
}

// The steps after the atlases, defined below in the order they run.
static int RetainGeometry(OstrelSceneMesh* mesh, const OstrelSceneMeshData* d, const char* name);
static int CopyEngineGlows(OstrelSceneMesh* mesh, const OstrelSceneMeshData* d, const char* name);
static int UploadGeometryAndMaterials(OstrelCommandBuffer* cb, OstrelSceneMesh* mesh, const OstrelSceneMeshData* d,
                                      const char* name, int geometry);
static void CopyComponentsAndBounds(OstrelSceneMesh* mesh, const OstrelSceneMeshData* d);

OstrelSceneMesh* OstrelScene_MeshCreate(OstrelCommandBuffer* cb, const OstrelSceneMeshData* d, const char* name,
                                        int32_t* status) {
  // Preset to the general failure, so the early returns below need not set it; invalid data and
  // success overwrite it.
  if (status) *status = 2;
  if (!cb || !d) return nullptr;
  if (!name) name = "<mesh>";
  if (!MeshDataValid(d, name, status)) return nullptr;
  int geometry = d->vertex_count > 0 && d->index_count > 0;
  int any_atlas = 0;
  // Atlases come as a full set or not at all: one present atlas makes the others required, and
  // with none the mesh keeps four null textures.
  for (const OstrelSceneMeshAtlasBytes& a : d->atlases) any_atlas |= AtlasPresent(a);
  if (any_atlas) {
    for (int i = 0; i < 4; ++i)
      if (!AtlasPresent(d->atlases[i])) {
        Ostrel_LogError(kCategory, "%s: missing %s atlas", name, kAtlasNames[i]);
        if (status) *status = 1;
        return nullptr;
      }
  }
  // Starts as nulls, so when decoding stops early the entries not reached are still null as Fail
  // walks the array.
  OstrelTexture* atlases[4] = {};
  if (any_atlas) {
    for (int i = 0; i < 4; ++i) {
      char atlas_name[256];
      std::snprintf(atlas_name, sizeof atlas_name, "%s.%s", name, kAtlasNames[i]);
      int code = DecodeAtlas(cb, d->atlases[i], atlas_name, &atlases[i]);
      if (code != 0 || !atlases[i]) {
        // Code 1 means the bytes were at fault and goes out as invalid data; other failures are
        // logged here and become status 2.
        if (code != 1) Ostrel_LogError(kCategory, "%s: %s atlas upload failed", name, kAtlasNames[i]);
        return Fail(nullptr, atlases, status, code == 1 ? 1 : 2);
      }
    }
  }
  // Zeroed memory lets Fail take a half-built mesh: pointers not reached yet are null, and counts
  // and flags are zero.
  OstrelSceneMesh* mesh = (OstrelSceneMesh*)SDL_calloc(1, sizeof(OstrelSceneMesh));
  if (!mesh) return Fail(nullptr, atlases, status, 2);
  // The mesh owns the textures from here on, so the failures below pass no atlas array.
  std::memcpy(mesh->atlases, atlases, sizeof atlases);

  if (geometry && !RetainGeometry(mesh, d, name)) return Fail(mesh, nullptr, status, 2);
  if (!CopyEngineGlows(mesh, d, name)) return Fail(mesh, nullptr, status, 2);
  // Uploads into the vertex and index buffers that RetainGeometry created, so it has to run after
  // it.
  if (!UploadGeometryAndMaterials(cb, mesh, d, name, geometry)) return Fail(mesh, nullptr, status, 2);
  CopyComponentsAndBounds(mesh, d);
  if (status) *status = 0;
  return mesh;
}

// Creates the vertex and index buffers and keeps a CPU copy of the geometry
// for picking and bounds.
static int RetainGeometry(OstrelSceneMesh* mesh, const OstrelSceneMeshData* d, const char* name) {
  mesh->vertex_buffer = MakeBuffer((uint64_t)d->vertex_count * OSTREL_SCENE_MESH_VERTEX_BYTES,
                                   OSTREL_BUFFER_USAGE_VERTEX, name, "vertices");
  mesh->index_buffer = MakeBuffer((uint64_t)d->index_count * 2, OSTREL_BUFFER_USAGE_INDEX, name, "indices");
  if (!mesh->vertex_buffer || !mesh->index_buffer) {
    Ostrel_LogError(kCategory, "%s: geometry buffer creation failed", name);
    return 0;
  }
  // These are set only for a mesh with geometry. Otherwise they stay zero, even if the data gave a
  // count for one of the two arrays.
  mesh->vertex_count = d->vertex_count, mesh->index_count = d->index_count;
  mesh->opaque_count = d->opaque_count;
  mesh->mask_start = d->mask_start, mesh->mask_count = d->mask_count;
  mesh->blend_start = d->blend_start, mesh->blend_count = d->blend_count;
  mesh->retained_vertices =
      (OstrelSceneRetainedVertex*)SDL_malloc((size_t)d->vertex_count * sizeof(OstrelSceneRetainedVertex));
  mesh->retained_indices = (uint16_t*)SDL_malloc((size_t)d->index_count * 2);
  if (!mesh->retained_vertices || !mesh->retained_indices) {
    Ostrel_LogError(kCategory, "%s: retained geometry allocation failed", name);
    return 0;
  }
  const uint8_t* v = (const uint8_t*)d->vertices;
  // Keeps 28 of the 56 bytes: the position at 0, the normal at 12 and the four-byte value at 48.
  // Copying bytes avoids any demand on the alignment of the caller's array.
  for (uint32_t i = 0; i < d->vertex_count; ++i, v += OSTREL_SCENE_MESH_VERTEX_BYTES) {
    std::memcpy(mesh->retained_vertices[i].position, v, 12);
    std::memcpy(mesh->retained_vertices[i].normal, v + 12, 12);
    std::memcpy(&mesh->retained_vertices[i].value, v + 48, 4);
  }
  std::memcpy(mesh->retained_indices, d->indices, (size_t)d->index_count * 2);
  return 1;
}

static int CopyEngineGlows(OstrelSceneMesh* mesh, const OstrelSceneMeshData* d, const char* name) {
  // Having no glows is a success, since the caller takes 0 for a failed allocation.
  if (!d->engine_glow_count || !d->engine_glows) return 1;
  mesh->engine_glows = (OstrelSceneEngineGlow*)SDL_malloc((size_t)d->engine_glow_count * sizeof(OstrelSceneEngineGlow));
  if (!mesh->engine_glows) {
    Ostrel_LogError(kCategory, "%s: engine-glow allocation failed", name);
    return 0;
  }
  std::memcpy(mesh->engine_glows, d->engine_glows, (size_t)d->engine_glow_count * sizeof(OstrelSceneEngineGlow));
  // Set after the copy, so a nonzero count goes with a filled array.
  mesh->engine_glow_count = d->engine_glow_count;
  return 1;
}

// Builds the material records and the variant table, creates their storage
// buffers, and uploads them with the geometry in one batch.
static int UploadGeometryAndMaterials(OstrelCommandBuffer* cb, OstrelSceneMesh* mesh, const OstrelSceneMeshData* d,
                                      const char* name, int geometry) {
  // Materials past 128 get no record, but the loop below still looks at them, so a double-sided
  // one beyond the limit also clears all_single_sided.
  uint32_t taken = d->materials ? (d->material_count < 128 ? d->material_count : 128) : 0;
  mesh->all_single_sided = 1;
  for (uint32_t i = 0; d->materials && i < d->material_count; ++i)
    if (d->materials[i].double_sided) mesh->all_single_sided = 0;
  mesh->variant_materials = d->variant_materials;
  mesh->variant_rows = d->variant_rows;
  mesh->declared_variant_count = d->declared_variant_count;
  mesh->material_count = taken;
  // The table holds at most 256 columns, while mesh->variant_materials keeps the number given in
  // the data.
  uint32_t n = d->variant_materials < 256 ? d->variant_materials : 256;
  // The stride counts groups of four entries, so each row is padded to a multiple of four. Five
  // materials give (5 + 3) / 4 = 2 groups, or 8 entries a row; three rows then make 24 entries, 96
  // bytes. With no materials or rows one group or row remains, because MakeBuffer refuses an empty
  // buffer.
  uint32_t stride = n ? (n + 3) / 4 : 1;
  uint32_t rows = d->variant_rows ? d->variant_rows : 1;
  uint64_t entries = (uint64_t)rows * stride * 4;
  mesh->variant_row_stride = stride;
  OstrelSceneMaterialRecord* materials =
      (OstrelSceneMaterialRecord*)SDL_calloc(taken ? taken : 1, sizeof(OstrelSceneMaterialRecord));
  // Below 2^30 entries the byte count stays under 4 GiB, so the 32-bit upload size further down is
  // exact. A larger table leaves the pointer null and fails the build.
  uint32_t* variants = entries < (1ull << 30) ? (uint32_t*)SDL_malloc((size_t)entries * 4) : nullptr;
  int ok = materials && variants;
  if (ok) {
    for (uint32_t i = 0; i < taken; ++i)
      MaterialRecord(d->materials[i], &materials[i]);
    // Makes each entry 0xFFFFFFFF, the value that stays in padding columns, and everywhere if the
    // data brings no table.
    std::memset(variants, 0xFF, (size_t)entries * 4);
    // Transposes the table: the source keeps the variants of one material together, the buffer the
    // materials of one variant. With 3 rows and 5 materials, variant 1 of material 4 is read from
    // 4 * 3 + 1 = 13 and written to 1 * 8 + 4 = 12.
    if (d->variant_rows && d->variant_table && n)
      for (uint32_t v = 0; v < d->variant_rows; ++v)
        for (uint32_t m = 0; m < n; ++m)
          variants[(size_t)v * stride * 4 + m] = d->variant_table[(size_t)m * d->variant_rows + v];
    mesh->material_buffer = MakeBuffer((uint64_t)(taken ? taken : 1) * OSTREL_SCENE_MESH_MATERIAL_BYTES,
                                       OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ, name, "materials");
    mesh->variant_buffer =
        MakeBuffer(entries * 4, OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ, name, "material_variants");
    ok = mesh->material_buffer && mesh->variant_buffer;
  }
  // A buffer that was made stays in the mesh for Fail to destroy; only the temporary arrays are
  // freed here.
  if (!ok) {
    Ostrel_LogError(kCategory, "%s: material storage build failed", name);
    SDL_free(materials);
    SDL_free(variants);
    return 0;
  }
  // The GPU takes the whole vertex record; the upload reads the caller's vertices directly.
  OstrelBufferUpload uploads[4];
  uint32_t count = 0;
  if (geometry) {
    // The 32-bit products can't wrap, because MakeBuffer has already refused a vertex or index
    // size above 0xFFFFFFFF.
    uploads[count++] = {mesh->vertex_buffer, 0, d->vertices, d->vertex_count * OSTREL_SCENE_MESH_VERTEX_BYTES};
    uploads[count++] = {mesh->index_buffer, 0, d->indices, d->index_count * 2};
  }
  uploads[count++] = {mesh->material_buffer, 0, materials, (taken ? taken : 1) * OSTREL_SCENE_MESH_MATERIAL_BYTES};
  uploads[count++] = {mesh->variant_buffer, 0, variants, (uint32_t)(entries * 4)};
  ok = g_sceneGpu->upload_buffer_batch(cb, uploads, count);
  // The arrays go right after the call, on success and failure alike, so the batch must be done
  // reading them when it returns.
  SDL_free(materials);
  SDL_free(variants);
  if (!ok) {
    Ostrel_LogError(kCategory, "%s: geometry/material batch upload failed", name);
    return 0;
  }
  return 1;
}

// The components' rotations, the bounds and the bounding radius.
static void CopyComponentsAndBounds(OstrelSceneMesh* mesh, const OstrelSceneMeshData* d) {
  // Matches the length of mesh->components; sources beyond it are dropped, and unused slots stay
  // zero.
  uint32_t components = d->components ? (d->component_count < 50 ? d->component_count : 50) : 0;
  for (uint32_t i = 0; i < components; ++i) {
    const OstrelSceneComponentSource& c = d->components[i];
    OstrelSceneMeshComponent& out = mesh->components[i];
    out.mesh_type = (uint8_t)(c.mesh_type & 0xFF);
    // The axis and pivot are taken only with a rotation, and one such component sets any_rotation
    // for the whole mesh.
    if (c.has_rotation) {
      out.has_rotation = 1;
      std::memcpy(out.rotation_axis, c.rotation_axis, sizeof out.rotation_axis);
      std::memcpy(out.pivot, c.pivot, sizeof out.pivot);
      mesh->any_rotation = 1;
    }
  }
  std::memcpy(mesh->bounds_min, d->bounds, 12);
  std::memcpy(mesh->bounds_max, d->bounds + 3, 12);
  float e[3];
  // The radius is measured from the mesh origin, not from the centre of the box, so each axis
  // takes the farther of its two sides. Bounds (-3, -1, -12) to (1, 4, 5) give 3, 4 and 12, and a
  // radius of 13.
  for (int k = 0; k < 3; ++k) e[k] = std::fmax(std::fabs(d->bounds[k]), std::fabs(d->bounds[k + 3]));
  mesh->radius = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
}

// The rectangles must be filled in atlas order, because MaterialRecord derives its flag bits from
// the row number. An alpha mode other than blend or mask leaves both of those flags 0.
static void FlightMaterial(const OstrelFlightMaterial& m, OstrelSceneMaterialSource* out) {
  *out = {};
  std::memcpy(out->atlas_rects[0], m.baseColorTransform, 16);
  std::memcpy(out->atlas_rects[1], m.normalTransform, 16);
  std::memcpy(out->atlas_rects[2], m.metallicRoughnessTransform, 16);
  std::memcpy(out->atlas_rects[3], m.emissiveTransform, 16);
  std::memcpy(out->base_color_factor, m.baseColorFactor, sizeof out->base_color_factor);
  std::memcpy(out->emissive_factor, m.emissiveFactor, sizeof out->emissive_factor);
  out->emissive_strength = m.emissiveStrength;
  out->metallic_factor = m.metallicFactor, out->roughness_factor = m.roughnessFactor;
  out->alpha_cutoff = m.alphaCutoff;
  out->blend = m.alphaMode == OSTREL_FLIGHT_ALPHA_BLEND;
  out->mask = m.alphaMode == OSTREL_FLIGHT_ALPHA_MASK;
  out->legacy_emissive = m.emissiveMode == OSTREL_FLIGHT_EMISSIVE_LEGACY_SRGB_SRCALPHA;
  out->double_sided = m.doubleSided ? 1 : 0;
}

// The simple size and colour of a glow are the larger of the two cross sizes
// and the core colour; the whole marker is kept beside them.
static void FlightGlow(const OstrelFlightEngineGlow& g, OstrelSceneEngineGlow* out) {
  *out = {};
  std::memcpy(out->position, g.position, sizeof out->position);
  // The sign is dropped here, so -2 and 1.5 give 2, while size_right and size_up below keep
  // theirs.
  out->size = std::fmax(std::fabs(g.sizeRight), std::fabs(g.sizeUp));
  std::memcpy(out->color, g.coreColor, sizeof out->color);
  out->component = g.component;
  std::memcpy(out->look, g.look, sizeof out->look);
  std::memcpy(out->up, g.up, sizeof out->up);
  std::memcpy(out->right, g.right, sizeof out->right);
  out->size_right = g.sizeRight;
  out->size_up = g.sizeUp;
  out->size_look = g.sizeLook;
  std::memcpy(out->core_color, g.coreColor, sizeof out->core_color);
  std::memcpy(out->outer_color, g.outerColor, sizeof out->outer_color);
  out->enabled = g.enabled;
}

OstrelSceneMesh* OstrelScene_MeshCreateFlight(OstrelCommandBuffer* cb, const OstrelFlightModel* model, const char* name,
                                              int32_t* status) {
  if (!model) {
    if (status) *status = 1;
    return nullptr;
  }
  // A null array counts as empty whatever its count says. Cutting to the limit here also means
  // that a flight mesh's all_single_sided is judged from the materials kept.
  uint32_t material_count = model->materials ? std::min(model->materialCount, (uint32_t)OSTREL_SCENE_MESH_MAX_MATERIALS) : 0;
  uint32_t component_count =
      model->components ? std::min(model->componentCount, (uint32_t)OSTREL_SCENE_MESH_MAX_COMPONENTS) : 0;
  uint32_t glow_count = model->engineGlows ? model->engineGlowCount : 0;
  // These vectors must live until the call at the end, as data only points into them.
  // OstrelScene_MeshCreate makes its own copies and records before it returns.
  std::vector<OstrelSceneMaterialSource> materials(material_count);
  std::vector<OstrelSceneComponentSource> components(component_count);
  std::vector<OstrelSceneEngineGlow> glows(glow_count);
  for (uint32_t i = 0; i < material_count; ++i) FlightMaterial(model->materials[i], &materials[i]);
  for (uint32_t i = 0; i < component_count; ++i) {
    const OstrelFlightComponent& c = model->components[i];
    components[i] = {};
    components[i].mesh_type = c.meshType;
    components[i].has_rotation = c.hasRotation;
    std::memcpy(components[i].pivot, c.pivot, sizeof c.pivot);
    std::memcpy(components[i].rotation_axis, c.rotationAxis, sizeof c.rotationAxis);
  }
  for (uint32_t i = 0; i < glow_count; ++i) FlightGlow(model->engineGlows[i], &glows[i]);
  OstrelSceneMeshData data = {};
  data.vertices = model->vertices;
  data.vertex_count = model->vertexCount;
  data.indices = model->indices;
  data.index_count = model->indexCount;
  data.opaque_count = model->opaqueCount;
  data.mask_start = model->maskFirst, data.mask_count = model->maskCount;
  data.blend_start = model->blendFirst, data.blend_count = model->blendCount;
  for (uint32_t i = 0; i < 4; ++i) data.atlases[i] = {model->atlases[i].data, model->atlases[i].size};
  data.material_count = material_count;
  data.materials = materials.data();
  // The model's table is [primitive * slots + variant]: one row of slots per
  // primitive, which the mesh reads as `variant_rows` entries per material
  // column.
  data.declared_variant_count = model->variantCount;
  // Without a primitive table both counts are zero, and the mesh gets a single row of four
  // 0xFFFFFFFF entries.
  data.variant_rows = model->primitiveMaterials ? model->variantSlots : 0;
  data.variant_materials = model->primitiveMaterials ? model->primitiveCount : 0;
  data.variant_table = model->primitiveMaterials;
  data.component_count = component_count;
  data.components = components.data();
  data.engine_glow_count = glow_count;
  data.engine_glows = glows.data();
  std::memcpy(data.bounds, model->boundsMin, 12);
  std::memcpy(data.bounds + 3, model->boundsMax, 12);
  // The ranges, indices and atlases are passed on as the model has them, because this call
  // validates them.
  return OstrelScene_MeshCreate(cb, &data, name, status);
}
