// The cockpit layout record of the two flight engines: the offsets and
// sizes of the command display's fields, which the cockpit panel and the
// target display read. The DOS engine's cockpit is laid out on a 320-wide
// picture, the 1998 engine's on a 640-wide one.
#pragma once
#include <cstdint>

enum : uint32_t { KS_FLIGHT_PANEL_LAYOUT_ENTRIES = 26 };

struct KsFlightPanelLayout {
  int16_t entry[KS_FLIGHT_PANEL_LAYOUT_ENTRIES];  // entries 1 to 26 of the record, from 0
};
static_assert(sizeof(KsFlightPanelLayout) == 52, "a layout record is 26 words");

// The record of the engine that runs the flight (the DOS one under a DOS flight).
const KsFlightPanelLayout* KsFlightPanel_Layout(void);
