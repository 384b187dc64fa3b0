/*
 * Holds the helpers that fill in default material values and boxes, and the two calls that release
 * a model. Release can be staged: the render data may go early, and the full free later runs that
 * step again, harmlessly, because its pointers were nulled.
 */
#include "ostrel/model/flight_model.h"

#include <cstdlib>
#include <cstring>

OstrelFlightMaterial Ostrel_FlightMaterialDefaults(void) {
  OstrelFlightMaterial material;
  // Zero is meaningful here: opaque alpha, the default emissive mode, and transforms that sample
  // no atlas.
  std::memset(&material, 0, sizeof material);
  for (float& f : material.baseColorFactor) f = 1.0f;
  material.emissiveStrength = 1.0f;
  material.roughnessFactor = 1.0f;
  material.alphaCutoff = 0.5f;
  return material;
}

// With `first` set the old box values are never read, so the box may start uninitialised.
void Ostrel_FlightBoundsInclude(float low[3], float high[3], const float point[3], bool first) {
  for (int i = 0; i < 3; ++i) {
    low[i] = first || point[i] < low[i] ? point[i] : low[i];
    high[i] = first || point[i] > high[i] ? point[i] : high[i];
  }
}

void Ostrel_FlightComponentMeshExtent(OstrelFlightComponent* c) {
  for (int i = 0; i < 3; ++i) {
    c->meshSize[i] = c->meshMax[i] - c->meshMin[i];
    c->meshCenter[i] = (c->meshMax[i] + c->meshMin[i]) * 0.5f;
  }
}

// Run it once the bounds are final. Starting from zero keeps an inverted box from giving a
// negative result.
void Ostrel_FlightModelLargestExtent(OstrelFlightModel* model) {
  model->largestExtent = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float extent = model->boundsMax[i] - model->boundsMin[i];
    model->largestExtent = extent > model->largestExtent ? extent : model->largestExtent;
  }
}

void Ostrel_FlightModelReleaseRenderData(OstrelFlightModel* model) {
  if (!model) return;
  std::free(model->vertices);
  std::free(model->indices);
  for (OstrelFlightAtlas& atlas : model->atlases) std::free(atlas.data);
  std::free(model->materials);
  std::free(model->primitiveMaterials);
  model->vertices = nullptr;
  model->vertexCount = 0;
  model->indices = nullptr;
  model->indexCount = 0;
  model->opaqueCount = model->maskFirst = model->maskCount = model->blendFirst = model->blendCount = 0;
  std::memset(model->atlases, 0, sizeof model->atlases);
  model->materialCount = 0;
  model->materials = nullptr;
  model->variantCount = model->variantSlots = model->primitiveCount = 0;
  model->primitiveMaterials = nullptr;
}

void Ostrel_FlightModelFree(OstrelFlightModel* model) {
  if (!model) return;
  Ostrel_FlightModelReleaseRenderData(model);
  // The arrays inside each component go before the array that holds their pointers.
  for (uint32_t i = 0; model->components && i < model->componentCount; ++i) {
    std::free(model->components[i].vertices);
    std::free(model->components[i].triangles);
    std::free(model->components[i].hardpoints);
  }
  std::free(model->components);
  std::free(model->engineGlows);
  std::memset(model, 0, sizeof *model);
}
