// The software rasteriser's input as the scene's frame and the model walk
// hand it over: the picture's work pools (allocated and reset by the
// scene's own frame set-up), model textures in the runtime layout with
// their shade tables, faces given directly in screen space with their
// planes, the cockpit's opaque spans, and a flight frame surface over the
// emulated display to draw into. Meshes are queued through the scene's own
// queueing, which hands them to the software rasteriser.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "game98/render/render_scene.h"
#include "support/craft_scene.h"
#include "port/legacy/ddraw.h"
#include "support/display_stand_in.h"

namespace vantis_test {

// A model texture record: the 32-byte header, the pixels (the full-size
// level first, then each smaller level when `levels` is set, down to 8 on a
// side or 1), and the 12,288-byte block of an 8-bit and a 16-bit shade
// table. By default entry (level, texel) of the 8-bit table is
// level x 16 + (texel & 15) and of the 16-bit table level << 8 | texel, so
// that a pixel tells the level and the texel drawn.
struct SceneTexture {
  std::vector<uint8_t> record;
  int32_t width = 0, height = 0;
  uint32_t pixel_bytes = 0;
  OptModelTexture* texture() { return reinterpret_cast<OptModelTexture*>(record.data()); }
  uint8_t* texels() { return record.data() + 32; }
  uint8_t* shade_table() { return record.data() + 32 + pixel_bytes; }
  // Makes it the mesh's texture.
  void Apply(SceneMesh* mesh);
};
using TexelFn = std::function<uint8_t(int32_t level, int32_t x, int32_t y)>;
using Shade8Fn = std::function<uint8_t(int32_t level, uint8_t texel)>;
using Shade16Fn = std::function<uint16_t(int32_t level, uint8_t texel)>;
SceneTexture BuildSceneTexture(int32_t width, int32_t height, const TexelFn& texel, bool levels = false,
                               const Shade8Fn& shade8 = nullptr, const Shade16Fn& shade16 = nullptr);

// A screen-space corner: position and light; its w comes from the face's plane.
struct ScreenCorner {
  float x, y, intensity;
};

class RasterScene {
 public:
  // A viewport of width x height pixels at the frame's top-left corner and
  // a projection scale (inverse depth = scale / z), with pools for models
  // of up to 64 vertices and 64 edges, the flight's picture steps
  // registered; the first picture begun.
  RasterScene(int32_t width, int32_t height, int32_t projection_scale);
  ~RasterScene();
  RasterScene(const RasterScene&) = delete;
  RasterScene& operator=(const RasterScene&) = delete;

  // The picture's set-up (the scene frame's own reset).
  void BeginPicture();
  // One of the cockpit's opaque spans, appended to its row.
  void AddOpaqueSpan(int32_t row, int32_t first, int32_t end);
  // Queues one face list through the scene: culled, projected and
  // rasterised in the software path.
  void DrawMesh(SceneMesh* mesh);
  // A face given on the screen with its W plane (1 / z = a x + b y + c)
  // and its coordinate planes (zero when not given); its depth range comes
  // from its corners. It is set up and scan-converted as the mesh's faces
  // are. Returns its index in the picture's faces.
  int32_t AddScreenFace(const std::vector<ScreenCorner>& corners, const float w_plane[3], SceneMesh* mesh = nullptr,
                        const float v_plane[3] = nullptr, const float u_plane[3] = nullptr);
  // The face shown at a pixel: the index of its record, -2 for the
  // cockpit, -1 for none.
  int32_t ShownAt(int32_t x, int32_t y) const;
  int32_t SpanCount(int32_t y) const;

 private:
  std::vector<SceneEdge> screen_edges_;
  std::vector<ProjectedVertex> screen_vertices_;
};

// The emulated display's surface the software renderer locks (the
// auxiliary surface, outside a flight view: the display's and the
// presentation's quiet hosts are registered while it lives), width x height
// at 1 or 2 bytes a pixel; the frame's globals describe it.
class FrameSurface {
 public:
  FrameSurface(int32_t width, int32_t height, int32_t bytes_per_pixel);
  ~FrameSurface();
  FrameSurface(const FrameSurface&) = delete;
  FrameSurface& operator=(const FrameSurface&) = delete;
  // Every pixel row by row, width x bytes per pixel each.
  std::vector<uint8_t> Read() const;
  void Clear(uint8_t value);

 private:
  QuietDisplayRegistered hosts_;
  int32_t width_, height_, bytes_;
  DDDevice* device_ = nullptr;
};

}  // namespace vantis_test
