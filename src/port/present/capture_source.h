// What the capture hooks read of the flight engines' state. The engines own
// their tables (the object table, the craft records, the mission objects, the
// display and scene globals); the capture copies from them once per view and
// at each cockpit draw. The engine in charge of a flight installs one record
// of read functions and table pointers here; every part left null reads as
// nothing (no objects, a zero display), so a capture without an engine makes
// an empty, invalid view rather than touching memory it does not own.
//
// The records below are the capture's own: each read function copies the
// engine's fields into them in the order the capture uses.
#pragma once
#include <cstdint>

#include "port/edition/flight_types.h"

enum : uint32_t {
  KS_CAPTURE_OBJECT_SLOTS = 116,
  KS_CAPTURE_CRAFT_SLOTS = 28,  // slots 0..27 hold craft with a craft record
  KS_CAPTURE_MISSION_OBJECTS = 64,
  KS_CAPTURE_MISSION_REFERENCE = 0x3800,  // a mission object k is referenced as 0x3800 + k
  KS_CAPTURE_COMPONENTS = 50,
  KS_CAPTURE_DAMAGE_FRAMES = 25,
  KS_CAPTURE_PANEL_SPRITES = 174,
  KS_CAPTURE_HUD_ELEMENTS = 75,
  KS_CAPTURE_COCKPIT_VIEWS = 20,
  KS_CAPTURE_SURFACE_PLACEMENTS = 5,
  KS_CAPTURE_TRENCH_PLACEMENTS = 9,
};

// One entry of the flight object table.
struct KsCaptureObject {
  uint8_t kind, genus, type, header_byte;  // type 0: free slot
  int32_t position[3];
  int32_t previous[3];
  uint16_t heading, pitch, roll;
  uint16_t speed;
  uint16_t owner;  // owner-object word
  uint8_t creation_type, iff, group, spare, extra;
  uint8_t matrix_stale;
  int16_t orientation[9];  // the cached Q15 rows: forward, side, up
  int16_t craft;           // the craft record it points at (0..27), -1 none or a record outside the craft table
};

// The parts of a craft record that make a component pose.
struct KsCaptureCraft {
  uint8_t states[KS_CAPTURE_COMPONENTS];  // component states; the byte after the last component follows them
  uint8_t second[KS_CAPTURE_COMPONENTS];
  uint8_t third[KS_CAPTURE_COMPONENTS];
  uint8_t pose_bytes[4];  // the four single bytes a pose carries, in record order
  uint8_t system_flags;   // 0x40: hardpoint values present
  uint16_t hardpoints[4];
};

struct KsCaptureMissionObject {
  uint8_t genus, type;  // type 0: unused
  int16_t x, y, z;      // world = value x 256
  uint8_t heading, pitch, roll;
  uint16_t last_word;
};

// Flight state read once per view.
struct KsCaptureFlightState {
  int32_t eye[3];
  uint16_t camera_target;  // object reference, 0xFFFF none
  uint8_t panel_view;
  uint8_t chase;
  uint16_t replay_view_mode;
  uint16_t player_slot;  // 0xFFFF none
  uint8_t player_view;   // the player-state byte the cockpit view depends on
  uint8_t hyperspace;
  uint16_t hyperspace_elapsed;
  uint32_t streak_length;
  uint8_t surface_mode;     // battle-station surface active
  uint8_t mission_running;
  uint16_t debris_start, debris_end;  // debris slots, end excluded
  int32_t resolved[3];                // the targeting projection's resolved world point
  uint32_t checkpoint_blink;          // ticks of the course's checkpoint blink counter
};

// Display and scene values of the flight renderer.
struct KsCaptureDisplay {
  uint16_t screen_width, screen_height;
  uint8_t hardware_3d;
  uint8_t bytes_per_pixel;  // 1 or 2
  uint8_t format_555;       // with 2 bytes per pixel: 555, else 565
  int32_t viewport_x, viewport_y, viewport_width, viewport_height;
  int32_t centre_x, centre_y;
  int32_t projection_offset_y, projection_scale;
  uint16_t aspect;
  int16_t view_matrix[9];  // Q15, rows 0, 1, 2
  int32_t clip_left, clip_top, clip_right, clip_bottom;
  int32_t brightness_q8;
  const uint8_t* software_palette;  // 256 triples of 6-bit red, green, blue
  const uint16_t* text_palette;     // 256 16-bit colours
  int32_t cursor_x, cursor_y;
  uint8_t font_tier;  // 1 or 2 for the registered flight fonts
  uint8_t text_colour, background_colour, shadow_colour;
  uint8_t shadow_enabled;
  uint8_t bracket_offset_count;
  int16_t star_density;
  uint16_t backdrop_counts[6];  // +Y, -Y, +X, -X, +Z, -Z
  const uint8_t* backdrop_types;
  const uint8_t* backdrop_directions;
  const uint8_t* random_pairs;  // 256 byte pairs
  uint16_t oscillator;
};

// Lighting and detail switches, as the engines keep them.
struct KsCaptureLook {
  int32_t light[3];
  int32_t local_lights_level;
  uint16_t ship_detail, ship_detail_polygons, starship_detail, station_detail;
  uint16_t surface_detail_limit, trench_detail_limit, target_highlight;
  uint8_t detail_preset, gouraud_mask, markings, engine_glow, debris, backdrops;
  uint8_t directional_lighting;  // the 1998 switch
  uint8_t light_to_object_space;  // the DOS engine's switch
};

// One placement list of the battle station: a count byte, then i16
// placements; a health list: a count byte, then health bytes.
struct KsCaptureStation {
  const uint8_t* placements[KS_CAPTURE_SURFACE_PLACEMENTS + KS_CAPTURE_TRENCH_PLACEMENTS];
  const uint8_t* health[KS_CAPTURE_SURFACE_PLACEMENTS + KS_CAPTURE_TRENCH_PLACEMENTS];
  const uint16_t* surface_face;  // face record words (vertex indices at 1..4, coordinates at 9..12)
  const uint16_t* trench_face;   // faces A, B, C at words 1, 17, 33 and 9, 25, 41
  const float* vertices;         // 3 floats each
  uint32_t vertex_count;
  const float* coordinates;      // 2 floats each
  uint32_t coordinate_count;
  const uint8_t* detail_scales;  // 16 bytes
  float surface_min_size, special_min_size;
  const uint8_t* cells;          // 64 records of 16 bytes
};

struct KsCaptureSource {
  // The object table, the craft records and the mission objects: 1 and the
  // entry, 0 past the table.
  int (*object)(uint32_t slot, KsCaptureObject* out);
  int (*craft)(uint32_t index, KsCaptureCraft* out);
  int (*mission_object)(uint32_t index, KsCaptureMissionObject* out);
  void (*flight_state)(KsCaptureFlightState* out);
  void (*display)(KsCaptureDisplay* out);
  void (*look)(KsCaptureLook* out);
  const KsModelTypeInfo* model_types;  // 211 rows
  int (*hardpoint_count)(int definition);  // a craft definition's engine count (the pose's hardpoint count)
  const uint16_t* damage_frames;           // 25 component damage animation frames
  // The 1998 animation codes: a type's script (its count out; null when the
  // type has none), and the codes of a fragment's second layer.
  const uint16_t* (*animation_script)(uint16_t type, uint32_t* count);
  const uint16_t* fragment_frames;
  uint32_t fragment_frame_count;
  const KsCaptureStation* station;
  // The DOS engine's hyperspace star words at 2 and 8 bytes past its data; 0
  // when the model or a word cannot be read.
  int (*dos_hyperstar_words)(uint16_t* low, uint16_t* high);
  const uint8_t* dos_trench_colours;  // 18 bytes
  // Cockpit: the 174 panel sprite data pointers, the radar's front blip
  // array (its identity tells the front radar), the HUD element layouts
  // (75 x 6 bytes), the cockpit resource descriptors (20 x 30 bytes) and the
  // renderer's 16-bit palette routine.
  const void* const* panel_sprites;
  const void* front_blips;
  const uint8_t* element_layouts;
  const uint8_t* cockpit_descriptors;
  void (*build_palette16)(const uint8_t* triples, uint16_t* out, int first, int count);
};

// Copies the record (null removes it).
void KsCaptureSource_Bind(const KsCaptureSource* source);
const KsCaptureSource* KsCaptureSource_Get(void);

// Convenience reads with zeroed answers when the part is missing.
void KsCaptureSource_FlightState(KsCaptureFlightState* out);
void KsCaptureSource_Display(KsCaptureDisplay* out);
