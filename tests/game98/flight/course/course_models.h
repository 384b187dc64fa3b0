// Course object models for the course tests: mesh i of a type's model is a
// box given by its corners and centre, written as an OPT model and loaded
// by the model runtime, so that the course reads its parts where the
// program reads them.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "game98/flight/course/gate.h"
#include "game98/opt/model_mesh.h"
#include "game98/world/model_types.h"

namespace vantis_test {

// Mesh boxes by (type, mesh).
using CourseBoxes = std::map<std::pair<int, int>, GateMeshBox>;

class CourseModels {
 public:
  CourseModels() = default;
  CourseModels(const CourseModels&) = delete;
  CourseModels& operator=(const CourseModels&) = delete;
  ~CourseModels() { Free(); }

  // Loads one model per type the boxes name, meshes 0 to the highest one
  // named (a mesh left out is an empty box at the origin), and makes them
  // the types' models. Returns false when a model does not load.
  bool Load(const CourseBoxes& boxes);
  void Free();

 private:
  uint16_t models_[MODEL_MESH_TYPES] = {};
  KsModelTypeInfo rows_[MODEL_MESH_TYPES] = {};
  ModelMeshTypes types_ = {models_, rows_};
  std::vector<uint16_t> sources_;
};

}  // namespace vantis_test
