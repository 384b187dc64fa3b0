/*
 * Records the trench's geometry, then the objects in the sections nearest the camera. Edition 98
 * places a row of trench tiles; the other edition builds one long section and then shorter ones
 * from coarse to fine. The sections start at the camera's own and step along y towards the side
 * the camera faces. Objects come from layout records 5-13, filtered by the same kind of damage
 * lookup the surface uses.
 */
#include "remaster/shared/world_trench.h"

#include <cmath>

#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/camera.h"
#include "remaster/core/render_math.h"
#include "remaster/shared/world.h"

namespace {

constexpr uint16_t kTag = 0x1000;

// The three rectangles of one DOS trench section; walls seen from outside
// the trench are left out, except for the long section, which shows them at
// twice the depth in colour type 0.
bool Section(KsWorldBuild* build, int32_t y, int32_t kind, uint32_t parity) {
  const int32_t camera_x = build->snapshot->camera.eye_x;
  // Kind 5 is 16777216 long and centred on y, hence the start 8388608 before it. Kinds below 5
  // start at y and double in length: kind 4 spans 524288.
  const int32_t start[3] = {-3072, kind == 5 ? (int32_t)((uint32_t)y - 8388608u) : y, 0};
  float origin[3];
  KsRenderMath_Local(build->view->main_view.origin, start, origin);
  const float along[3] = {0.0f, kind == 5 ? 16777216.0f : 65536.0f * (float)(1 << (kind - 1)), 0.0f};
  // Three type bytes for each kind, in the order wall at x = -3072, floor, wall at x = 3072. The
  // parity is added to them so that neighbouring sections differ.
  const uint8_t* types = build->layout + KS_WORLD_DOS_TRENCH_TYPES + 3 * kind;
  if (camera_x >= -3071) {
    const float down[3] = {0.0f, 0.0f, -6144.0f};
    if (!KsWorld_Quad(build, types[0] + parity, origin, along, down)) return false;
  } else if (kind == 5) {
    const float down[3] = {0.0f, 0.0f, -12288.0f};
    if (!KsWorld_Quad(build, 0, origin, along, down)) return false;
  }
  // From here the origin moves along the cross-section: down to the floor, then across to the far
  // wall's foot. The later quads depend on this order.
  origin[2] -= 6144.0f;
  const float across[3] = {6144.0f, 0.0f, 0.0f};
  if (!KsWorld_Quad(build, types[1] + parity, origin, along, across)) return false;
  origin[0] += 6144.0f;
  if (camera_x < 3072) {
    const float up[3] = {0.0f, 0.0f, 6144.0f};
    return KsWorld_Quad(build, types[2] + parity, origin, along, up);
  }
  if (kind != 5) return true;
  // The origin is already at the floor, so another 6144 down puts the foot of the double-depth
  // wall at -12288 and its top back at z = 0.
  origin[2] -= 6144.0f;
  const float up[3] = {0.0f, 0.0f, 12288.0f};
  return KsWorld_Quad(build, 0, origin, along, up);
}

bool SectionObjects(KsWorldBuild* build, uint16_t e) {
  const KsRenderSnapshot& s = *build->snapshot;
  const bool windows = s.edition_code == 98;
  // The 0x400 bit keeps the key from being 0, which marks an empty slot. Section 10 gives 2048 +
  // 1024 + 2 = 3074 in edition 98 and 3088 otherwise.
  const uint16_t key = (uint16_t)(((e >> 3) << 11) | 0x400 | (windows ? (e & 7) : (e & 7) << 3));
  const uint8_t* damage = KsWorld_Damage(s.world.surface_cells, e & 63, key);
  uint32_t count = 0;
  bool first = e == 0;
  // Section 0 has a record of its own and visits exactly 13 entries; other sections repeat records
  // 5-12 every eight sections.
  const uint8_t* entries = KsWorld_Record(build, first ? 13 : 5 + (e & 7), &count);
  if (!entries) return false;
  uint32_t visit = 13;
  if (!first) {
    const uint32_t limit = windows ? s.appearance.trench_detail_limit : s.appearance.surface_detail_limit;
    const uint32_t n = count < limit ? count : limit;
    visit = n > 8 ? n : 8;
  }
  if (count < visit) return false;
  const int32_t eye[3] = {s.camera.eye_x, s.camera.eye_y, s.camera.eye_z};
  const float* rows = s.camera.rotation;
  const float normal_limit = windows ? (float)(s.appearance.detail_preset + 3) * 16384.0f : 49152.0f;
  for (uint32_t k = 0; k < visit; ++k) {
    if (k <= 13 && damage && damage[k] == 0) continue;  // destroyed
    const uint8_t l = entries[3 * k], type = entries[3 * k + 1];
    // Bits 0-1 of l choose the wall or the middle, bits 2-5 the step along y and bits 6-7 the
    // height. l = 0x95 gives x = -3072, y + 20480 and z = -4096.
    const int32_t x = (l & 3) == 0 ? 3072 : (l & 3) == 1 ? -3072 : 0;
    const int32_t position[3] = {x, (int32_t)((uint32_t)e << 16) + ((l >> 2) & 15) * 4096, (l >> 6) * 1024 - 6144};
    if (KsWorld_Depth(build, position) > (first ? 98304.0f : normal_limit)) continue;
    // Bit 0 marks the wall at x = 3072 and bit 1 an object raised above the floor; the cases below
    // override this for some objects.
    const uint16_t t = (uint16_t)(((l & 3) == 0 ? 1 : 0) + (l >= 64 ? 2 : 0));
    uint16_t component = t;
    if (!windows)
      component = l & 2 ? 0 : t;
    else if (type == 185 && (l & 3) == 2)
      component = 2;
    else if (type == 185 && (l & 3) == 1)
      component = 0;
    if (!KsWorld_Model(build, type, component, position[0], position[1], position[2], kTag)) return false;
    if (!first || type >= build->set->type_count) continue;
    // The first objects of section 0 are taken from further away until one
    // lies in the forward quarter-cone, widened by its size.
    float v[3];
    KsRenderMath_Local(eye, position, v);
    const float q = rows[6] * v[0] + rows[7] * v[1] + rows[8] * v[2] + (float)KsWorld_TypeSize(build->set, type);
    if (q >= 0.0f && q >= std::fabs(rows[0] * v[0] + rows[1] * v[1] + rows[2] * v[2]) &&
        q >= std::fabs(rows[3] * v[0] + rows[4] * v[1] + rows[5] * v[2]))
      first = false;
  }
  return true;
}

}  // namespace

bool KsWorld_Trench(KsWorldBuild* build) {
  const KsRenderSnapshot& s = *build->snapshot;
  const bool windows = s.edition_code == 98;
  const KsRenderCamera& camera = s.camera;
  if (windows) {
    // The ring count and spacing match those of the surface tiles, so the trench tiles line up
    // with the surface rows.
    int32_t rings = 1;
    for (int32_t z = camera.eye_z; z > 65536; z >>= 1) ++rings;
    const uint32_t row0 = (uint32_t)camera.eye_y & 0xFFFF0000u;
    for (int32_t j = -rings; j <= rings; ++j)
      if (!KsWorld_Tile(build, KS_WORLD_TRENCH_TILE, 0, (int32_t)(row0 + (uint32_t)j * 2097152u))) return false;
  } else if (!Section(build, camera.eye_y, 5, 0)) {
    return false;
  }
  // The shorter sections and the objects are left out beyond half a cell to either side of the
  // trench or above two cells of altitude.
  if (camera.eye_x < -32768 || camera.eye_x > 32768 || camera.eye_z > 131072) return true;
  for (int32_t h = 0; h < 4; ++h) {
    const int32_t n = 4 - h, step = 1 << (n - 1);
    const int32_t d = camera.rotation[7] < 0.0f ? -step : step;
    const uint16_t section = (uint16_t)(camera.eye_y >> 16);
    // Rounds down to a multiple of the step. For section 13 at n = 3, e is 12 and f is 1; facing
    // along +y, the next two are 16 with 0 and 20 with 1.
    uint16_t e = (uint16_t)(section & (uint16_t)~(step - 1));
    uint32_t f = (uint32_t)(section >> (n - 1)) & 1;
    if (n >= 2) {
      if (windows) continue;
      for (int i = 0; i < 3; ++i) {
        // A station detail of 2 draws the sections of n = 4 and n = 3 and skips n = 2.
        if (h < (int32_t)s.appearance.station_detail &&
            !Section(build, (int32_t)((uint32_t)e << 16), n, f))
          return false;
        e = (uint16_t)(e + d);
        f = 1 - f;
      }
      continue;
    }
    if (camera.eye_z > 32768) continue;
    for (int i = 0; i < (windows ? 4 : 3); ++i, e = (uint16_t)(e + d))
      if (!SectionObjects(build, e)) return false;
  }
  return true;
}
