// ACT sprite payloads of the 1998 edition: a table of run-length frames,
// each with its own 24-bit palette.
//
// Payload: u32 frame-table offset at byte 16, u32 frame count (1-256) at
// byte 24. Frame header (44 bytes or more, offsets relative to the frame):
// palette offset at 4, image offset at 8, width at 16, height at 20, run
// layout selector at 32, palette depth (24) at 36, palette entry count at 40.
// Image: i16 x origin at 0, i16 negated y origin at 4, run codes from 16.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/decode/decode_error.h"
#include "ostrel/decode/indexed_frame.h"

enum : uint32_t {
  OSTREL_ACT_MIN_SIZE = 52,
  OSTREL_ACT_MAX_SIZE = 64u * 1024u * 1024u,
  OSTREL_ACT_MAX_FRAMES = 256,
  OSTREL_ACT_FRAME_HEADER_SIZE = 44,
  OSTREL_ACT_IMAGE_HEADER_SIZE = 16,
  OSTREL_ACT_MAX_DIMENSION = 4096,
};

// Shift and mask of a short run code, by the selector's low four bits: a
// code b gives (b & mask) + 1 pixels of colour base + (b >> shift).
extern const uint8_t OstrelAct_RunShift[16];
extern const uint8_t OstrelAct_RunMask[16];

// Decodes every frame; frame i gets frame index i, its size, origin and
// palette. On failure the list is left empty. Codes 60-72.
int OstrelAct_Decode(const void* payload, size_t size, OstrelIndexedFrames* out_frames, OstrelDecodeError* error);
