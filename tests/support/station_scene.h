// The battle station's picture for whole-picture tests: its two textures as
// ".rgb" files (the surface in two greys, the trench in thirds across: red,
// green and blue), and a scene that draws the station's surface and trench
// through the real picture pass, the built-in models and the software
// rasteriser: a model bound as object type 143 (the slot the built-in
// models borrow), the picture's pools for a 640 x 480 viewport without a
// cockpit, the flight camera installed as the world's camera, just above
// the trench and looking along it. Build it after the display's depth is
// set and the texture files are in storage: the textures follow the depth.
// Its end frees the models, the pools and the built-in textures and clears
// what it set.
#pragma once
#include <cstdint>
#include <vector>

#include "game98/opt/model_mesh.h"
#include "game98/world/flightobj.h"
#include "support/texture_files.h"

namespace vantis_test {

inline constexpr RgbTexel kStationSurfaceLight = {200, 200, 200}, kStationSurfaceDark = {120, 120, 120};
inline constexpr RgbTexel kStationWallMinusX = {248, 0, 0}, kStationFloor = {0, 248, 0},
                          kStationWallPlusX = {0, 0, 248};
inline constexpr const char* kStationSurfaceFile = "GRIMHOLDTEXTURE.RGB";
inline constexpr const char* kStationTrenchFile = "TRENCHTEXTURE.RGB";

// 64 x 64 texels: a checker of 8 x 8 blocks in the two greys.
std::vector<uint8_t> StationSurfaceTextureFile(void);
// 64 x 64 texels: columns 0-20 the wall at -x, 21-42 the floor, 43-63 the
// wall at +x.
std::vector<uint8_t> StationTrenchTextureFile(void);

class StationScene {
 public:
  // The camera at `height` over the trench's line, looking along +y.
  explicit StationScene(int32_t height = 2000);
  ~StationScene();
  StationScene(const StationScene&) = delete;
  StationScene& operator=(const StationScene&) = delete;

  bool ok() const { return ok_; }
  // The picture's set-up and the station's picture pass; the pools stay
  // locked for the caller's face pass and unlock.
  void Queue();

 private:
  bool ok_ = false;
  uint16_t source_ = 0;
  uint16_t models_[MODEL_MESH_TYPES] = {};
  KsModelTypeInfo rows_[MODEL_MESH_TYPES] = {};
  ModelMeshTypes types_ = {};
  std::vector<uint8_t> mask_;
  KsFlightObject saved_render_object_ = {};
};

}  // namespace vantis_test
