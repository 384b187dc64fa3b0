/*
 * Copies the station's cell damage and the checkpoint lights into a view, and packs the station's
 * placement lists and faces into one fixed byte layout for the asset registry. Capture runs on a
 * view whose objects are already filled in, and builds the layout only in surface mode and only
 * while none is registered. Checkpoint then changes single lights in the pending view; a later
 * Capture of that view would overwrite them.
 */
#include "port/present/render_world.h"

#include <cstring>

#include "port/present/capture_source.h"
#include "port/present/render_assets.h"
#include "port/present/render_capture.h"
#include "port/present/render_objects.h"
#include "port/present/render_snapshot.h"

static void PutF32(uint8_t* at, float value) { std::memcpy(at, &value, 4); }

// Writes a count byte, then three bytes per placement: its two source bytes and its health. The
// largest list takes 1 + 3 * 19 = 58 bytes, exactly KS_WORLD_PLACEMENT_LIST_BYTES, so a higher
// count is refused.
static int PlacementList(uint8_t* out, const uint8_t* placements, const uint8_t* health) {
  if (!placements || !health || placements[0] > KS_WORLD_PLACEMENTS) return 0;
  uint8_t count = placements[0];
  out[0] = count;
  for (uint32_t k = 0; k < count; ++k) {
    std::memcpy(out + 1 + 3 * k, placements + 1 + 2 * k, 2);
    // The health list has its own count in byte 0; placements beyond it get health 0.
    out[3 + 3 * k] = k < health[0] ? health[1 + k] : 0;
  }
  return 1;
}

// Four corners (x, -y, z), four texture coordinates and the normal of one
// face whose vertex index words start at `vertex_word` and coordinate index
// words at `coordinate_word`.
static int Face(uint8_t* out, const KsCaptureStation& station, const uint16_t* record, int vertex_word,
                int coordinate_word, float nx, float ny, float nz) {
  if (!record || !station.vertices || !station.coordinates) return 0;
  for (int c = 0; c < 4; ++c) {
    uint32_t v = record[vertex_word + c], t = record[coordinate_word + c];
    // Face records come from the game's tables: every index is checked.
    if (v >= station.vertex_count || t >= station.coordinate_count) return 0;
    PutF32(out + 12 * c, station.vertices[3 * v]);
    PutF32(out + 12 * c + 4, -station.vertices[3 * v + 1]);
    PutF32(out + 12 * c + 8, station.vertices[3 * v + 2]);
    // Positions fill bytes 0 to 47, texture coordinates 48 to 79 and the normal 80 to 91, which
    // makes the 92 bytes of a face.
    PutF32(out + 48 + 8 * c, station.coordinates[2 * t]);
    PutF32(out + 48 + 8 * c + 4, station.coordinates[2 * t + 1]);
  }
  PutF32(out + 80, nx);
  PutF32(out + 84, ny);
  PutF32(out + 88, nz);
  return 1;
}

int KsRenderWorld_BuildLayout(uint8_t* out) {
  // Unused list entries and optional tables that are absent read as zero because of this. After a
  // return of 0 the buffer may be partly filled and must not be used.
  std::memset(out, 0, KS_WORLD_LAYOUT_BYTES);
  const KsCaptureSource* source = KsCaptureSource_Get();
  if (!source->station) return 0;
  const KsCaptureStation& station = *source->station;
  for (uint32_t i = 0; i < KS_CAPTURE_SURFACE_PLACEMENTS + KS_CAPTURE_TRENCH_PLACEMENTS; ++i)
    if (!PlacementList(out + KS_WORLD_PLACEMENT_LIST_BYTES * i, station.placements[i], station.health[i])) return 0;
  // The faces start behind room for fourteen lists, 14 * 58 = 812, and follow each other 92 bytes
  // apart up to 1180. The trench record holds three faces, each 16 words after the last.
  if (!Face(out + 812, station, station.surface_face, 1, 9, 0, 0, 1) ||
      !Face(out + 904, station, station.trench_face, 1, 9, -1, 0, 0) ||
      !Face(out + 996, station, station.trench_face, 17, 25, 0, 0, 1) ||
      !Face(out + 1088, station, station.trench_face, 33, 41, 1, 0, 0))
    return 0;
  if (station.detail_scales) std::memcpy(out + 1180, station.detail_scales, 16);
  PutF32(out + 1196, station.surface_min_size);
  PutF32(out + 1200, station.special_min_size);
  static const uint8_t kFixed[28] = {1, 2, 3, 4, 7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2};
  std::memcpy(out + 1204, kFixed, sizeof kFixed);
  // These end at byte 1250; the last two bytes of the layout stay zero.
  if (source->dos_trench_colours) std::memcpy(out + 1232, source->dos_trench_colours, 18);
  return 1;
}

int KsRenderWorld_Capture(KsRenderSnapshot* view) {
  const KsCaptureSource* source = KsCaptureSource_Get();
  if (source->station && source->station->cells)
    std::memcpy(view->world.surface_cells, source->station->cells, sizeof view->world.surface_cells);
  KsCaptureFlightState state;
  KsCaptureSource_FlightState(&state);
  // 7 sets the bits of all three lights, so every object's lights go on and off together with the
  // blink counter.
  uint8_t lights = state.checkpoint_blink < 1000 ? 7 : 0;
  for (uint32_t i = 0; i < view->object_count && i < KS_RENDER_OBJECT_CAPACITY; ++i)
    view->objects[i].checkpoint_lights = lights;
  if (!state.surface_mode) return 1;
  // Once registered, the layout is neither built nor checked again.
  if (KsRenderAssets_Find(KS_ASSET_WORLD_LAYOUT, "layout")) return 1;
  uint8_t layout[KS_WORLD_LAYOUT_BYTES];
  if (!KsRenderWorld_BuildLayout(layout)) {
    KsRenderAssets_Fail("special world", "invalid immutable placement layout");
    return 0;
  }
  return KsRenderAssets_RegisterBytes(KS_ASSET_WORLD_LAYOUT, 0, "world/layout", view->edition_code, layout,
                                      sizeof layout) != 0;
}

void KsRenderWorld_Checkpoint(uint32_t mission_object, int light, int on) {
  KsRenderSnapshot* view = KsRenderCapture_Pending();
  if (!view || view->edition_code != 98 || light < 1 || light > 3) return;
  for (uint32_t i = 0; i < view->object_count && i < KS_RENDER_OBJECT_CAPACITY; ++i) {
    KsRenderObject& object = view->objects[i];
    // The top 16 bits of an id give its kind and the next 16 the mission object number. Only the
    // first match is changed.
    if (object.id >> 48 != KS_RENDER_ID_MISSION || (object.id >> 32 & 0xFFFF) != mission_object) continue;
    uint8_t bit = (uint8_t)(1u << (light - 1));
    // Light 2 is bit value 2: switching it off turns 7 into 5 and leaves lights 1 and 3 alone.
    object.checkpoint_lights = (uint8_t)(on ? object.checkpoint_lights | bit : object.checkpoint_lights & ~bit);
    return;
  }
}
