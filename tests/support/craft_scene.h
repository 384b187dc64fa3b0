// A flight scene of built craft for the scene renderer's benchmarks and
// whole-picture tests: one craft model written as an OPT file and built
// into its runtime model (a lathed hull of two levels of detail, 288 quads
// near and 72 far, and two box wings, textured with a chained 64 x 64
// checker of red and blue squares whose texture axes agree with the texture
// coordinates), bound as object type 1, and `count` craft placed ten each at
// depths 300, 3,000 and 30,000 in the first object slots, each turned its
// own way. The picture's pools are allocated for a 640 x 480 viewport with
// a cockpit mask that covers both sides of the 120 lowest rows. Build it
// after the display's depth is set: the model's textures follow it. Its
// end frees the models and pools and clears what it set.
#pragma once
#include <cstdint>
#include <vector>

#include "game98/opt/model_mesh.h"
#include "game98/world/flightobj.h"
#include "support/opt_writer.h"

namespace vantis_test {

// Registers the flight's picture steps (its bitmap queue and its objects'
// lights) and the mission's backdrop lists with the renderer, as the
// program does at start.
void BindFlightPicture();
// Registers the renderer's own entries with the model loader (its pools'
// capacities, the flight palette and its 16-bit colours, the hardware
// filter, the mission palette, the paletted shade table), as the program
// does at start.
void BindModelRenderer();

// The craft model the scene is made of, as the OPT writer takes it.
OptModelSpec CraftModelSpec(void);

class CraftScene {
 public:
  explicit CraftScene(int count = 30);
  ~CraftScene();
  CraftScene(const CraftScene&) = delete;
  CraftScene& operator=(const CraftScene&) = delete;

  bool ok() const { return ok_; }
  // The picture's set-up and every craft (only craft `only` when it is not
  // negative) drawn through the model walk; the pools stay locked for the
  // caller's face pass and unlock.
  void Queue(int only = -1);

 private:
  int count_;
  bool ok_ = false;
  uint16_t source_ = 0;
  uint16_t models_[MODEL_MESH_TYPES] = {};
  KsModelTypeInfo rows_[MODEL_MESH_TYPES] = {};
  ModelMeshTypes types_ = {};
  std::vector<uint8_t> mask_;
  std::vector<KsCraftState> craft_;
  std::vector<std::vector<int32_t>> rotations_;
};

}  // namespace vantis_test
