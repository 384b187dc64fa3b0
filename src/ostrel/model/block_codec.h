// Block compression for cooked textures: our own encoders and decoders of
// three 16-byte-per-block formats.
//   BC5  two channels (red and green of RGBA8 pixels), each an 8-bit
//        endpoint pair with 3-bit indices; the encoder searches endpoints
//        around each channel's range and both of the format's palettes.
//   BC7  RGBA8, every mode of the format: a block first tries mode 6 (one
//        subset, 4-bit indices); one it holds poorly then tries the
//        partitions whose subsets lie closest to one line each (modes 0-3
//        and 7) and, where alpha varies, modes 4 and 5 with each rotation.
//        Each subset's endpoints come from a principal-axis fit refined by
//        least squares; the quality type sets how many passes and
//        partitions are tried. Blocks of a few flat colours try the
//        partitions whatever mode 6 gives, each refined by a descent over
//        neighbouring endpoint values, so they mostly come back exactly.
//   BC6H unsigned half-float RGB; the encoder writes mode 11 (one region,
//        10-bit endpoints, 4-bit indices) or, where a block's range is
//        narrow, mode 13 (a 12-bit endpoint and an 8-bit difference), fitted
//        in half-float bit space, where error is close to relative error.
// An image of w x h pixels is ceil(w / 4) x ceil(h / 4) blocks stored row by
// row; blocks past the right and bottom edges repeat the last column and row.
// The decoders read what these encoders write (BC5 and BC7 in full; BC6H
// modes 11 and 13, other BC6H modes decode as zero and return 0).
//
// Any thread. Module state: the BC5 and BC7 once-only initialisation and the
// BC6H worker hooks (set by tests before encoding, never while encoding).
#pragma once
#include <cstdint>

constexpr uint32_t kOstrelBlockBytes = 16;

// ceil(width / 4) x ceil(height / 4) x 16, or 0 when a side is below 1.
uint64_t Ostrel_BlockCodecImageSize(int32_t width, int32_t height);

// --- BC7 (RGBA8 in, 4 bytes a pixel) ---
// Quality type: 0 fastest (no refinement, two partitions a subset count),
// 1 and 2 more refinement passes and partitions (2 also modes 4 and 5 on
// opaque blocks), any other value between 0 and 1. Blocks of four colours
// or fewer search every endpoint fit further, whatever the type.
int Ostrel_Bc7CodecInit();  // once per process, returns 0
uint64_t Ostrel_Bc7CodecImageSize(int32_t width, int32_t height);
// Encodes 16 RGBA8 pixels (row by row); returns the block's summed squared
// error over the four channels.
uint64_t Ostrel_Bc7CodecEncodeBlock(uint8_t out[16], const uint8_t pixels[64], int32_t type);
// Bytes written (the image size), or 0 when an argument is missing, a side
// is not positive or `outSize` is too small (nothing written then).
uint64_t Ostrel_Bc7CodecEncodeImage(uint8_t* out, uint64_t outSize, const uint8_t* pixels,
                                    int32_t width, int32_t height, int32_t type);
// 16 RGBA8 pixels; 1, or 0 (all zero) for the reserved mode (a first byte
// of zero).
int Ostrel_Bc7CodecDecodeBlock(const uint8_t block[16], uint8_t outPixels[64]);
// The block's mode (0-7), or -1 for the reserved mode.
int Ostrel_Bc7CodecBlockMode(const uint8_t block[16]);

// One layout of a BC7 block: the mode (0-7), its partition (below 16 in
// mode 0, below 64 in modes 1, 2, 3 and 7, else 0), rotation (0-3 in modes
// 4 and 5, else 0) and index selection (0-1 in mode 4, else 0).
struct OstrelBc7Layout {
  int32_t mode, partition, rotation, selector;
};
// Encodes a block in the layout given, for searches that walk layouts
// themselves. `search` 0 fits endpoints as quality type 0 does; 1 also
// refines them by least squares until that stops helping and then moves
// single stored values and p-bits while the error falls (slow). Returns the
// summed squared error over the four channels, or UINT64_MAX (nothing
// written) for a layout outside its mode's range.
uint64_t Ostrel_Bc7CodecEncodeBlockAs(uint8_t out[16], const uint8_t pixels[64], const OstrelBc7Layout* layout,
                                      int32_t search);

// --- BC5 (red and green of RGBA8 pixels) ---
void Ostrel_Bc5CodecEncodeBlockFromRgba(uint8_t out[16], const uint8_t pixels[64]);
uint64_t Ostrel_Bc5CodecImageSize(int32_t width, int32_t height);
uint64_t Ostrel_Bc5CodecEncodeImageFromRgba(uint8_t* out, uint64_t outSize, const uint8_t* pixels,
                                            int32_t width, int32_t height);
// 16 pixels of (red, green) byte pairs.
void Ostrel_Bc5CodecDecodeBlock(const uint8_t block[16], uint8_t outRedGreen[32]);

// --- BC6H unsigned (RGB floats in, 12 bytes a pixel) ---
int Ostrel_Bc6hCodecInit();  // once per process, returns 0
uint64_t Ostrel_Bc6hCodecImageSize(int32_t width, int32_t height);
// Negative values and NaN encode as 0, values past the largest half float
// (65504) as that value.
void Ostrel_Bc6hCodecEncodeBlock(uint8_t out[16], const float pixels[48]);
// Images of 256 blocks or more are split across worker threads; a worker that
// cannot start has its range encoded on the calling thread. `quality` is not
// used.
uint64_t Ostrel_Bc6hCodecEncodeImage(uint8_t* out, uint64_t outSize, const float* pixels,
                                     int32_t width, int32_t height, int32_t quality);
// 16 RGB float pixels; 1, or 0 (all zero) for a mode this encoder does not write.
int Ostrel_Bc6hCodecDecodeBlock(const uint8_t block[16], float outPixels[48]);

// Encodes blocks [firstBlock, endBlock) of an RGB float image, each to
// out + 16 x block index.
void Ostrel_Bc6hCodecEncodeBlockRange(uint8_t* out, const float* pixels, int32_t width,
                                      int32_t height, uint32_t blocksPerRow, uint32_t firstBlock,
                                      uint32_t endBlock);

// The worker split of `blocks` blocks over `hardwareThreads` (0 counts as 1):
// the number of workers (0: encode on the calling thread) and the chunk of
// blocks each takes.
uint32_t Ostrel_Bc6hCodecPlanWorkers(uint32_t blocks, int32_t hardwareThreads, uint32_t* outChunk);

// How workers are counted, started and joined; a null entry takes SDL's.
// `start` returns an opaque thread, or null when it cannot start one.
struct OstrelBc6hWorkerHooks {
  int32_t (*hardwareThreads)();
  void* (*start)(int (*run)(void*), void* data);
  void (*join)(void* thread);
};
// Null restores SDL's. Not to be changed while an image is being encoded.
void Ostrel_Bc6hCodecSetWorkerHooks(const OstrelBc6hWorkerHooks* hooks);
