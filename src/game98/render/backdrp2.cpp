/*
 * Rebuilds the camera's step and jitter tables, then places the mission's sky bitmaps in view
 * space and draws them. backdrp2_backdrop adds table steps to turn an entry's packed direction
 * into a view position, and hands positions that are not behind the camera to
 * backdrp2_backdrawbitmap, which projects them and picks the hardware or software path. The
 * starfield reads the jitter tables, so it has to follow backdrp2_backdrop with the same camera.
 */
#include "game98/render/backdrp2.h"

#include <cstring>

#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_quad.h"
#include "game98/render/rotscale.h"
#include "port/services/legacy_services.h"
#include "port/session/startup.h"

int32_t g_cameraWorldXToViewXSteps[BACKDRP2_STEPS], g_cameraWorldXToViewYSteps[BACKDRP2_STEPS],
    g_cameraWorldXToViewZSteps[BACKDRP2_STEPS];
int32_t g_cameraWorldYToViewXSteps[BACKDRP2_STEPS], g_cameraWorldYToViewYSteps[BACKDRP2_STEPS],
    g_cameraWorldYToViewZSteps[BACKDRP2_STEPS];
int32_t g_cameraWorldZToViewXSteps[BACKDRP2_STEPS], g_cameraWorldZToViewYSteps[BACKDRP2_STEPS],
    g_cameraWorldZToViewZSteps[BACKDRP2_STEPS];
int32_t g_starfieldJitterX[BACKDRP2_JITTERS], g_starfieldJitterY[BACKDRP2_JITTERS],
    g_starfieldJitterZ[BACKDRP2_JITTERS];
uint8_t g_backdropsEnabled = 1;

namespace {

// The product is formed unsigned so that it wraps, then shifted as a signed number, which rounds
// down: an element of -100 gives -4 at n = 0, and 3200 gives 800 at n = 7.
void FillSteps(int32_t* table, int32_t element) {
  for (int32_t n = 0; n < (int32_t)BACKDRP2_STEPS; ++n)
    table[n] = (int32_t)((uint32_t)(n + 1) * (uint32_t)element) >> 5;
}

// The three view components of one world axis.
struct AxisSteps {
  const int32_t *x, *y, *z;
};
const AxisSteps kWorldX = {g_cameraWorldXToViewXSteps, g_cameraWorldXToViewYSteps, g_cameraWorldXToViewZSteps};
const AxisSteps kWorldY = {g_cameraWorldYToViewXSteps, g_cameraWorldYToViewYSteps, g_cameraWorldYToViewZSteps};
const AxisSteps kWorldZ = {g_cameraWorldZToViewXSteps, g_cameraWorldZToViewYSteps, g_cameraWorldZToViewZSteps};

// (|v| << shift + half) / z as the 16-bit screen offset, negated for v < 0;
// a quotient past 32 bits (z = 0) stands as 0x7fffff00.
uint16_t Project(int32_t v, int32_t z) {
  const uint64_t magnitude = v < 0 ? 0ull - (uint64_t)(int64_t)v : (uint64_t)v;
  const uint64_t dividend = (magnitude << (g_projPerspectiveShift & 63u)) + g_projScaleHalfInt;
  const uint32_t divisor = (uint32_t)z;
  uint32_t q = 0x7FFFFF00u;
  // z is divided as an unsigned number, so it must not be negative; the range test in
  // backdrp2_backdrawbitmap sees to that. With a shift of 8 and a half of 128, v = 100 and z = 400
  // give 25728 / 400 = 64.
  if (divisor && dividend / divisor <= 0xFFFFFFFFull) q = (uint32_t)(dividend / divisor);
  return (uint16_t)(v < 0 ? 0u - q : q);
}

// The first bitmap of a type's bitmap set, or null.
const uint8_t* FirstBitmap(uint8_t type) {
  const KsModelTypeInfo* rows = ModelMesh_Types()->modelTypes;
  if (!rows || type >= MODEL_MESH_TYPES) return nullptr;
  uint16_t handle;
  std::memcpy(&handle, rows[type].model, 2);  // the art handle at byte 8 of the row
  const uint8_t* set = static_cast<const uint8_t*>(Memory_LockHandle(handle));
  if (!set) return nullptr;
  uint32_t table, first;
  // Both values are offsets from the start of the set: the one at byte 16 leads to the table,
  // whose first entry leads to the bitmap.
  std::memcpy(&table, set + 16, 4);
  std::memcpy(&first, set + table, 4);
  return set + first;
}

}  // namespace

void backdrp2_backdrawbitmap(int32_t x, int32_t y, int32_t z, uint16_t angle, uint16_t n) {
  const int64_t ax = x < 0 ? -(int64_t)x : x, ay = y < 0 ? -(int64_t)y : y;
  // Keeps what lies within 45 degrees of the view axis on each side, and with it rejects any
  // negative z.
  if (ax > z || ay > z) return;
  const uint16_t sx = Project(x, z), sy = Project(y, z);
  // The sum wraps to 16 bits, so a negative offset works: 0xFFFB (-5) with a centre of 160 gives
  // 155.
  const int16_t screen_x = (int16_t)(sx + g_flightVpCenterX);
  const int16_t screen_y = (int16_t)(g_flightVpHeight - g_flightVpCenterY - g_projOffsetY - sy);
  // The sprite code treats the bitmap as infinitely far: far depth, plain
  // white on the Direct3D path.
  g_flightSwRotSpriteSpanRunsEnabled = 1;
  g_camRelWorldZ = 0x100000;
  g_objectViewZ = 0x7FFFFFFF;
  if (n < 1 || n > BACKDRP2_SLOTS) return;
  Backdrp2Lists lists = {};
  KS_RENDER_FLIGHT(read_backdrop_lists)(&lists);
  const uint8_t* bitmap = FirstBitmap(lists.modelTypes[n - 1]);
  if (!bitmap) return;
  if (g_useHardware3D) {
    // The quad only reads the bitmap.
    RenderQuad_DrawRotatedSprite(angle, screen_x, screen_y, 256, const_cast<uint8_t*>(bitmap));
    return;
  }
  rotscale_preparefastdraw(angle);
  rotscale_preparecolor(bitmap);
  rotscale_rotatescaleimage(screen_x, screen_y, 256, bitmap);
}

void backdrp2_backdrop(void) {
  // Rows are view axes and columns world axes; the step tables go the other way round, hence
  // steps[w][v] from r[v][w].
  const int32_t r[3][3] = {{g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z},
                           {g_camMatR1_X, g_camMatR1_Y, g_camMatR1_Z},
                           {g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z}};
  int32_t* steps[3][3] = {{g_cameraWorldXToViewXSteps, g_cameraWorldXToViewYSteps, g_cameraWorldXToViewZSteps},
                          {g_cameraWorldYToViewXSteps, g_cameraWorldYToViewYSteps, g_cameraWorldYToViewZSteps},
                          {g_cameraWorldZToViewXSteps, g_cameraWorldZToViewYSteps, g_cameraWorldZToViewZSteps}};
  for (int w = 0; w < 3; ++w)
    for (int v = 0; v < 3; ++v) FillSteps(steps[w][v], r[v][w]);
  int32_t* jitter[3] = {g_starfieldJitterX, g_starfieldJitterY, g_starfieldJitterZ};
  for (int32_t i = -2; i <= 2; ++i)
    for (int32_t j = -2; j <= 2; ++j)
      for (int32_t k = -2; k <= 2; ++k)
        for (int v = 0; v < 3; ++v)
          jitter[v][25 * (i + 2) + 5 * (j + 2) + (k + 2)] = (i * r[v][0] + j * r[v][1] + k * r[v][2]) >> 7;
  // The tables above are needed even with the backdrops off, since the starfield draws from them.
  if (!g_backdropsEnabled) return;

  Backdrp2Lists lists = {};
  KS_RENDER_FLIGHT(read_backdrop_lists)(&lists);
  // Axes in drawing order: the major axis (0 X, 1 Y, 2 Z), its minor axes'
  // steps, the roll's camera elements and the bucket of its + direction.
  struct Axis {
    int major;
    AxisSteps first, second;
    int bucket;
  };
  const Axis axes[3] = {{1, kWorldX, kWorldZ, 0}, {0, kWorldY, kWorldZ, 2}, {2, kWorldY, kWorldX, 4}};
  for (const Axis& a : axes) {
    // Of each opposite pair of faces only the one turned forward is drawn.
    const bool positive = r[2][a.major] >= 0;
    const int bucket = a.bucket + (positive ? 0 : 1);
    // The roll is measured on a world axis other than the major one, which points roughly into the
    // screen: Y for the X faces, X for the others.
    const int roll_column = a.major == 0 ? 1 : 0;
    const uint16_t roll = (uint16_t)-trig2_arctan(r[1][roll_column], r[0][roll_column]);
    uint32_t first = 1;
    // With counts 2, 0, 3 the +X bucket starts at 1 + 2 + 0 = 3.
    for (int b = 0; b < bucket; ++b) first += lists.counts[b];
    for (uint32_t e = 0; e < lists.counts[bucket]; ++e) {
      const uint32_t n = first + e;
      // The mission holds BACKDRP2_SLOTS entries; counts beyond them are dropped.
      if (n > BACKDRP2_SLOTS) break;
      // Bits 0 to 2 pick the step along the first minor axis and bit 3 its sign; the high four
      // bits do the same for the second. 0x2B gives -4/32 and +3/32 of those axes against 8/32 of
      // the major one, so step 7 reaches the cube's edge.
      const uint8_t u = lists.directions[n - 1];
      const int32_t s1 = (u & 0x08) ? -1 : 1, s2 = (u & 0x80) ? -1 : 1, sa = positive ? 1 : -1;
      const int32_t view[3] = {
          s1 * a.first.x[u & 7] + s2 * a.second.x[(u >> 4) & 7] + sa * (r[0][a.major] >> 2),
          s1 * a.first.y[u & 7] + s2 * a.second.y[(u >> 4) & 7] + sa * (r[1][a.major] >> 2),
          s1 * a.first.z[u & 7] + s2 * a.second.z[(u >> 4) & 7] + sa * (r[2][a.major] >> 2),
      };
      if (view[2] >= 0) backdrp2_backdrawbitmap(view[0], view[1], view[2], roll, (uint16_t)n);
    }
  }
}
