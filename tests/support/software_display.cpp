/*
 * Brings the flight display up for tests and takes it down again. Opening installs the hosts,
 * resets the presentation and display state, writes the mode globals and only then calls
 * FlightDisplay_Init, so the mode is in place when it runs. Closing releases the flight display
 * before the hosts are removed. A failed open returns false and leaves the hosts and globals set.
 */
#include "support/software_display.h"

#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "port/legacy/ddraw_present.h"
#include "port/legacy/startup_settings.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "support/display_stand_in.h"

namespace vantis_test {

bool OpenSoftwareFlightDisplay() {
  const KsDisplayHost display = QuietDisplayHost();
  KsDisplay_SetHost(&display);
  const KsPresentationHost presentation = QuietPresentationHost();
  KsPresentation_SetHost(&presentation);
  KsRenderCapture_Init();
  KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
  OstrelDx5_ResetPresentationState();
  KsDisplay_Reset();
  g_useHardware3D = g_flightFullscreen = 0;
  g_flightDisplayWidth = g_surfaceWidth = 640;
  g_flightDisplayHeight = g_surfaceHeight = 480;
  g_flightBytesPerPixel = 1;
  g_appliedDisplayMode = g_flightResolutionMode = KS_FLIGHT_MODE_640x480;
  return FlightDisplay_Init() == 1;
}

void CloseSoftwareFlightDisplay() {
  FlightDisplay_Release();
  KsDisplay_Reset();
  KsDisplay_SetHost(nullptr);
  KsPresentation_SetHost(nullptr);
  KsRenderCapture_Shutdown();
  OstrelDx5_Shutdown();
}

}  // namespace vantis_test
