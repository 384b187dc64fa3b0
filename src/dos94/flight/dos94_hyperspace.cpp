/*
 * Stretches the hyperspace streak by writing the y words of its two vertices straight into the
 * loaded mesh. The length is also kept in g_hyperspaceStreakLength, from which
 * Dos94Hyperspace_Restore can write the mesh again without advancing it.
 */
#include "dos94/flight/dos94_hyperspace.h"

#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/picture/ks.h"
#include "game98/render/flight_hyperspace_streak.h"
#include "game98/world/flight.h"
#include "sonary/core/commands.h"
#include "sonary/core/types.h"

namespace {

enum : uint16_t {
  kGrowEnd = 1415,  // the streak has grown to its full length
  kFadeStart = 2123,
  kRate = 224,  // a tick
  kSoundTessfold = 27,
};

// The y word of vertex `v` of the loaded hyperspace-line mesh, or null.
uint8_t* VertexY(uint32_t v) {
  Dos94Shape shape = {};
  if (!Dos94Models_Hyperstar(&shape) || v >= shape.vertexCount) return nullptr;
  // A vertex is three 16-bit words, so the y of vertex 1 is at byte 8. The end of the word is
  // checked against the payload before a pointer is handed out.
  const uint64_t at = shape.vertices + 6u * v + 2u;
  if (at + 2 > shape.payload.size) return nullptr;
  uint8_t* data = Dos94Assets_Data(shape.payload);
  return data ? data + at : nullptr;
}

void WriteWord(uint8_t* at, uint16_t value) {
  if (at) std::memcpy(at, &value, 2);
}

void SetStreak(uint16_t y) {
  WriteWord(VertexY(0), DOS94_STREAK_ORIGIN);
  WriteWord(VertexY(1), y);
}

}  // namespace

void Dos94Hyperspace_Init(void) {
  g_hyperspaceStreakLength = DOS94_STREAK_DOT;
  SetStreak(DOS94_STREAK_DOT);
}

void Dos94Hyperspace_Streak(int growing) {
  uint16_t y = DOS94_STREAK_FULL;
  if (growing || g_playerHyperspaceElapsedTicks <= kGrowEnd) {
    // The mesh value takes precedence over the kept length, which serves only when the mesh is
    // unavailable.
    const uint8_t* at = VertexY(1);
    uint16_t current = static_cast<uint16_t>(g_hyperspaceStreakLength);
    if (at) std::memcpy(&current, at, 2);
    const uint16_t step = static_cast<uint16_t>(g_elapsedTicks * kRate);
    y = static_cast<uint16_t>(growing ? current + step : current - step);
    // Around the sign change the streak would fold back over its origin.
    if (y >= 32257 && y <= 33279) y = DOS94_STREAK_FULL;
  }
  g_hyperspaceStreakLength = y;
  SetStreak(y);
}

void Dos94Hyperspace_Restore(void) {
  const uint16_t t = g_playerHyperspaceElapsedTicks;
  const uint8_t phase = g_hyperspaceflag;
  // Full from the end of growth in phase 3, through phase 4, until tick 2123 of phase 5.
  const bool full = (phase == 3 && t > kGrowEnd) || phase == 4 || (phase == 5 && t <= kFadeStart);
  SetStreak(full ? uint16_t{DOS94_STREAK_FULL} : static_cast<uint16_t>(g_hyperspaceStreakLength));
}

void Dos94Hyperspace_TessfoldSound(void) {
  if (!g_flightAudioMode) return;
  // Keeps a second instance from starting while one is still playing.
  if (g_dos94Sonary && sonary_get_param(g_dos94Sonary, kSoundTessfold, SONARY_PARAM_INSTANCES) > 0) return;
  fsfx_triggersfx(kSoundTessfold, -1);
}

uint16_t Dos94Hyperspace_MeshLength(void) {
  const uint8_t* at = VertexY(1);
  uint16_t y = 0;
  if (at) std::memcpy(&y, at, 2);
  return y;
}
