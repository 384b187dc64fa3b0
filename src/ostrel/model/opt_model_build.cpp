/*
 * Builds a flight model from OPT bytes in two halves that meet in one OstrelFlightModel. The bytes
 * are parsed to a tree, the tree is converted to an in-memory glTF, and the components, glows and
 * bounds are filled straight from the tree. The cook then pulls decoded images through one
 * callback and hands its result to another, which checks it against the component count and has
 * the mesh builder add the rest. The semantics must therefore come before the cook. Both callbacks
 * share a context that lives on the entry function's stack.
 */
#include "ostrel/model/opt_model_build.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/model/gltf_cook.h"
#include "ostrel/model/gltf_mesh.h"
#include "ostrel/model/opt_gltf.h"

namespace {

constexpr float kUnit = OSTREL_OPT_UNIT_SCALE;
constexpr float kAxis = OSTREL_OPT_AXIS_SCALE;

struct OstrelOptCookContext {
  const OptGltf* handle;
  OstrelFlightModel* model;
  const char* name;
  // Lets the entry function tell a result the consumer refused from a cook that failed elsewhere.
  uint8_t contractFailed;
};

void scaled(const float* in, float factor, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = in[i] * factor;
}


// A packed colour: byte 2 red, 1 green, 0 blue, 3 alpha.
void unpack_colour(uint32_t packed, float* out) {
  // A value of 0xFF804020 gives red 128 / 255, about 0.50, green 64 / 255, about 0.25, blue 32 /
  // 255, about 0.13, and alpha 1.
  out[0] = (float)((packed >> 16) & 0xFF) / 255.0f;
  out[1] = (float)((packed >> 8) & 0xFF) / 255.0f;
  out[2] = (float)(packed & 0xFF) / 255.0f;
  out[3] = (float)((packed >> 24) & 0xFF) / 255.0f;
}

// A NaN would slip through the range comparisons, which are false for it, so each float is tested
// with isfinite first. Duplicate override names are not looked for here.
bool options_valid(const OstrelOptBuildOptions* o) {
  if (!std::isfinite(o->smoothingAngle) || o->smoothingAngle < 0.0f || o->smoothingAngle > 180.0f) return false;
  if (!std::isfinite(o->emissiveMultiplier) || o->emissiveMultiplier < 0.0f) return false;
  if (o->alphaOverrideCount == 0) return true;
  if (!o->alphaOverrides) return false;
  for (uint64_t i = 0; i < o->alphaOverrideCount; ++i) {
    const OstrelOptAlphaOverride& a = o->alphaOverrides[i];
    if (!a.textureName || !a.textureName[0] || a.mode > 2 || !std::isfinite(a.value) || a.value < 0.0f ||
        a.value > 1.0f)
      return false;
  }
  return true;
}

// The collision mesh of one component: the mesh's vertices and LOD 0's
// faces, a quad as two triangles that keep the face's normal.
bool build_collision(const OstrelOptMesh& mesh, OstrelFlightComponent* c) {
  // A mesh without a usable LOD 0 fails the whole model, not just its own component, because the
  // caller gives up on false.
  if (mesh.lodCount < 1 || !mesh.lods || mesh.lods[0].faceGroupCount < 1 || !mesh.lods[0].faceGroups) return false;
  const OstrelOptLod& lod = mesh.lods[0];
  // A first pass counts the triangles so the array can be allocated at its exact size: ten quads
  // and four triangles make 24. A fourth index below zero marks a triangle, and the filling pass
  // must use the same test or it could run past the array.
  uint64_t triangles = 0;
  for (int32_t g = 0; g < lod.faceGroupCount; ++g)
    for (int32_t f = 0; f < lod.faceGroups[g].faceCount; ++f) triangles += lod.faceGroups[g].faces[f].vertex[3] >= 0 ? 2 : 1;
  const uint32_t vertices = mesh.vertexCount > 0 ? (uint32_t)mesh.vertexCount : 0;
  if (triangles == 0 || vertices == 0 || !mesh.vertices || triangles > UINT32_MAX) return false;
  c->vertices = (float*)std::malloc((size_t)vertices * 3 * sizeof(float));
  c->triangles = (OstrelFlightTriangle*)std::malloc((size_t)triangles * sizeof(OstrelFlightTriangle));
  // What was allocated stays attached to the component on failure, here and below, and is left for
  // Ostrel_FlightModelFree.
  if (!c->vertices || !c->triangles) return false;
  c->vertexCount = vertices;
  for (uint32_t v = 0; v < vertices; ++v) {
    scaled(mesh.vertices + (size_t)v * 3, kUnit, c->vertices + (size_t)v * 3);
    Ostrel_FlightBoundsInclude(c->meshMin, c->meshMax, c->vertices + (size_t)v * 3, v == 0);
  }
  uint32_t t = 0;
  for (int32_t g = 0; g < lod.faceGroupCount; ++g)
    for (int32_t f = 0; f < lod.faceGroups[g].faceCount; ++f) {
      const OstrelOptFace& face = lod.faceGroups[g].faces[f];
      const int corners = face.vertex[3] >= 0 ? 4 : 3;
      // Checked before the face is written, so no stored triangle refers to a vertex outside the
      // array.
      for (int k = 0; k < corners; ++k)
        if (face.vertex[k] < 0 || (uint32_t)face.vertex[k] >= vertices) return false;
      // A quad with corners 10, 11, 12, 13 becomes 10, 11, 12 and 10, 12, 13, which keeps its
      // winding.
      const int fan[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (int tri = 0; tri < (corners == 4 ? 2 : 1); ++tri, ++t) {
        for (int k = 0; k < 3; ++k) c->triangles[t].vertex[k] = (uint32_t)face.vertex[fan[tri][k]];
        std::memcpy(c->triangles[t].normal, face.faceNormal, sizeof c->triangles[t].normal);
      }
    }
  c->triangleCount = t;
  Ostrel_FlightComponentMeshExtent(c);
  return true;
}

int opt_model_image_provider(void* context, int image, OstrelGltfImageView* out_view) {
  const OstrelOptCookContext* ctx = (const OstrelOptCookContext*)context;
  OstrelGltfImageView view{};
  if (!OptGltf_ImageView(ctx->handle, image, &view)) return 0;
  *out_view = view;
  return 1;
}

// The cooked glTF must keep the shape the semantics were built for: one
// root whose children are the components, one per OPT mesh.
int opt_model_consumer(void* context, const OstrelGltfDocument* data) {
  OstrelOptCookContext* ctx = (OstrelOptCookContext*)context;
  const int scene = data->defaultScene;
  const bool shaped = scene >= 0 && (size_t)scene < data->scenes.size() &&
                      data->scenes[(size_t)scene].nodes.size() == 1;
  if (shaped) {
    const int root = data->scenes[(size_t)scene].nodes[0];
    if (root >= 0 && (size_t)root < data->nodes.size() &&
        data->nodes[(size_t)root].children.size() == ctx->model->componentCount &&
        Ostrel_GltfMeshBuildData(data, ctx->name, ctx->model))
      return 1;
  }
  // Set for a wrong shape and for a failed mesh build alike.
  ctx->contractFailed = 1;
  return 0;
}

}  // namespace

int opt_model_native_semantics(const OstrelOptModel* opt, OstrelFlightModel* model) {
  if (!opt || !model || opt->meshCount < 1 || !opt->meshes) return 0;
  // The glows of all meshes go into one shared array. Negative counts add nothing here, and the
  // loop below treats them the same way, so the running index stays within the allocation.
  uint64_t glow_total = 0;
  for (int32_t i = 0; i < opt->meshCount; ++i)
    glow_total += opt->meshes[i].engineGlowCount > 0 ? (uint64_t)opt->meshes[i].engineGlowCount : 0;
  // Zero is a valid component index, so a model without a bridge needs -1.
  model->bridgeComponent = -1;
  model->components = (OstrelFlightComponent*)std::calloc((size_t)opt->meshCount, sizeof(OstrelFlightComponent));
  if (!model->components) return 0;
  model->componentCount = (uint32_t)opt->meshCount;
  if (glow_total) {
    model->engineGlows = (OstrelFlightEngineGlow*)std::calloc((size_t)glow_total, sizeof(OstrelFlightEngineGlow));
    if (!model->engineGlows) return 0;
  }
  for (int32_t i = 0; i < opt->meshCount; ++i) {
    const OstrelOptMesh& mesh = opt->meshes[i];
    OstrelFlightComponent* c = &model->components[i];
    // Without a descriptor the zeroed fields stand, and meshType 0 is the one named Default.
    if (mesh.hasDescriptor) {
      const OstrelOptDescriptor& d = mesh.descriptor;
      c->meshType = (uint32_t)d.meshType;
      c->explosionFlags = d.explosionFlags;
      c->targetId = d.targetId;
      scaled(d.target, kUnit, c->target);
      c->hasDescriptor = 1;
      scaled(d.span, kUnit, c->span);
      scaled(d.center, kUnit, c->center);
      scaled(d.boundsMin, kUnit, c->boundsMin);
      scaled(d.boundsMax, kUnit, c->boundsMax);
    }
    if (mesh.hasRotationScale) {
      const OstrelOptRotationScale& r = mesh.rotationScale;
      c->hasRotation = 1;
      scaled(r.pivot, kUnit, c->pivot);
      scaled(r.rotationAxis, kAxis, c->rotationAxis);
      scaled(r.directionAxis, kAxis, c->directionAxis);
      scaled(r.upAxis, kAxis, c->upAxis);
    }
    if (mesh.hardpointCount > 0 && mesh.hardpoints) {
      c->hardpoints = (OstrelFlightHardpoint*)std::malloc((size_t)mesh.hardpointCount * sizeof(OstrelFlightHardpoint));
      if (!c->hardpoints) return 0;
      c->hardpointCount = (uint32_t)mesh.hardpointCount;
      for (int32_t h = 0; h < mesh.hardpointCount; ++h) {
        c->hardpoints[h].type = (uint32_t)mesh.hardpoints[h].type;
        scaled(mesh.hardpoints[h].position, kUnit, c->hardpoints[h].position);
      }
    }
    // Has to run before the model bounds are widened below, as it fills meshMin and meshMax.
    if (!build_collision(mesh, c)) return 0;
    // Start of this mesh's run in the shared array: meshes with 2, 0 and 3 glows start at 0, 2 and
    // 2.
    c->firstEngineGlow = model->engineGlowCount;
    c->engineGlowCount = mesh.engineGlowCount > 0 ? (uint32_t)mesh.engineGlowCount : 0;
    for (uint32_t g = 0; g < c->engineGlowCount; ++g) {
      const OstrelOptEngineGlow& in = mesh.engineGlows[g];
      OstrelFlightEngineGlow* out = &model->engineGlows[model->engineGlowCount++];
      scaled(in.position, kUnit, out->position);
      // The directions are copied as stored; the position and the three sizes are lengths and take
      // the unit scale.
      std::memcpy(out->look, in.look, sizeof out->look);
      std::memcpy(out->up, in.up, sizeof out->up);
      std::memcpy(out->right, in.right, sizeof out->right);
      out->sizeRight = in.size[0] * kUnit;
      out->sizeUp = in.size[1] * kUnit;
      out->sizeLook = in.size[2] * kUnit;
      unpack_colour(in.coreColor, out->coreColor);
      unpack_colour(in.outerColor, out->outerColor);
      out->component = (uint32_t)i;
      out->enabled = in.disabled == 0 ? 1 : 0;
    }
    // Type 7 is Bridge in opt_mesh_type_name. The first such mesh wins.
    if (c->meshType == 7 && model->bridgeComponent < 0) model->bridgeComponent = i;
    Ostrel_FlightBoundsInclude(model->boundsMin, model->boundsMax, c->meshMin, i == 0);
    Ostrel_FlightBoundsInclude(model->boundsMin, model->boundsMax, c->meshMax, false);
  }
  Ostrel_FlightModelLargestExtent(model);
  return 1;
}

int Ostrel_OptModelBuildMemory(const void* bytes, size_t size, const char* name, const OstrelOptBuildOptions* options,
                               OstrelFlightModel* model, OstrelDecodeError* error) {
  // Cleared before the arguments are checked, so the caller gets a zeroed model even when they are
  // refused.
  if (model) std::memset(model, 0, sizeof *model);
  if (error) OstrelDecodeError_Set(error, 0, "%s", "");
  if (!bytes || size == 0 || !name || !name[0] || !model || !options || !options_valid(options)) {
    OstrelDecodeError_Set(error, OSTREL_OPT_BUILD_INVALID, "invalid OPT build arguments");
    return 0;
  }
  char message[OSTREL_OPT_MESSAGE_BYTES] = "";
  OstrelOptModel* opt = opt_load_memory(bytes, size, message);
  if (!opt) {
    OstrelDecodeError_Set(error, OSTREL_OPT_BUILD_PARSE, "%s", message);
    return 0;
  }
  // The overrides are only read during the conversion, so the caller's
  // array is handed on as it is.
  OptGltfOptions conversion{};
  conversion.smoothingAngle = options->smoothingAngle;
  conversion.repairNormals = 1;
  conversion.emissive = options->emissive;
  conversion.alphaOverrides = options->alphaOverrides;
  conversion.alphaOverrideCount = options->alphaOverrideCount;
  OptGltf* handle = nullptr;
  char conversion_message[OSTREL_GLTF_MESSAGE_BYTES] = "";
  if (!OptGltf_BuildMemory(opt, name, &conversion, &handle, conversion_message)) {
    opt_free(opt);
    OstrelDecodeError_Set(error, OSTREL_OPT_BUILD_CONVERSION, "%s", conversion_message);
    return 0;
  }
  const bool semantics = opt_model_native_semantics(opt, model) != 0;
  int cooked = 0;
  OstrelOptCookContext context{handle, model, name, 0};
  if (semantics) {
    OstrelGltfCookOptions cook;
    ostrel_gltf_cook_default_options(&cook);
    cook.outputMode = 1;  // RGBA8 atlases: the renderer's road, no block encoding
    cook.zstd = 0;
    cooked = ostrel_gltf_cook_data(OptGltf_Data(handle), name, opt_model_image_provider, &context,
                                   opt_model_consumer, &context, &cook);
  }
  // The cook reads images through the handle, so it can be freed only now. Both objects go before
  // the results are checked, which leaves the failure paths below just the model to release.
  OptGltf_Free(handle);
  opt_free(opt);
  if (!semantics) {
    Ostrel_FlightModelFree(model);
    OstrelDecodeError_Set(error, OSTREL_OPT_BUILD_MODEL, "could not build OPT native semantics");
    return 0;
  }
  if (!cooked) {
    Ostrel_FlightModelFree(model);
    OstrelDecodeError_Set(error, OSTREL_OPT_BUILD_MODEL, "%s",
                          context.contractFailed ? "converted OPT has an invalid OSTREL_flight_model contract"
                                                 : "in-memory OPT texture cooking failed");
    return 0;
  }
  if (options->emissive) {
    // Runs after the mesh builder, on the finished materials: a strength of 1 with a multiplier of
    // 2.5 becomes 2.5. A material where either transform value is not positive keeps its strength.
    for (uint32_t m = 0; m < model->materialCount; ++m) {
      OstrelFlightMaterial& material = model->materials[m];
      if (material.emissiveTransform[2] > 0.0f && material.emissiveTransform[3] > 0.0f)
        material.emissiveStrength *= options->emissiveMultiplier;
    }
  }
  return 1;
}
