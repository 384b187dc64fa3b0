/*
 * Opens the flight display on a hardware 3D device with quiet hosts, and can count what that
 * device executes. Opening installs the hosts and resets the presentation state before setting the
 * mode globals that FlightDisplay_Init works from; closing takes the device down before the
 * display and the hosts. Counting swaps the device's method table, so it needs an open device, and
 * the counts have to outlive its use.
 */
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
#include "support/display_stand_in.h"

namespace vantis_test {

static DeviceCounts* g_counts = nullptr;
static IDirect3DDeviceVtbl g_countingDevice;
static HRESULT (*g_execute)(D3DDevice*, LPDIRECT3DEXECUTEBUFFER, LPDIRECT3DVIEWPORT, DWORD) = nullptr;

static HRESULT CountingExecute(D3DDevice* self, LPDIRECT3DEXECUTEBUFFER buffer, LPDIRECT3DVIEWPORT viewport,
                               DWORD flags) {
  const uint32_t before = self->batch.index_count;
  const HRESULT result = g_execute(self, buffer, viewport, flags);
  ++g_counts->executes;
  // Triangles are the growth of the batch's index count divided by 3: from 6 to 18 adds 4. If the
  // count shrinks during the call, nothing is added.
  if (self->batch.index_count > before) g_counts->triangles += (self->batch.index_count - before) / 3;
  return result;
}

void CountDeviceExecutes(DeviceCounts* counts) {
  g_counts = counts;
  // Hooks a device once. Copying the table again would make CountingExecute its own target and
  // recurse without end; a repeated call only redirects the counts.
  if (g_d3dDevice->lpVtbl != &g_countingDevice) {
    g_countingDevice = *g_d3dDevice->lpVtbl;
    g_execute = g_countingDevice.Execute;
    g_countingDevice.Execute = CountingExecute;
    g_d3dDevice->lpVtbl = &g_countingDevice;
  }
}

// Serves both as the close step bound to the flight display and as the first step of
// CloseHardwareFlightDisplay.
static void CloseDevice() {
  std3D_DetachAndReleaseZBufferSurface();
  std3D_Close();
  std3D_Shutdown();
}

bool OpenHardwareFlightDisplay(int32_t width, int32_t height) {
  const KsDisplayHost display = QuietDisplayHost();
  KsDisplay_SetHost(&display);
  const KsPresentationHost presentation = QuietPresentationHost();
  KsPresentation_SetHost(&presentation);
  KsRenderCapture_Init();
  KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
  OstrelDx5_ResetPresentationState();
  KsDisplay_Reset();
  g_windowActive = 1;
  g_flightFullscreen = 1;
  g_flightPageFlip = 1;
  g_useHardware3D = 1;
  g_flightDisplayWidth = g_surfaceWidth = width;
  g_flightDisplayHeight = g_surfaceHeight = height;
  // Static, so the bound address stays valid until closing binds null.
  static const FlightDisplayDirect3D kDirect3D = {Renderer_InitD3DDevice, CloseDevice};
  FlightDisplay_BindDirect3D(&kDirect3D);
  // The hardware flag is tested again after the call, so an initialisation that ends without
  // hardware 3D counts as a failure.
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
}

}  // namespace vantis_test
