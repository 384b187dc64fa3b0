// The flight model record: what the model conversion hands to the rest of
// the program. The mesh half (vertices, 16-bit indices in opaque, mask and
// blend ranges, materials with variants, the per-primitive material table
// and four KTX2 atlases) becomes a GPU mesh; the semantics half (components
// with their boxes, rotation frames, collision triangles and hardpoints,
// engine glows, model bounds, the bridge component) carries the flight
// meaning of each part of a craft.
//
// Everything is in the model frame: a glTF world point (x, y, z) lies at
// (-x, -z, y); OPT data enters unrotated, lengths scaled by 1/40.96 and
// stored unit axes by 1/32,768.
//
// Builders create the record zeroed and leave it all zero on failure. Every
// array is owned by the record, allocated with the C allocator, and released
// only by the calls below.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t OSTREL_FLIGHT_MAX_COMPONENTS = 50;
inline constexpr uint32_t OSTREL_FLIGHT_MAX_MATERIALS = 128;
inline constexpr uint32_t OSTREL_FLIGHT_ATLAS_COUNT = 4;  // base colour, normal, metallic-roughness, emissive
inline constexpr uint32_t OSTREL_FLIGHT_NO_MATERIAL = 0xFFFFFFFFu;

enum OstrelFlightAlphaMode : uint32_t {
  OSTREL_FLIGHT_ALPHA_OPAQUE = 0,
  OSTREL_FLIGHT_ALPHA_MASK = 1,
  OSTREL_FLIGHT_ALPHA_BLEND = 2,
};

enum OstrelFlightEmissiveMode : uint32_t {
  OSTREL_FLIGHT_EMISSIVE_DEFAULT = 0,
  OSTREL_FLIGHT_EMISSIVE_LEGACY_SRGB_SRCALPHA = 1,
};

// Crosses to the GPU unchanged.
struct OstrelFlightVertex {
  float position[3];
  float normal[3];
  float tangent[4];  // xyz, then handedness
  float texCoord[2];
  float component;  // the component index as a float value
  uint32_t primitive;  // row of the primitive material table
};
static_assert(sizeof(OstrelFlightVertex) == 56, "flight vertex stride");
static_assert(offsetof(OstrelFlightVertex, normal) == 12, "flight vertex layout");
static_assert(offsetof(OstrelFlightVertex, tangent) == 24, "flight vertex layout");
static_assert(offsetof(OstrelFlightVertex, texCoord) == 40, "flight vertex layout");
static_assert(offsetof(OstrelFlightVertex, component) == 48, "flight vertex layout");
static_assert(offsetof(OstrelFlightVertex, primitive) == 52, "flight vertex layout");

// A texture transform of all zeros: the material samples nothing from that
// atlas.
struct OstrelFlightMaterial {
  float baseColorFactor[4];
  float emissiveFactor[3];
  float emissiveStrength;
  float metallicFactor;
  float roughnessFactor;
  uint32_t doubleSided;
  uint32_t alphaMode;  // OstrelFlightAlphaMode
  float alphaCutoff;
  uint32_t emissiveMode;  // OstrelFlightEmissiveMode
  float baseColorTransform[4];  // offset x, offset y, scale x, scale y
  float normalTransform[4];
  float metallicRoughnessTransform[4];
  float emissiveTransform[4];
};

// The values that stand before a glTF material is applied.
OstrelFlightMaterial Ostrel_FlightMaterialDefaults(void);

struct OstrelFlightTriangle {
  uint32_t vertex[3];
  float normal[3];
};

struct OstrelFlightHardpoint {
  uint32_t type;
  float position[3];
};

struct OstrelFlightComponent {
  uint32_t meshType;  // 7: a bridge
  uint32_t explosionFlags;
  int32_t targetId;
  float target[3];
  uint8_t hasDescriptor;
  float span[3];
  float center[3];
  float boundsMin[3];
  float boundsMax[3];
  uint8_t hasRotation;
  float pivot[3];
  float rotationAxis[3];
  float directionAxis[3];
  float upAxis[3];
  uint32_t vertexCount;
  float* vertices;  // collision vertices, 3 floats each
  uint32_t triangleCount;
  OstrelFlightTriangle* triangles;
  float meshMin[3];
  float meshMax[3];
  float meshSize[3];
  float meshCenter[3];
  uint32_t hardpointCount;
  OstrelFlightHardpoint* hardpoints;
  uint32_t firstEngineGlow;
  uint32_t engineGlowCount;
};

struct OstrelFlightEngineGlow {
  float position[3];
  float look[3];
  float up[3];
  float right[3];
  float sizeRight;
  float sizeUp;
  float sizeLook;  // negative when mirrored along the look axis
  float coreColor[4];
  float outerColor[4];
  uint32_t component;
  uint8_t enabled;
};

struct OstrelFlightAtlas {
  uint8_t* data;  // one KTX2 file
  uint64_t size;
};

struct OstrelFlightModel {
  // Mesh half.
  OstrelFlightVertex* vertices;
  uint32_t vertexCount;
  uint16_t* indices;
  uint32_t indexCount;
  uint32_t opaqueCount;  // [0, opaqueCount)
  uint32_t maskFirst;    // = opaqueCount
  uint32_t maskCount;
  uint32_t blendFirst;  // = maskFirst + maskCount
  uint32_t blendCount;  // blendFirst + blendCount = indexCount
  OstrelFlightAtlas atlases[OSTREL_FLIGHT_ATLAS_COUNT];
  uint32_t materialCount;
  OstrelFlightMaterial* materials;
  uint32_t variantCount;
  uint32_t variantSlots;  // max(1, variantCount)
  uint32_t primitiveCount;
  // primitiveCount x variantSlots: [primitive * slots + v] is the material of
  // variant v, OSTREL_FLIGHT_NO_MATERIAL for none.
  uint32_t* primitiveMaterials;
  // Semantics half.
  uint32_t componentCount;
  OstrelFlightComponent* components;
  uint32_t engineGlowCount;
  OstrelFlightEngineGlow* engineGlows;  // grouped by component
  float boundsMin[3];
  float boundsMax[3];
  float largestExtent;
  int32_t bridgeComponent;  // the first component of meshType 7, -1 for none
};

// Helpers of the builders of the semantics half.
// Grows the box by a point; `first` starts the box at the point.
void Ostrel_FlightBoundsInclude(float low[3], float high[3], const float point[3], bool first);
// Mesh size and centre of a component from its mesh box.
void Ostrel_FlightComponentMeshExtent(OstrelFlightComponent* component);
// The largest of the three extents of the model bounds.
void Ostrel_FlightModelLargestExtent(OstrelFlightModel* model);

// Releases the mesh half and zeroes its fields; the semantics stay readable.
void Ostrel_FlightModelReleaseRenderData(OstrelFlightModel* model);
// Releases everything and zeroes the record; an all-zero record and null
// are accepted.
void Ostrel_FlightModelFree(OstrelFlightModel* model);
