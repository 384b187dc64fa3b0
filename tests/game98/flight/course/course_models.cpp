#include "course_models.h"

#include <algorithm>

#include "game98/opt/ks_opt.h"
#include "game98/opt/opt_model.h"
#include "port/services/legacy_services.h"
#include "support/opt_writer.h"

namespace vantis_test {

bool CourseModels::Load(const CourseBoxes& boxes) {
  Free();
  std::map<int, int> highest;
  for (const auto& [key, box] : boxes) highest[key.first] = std::max(highest[key.first], key.second);
  for (const auto& [type, last] : highest) {
    OptModelSpec spec;
    for (int mesh = 0; mesh <= last; ++mesh) {
      OptMeshSpec part = OptBoxSpec().meshes[0];
      const auto found = boxes.find({type, mesh});
      const GateMeshBox box = found == boxes.end() ? GateMeshBox{} : found->second;
      for (OptVec3& v : part.vertices)
        v = {(float)(v.x < 0 ? box.min[0] : box.max[0]), (float)(v.y < 0 ? box.min[1] : box.max[1]),
             (float)(v.z < 0 ? box.min[2] : box.max[2])};
      spec.meshes.push_back(part);
    }
    const std::vector<uint8_t> file = OptWriteOptimized(spec);
    int version = 0;
    uint32_t size = 0;
    const uint16_t source = KsOpt_ReadMemory(file.data(), file.size(), "course.opt", &version, &size);
    if (!source) return false;
    sources_.push_back(source);
    models_[type] = OptModel_CreateRuntimeHandle(source);
    if (!models_[type]) return false;
    rows_[type].flags = MODEL_TYPES_OPT;
  }
  ModelMesh_ClearCaches();
  ModelMesh_BindTypes(&types_);
  return true;
}

void CourseModels::Free() {
  ModelMesh_BindTypes(nullptr);
  ModelMesh_ClearCaches();
  for (uint16_t& model : models_)
    if (model) Memory_FreeHandle(model), model = 0;
  for (uint16_t source : sources_) Memory_FreeHandle(source);
  sources_.clear();
  for (KsModelTypeInfo& row : rows_) row = {};
}

}  // namespace vantis_test
