/*
 * Draws stars by walking grids on three faces of a cube, shifting each point by a random jitter
 * direction, mirroring those behind the camera and projecting them onto pixels that still hold the
 * background colour. FlightStarfield_Render makes the colour and direction tables when they are
 * missing, and rolls new colours while g_starfieldColorCacheReusable is 0.
 * FlightStarfield_RenderOnce uses that to roll one set and keep it, and FlightStarfield_Release
 * returns to the unfilled state. The jitter offsets come from backdrp2_backdrop, which has to run
 * first with the same camera.
 */
#include "game98/render/flight_starfield.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game98/maths/math2.h"
#include "game98/maths/transfm2.h"
#include "game98/render/backdrp2.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/world/fediskio.h"
#include "game98/world/festring.h"
#include "game98/world/flight_display.h"
#include "port/legacy/crt_random.h"
#include "port/present/display.h"
#include "port/present/render_sky.h"
#include "port/services/legacy_services.h"

int16_t g_starDensity = 1;
int32_t g_starfieldGridDimension = 32;
int32_t g_starfieldColorCacheReusable = 0;
uint16_t g_starfieldColors16Handle = 0, g_starfieldColors8Handle = 0, g_starfieldRandomVectorIndicesHandle = 0;
uint8_t g_starfieldColors16Initialized = 0, g_starfieldColors8Initialized = 0;
uint8_t g_starfieldRandomVectorIndicesInitialized = 0;

namespace {

const uint32_t kIndexBytes = 9216;  // the first 3,072 are used

// Rolls a colour table of the current depth into a new handle, giving the
// old one back: each flight rolls its colours once, and a handle kept per
// flight would slowly fill the handle table over a long run.
bool RollColours(bool sixteen) {
  uint16_t& handle = sixteen ? g_starfieldColors16Handle : g_starfieldColors8Handle;
  Memory_FreeHandle(handle);
  handle = Memory_AllocHandle(FLIGHT_STARFIELD_STARS * (sixteen ? 2u : 1u));
  if (!handle) {
    fediskio_fatalerror(0);
    return false;
  }
  void* table = Memory_LockHandle(handle);
  const bool format555 = sixteen && FlightDisplay_IsPixelFormat555();
  for (uint32_t i = 0; i < FLIGHT_STARFIELD_STARS; ++i) {
    // One number is drawn per star at either depth, so a roll moves the game's sequence on equally
    // whatever the pixel format.
    const uint32_t n = math2_getrandom() & 15;
    if (sixteen) {
      // 1057 is 1 in each 5-bit channel and 8456 is 8 times that, so n = 15 gives 23 * 1057 =
      // 0x5EF7, level 23 in all three. In 5-6-5 the factor 2113 puts 2 in the wider green channel
      // to keep the grey neutral.
      static_cast<uint16_t*>(table)[i] = (uint16_t)(format555 ? n * 1057 + 8456 : n * 2113 + 16904);
      continue;
    }
    // The grey (8 + n) on the 6-bit scale, matched among indices 64..255.
    const uint8_t grey[3] = {(uint8_t)(8 + n), (uint8_t)(8 + n), (uint8_t)(8 + n)};
    static_cast<uint8_t*>(table)[i] = (uint8_t)rtsvga2_FindNearestRgbTripletIndex(grey, g_swPalette, 64, 256);
  }
  (sixteen ? g_starfieldColors16Initialized : g_starfieldColors8Initialized) = 1;
  return true;
}

// The jitter direction of every star, drawn from the C library's sequence:
// they are drawn once in a run, so the game's own sequence, which recordings
// replay, must not depend on whether this flight was the run's first.
bool DrawDirections(void) {
  g_starfieldRandomVectorIndicesHandle = Memory_AllocHandle(kIndexBytes);
  if (!g_starfieldRandomVectorIndicesHandle) {
    fediskio_fatalerror(0);
    return false;
  }
  uint8_t* indices = static_cast<uint8_t*>(Memory_LockHandle(g_starfieldRandomVectorIndicesHandle));
  for (uint32_t i = 0; i < FLIGHT_STARFIELD_STARS; ++i) {
    int32_t v;
    // Values 125 to 127 are drawn again, which keeps the choice even and every index inside the
    // 125-entry jitter tables.
    do v = KsCrtRandom_Next() & 0x7F;
    while (v > 124);
    indices[i] = (uint8_t)v;
  }
  g_starfieldRandomVectorIndicesInitialized = 1;
  return true;
}

struct Vec {
  float x, y, z;
};

}  // namespace

void FlightStarfield_Render(void) {
  const int32_t density = g_starDensity < 1 ? 1 : g_starDensity;
  // Density 2 gives a 16 by 16 grid and 3 * 256 = 768 stars; a density above 32 gives 0, and then
  // no star is drawn.
  const int32_t g = g_starfieldGridDimension = 32 / density;
  const bool sixteen = g_flightBytesPerPixel == 2;
  // Each depth has its own table and flag, so a change of depth rolls the missing table.
  const uint8_t initialized = sixteen ? g_starfieldColors16Initialized : g_starfieldColors8Initialized;
  if (!initialized || !g_starfieldColorCacheReusable)
    if (!RollColours(sixteen)) return;
  if (!g_starfieldRandomVectorIndicesInitialized)
    if (!DrawDirections()) return;
  const uint8_t* indices = static_cast<const uint8_t*>(Memory_LockHandle(g_starfieldRandomVectorIndicesHandle));
  const void* colours = Memory_LockHandle(sixteen ? g_starfieldColors16Handle : g_starfieldColors8Handle);
  if (!indices || !colours) return;

  // The sky capture reads 16-bit entries: palette indices are widened.
  static uint16_t widened[FLIGHT_STARFIELD_STARS];
  if (!sixteen)
    for (uint32_t i = 0; i < FLIGHT_STARFIELD_STARS; ++i) widened[i] = static_cast<const uint8_t*>(colours)[i];
  KsRenderSky_Stars(indices, sixteen ? static_cast<const uint16_t*>(colours) : widened);

  const int32_t r[3][3] = {{g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z},
                           {g_camMatR1_X, g_camMatR1_Y, g_camMatR1_Z},
                           {g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z}};
  // The three faces share one corner, a quarter of each world axis back from the camera; a side is
  // half an axis long, cut into g steps below.
  const Vec corner = {(float)(-(r[0][0] + r[0][1] + r[0][2]) >> 2), (float)(-(r[1][0] + r[1][1] + r[1][2]) >> 2),
                      (float)(-(r[2][0] + r[2][1] + r[2][2]) >> 2)};
  const float reciprocal = g ? (float)(1.0 / g) : 0.0f;
  Vec step[3];
  for (int a = 0; a < 3; ++a)
    step[a] = {(float)((double)(r[0][a] >> 1) * reciprocal), (float)((double)(r[1][a] >> 1) * reciprocal),
               (float)((double)(r[2][a] >> 1) * reciprocal)};

  const uint8_t background = g_flightColorEscapeBypassChar;
  const uint16_t background16 = sixteen ? g_flightTextPalette[background] : 0;
  const double scale = (double)g_projScaleInt;
  // Faces: inner axis X, outer Y; inner X, outer Z; inner Y, outer Z.
  const int faces[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  // s numbers the stars across all three faces and picks each one's direction and colour, so it
  // advances for skipped stars as well.
  uint32_t s = 0;
  for (const auto& face : faces) {
    const Vec inner = step[face[0]], outer = step[face[1]];
    Vec row = corner;
    for (int32_t o = 0; o < g; ++o) {
      Vec at = row;
      for (int32_t i = 0; i < g; ++i, ++s) {
        const uint8_t d = indices[s];
        double x = (double)at.x + g_starfieldJitterX[d], y = (double)at.y + g_starfieldJitterY[d],
               z = (double)at.z + g_starfieldJitterZ[d];
        // Advances before the tests, so that a skipped star does not hold up the row.
        at.x += inner.x, at.y += inner.y, at.z += inner.z;
        // The point mirrored through the camera stands for the opposite face, so three faces cover
        // all six.
        if (z < 0) x = -x, y = -y, z = -z;
        // The strict test also rejects z = 0, so the division below is defined.
        if (!(z > std::fabs(x) && z > std::fabs(y))) continue;
        const int32_t sx = (int32_t)std::trunc(x * (scale / z)) + g_flightVpCenterX;
        const int32_t sy = g_flightVpCenterY + g_projOffsetY + (int32_t)std::trunc(y * (scale / z));
        if (sx < 0 || sx >= g_flightVpWidth || sy < 0 || sy >= g_flightVpHeight) continue;
        uint8_t* p = rtsvga2_PixelAddress(sx + g_flightVpX, sy + g_flightVpY, sixteen ? 2 : 1);
        if (!p) continue;
        if (sixteen) {
          uint16_t v;
          std::memcpy(&v, p, 2);
          // Whatever was drawn earlier keeps its pixel, including a star of this picture in a
          // colour other than the background's.
          if (v == background16) std::memcpy(p, static_cast<const uint16_t*>(colours) + s, 2);
        } else if (*p == background) {
          *p = static_cast<const uint8_t*>(colours)[s];
        }
      }
      row.x += outer.x, row.y += outer.y, row.z += outer.z;
    }
  }
}

void FlightStarfield_Release(void) {
  for (uint16_t* handle :
       {&g_starfieldColors16Handle, &g_starfieldColors8Handle, &g_starfieldRandomVectorIndicesHandle}) {
    Memory_FreeHandle(*handle);
    *handle = 0;
  }
  g_starfieldColors16Initialized = g_starfieldColors8Initialized = 0;
  g_starfieldRandomVectorIndicesInitialized = 0;
  g_starfieldColorCacheReusable = 0;
}

void FlightStarfield_RenderOnce(void) {
  const int32_t camera[9] = {g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z, g_camMatR1_X, g_camMatR1_Y,
                             g_camMatR1_Z, g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z};
  const uint16_t width = g_flightVpWidth, height = g_flightVpHeight;
  g_camMatR0_X = g_camMatR0_Y = g_camMatR0_Z = g_camMatR1_X = g_camMatR1_Y = g_camMatR1_Z = 0;
  g_camMatR2_X = g_camMatR2_Y = g_camMatR2_Z = 0;
  // With a zero size every star fails the viewport test, whatever the jitter tables hold.
  g_flightVpWidth = g_flightVpHeight = 0;
  // 0 forces a roll even when a table is already filled; 1 afterwards makes later pictures reuse
  // it.
  g_starfieldColorCacheReusable = 0;
  FlightStarfield_Render();
  g_starfieldColorCacheReusable = 1;
  g_camMatR0_X = camera[0], g_camMatR0_Y = camera[1], g_camMatR0_Z = camera[2];
  g_camMatR1_X = camera[3], g_camMatR1_Y = camera[4], g_camMatR1_Z = camera[5];
  g_camMatR2_X = camera[6], g_camMatR2_Y = camera[7], g_camMatR2_Z = camera[8];
  g_flightVpWidth = width, g_flightVpHeight = height;
}
