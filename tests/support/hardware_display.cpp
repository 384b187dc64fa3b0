#include "support/hardware_display.h"

#include "game98/render/render_texture.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_execute.h"
#include "game98/world/flight_display.h"
#include "port/legacy/d3d.h"
#include "port/legacy/ddraw.h"
#include "port/legacy/ddraw_present.h"
#include "port/legacy/startup_settings.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/run/run.h"

namespace vantis_test {

RenderSceneDirect3DLinks Direct3DLayerLinks() {
  RenderSceneDirect3DLinks l = {};
  l.device = std3D_DescribeDevice;
  l.start_scene = std3D_StartScene;
  l.end_scene = std3D_EndScene;
  l.lock_execute_buffer = std3D_LockExecuteBuffer;
  l.add_vertices = std3D_AddVertices;
  l.begin_instructions = std3D_BeginInstructions;
  l.add_triangles = std3D_AddTriangles;
  l.execute_buffer = std3D_ExecuteBuffer;
  l.clear_z_buffer = [] { std3D_ClearZBuffer(); };
  l.flush_texture_cache = std3D_FlushTextureCache;
  l.opaque_texture = RenderTexture_GetOrCreateOpaque;
  l.colour_key_texture = RenderTexture_GetOrCreateColorKey;
  return l;
}

static void CloseDevice() {
  std3D_DetachAndReleaseZBufferSurface();
  std3D_Close();
  std3D_Shutdown();
}

bool OpenHardwareFlightDisplay(int32_t width, int32_t height) {
  static const KsPresentationHost kPresentation = [] {
    KsPresentationHost h = {};
    h.has_active_flight = [] { return 1; };
    return h;
  }();
  KsPresentation_SetHost(&kPresentation);
  KsRenderCapture_Init();
  KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
  OstrelDx5_ResetPresentationState();
  KsDisplay_Reset();
  D3DCompat_Install();
  g_windowActive = 1;
  g_flightFullscreen = 1;
  g_flightPageFlip = 1;
  g_useHardware3D = 1;
  g_flightDisplayWidth = g_surfaceWidth = width;
  g_flightDisplayHeight = g_surfaceHeight = height;
  static const FlightDisplayDirect3D kDirect3D = {Renderer_InitD3DDevice, CloseDevice};
  FlightDisplay_BindDirect3D(&kDirect3D);
  return FlightDisplay_Init() == 1 && g_useHardware3D && g_std3DDeviceOpen;
}

void CloseHardwareFlightDisplay() {
  CloseDevice();
  FlightDisplay_Release();
  FlightDisplay_BindDirect3D(nullptr);
  KsDisplay_Reset();
  KsDisplay_SetHost(nullptr);
  KsPresentation_SetHost(nullptr);
  KsRenderCapture_Shutdown();
  OstrelDx5_Shutdown();
  DDraw_SetDirect3DHooks(nullptr);
}

}  // namespace vantis_test
