// Course and station object models for the flight tests: mesh i of a
// type's model is a box given by its corners and centre, written as an OPT
// model and loaded by the model runtime, so that the course and the station
// read their parts, test their hits and draw where the program does.
//
// A mesh may be given a look: one solid colour per switch variant (the
// mesh's texture is a switch between them, as the renderer's variant picks
// it), and a colour for a second level of detail that every depth past 1
// chooses unless the first one is forced. A mesh without a look has no
// texture and shows nothing in a picture. Every mesh keeps its faces in two
// lists: the faces across z first, then the four sides (the second face
// group of a mesh, which the battle station's vent counts as its target).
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

// A 5-6-5 colour.
constexpr uint16_t Rgb565(int r, int g, int b) { return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

struct CourseLook {
  std::vector<uint16_t> variants;  // 5-6-5 colours, variant 0 first
  uint16_t far = 0;                // the second level's colour; 0: one level
};
using CourseLooks = std::map<std::pair<int, int>, CourseLook>;
// Mesh types by (type, mesh); a mesh left out is of mesh type 1.
using CourseKinds = std::map<std::pair<int, int>, int32_t>;

class CourseModels {
 public:
  CourseModels() = default;
  CourseModels(const CourseModels&) = delete;
  CourseModels& operator=(const CourseModels&) = delete;
  ~CourseModels() { Free(); }

  // Loads one model per type the boxes name, meshes 0 to the highest one
  // named (a mesh left out is an empty box at the origin), and makes them
  // the types' models where the program keeps them (the loaded models and
  // the type table, bound as the model meshes' types). Load after the
  // display's depth is set: the textures follow it. Returns false when a
  // model does not load.
  bool Load(const CourseBoxes& boxes, const CourseLooks& looks = {}, const CourseKinds& kinds = {});
  // Frees the models and puts back the types' entries and binding.
  void Free();

 private:
  struct Saved {
    int type;
    uint16_t model;
    KsModelTypeInfo row;
  };
  std::vector<Saved> saved_;
  ModelMeshTypes saved_types_ = {};
  bool bound_ = false;
  std::vector<uint16_t> sources_;
};

}  // namespace vantis_test
