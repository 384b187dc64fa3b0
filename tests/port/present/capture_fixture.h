// A fake flight engine as the capture hooks read it: in-memory tables of 116
// objects, 28 craft and 64 mission objects, the flight state, the display
// and scene values, the battle station's tables and the cockpit tables,
// installed as the capture's source together with the object-type fake.
// One fake is bound at a time; the destructor unbinds it.
#pragma once
#include <cstdint>
#include <vector>

#include "port/present/capture_source.h"
#include "port/flight/flight_engines_fake.h"

namespace vantis_test {

struct CaptureFlightFake {
  KsCaptureObject objects[KS_CAPTURE_OBJECT_SLOTS];
  KsCaptureCraft craft[KS_CAPTURE_CRAFT_SLOTS];
  KsCaptureMissionObject mission[KS_CAPTURE_MISSION_OBJECTS];
  KsCaptureFlightState state;
  KsCaptureDisplay display;
  KsCaptureLook look;
  uint16_t damage_frames[KS_CAPTURE_DAMAGE_FRAMES];
  uint8_t hardpoint_counts[KS_FLIGHT_TYPES_CRAFT_DEFS];
  uint8_t backdrop_types[64], backdrop_directions[64];
  uint8_t random_pairs[512];
  uint8_t software_palette[768];
  uint16_t text_palette[256];
  // Battle station: placement and health lists, faces, vertex tables.
  uint8_t placements[14][1 + 2 * 19];
  uint8_t health[14][1 + 19];
  uint16_t surface_face[16];
  uint16_t trench_face[48];
  float vertices[3 * 8];
  float coordinates[2 * 8];
  uint8_t detail_scales[16];
  uint8_t cells[64 * 16];
  uint8_t dos_trench_colours[18];
  KsCaptureStation station;
  int hyperstar_readable = 1;
  // Cockpit: 174 sprite identities, the radar's front array, layouts and
  // view descriptors.
  uint8_t sprite_data[KS_CAPTURE_PANEL_SPRITES];
  const void* sprites[KS_CAPTURE_PANEL_SPRITES];
  uint8_t front_blips[48 * 6];
  uint8_t rear_blips[48 * 6];
  uint8_t element_layouts[75 * 6];
  uint8_t descriptors[20 * 30];

  FlightEnginesFake types;
  KsCaptureSource source;

  // A flight of every slot in use: 116 objects (craft in 0..27 with their
  // records, debris in 108..115), 64 mission objects, a 640x480 1998
  // display with a valid viewport.
  CaptureFlightFake();
  ~CaptureFlightFake();
  void Bind();
  // Frees every object and mission object slot.
  void Empty();
  // The type row byte the capture copies as a mission object's kind.
  void SetTypeKind(uint16_t type, uint8_t kind) { types.model_types[type].class_pair[0] = kind; }
};

}  // namespace vantis_test
