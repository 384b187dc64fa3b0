// CPU operations on tightly packed RGBA8 images (red, green, blue, alpha;
// rows without gaps): premultiplied alpha, integer nearest upscaling and
// 2 x 2 mip reductions. Results come from the C allocator; free them with free().
#pragma once
#include <cstddef>
#include <cstdint>

void Ostrel_ImagePremultiplyRgba8(uint8_t* pixels, size_t pixel_count);
uint8_t* Ostrel_ImageUpscaleNearestRgba8(const uint8_t* pixels, int32_t width, int32_t height, int32_t factor,
                                         int32_t* width_out, int32_t* height_out);
uint8_t* Ostrel_ImageDownsampleRgba8(const uint8_t* pixels, int32_t width, int32_t height, int32_t* width_out,
                                     int32_t* height_out);
uint8_t* Ostrel_ImageDownsampleStraightAlphaRgba8(const uint8_t* pixels, int32_t width, int32_t height,
                                                  int32_t* width_out, int32_t* height_out);
