/*
 * Turns the camera matrix into eye-space step tables and uses them to place backdrop images and
 * stars by addition, with one division by depth per projected coordinate. The backdrop pass
 * refills the tables from the current camera before anything else, so it has to run before the
 * star pass in a frame. Images go through the rotate-and-scale drawer, while stars are written
 * straight into the finished frame. The star pass marks the pixels it draws in a bit mask, then
 * uses that mask to decide which of the previous frame's stars to erase.
 */
#include "dos94/flight/dos94_sky.h"

#include <cstdio>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_draw.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_rotscale.h"
#include "dos94/flight/dos94_transform.h"
#include "game98/flight/mission/create.h"
#include "game98/maths/transfm2.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/render_scene.h"
#include "game98/world/flight.h"
#include "port/flight/flight_frame.h"
#include "port/run/run.h"

namespace {

// The jitter weights 2, 1, -1, -2 applied to a Q15 element.
int32_t Term(int16_t c, uint32_t weight) {
  switch (weight) {
    case 0:
      return c >> 6;
    case 1:
      return c >> 7;
    case 2:
      return -(c >> 7);
    default:
      return -2 * (c >> 7);
  }
}

// A step is 1/32 of a world axis, so 16 steps span the whole edge of a cube reaching 1/4 either
// way. Jitter moves a point by at most 1/64, half a step, along each axis. Its index holds the
// weight for axis 0 in bits 0-1, axis 1 in bits 2-3 and axis 2 in bits 4-5.
void BuildTables(const Dos94Matrix& c, Dos94SkyTables* t) {
  for (int j = 0; j < 3; ++j)
    for (int r = 0; r < 3; ++r)
      for (int k = 1; k <= 16; ++k) t->steps[j][r][k - 1] = static_cast<int16_t>((c[r][j] * k) >> 5);
  for (uint32_t i = 0; i < 4; ++i)
    for (uint32_t j = 0; j < 4; ++j)
      for (uint32_t k = 0; k < 4; ++k)
        for (int r = 0; r < 3; ++r)
          t->jitter[16 * i + 4 * j + k][r] =
              static_cast<int16_t>(Term(c[r][0], k) + Term(c[r][1], j) + Term(c[r][2], i));
}

// v x 256 / z on the magnitude, the sign put back.
int32_t Project(int16_t v, int16_t z) {
  // z must not be 0; callers run InView first, which also keeps the result within -255 to 255.
  const int32_t m = ((v < 0 ? -v : v) * 256) / z;
  return v < 0 ? -m : m;
}

// True when an eye-space point lies inside the view pyramid.
bool InView(int16_t x, int16_t y, int16_t z) {
  const int32_t ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
  // Comparing high bytes rejects every point with z below 256, and any point that passes has |x|
  // and |y| smaller than z.
  return z > 0 && (ax >> 8) < (z >> 8) && (ay >> 8) < (z >> 8);
}

// One pair of opposite cube faces: the axis they stand on, the axes moved along by the high and
// low nibble of a packed direction, and the matrix column that gives the images' turn.
struct FaceGroup {
  int axis;
  int cross[2];
  int angleColumn;
};

}  // namespace

Dos94SkyTables* Dos94Sky_Tables(void) { return Dos94_display ? &Dos94_display->sky : nullptr; }

void Dos94_DRAW_drawbackdropimage(uint32_t type, int32_t x, int32_t y, uint16_t angle) {
  const Dos94ModelSlot* slot = Dos94Assets_Model(type);
  Dos94EyeRecord* e = Dos94_EyeRecord();
  Dos94AssetRef frame = {};
  // A missing model or frame is skipped silently, whereas image data the drawer rejects is
  // reported as a failure below.
  if (!slot || !e || !Dos94Models_Bitmap(type, 0, &frame)) return;
  const uint8_t* bytes = Dos94Assets_Data(frame);
  Dos94_ROTSCALE_setmirror(1);
  e->offset[2] = 0x100000;
  Dos94_ROTSCALE_preparefastdraw(angle, 2);
  Dos94_ROTSCALE_preparecolor(slot->remap);
  if (!Dos94_ROTSCALE_rotatescaleimage(x, y, 256, bytes, bytes ? static_cast<uint32_t>(frame.size) : 0)) {
    char message[160];
    std::snprintf(message, sizeof message, "Kestra %d bitmap model %u (%.8s), frame %u: %s", Dos94Assets_Year(), type,
                  slot->name, 0u, "invalid backdrop image");
    KsRun_Fail(message);
  }
}

void Dos94_backdrp2_backdrop(void) {
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w) return;
  const Dos94Matrix& c = w->transform.camera.matrix;
  // Built before the early return, because the stars need the tables even when no backdrop is
  // drawn.
  BuildTables(c, &w->sky);
  if (!g_backdropsEnabled || (g_grimholdSurfaceModeActive && c[2][2] < -0x5FFF)) return;
  w->raster.control.drawTag = DOS94_TAG_BACKDROP;
  static const FaceGroup kGroups[3] = {{1, {2, 0}, 0}, {0, {2, 1}, 1}, {2, {0, 1}, 0}};
  const uint16_t counts[3][2] = {{g_backdropPositiveYCount, g_backdropNegativeYCount},
                                 {g_backdropPositiveXCount, g_backdropNegativeXCount},
                                 {g_backdropPositiveZCount, g_backdropNegativeZCount}};
  uint32_t first = 0;
  for (int g = 0; g < 3; ++g) {
    const FaceGroup& group = kGroups[g];
    const int n = group.axis;
    // Only the face on the camera's forward side of each pair is visited. The image list stores
    // the positive face's entries before the negative face's, group after group, so first must
    // advance by both counts.
    const bool positive = c[2][n] >= 0;
    uint32_t start = first + (positive ? 0 : counts[g][0]);
    const uint32_t count = counts[g][positive ? 0 : 1];
    first += counts[g][0] + counts[g][1];
    const int m = group.angleColumn;
    const uint16_t angle = static_cast<uint16_t>(-Dos94_trig2_arctan(c[1][m], c[0][m]));
    const int32_t e = positive ? 1 : -1;
    // The mission's tables end before entry 63 here: counts that run past
    // them stop at their last entry, as past entry 63.
    constexpr uint32_t kTable = sizeof g_backdropPackedDirections, kImages = DOS94_BACKDROP_IMAGES;
    const uint32_t last = kTable < kImages ? kTable : kImages;
    for (uint32_t i = start; i < start + count && i < last; ++i) {
      const uint8_t d = g_backdropPackedDirections[i];
      const uint32_t a = (d >> 4) & 7, b = d & 7;
      int16_t v[3];
      for (int r = 0; r < 3; ++r) {
        const int32_t p = w->sky.steps[group.cross[0]][r][a], q = w->sky.steps[group.cross[1]][r][b];
        // Starts at the face centre, 1/4 along the axis, and adds two signed offsets of 1 to 8
        // steps. For example, 0x93 gives a = 1 and b = 3: minus 2 steps along cross[0] and plus 4
        // along cross[1].
        v[r] = static_cast<int16_t>(e * (c[r][n] >> 2) + (d & 0x80 ? -p : p) + (d & 0x08 ? -q : q));
      }
      if (v[2] < 0 || !InView(v[0], v[1], v[2])) continue;
      const int32_t x = g_flightVpCenterX + Project(v[0], v[2]);
      // The drawer takes y mirrored about the view centre, hence the offset and projection are
      // subtracted here but added for the stars.
      const int32_t y = g_flightVpCenterY - g_projOffsetY - Project(v[1], v[2]);
      Dos94_DRAW_drawbackdropimage(g_backdropModelTypes[i], x, y, angle);
    }
  }
}

void Dos94_RTSVGA2_drawstars(void) {
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w) return;
  Dos94SkyTables& t = w->sky;
  const Dos94Matrix& c = w->transform.camera.matrix;
  std::memset(t.starMask, 0, sizeof t.starMask);
  int16_t corner[3];
  // The corner at -1/4 on all three axes. Each pass below covers one of the three faces meeting
  // there, and flipping points that lie behind the eye supplies the opposite faces.
  for (int r = 0; r < 3; ++r) corner[r] = static_cast<int16_t>((-c[r][0] - c[r][1] - c[r][2]) >> 2);
  const uint8_t floor = w->raster.backgroundColour;
  uint16_t drawn[DOS94_STARS];
  uint32_t count = 0;
  const bool sparse = g_starDensity == 2;
  // Three passes of 16 x 16 points make 768, exactly the room in drawn. The sparse sky takes every
  // other step, giving 3 x 64 = 192 points.
  const uint32_t side = sparse ? 8 : 16;
  static const int kPasses[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& pass : kPasses) {
    const int inner = pass[0], outer = pass[1];
    // Restarts in each pass, so all three faces use the same sequence of random pairs.
    uint32_t i = 0;
    for (uint32_t q = 0; q < side; ++q) {
      int16_t row[3] = {corner[0], corner[1], corner[2]};
      if (q >= 1) {
        const uint32_t step = sparse ? 2 * q - 1 : q;
        for (int r = 0; r < 3; ++r) row[r] = static_cast<int16_t>(row[r] + t.steps[outer][r][step - 1]);
      }
      for (uint32_t p = 0; p < side; ++p, ++i) {
        const uint32_t step = sparse ? 2 * p + 1 : p + 1;
        const uint8_t* pair = g_flightRandomPairs[i % FLIGHT_RANDOM_PAIRS];
        const int16_t* jitter = t.jitter[pair[0] & 63];
        int16_t v[3];
        for (int r = 0; r < 3; ++r) v[r] = static_cast<int16_t>(row[r] + t.steps[inner][r][step - 1] + jitter[r]);
        // Each point shows itself or the opposite direction.
        if (v[2] < 0)
          for (int16_t& k : v) k = static_cast<int16_t>(-k);
        if (!InView(v[0], v[1], v[2])) continue;
        const int32_t sx = static_cast<int16_t>(g_flightVpCenterX + Project(v[0], v[2]));
        const int32_t sy = static_cast<int16_t>(g_flightVpCenterY + g_projOffsetY + Project(v[1], v[2]));
        if (sx < 0 || sx >= g_flightVpWidth || sy < 0 || sy >= g_flightVpHeight) continue;
        const int32_t at = g_flightVpBaseOffset + sx + 320 * sy;
        // A pixel whose colour index is below the background colour is left alone, so stars don't
        // cover what is drawn there.
        if (at < 0 || at >= static_cast<int32_t>(DOS94_STAR_MASK_BYTES * 8) || w->frame[at] < floor) continue;
        // The sum wraps at 256, which makes stars twinkle out of step: an oscillator value of 250
        // with a pair byte of 10 gives 4, hence colour 252, while sums from 8 up give 255.
        const uint8_t v8 = static_cast<uint8_t>(g_flightOscillator.value + pair[1]);
        w->frame[at] = v8 < 8 ? static_cast<uint8_t>(248 + v8) : 255;
        if (at != 0) t.starMask[at >> 3] |= static_cast<uint8_t>(1u << (at & 7));
        if (count < DOS94_STARS) drawn[count++] = static_cast<uint16_t>(at);
      }
    }
  }
  // Last frame's stars that are not drawn again go back to the background.
  for (uint32_t k = 0; k < t.starCount && k < DOS94_STARS; ++k) {
    const uint16_t at = t.stars[k];
    // A pixel no longer above the background colour has been painted over since, so it is not
    // reset.
    if (at < DOS94_STAR_MASK_BYTES * 8 && w->frame[at] > floor && !(t.starMask[at >> 3] & (1u << (at & 7))))
      w->frame[at] = floor;
  }
  // The list is replaced only now, since the loop above still needed the previous frame's entries.
  std::memcpy(t.stars, drawn, count * sizeof drawn[0]);
  t.starCount = static_cast<uint16_t>(count);
}
