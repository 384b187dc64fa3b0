/*
 * Builds a made-up flight and serves it to the capture code through a table of callbacks and
 * pointers. The constructor fills the tables, mostly with values derived from their index so that
 * a swapped field or slot shows up, and wires the source to them. Nothing is visible until Bind
 * publishes the fake; from then on the callbacks copy from whichever fake was bound last. The
 * destructor withdraws the source if its own fake is still the bound one.
 */
#include "port/present/capture_fixture.h"

#include <cstring>

namespace vantis_test {

// The callbacks take no context argument, so they find their data through this pointer. It does
// not own the fake.
static CaptureFlightFake* g_fake = nullptr;

static int ReadObject(uint32_t slot, KsCaptureObject* out) {
  // An out-of-range slot returns 0 and leaves the caller's struct untouched, as does having no
  // fake bound.
  if (!g_fake || slot >= KS_CAPTURE_OBJECT_SLOTS) return 0;
  *out = g_fake->objects[slot];
  return 1;
}
static int ReadCraft(uint32_t index, KsCaptureCraft* out) {
  if (!g_fake || index >= KS_CAPTURE_CRAFT_SLOTS) return 0;
  *out = g_fake->craft[index];
  return 1;
}
static int ReadMission(uint32_t index, KsCaptureMissionObject* out) {
  if (!g_fake || index >= KS_CAPTURE_MISSION_OBJECTS) return 0;
  *out = g_fake->mission[index];
  return 1;
}
// There is no result to report failure with: without a fake the caller's struct keeps what it
// held.
static void ReadState(KsCaptureFlightState* out) {
  if (g_fake) *out = g_fake->state;
}
static void ReadDisplay(KsCaptureDisplay* out) {
  if (g_fake) *out = g_fake->display;
}
static void ReadLook(KsCaptureLook* out) {
  if (g_fake) *out = g_fake->look;
}
static int HardpointCount(int definition) {
  return g_fake && definition >= 0 && definition < KS_FLIGHT_TYPES_CRAFT_DEFS ? g_fake->hardpoint_counts[definition] : 0;
}
static int HyperstarWords(uint16_t* low, uint16_t* high) {
  // Both words are left unwritten on refusal, so a test can switch this source off through
  // hyperstar_readable.
  if (!g_fake || !g_fake->hyperstar_readable) return 0;
  *low = 0x1234;
  *high = 0x5678;
  return 1;
}
// Stands in for the renderer's palette routine: 6-bit triples to 565.
static void BuildPalette16(const uint8_t* triples, uint16_t* out, int first, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* t = triples + 3 * i;
    // Red and blue drop their lowest bit, green keeps all six: (63, 32, 10) gives 31, 32 and 5,
    // packed as 0xFC05. Triples are read from the start of the input, while output begins at
    // first.
    out[first + i] = (uint16_t)((t[0] >> 1) << 11 | t[1] << 5 | t[2] >> 1);
  }
}

CaptureFlightFake::CaptureFlightFake() {
  std::memset(objects, 0, sizeof objects);
  std::memset(craft, 0, sizeof craft);
  std::memset(mission, 0, sizeof mission);
  std::memset(&state, 0, sizeof state);
  std::memset(&display, 0, sizeof display);
  std::memset(&look, 0, sizeof look);
  for (uint32_t slot = 0; slot < KS_CAPTURE_OBJECT_SLOTS; ++slot) {
    KsCaptureObject& o = objects[slot];
    // The low slots are craft and point to the craft record of the same number; the others get
    // kind 1 and craft index -1.
    bool craft_slot = slot < KS_CAPTURE_CRAFT_SLOTS;
    o.kind = craft_slot ? 0 : 1;
    o.genus = craft_slot ? (uint8_t)(slot % 5) : 6;
    // Stays within 1 to 200, never 0, because Empty uses type 0 to clear a slot.
    o.type = (uint8_t)(1 + slot % 200);
    o.header_byte = (uint8_t)(slot ^ 0x5A);
    for (int a = 0; a < 3; ++a) {
      o.position[a] = (int32_t)(slot * 1000 + a);
      // Each axis lies 7 behind the current position: slot 2 has x 2000 now and 1993 before.
      o.previous[a] = (int32_t)(slot * 1000 + a - 7);
    }
    o.heading = (uint16_t)(slot * 100), o.pitch = (uint16_t)(slot * 200), o.roll = (uint16_t)(slot * 300);
    o.speed = (uint16_t)(slot + 50);
    o.owner = (uint16_t)slot;
    o.creation_type = 3, o.iff = (uint8_t)(slot & 1), o.group = 4, o.spare = 5, o.extra = 6;
    // Alternates by slot, so both stale and fresh matrices occur.
    o.matrix_stale = (uint8_t)(slot & 1);
    for (int i = 0; i < 9; ++i) o.orientation[i] = (int16_t)(100 * (i + 1));
    o.craft = craft_slot ? (int16_t)slot : -1;
  }
  for (uint32_t i = 0; i < KS_CAPTURE_CRAFT_SLOTS; ++i) {
    KsCaptureCraft& c = craft[i];
    // The three arrays start 100 apart, so reading the wrong one at the same index gives a
    // different number.
    for (uint32_t k = 0; k < KS_CAPTURE_COMPONENTS; ++k) {
      c.states[k] = (uint8_t)k;
      c.second[k] = (uint8_t)(100 + k);
      c.third[k] = (uint8_t)(200 + k);
    }
    c.pose_bytes[0] = 11, c.pose_bytes[1] = 12, c.pose_bytes[2] = 13, c.pose_bytes[3] = 14;
    c.system_flags = 0;
    for (int h = 0; h < 4; ++h) c.hardpoints[h] = (uint16_t)(500 + h);
  }
  for (uint32_t i = 0; i < KS_CAPTURE_MISSION_OBJECTS; ++i) {
    KsCaptureMissionObject& m = mission[i];
    m.genus = 14;
    m.type = (uint8_t)(100 + i);
    // Negating the unsigned index wraps, and the cast to 16 bits brings it back as a negative:
    // index 1 gives y -1.
    m.x = (int16_t)i, m.y = (int16_t)-i, m.z = 3;
    m.heading = (uint8_t)i, m.pitch = 2, m.roll = 3;
    m.last_word = (uint16_t)(0x100 + i);
  }
  state.camera_target = 0xFFFF;
  state.player_slot = 0;
  state.debris_start = 108;
  state.debris_end = 116;
  state.checkpoint_blink = 5000;
  display.screen_width = 640, display.screen_height = 480;
  display.bytes_per_pixel = 1;
  display.viewport_width = 640, display.viewport_height = 360;
  display.centre_x = 320, display.centre_y = 180;
  display.projection_scale = 300;
  display.aspect = 0x1234;
  // Only the diagonal is set; the other six entries keep the zeros from the memset.
  display.view_matrix[0] = display.view_matrix[4] = display.view_matrix[8] = 32767;
  display.clip_left = 0, display.clip_top = 0, display.clip_right = 640, display.clip_bottom = 480;
  display.brightness_q8 = 256;
  // Keeps each byte within the 6 bits that BuildPalette16 expects. Entry 21 is (63, 0, 1), which
  // packs to 0xF800.
  for (int i = 0; i < 768; ++i) software_palette[i] = (uint8_t)(i % 64);
  // Multiplying by 257 repeats the byte in both halves, so 0x12 becomes 0x1212, and 255 still fits
  // as 0xFFFF.
  for (int i = 0; i < 256; ++i) text_palette[i] = (uint16_t)(i * 257);
  // These pointers lead into this object's own arrays, so they are valid only while it lives, and
  // a member-wise copy would still point at the original.
  display.software_palette = software_palette;
  display.text_palette = text_palette;
  display.font_tier = 1;
  for (int i = 0; i < 64; ++i) backdrop_types[i] = (uint8_t)(i + 1), backdrop_directions[i] = (uint8_t)(200 - i);
  display.backdrop_types = backdrop_types;
  display.backdrop_directions = backdrop_directions;
  // The cast wraps at 256: index 37 gives 259, stored as 3.
  for (int i = 0; i < 512; ++i) random_pairs[i] = (uint8_t)(i * 7);
  display.random_pairs = random_pairs;
  for (uint16_t& f : damage_frames) f = 5;
  std::memset(hardpoint_counts, 0, sizeof hardpoint_counts);

  // Each layout has a leading byte that cycles through 1 to 5, then 19 pairs of a value and a
  // zero. For layout 2, pair 3 puts 23 in byte 7 and 0 in byte 8.
  for (int l = 0; l < 14; ++l) {
    placements[l][0] = (uint8_t)(l % 5 + 1);
    for (int k = 0; k < 19; ++k) {
      placements[l][1 + 2 * k] = (uint8_t)(10 * l + k);
      placements[l][2 + 2 * k] = 0;
    }
    health[l][0] = 1;
    for (int k = 0; k < 19; ++k) health[l][1 + k] = (uint8_t)(200 + k);
  }
  std::memset(surface_face, 0, sizeof surface_face);
  std::memset(trench_face, 0, sizeof trench_face);
  // Every stored value stays within 0 to 7, matching the eight vertices and eight coordinates
  // below. The run at 33 is reversed: c = 1 stores 6 at 34, but 1 at 42.
  for (int c = 0; c < 4; ++c) {
    surface_face[1 + c] = (uint16_t)c, surface_face[9 + c] = (uint16_t)c;
    trench_face[1 + c] = (uint16_t)(4 + c), trench_face[9 + c] = (uint16_t)(4 + c);
    trench_face[17 + c] = (uint16_t)c, trench_face[25 + c] = (uint16_t)c;
    trench_face[33 + c] = (uint16_t)(7 - c), trench_face[41 + c] = (uint16_t)c;
  }
  for (int v = 0; v < 8; ++v) {
    vertices[3 * v] = (float)v, vertices[3 * v + 1] = (float)(10 + v), vertices[3 * v + 2] = (float)(20 + v);
    // Multiples of an eighth are exact in a float, so they can be compared for equality: v = 3
    // gives 0.375 and 0.625.
    coordinates[2 * v] = 0.125f * (float)v, coordinates[2 * v + 1] = 1.0f - 0.125f * (float)v;
  }
  for (int i = 0; i < 16; ++i) detail_scales[i] = (uint8_t)(0xA0 + i);
  for (int i = 0; i < 64 * 16; ++i) cells[i] = (uint8_t)(i * 3);
  for (int i = 0; i < 18; ++i) dos_trench_colours[i] = (uint8_t)(0x30 + i);
  std::memset(&station, 0, sizeof station);
  for (int l = 0; l < 14; ++l) station.placements[l] = placements[l], station.health[l] = health[l];
  station.surface_face = surface_face;
  station.trench_face = trench_face;
  station.vertices = vertices;
  station.vertex_count = 8;
  station.coordinates = coordinates;
  station.coordinate_count = 8;
  station.detail_scales = detail_scales;
  station.surface_min_size = 2.5f;
  station.special_min_size = 4.0f;
  station.cells = cells;

  for (uint32_t i = 0; i < KS_CAPTURE_PANEL_SPRITES; ++i) sprites[i] = &sprite_data[i];
  std::memset(front_blips, 0, sizeof front_blips);
  std::memset(rear_blips, 0, sizeof rear_blips);
  std::memset(element_layouts, 0, sizeof element_layouts);
  std::memset(descriptors, 0, sizeof descriptors);

  std::memset(&source, 0, sizeof source);
  source.object = ReadObject;
  source.craft = ReadCraft;
  source.mission_object = ReadMission;
  source.flight_state = ReadState;
  source.display = ReadDisplay;
  source.look = ReadLook;
  source.model_types = types.model_types;
  source.hardpoint_count = HardpointCount;
  source.damage_frames = damage_frames;
  source.station = &station;
  source.dos_hyperstar_words = HyperstarWords;
  source.dos_trench_colours = dos_trench_colours;
  source.panel_sprites = sprites;
  source.front_blips = front_blips;
  source.element_layouts = element_layouts;
  source.cockpit_descriptors = descriptors;
  source.build_palette16 = BuildPalette16;
}

CaptureFlightFake::~CaptureFlightFake() {
  // A fake that a later Bind has replaced must not unbind its successor. The bound one also puts
  // the edition back to 98 for the next test.
  if (g_fake == this) {
    KsCaptureSource_Bind(nullptr);
    KsFlightTypes_Select(KS_EDITION_98);
    g_fake = nullptr;
  }
}

void CaptureFlightFake::Bind() {
  // Set before the source is bound, so the callbacks have data from the first call.
  g_fake = this;
  types.Bind();
  KsCaptureSource_Bind(&source);
}

// Clears only the types; positions, craft records and the rest keep their values.
void CaptureFlightFake::Empty() {
  for (KsCaptureObject& o : objects) o.type = 0;
  for (KsCaptureMissionObject& m : mission) m.type = 0;
}

}  // namespace vantis_test
