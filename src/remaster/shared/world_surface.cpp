/*
 * Records the ground first and then the objects on it, by one of two routes chosen by the edition
 * code. Both routes end in Details, which handles one cell: it may add a centre model, then reads
 * the cell's layout record and damage record and adds the objects that pass the distance tests.
 * Cells are named by 16-bit indices, the upper halves of the world coordinates, so they wrap
 * around with the coordinates. A false return from a step stops the whole collection.
 */
#include "remaster/shared/world_surface.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/camera.h"
#include "remaster/core/render_math.h"
#include "remaster/shared/world.h"

namespace {

constexpr uint16_t kCentreTag = 0x7800;
constexpr uint16_t kObjectTag = 0x2000;
constexpr int32_t kCell = 65536;
// The nine neighbours of a DOS rectangle level, in drawing order.
constexpr int32_t kOffsets[9][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// 1 + the halvings of z until it is at most `limit`.
int32_t Halvings(int32_t z, int32_t limit) {
  // Counts from zero: z = 200000 with limit 65536 goes to 100000, then 50000, and gives 2. A
  // negative z gives 0.
  int32_t count = 0;
  while (z > limit) z >>= 1, ++count;
  return count;
}

bool Details(KsWorldBuild* build, uint16_t a, uint16_t b) {
  const KsRenderSnapshot& s = *build->snapshot;
  const bool windows = s.edition_code == 98;
  // The shift goes through unsigned so that index 0xFFFF becomes -65536, the cell just left of x =
  // 0.
  const int32_t base_x = (int32_t)((uint32_t)a << 16), base_y = (int32_t)((uint32_t)b << 16);
  const int32_t centre[3] = {base_x + 32768, base_y + 32768, 0};
  const float depth = KsWorld_Depth(build, centre);
  // These two cells meet at x = 0, where the trench runs. They get no centre model and use layout
  // record 4 instead of a parity record 0-3.
  const bool border = a == 0 || a == 0xFFFF;
  const uint32_t parity = 2 * (b & 1) + (a & 1);
  const bool centre_model = !border && parity != 1;
  // This comes before the detail test below, so a cell too far away for small objects still shows
  // its centre model.
  if (centre_model &&
      !KsWorld_Model(build, windows ? 182 : 89, windows ? (uint16_t)KS_WORLD_WHOLE_MODEL : (uint16_t)0, centre[0],
                     centre[1], 0, kCentreTag))
    return false;
  const uint8_t preset = s.appearance.detail_preset;
  if (windows ? depth > (float)(preset + 1) * 65536.0f : s.camera.eye_z >= 65537) return true;
  // Packs the low eight bits of both indices: a = 9, b = 2 gives 64 + 16 + 1 = 81, and the search
  // starts at slot 17. Cells 256 apart share a key.
  const uint16_t key = (uint16_t)(((a & 0xF8) << 3) | ((b & 0xF8) << 8) | ((b & 7) << 3) | (a & 7));
  const uint8_t* damage = KsWorld_Damage(s.world.surface_cells, 8 * (b & 7) + (a & 7), key);
  uint32_t count = 0;
  const uint8_t* entries = KsWorld_Record(build, border ? 4 : parity, &count);
  if (!entries) return false;
  const uint32_t limit = count < s.appearance.surface_detail_limit ? count : s.appearance.surface_detail_limit;
  // At least eight entries are visited even under a lower detail limit, so a record with fewer
  // than eight is rejected as inconsistent.
  const uint32_t visit = limit > 8 ? limit : 8;
  if (count < visit) return false;
  const int32_t eye[3] = {s.camera.eye_x, s.camera.eye_y, s.camera.eye_z};
  for (uint32_t i = 0; i < visit; ++i) {
    // A damage record has 14 state bytes, so entries from 14 on have no state and must not index
    // it.
    if (i <= 13 && damage && damage[i] == 0) continue;  // destroyed
    const uint8_t m = entries[3 * i], type = entries[3 * i + 1];
    // The low four bits of m step along x and the high four along y, in sixteenths of a cell: m =
    // 0x83 gives x + 12288, y + 32768.
    const int32_t position[3] = {base_x + (m & 15) * 4096, base_y + (m >> 4) * 4096, centre_model ? 4096 : 0};
    if (type >= build->set->type_count) return false;
    if (!windows) {
      if (KsWorld_Depth(build, position) > 65536.0f) continue;
      if (!KsWorld_Model(build, type, 0, position[0], position[1], position[2], kObjectTag)) return false;
      continue;
    }
    float d[3];
    KsRenderMath_Local(eye, position, d);
    const float m0 = std::fabs(d[0]), m1 = std::fabs(d[1]), m2 = std::fabs(d[2]);
    int largest = 2;
    if (m0 > m1 && m0 > m2)
      largest = 0;
    else if (m1 > m0 && m1 > m2)
      largest = 1;
    const float magnitudes[3] = {m0, m1, m2};
    // Approximates the distance without a square root: offsets 40000, 3000 and 20003 give 40000 +
    // 750 + 5000 = 45750.
    float distance = magnitudes[largest];
    for (int k = 0; k < 3; ++k)
      if (k != largest) distance += std::trunc(magnitudes[k] / 4.0f);
    // The divisor is kept at 1 or more, so an object at the eye does not divide by zero. The
    // layout holds one scale for each preset 0-3.
    const float projected = (float)KsWorld_TypeSize(build->set, type) * (float)s.camera.projection_scale /
                            (distance > 1.0f ? distance : 1.0f) *
                            KsWorld_LayoutFloat(build, KS_WORLD_DETAIL_SCALES + 4 * preset);
    const bool special = type >= 167 && type <= 172;
    if (KsWorld_LayoutFloat(build, special ? KS_WORLD_MIN_SIZE_SPECIAL : KS_WORLD_MIN_SIZE) > projected)
      continue;
    if (!KsWorld_Model(build, type, KS_WORLD_WHOLE_MODEL, position[0], position[1], position[2], kObjectTag))
      return false;
  }
  return true;
}

bool WindowsSurface(KsWorldBuild* build) {
  const KsRenderSnapshot& s = *build->snapshot;
  const int32_t rings = 1 + Halvings(s.camera.eye_z, 65536);
  // Clearing the low 16 bits rounds down to a cell edge, for negative coordinates too.
  const int32_t row0 = (int32_t)((uint32_t)s.camera.eye_y & 0xFFFF0000u);
  const int32_t column0 = (int32_t)((uint32_t)s.camera.eye_x & 0xFFFF0000u);
  for (int32_t j = -rings; j <= rings; ++j) {
    for (int32_t k = -rings; k <= rings; ++k) {
      const int32_t y = (int32_t)((uint32_t)row0 + (uint32_t)j * 2097152u);
      const int32_t x = (int32_t)((uint32_t)column0 + (uint32_t)k * 2097152u);
      // Tiles are 32 cells apart. One whose position is within 16 cells of x = 0 is replaced by
      // pieces chosen by its cell offset: x = 196608 (3 cells) takes meshes 20 and 53. At the two
      // limits a single piece is left, mesh 66 or mesh 1.
      if (x < -1048576 || x > 1048576) {
        if (!KsWorld_Tile(build, 0, x, y)) return false;
        continue;
      }
      if (x != 1048576 && !KsWorld_Tile(build, (uint32_t)((x >> 16) + 17), x, y)) return false;
      if (x != -1048576 && !KsWorld_Tile(build, (uint32_t)((x >> 16) + 50), x, y)) return false;
    }
  }
  if (s.camera.eye_z < 0) return true;
  const int32_t o = Halvings(s.camera.eye_z, 16384);
  const int32_t p = s.appearance.detail_preset;
  // With preset 2 and eye_z = 50000, o is 2 and end is 3 * 2 / 2 + 2 = 5, a block of 11 by 11
  // cells.
  int32_t end = (p + 1) * o / 2 + (p > 0 ? p : 1);
  // Shadows can widen the block, up to 32 cells each way, but Details still applies its own depth
  // limit to the small objects.
  if (build->shadow_distance > 0.0f) {
    int32_t reach = (int32_t)std::ceil(build->shadow_distance / 65536.0f);
    if (reach > 32) reach = 32;
    if (reach > end) end = reach;
  }
  const int32_t cx = s.camera.eye_x >> 16, cy = s.camera.eye_y >> 16;
  for (int32_t k = -end; k <= end; ++k)
    for (int32_t l = -end; l <= end; ++l)
      if (!Details(build, (uint16_t)(cx + l), (uint16_t)(cy + k))) return false;
  return true;
}

bool DosSurface(KsWorldBuild* build) {
  const KsRenderSnapshot& s = *build->snapshot;
  const KsRenderCamera& camera = s.camera;
  if (camera.eye_z < 0) return true;  // inside the trench nothing of the surface is seen
  const float* eye = build->view->main_view.scene.position;
  const float fx = camera.rotation[6], fy = camera.rotation[7], fz = camera.rotation[8];
  if (fz > -0.75f && fz < 0.75f) {
    // The quad starts 131072 behind the eye and reaches 262144 to either side, scaled by the
    // horizontal part of the forward row. Subtracting eye_z puts it on the plane z = 0.
    const float origin[3] = {eye[0] + 262144.0f * fy - 131072.0f * fx, eye[1] - 262144.0f * fx - 131072.0f * fy,
                             eye[2] - (float)camera.eye_z};
    const float first[3] = {-524288.0f * fy, 524288.0f * fx, 0.0f};
    const float second[3] = {8388608.0f * fx, 8388608.0f * fy, 0.0f};
    if (!KsWorld_Quad(build, 16, origin, first, second)) return false;
  }
  // Altitudes at or below which a level is not drawn (level 2 has none).
  static const int32_t kThresholds[7] = {0, 0, INT32_MIN, 16383, 20479, 24575, 32767};
  // Coarse levels are recorded before fine ones. Level 1 has no rectangles and goes straight to
  // the cell objects.
  for (int32_t n = 6; n >= 1; --n) {
    if (n >= 2 && ((int32_t)s.appearance.station_detail < 6 - n || camera.eye_z <= kThresholds[n])) continue;
    const int32_t w = kCell << (n - 1);
    // Rounds the cell index down to the level's grid: at n = 3 the mask is 0xFFFC and cell 13
    // becomes 12.
    const uint16_t mask = (uint16_t)~((1u << (n - 1)) - 1);
    const uint16_t cx = (uint16_t)((uint16_t)(camera.eye_x >> 16) & mask);
    const uint16_t cy = (uint16_t)((uint16_t)(camera.eye_y >> 16) & mask);
    const uint32_t e0 = 2 * ((cy >> (n - 1)) & 1) + ((cx >> (n - 1)) & 1);
    for (const auto& offset : kOffsets) {
      const int32_t dx = offset[0], dy = offset[1];
      if (n == 1) {
        if (!Details(build, (uint16_t)(cx + dx), (uint16_t)(cy + dy))) return false;
        continue;
      }
      const int32_t corner[3] = {(int32_t)((uint32_t)cx << 16) + dx * w, (int32_t)((uint32_t)cy << 16) + dy * w, 0};
      const int32_t middle[3] = {corner[0] + w / 2, corner[1] + w / 2, 0};
      if (KsWorld_Depth(build, middle) > 16.0f * (float)camera.eye_z + 0.75f * (float)w + 262144.0f) continue;
      // An odd step to a neighbour flips the parity on that axis, so the four rectangle shapes
      // alternate across the grid.
      const uint32_t e = e0 ^ (uint32_t)(dx & 1) ^ (2u * (uint32_t)(dy & 1));
      float origin[3];
      KsRenderMath_Local(build->view->main_view.origin, corner, origin);
      const float wf = (float)w;
      float first[3] = {wf, 0.0f, 0.0f}, second[3] = {0.0f, 0.75f * wf, 0.0f};
      // Each rectangle covers three quarters of its square on one axis. Parity 0 runs its long
      // edge along y and is centred in x; the others run along x, shifted in y by an eighth, a
      // quarter or nothing.
      if (e == 0) {
        first[0] = 0.0f, first[1] = wf;
        second[0] = 0.75f * wf, second[1] = 0.0f;
        origin[0] += wf / 8.0f;
      } else {
        origin[1] += e == 1 ? wf / 8.0f : e == 2 ? wf / 4.0f : 0.0f;
      }
      if (!KsWorld_Quad(build, build->layout[KS_WORLD_DOS_SURFACE_TYPES + 4 * n + e], origin, first, second))
        return false;
    }
  }
  return true;
}

}  // namespace

bool KsWorld_Surface(KsWorldBuild* build) {
  // Details indexes four detail scales by the preset; a higher one would read the minimum sizes
  // that follow them.
  if (build->snapshot->appearance.detail_preset > 3) return false;
  return build->snapshot->edition_code == 98 ? WindowsSurface(build) : DosSurface(build);
}
