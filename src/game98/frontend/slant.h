// The scaled mask line of the title crawl's perspective: one row of a
// one-byte mask copied to the canvas at a fractional step.
#pragma once
#include <cstddef>
#include <cstdint>

// The mask holds rows of 320 bytes (`mask_size` in all); the source starts
// at row x 320 + source x. Each of `count` canvas pixels from (x, y) takes
// `colour` where the source byte is set; the source then moves on by
// step + 1, or step + 2 when the fraction accumulator (starting at `step`)
// passes 65535. Drawing stops at the mask's end; pixels off the canvas are
// skipped.
void slant_Scale_Line(const uint8_t* mask, size_t mask_size, int source_x, int source_row, int step,
                      uint16_t fraction, int x, int y, int count, uint8_t colour);
