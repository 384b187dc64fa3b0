// The flight model from glTF: reads a glTF 2.0 asset whose nodes carry the
// "OSTREL_flight_model" extension (the flight-model contract: one default
// scene, one root of role "model", its children the components, their
// children hardpoints and engine glows) and builds an OstrelFlightModel:
// the semantics half from the extension, the mesh half through the glTF
// mesh builder. All or nothing: a failed build leaves the record all zero.
//
// Failures log "[flight_model] ..." through SDL's plain log. Main thread
// only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/model/flight_model.h"
#include "ostrel/model/gltf.h"

enum : int32_t {
  OSTREL_FLIGHT_ROLE_NONE = 0,  // no extension
  OSTREL_FLIGHT_ROLE_MODEL = 1,
  OSTREL_FLIGHT_ROLE_COMPONENT = 2,
  OSTREL_FLIGHT_ROLE_HARDPOINT = 3,
  OSTREL_FLIGHT_ROLE_ENGINE_GLOW = 4,
  OSTREL_FLIGHT_ROLE_INVALID = 5,  // not an object, or no role of the four
};

int32_t Ostrel_FlightNodeRole(const tinygltf::Node& node);

// Builds from a parsed document (owned by the caller); `name` is used in
// messages only.
int Ostrel_FlightModelBuildData(const OstrelGltfDocument* data, const char* name, OstrelFlightModel* model);
// Parses GLB or .gltf bytes on the memory road (external and data-URI
// buffers refused) and builds; the name must not be empty.
int Ostrel_FlightModelBuildMemory(const void* bytes, size_t size, const char* name, OstrelFlightModel* model);
// Parses a file, its buffers read from its folder (URIs that leave it are
// refused), and builds with the path as name.
int Ostrel_FlightModelBuild(const char* path, OstrelFlightModel* model);
