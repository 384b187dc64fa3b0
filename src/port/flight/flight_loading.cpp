/*
 * Tracks one loading phase in a single static state and covers the frame while it lasts. Begin
 * clears both marks, which may then arrive in either order; outside a phase they are ignored.
 * Waiting drops to 0 once both are set, but Submit keeps drawing until End clears the state.
 */
#include "port/flight/flight_loading.h"

#include <cstdint>
#include <cstring>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "port/present/presentation.h"

namespace {

struct FlightLoadingState {
  uint8_t active;
  uint8_t resources_ready;
  uint8_t view_completed;
};

FlightLoadingState s_loading;

}  // namespace

void KsFlightLoading_Begin(void) { s_loading = FlightLoadingState{1, 0, 0}; }
void KsFlightLoading_End(void) { s_loading = FlightLoadingState{}; }
int KsFlightLoading_Active(void) { return s_loading.active; }
int KsFlightLoading_ResourcesReady(void) { return s_loading.resources_ready; }

// Passing 0 during a phase takes the mark back, so Waiting can return to 1 even after a view has
// completed.
void KsFlightLoading_SetResourcesReady(int ready) { s_loading.resources_ready = (ready != 0) && s_loading.active; }

void KsFlightLoading_ViewCompleted(void) {
  if (s_loading.active) s_loading.view_completed = 1;
}

int KsFlightLoading_Waiting(void) {
  return s_loading.active && !(s_loading.resources_ready && s_loading.view_completed);
}

void KsFlightLoading_Submit(void) {
  if (!s_loading.active) return;
  // Static, so the pointer in the layer stays valid after this function returns.
  static const uint8_t kBlack[4] = {0, 0, 0, 255};
  OstrelRect frame;
  KsPresentation_Frame(&frame);
  OstrelPixelLayerDesc layer;
  std::memset(&layer, 0, sizeof layer);
  layer.pixels = kBlack;
  layer.width = 1;
  layer.height = 1;
  // One pixel of 32 bits makes a row of 4 bytes; the destination rectangle stretches it over the
  // whole frame.
  layer.pitch = 4;
  layer.bits_per_pixel = 32;
  layer.format = OSTREL_PIXEL_ABGR8888;  // bytes red, green, blue, alpha
  layer.content_generation = 1;
  layer.dest_x = frame.x;
  layer.dest_y = frame.y;
  layer.dest_width = frame.width;
  layer.dest_height = frame.height;
  if (!Ostrel_SubmitPixelLayer(&layer)) Ostrel_RequestFatalRendererError("flight loading presentation");
}
