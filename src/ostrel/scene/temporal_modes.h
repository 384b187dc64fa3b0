// The temporal upscaling modes: their names, the render size each draws at,
// the sub-pixel jitter sequence the camera follows and the texture mip bias
// that keeps sampled detail sharp at the lower render size. Pure functions;
// the scene reaches them through its temporal links.
#pragma once
#include <cstdint>

// 0 off, 1 native_aa, 2 quality, 3 balanced, 4 performance.
enum : int32_t { OSTREL_TEMPORAL_MODE_COUNT = 5 };

// The mode's name; "invalid" outside 0-4.
const char* OstrelTemporal_ModeName(int32_t mode);
// Exact, case-sensitive match against the five names: writes the mode and
// returns 1; else 0 with the output unchanged (also for null arguments).
int OstrelTemporal_ParseMode(const char* text, int32_t* mode);
// The render size of a mode: the display size for mode 0, the display size
// divided by the mode's ratio (f32, truncated) for modes 1-4. 0 for a null
// output, a display dimension not above 0 or another mode.
int OstrelTemporal_GetRenderResolution(int32_t mode, int32_t display_width, int32_t display_height,
                                       int32_t* render_width, int32_t* render_height);
// log2(render / display) - 1 for modes 1-4 when both widths are non-zero and
// the render width is not above the display width; else 0.
float OstrelTemporal_GetMipLodBias(int32_t mode, int32_t render_width, int32_t display_width);
// The number of jitter phases, trunc(8 (display / render)^2); 0 for a width not above 0.
int32_t OstrelTemporal_JitterPhaseCount(int32_t render_width, int32_t display_width);
// The camera jitter of a frame in render pixels, each in [-0.5, 0.5): the
// Halton (2, 3) point of index (frame mod phases) + 1, less one half. 0 for
// a null output, a width not above 0 or no phases.
int OstrelTemporal_GetJitter(uint64_t frame_index, int32_t render_width, int32_t display_width, float* x,
                             float* y);
