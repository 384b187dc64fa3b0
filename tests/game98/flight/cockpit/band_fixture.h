// The cockpit as flight code that reaches it leaves it: what the message
// band shows, and the band, the message arguments, the panel views and the
// recording's state saved at the start of a test and put back at its end,
// over a software flight display (the band draws under its lock).
#pragma once
#include <cstdint>
#include <string>

#include "game98/flight/cockpit/msg.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/cockpit/panel_view.h"
#include "port/record/recording_file.h"

namespace vantis_test {

// What the message band shows, its colour bytes left out; "" when empty.
std::string BandText();

class CockpitBand {
 public:
  // Saves the state, opens the display and clears the state.
  CockpitBand();
  ~CockpitBand();
  CockpitBand(const CockpitBand&) = delete;
  CockpitBand& operator=(const CockpitBand&) = delete;

  // The display opened.
  bool ok() const { return ok_; }
  // An empty band, no panel view, no recording.
  static void Clear();

 private:
  // The band and the panel draw through the flight's real 2D routines.
  FlightDrawing drawing_;
  bool ok_ = false;
  KsFlightMessage band_[1 + MSG_WAITING] = {};
  uint16_t band_count_ = 0;
  uint16_t arguments_[MSG_ARGUMENTS] = {};
  KsCockpitViewDef views_[PANEL_VIEWS] = {};
  uint8_t recording_ = 0;
  uint32_t frames_ = 0, buffered_ = 0;
};

}  // namespace vantis_test
