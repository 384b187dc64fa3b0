// The digital mixer: adds the tracks' unsigned 8-bit mono samples, scaled by
// volume and panned, into a 16-bit sum per byte of a wave frame, and turns the
// sums back into unsigned 8-bit samples through a soft-limiting table built
// for the number of tracks mixed.
#pragma once
#include <cstdint>

struct SonaryInstance;
struct SnWaveFrame;

enum : int32_t { SN_MIXER_LEVELS = 17, SN_MIXER_PAN_POSITIONS = 17 };

// Builds the output table for the instance's wave mix count (1..16).
int32_t SnMixer_Init(SonaryInstance* instance);
// Remembers the frame and its mix buffer (1,024 sums) and zeroes the sums; -1 when either is missing.
int32_t SnMixer_prepareDigitalOutput(SnWaveFrame* frame, int16_t* mix);
// Adds `count` source bytes from output frame `offset` on, at volume 0..127 and
// pan 0..127 (0 left, 127 right). A full-rate source gives one output frame per
// byte, any other two. Nothing without a prepared frame or with count 0.
void SnMixer_audioProcessFrame(const uint8_t* source, int32_t count, int32_t full_rate, int32_t offset, int32_t volume,
                               int32_t pan);
// Writes the limited sums into the prepared frame and commits it to the ring; -1 without a prepared frame.
int32_t SnMixer_audioWriteToDriver(void);
// Drops a prepared frame without writing it.
void SnMixer_Reset(void);

// The tables, for inspection: curve row `level` (0..16) at unsigned sample s,
// the row the pan table gives at level and pan position k (0..16), and the
// output byte of a sum (sums beyond the table's ends give 0 or 255).
int32_t SnMixer_Curve(int32_t level, uint8_t sample);
int32_t SnMixer_PanRow(int32_t level, int32_t position);
uint8_t SnMixer_Output(int32_t sum);
