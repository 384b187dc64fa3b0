/*
 * Works out the numbers that tie a temporal mode to a frame: render size, mip bias and camera
 * jitter. A mode index selects a name and, for modes 1 to 4, a ratio; the jitter length then
 * follows from the actual widths and not from the mode. No state is kept, so calls may come in any
 * order.
 */
#include "ostrel/scene/temporal_modes.h"

#include <cmath>
#include <cstring>

namespace {

const char* const kNames[OSTREL_TEMPORAL_MODE_COUNT] = {"off", "native_aa", "quality", "balanced", "performance"};
// Output size divided by render size, for modes 1-4.
const float kRatios[4] = {1.0f, 1.5f, 1.7f, 2.0f};

// Mirrors the digits of the index behind the point. Index 6 in base 2 is 110, which becomes 0.011,
// or 0.375: the loop adds 0, then 0.25, then 0.125.
float Halton(int32_t index, int32_t base) {
  float f = 1.0f, result = 0.0f;
  for (int32_t i = index; i > 0; i /= base) {
    f /= (float)base;
    result += f * (float)(i % base);
  }
  return result;
}

}  // namespace

const char* OstrelTemporal_ModeName(int32_t mode) {
  return mode >= 0 && mode < OSTREL_TEMPORAL_MODE_COUNT ? kNames[mode] : "invalid";
}

int OstrelTemporal_ParseMode(const char* text, int32_t* mode) {
  if (!text || !mode) return 0;
  for (int32_t i = 0; i < OSTREL_TEMPORAL_MODE_COUNT; ++i) {
    if (std::strcmp(text, kNames[i]) == 0) {
      *mode = i;
      return 1;
    }
  }
  return 0;
}

int OstrelTemporal_GetRenderResolution(int32_t mode, int32_t display_width, int32_t display_height,
                                       int32_t* render_width, int32_t* render_height) {
  if (!render_width || !render_height || display_width <= 0 || display_height <= 0) return 0;
  if (mode == 0) {
    *render_width = display_width;
    *render_height = display_height;
    return 1;
  }
  if (mode < 1 || mode > 4) return 0;
  // Mode 3 at 1920 by 1080 divides by 1.7 and truncates to 1129 by 635.
  const float ratio = kRatios[mode - 1];
  *render_width = (int32_t)((float)display_width / ratio);
  *render_height = (int32_t)((float)display_height / ratio);
  return 1;
}

float OstrelTemporal_GetMipLodBias(int32_t mode, int32_t render_width, int32_t display_width) {
  if (mode < 1 || mode > 4 || render_width <= 0 || display_width <= 0 || render_width > display_width) return 0.0f;
  // A render width of 1280 for a display width of 1920 gives log2(0.667) - 1, about -1.585.
  return std::log2((float)render_width / (float)display_width) - 1.0f;
}

int32_t OstrelTemporal_JitterPhaseCount(int32_t render_width, int32_t display_width) {
  if (render_width <= 0 || display_width <= 0) return 0;
  // The count grows with the area ratio: 1280 to 1920 is a scale of 1.5, so 8 times 2.25 gives 18
  // phases.
  const float scale = (float)display_width / (float)render_width;
  return (int32_t)(8.0f * scale * scale);
}

int OstrelTemporal_GetJitter(uint64_t frame_index, int32_t render_width, int32_t display_width, float* x,
                             float* y) {
  if (!x || !y) return 0;
  const int32_t phases = OstrelTemporal_JitterPhaseCount(render_width, display_width);
  if (phases <= 0) return 0;
  // Adding 1 below skips index 0, whose point is (0, 0) and would put the jitter in the corner at
  // -0.5, -0.5. Frame 0 uses index 1 and gets 0 and about -0.167.
  const int32_t index = (int32_t)(frame_index % (uint64_t)phases);
  *x = Halton(index + 1, 2) - 0.5f;
  *y = Halton(index + 1, 3) - 0.5f;
  return 1;
}
