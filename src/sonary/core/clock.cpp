/*
 * Elapsed time collects in tick_accumulator and is spent in whole ticks, each running the MIDI
 * engine and then the wave side. The credit of those ticks feeds the two slower accumulators, so
 * fades, deferred commands and ducking move only after a tick has run. Remainders stay in the
 * instance for the next call.
 */
#include "sonary/core/clock.h"

#include "sonary/core/engine.h"
#include "sonary/core/fade_steps.h"
#include "sonary/core/groups.h"
#include "sonary/core/instance.h"
#include "sonary/core/sounds.h"
#include "sonary/core/triggers.h"
#include "sonary/core/wave.h"

namespace {

struct SnClockRates {
  int32_t largest;  // elapsed time taken per call
  int32_t tick;
  int32_t credit;  // time credited to the slow clocks per tick
};

// In timing mode 0 the slow clocks run 0.75 % fast relative to the ticks.
constexpr SnClockRates kMode0 = {64000, 8000, 8060};
constexpr SnClockRates kModeFast = {27464, 3433, 3433};

}  // namespace

int32_t SnClock_Init(SonaryInstance* instance) {
  instance->tick_accumulator = 0;
  instance->accumulator_60hz = 0;
  instance->accumulator_10hz = 0;
  return 0;
}

int32_t SnClock_Deinit(SonaryInstance* instance) { return SnClock_Init(instance); }

void sonary_advance(SonaryInstance* instance, int32_t elapsed_us) {
  if (!instance || !instance->initialised || elapsed_us <= 0) return;
  const SnClockRates& rates = instance->settings.timing_mode == 0 ? kMode0 : kModeFast;
  // Time beyond the cap is dropped, so a long stall causes no burst: in mode 0 a call with 100000
  // adds 64000, which is 8 ticks.
  instance->tick_accumulator += elapsed_us < rates.largest ? elapsed_us : rates.largest;
  int32_t credit = 0;
  while (instance->tick_accumulator >= rates.tick) {
    instance->tick_accumulator -= rates.tick;
    SnEngine_Update(instance);
    SnWave_Tick(instance);
    credit += rates.credit;
    // A command run by the tick may have terminated the system.
    if (!instance->initialised) return;
  }
  // Under a pause the ticks still run but their credit is discarded, so fades and deferred delays
  // hold their place.
  if (credit == 0 || instance->pause_count > 0) return;
  instance->accumulator_60hz += credit;
  while (instance->accumulator_60hz > 16666) {
    instance->accumulator_60hz -= 16667;
    SnFades_Step(instance);
    SnTriggers_DeferredStep(instance);
    if (!instance->initialised) return;
  }
  instance->accumulator_10hz += credit;
  while (instance->accumulator_10hz > 99999) {
    instance->accumulator_10hz -= 100000;
    SnClock_DuckStep(instance);
  }
}

// Falls quickly and recovers slowly. With music at 100 and factor 47 the target is 100 * 47 / 128
// = 36, reached as 82, 64, 46, 36; without speech it climbs back by 3 a step.
void SnClock_DuckStep(SonaryInstance* instance) {
  int32_t target = SnGroups_Raw(instance, SN_GROUP_MUSIC);
  for (SonarySoundId sound = SnSounds_Next(instance, 0); sound; sound = SnSounds_Next(instance, sound)) {
    if (SnSounds_GetParam(instance, sound, SONARY_PARAM_GROUP) == SN_GROUP_SPEECH) {
      target = target * instance->ducking_factor / 128;
      break;
    }
  }
  int32_t current = SnGroups_Raw(instance, SN_GROUP_DUCKED_MUSIC);
  if (current < target) {
    SnGroups_SetVolume(instance, SN_GROUP_DUCKED_MUSIC, current + 3 < target ? current + 3 : target);
  } else if (current > target) {
    SnGroups_SetVolume(instance, SN_GROUP_DUCKED_MUSIC, current - 18 <= target || current < 18 ? target : current - 18);
  }
}
