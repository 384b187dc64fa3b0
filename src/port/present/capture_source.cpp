#include "port/present/capture_source.h"

#include <cstring>

// The flight's modules and the program's binder each put their own readers
// into this record and take them out again at run time (the record is filled
// part by part), so an empty reader is a real state here, not a missed
// binding: it reads as nothing, and a capture without an engine makes an
// empty view.
static KsCaptureSource source;

void KsCaptureSource_Bind(const KsCaptureSource* record) {
  if (record) source = *record;
  else std::memset(&source, 0, sizeof source);
}

const KsCaptureSource* KsCaptureSource_Get(void) { return &source; }

void KsCaptureSource_FlightState(KsCaptureFlightState* out) {
  std::memset(out, 0, sizeof *out);
  out->camera_target = 0xFFFF;
  out->player_slot = 0xFFFF;
  if (source.flight_state) source.flight_state(out);
}

void KsCaptureSource_Display(KsCaptureDisplay* out) {
  std::memset(out, 0, sizeof *out);
  if (source.display) source.display(out);
}
