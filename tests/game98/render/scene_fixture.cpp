#include "scene_fixture.h"

#include <cstdio>

#include "port/session/port.h"
#include "port/session/startup.h"
#include "support/ostrel_fixture.h"

namespace vantis_test {

std::vector<std::string> ScenePools::calls_;
RenderSceneDevice ScenePools::device_ = {};
std::vector<D3DTLVERTEX> ScenePools::submittedVertices_;
std::vector<Std3DTriangle> ScenePools::submittedTriangles_;

RenderSceneDevice EmulatedDevice() {
  RenderSceneDevice device = {};
  device.maxVertices = 65536;
  device.executeBufferBytes = 65536;
  return device;
}

void ScenePools::SetUp() {
  ResetOstrelState();
  calls_.clear();
  submittedVertices_.clear();
  submittedTriangles_.clear();
  device_ = {};
}

void ScenePools::TearDown() {
  RenderScene_UnlockBuffers();
  RenderScene_FreeBuffers();
  RenderScene_BindDirect3D(nullptr);
  RenderScene_BindRaster(nullptr);
  RenderScene_BindPicture(nullptr);
  g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 0;
  g_flightAuxBuffer = nullptr;
  g_viewportSpanMaskOffset = 0;
  g_useHardware3D = 0;
  g_powerVrBeginScenePending = 1;
  g_sceneFlushDrawTargetMarkers = 0;
  g_projScaleInt = 512;
  g_d3dVertexCount = g_d3dIndexCount = 0;
  g_quitRequested = 0;
  SetFlightViewport(0, 0, 0, 0);
  ResetOstrelState();
}

void ScenePools::Allocate(int32_t edges, int32_t vertices, uint16_t width, uint16_t height) {
  RenderScene_RaiseCapacities(edges, vertices);
  RenderScene_AllocateBuffers();
  SetFlightViewport(width, height, 0, 0);
}

void ScenePools::RecordDirect3D(const RenderSceneDevice& device) {
  device_ = device;
  RenderSceneDirect3DLinks links = {};
  links.device = [](RenderSceneDevice* out) { *out = device_; };
  links.start_scene = [] { calls_.push_back("start"); };
  links.end_scene = [] { calls_.push_back("end"); };
  links.lock_execute_buffer = [] {
    calls_.push_back("lock");
    return 1;
  };
  links.add_vertices = [](const D3DTLVERTEX* vertices, int32_t count) {
    calls_.push_back("vertices " + std::to_string(count));
    submittedVertices_.assign(vertices, vertices + count);
    return 1;
  };
  links.begin_instructions = [] {
    calls_.push_back("begin");
    return 1;
  };
  links.add_triangles = [](const Std3DTriangle* triangles, int32_t count) {
    calls_.push_back("triangles " + std::to_string(count));
    submittedTriangles_.assign(triangles, triangles + count);
    return 1;
  };
  links.execute_buffer = [] {
    calls_.push_back("execute");
    return 1;
  };
  links.clear_z_buffer = [] { calls_.push_back("clear z"); };
  links.flush_texture_cache = [] { calls_.push_back("flush textures"); };
  links.opaque_texture = [](int32_t w, int32_t h, const uint16_t*, const uint8_t*) {
    calls_.push_back("opaque " + std::to_string(w) + "x" + std::to_string(h));
    return (Std3DTextureCacheEntry*)(uintptr_t)(0x1000 + w);
  };
  links.colour_key_texture = [](int32_t w, int32_t h, const uint16_t*, const uint8_t*) {
    calls_.push_back("key " + std::to_string(w) + "x" + std::to_string(h));
    return (Std3DTextureCacheEntry*)(uintptr_t)(0x2000 + w);
  };
  RenderScene_BindDirect3D(&links);
}

}  // namespace vantis_test
