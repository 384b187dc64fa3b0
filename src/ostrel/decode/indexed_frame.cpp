/*
 * Releases decoded frames; the list version frees each frame's planes before the array that holds
 * them, and the zeroed records make a repeated call harmless.
 */
#include "ostrel/decode/indexed_frame.h"

#include <cstdlib>
#include <cstring>

void OstrelIndexedFrame_Free(OstrelIndexedFrame* frame) {
  if (!frame) return;
  std::free(frame->indices);
  std::free(frame->mask);
  std::memset(frame, 0, sizeof *frame);
}

void OstrelIndexedFrames_Free(OstrelIndexedFrames* frames) {
  if (!frames) return;
  if (frames->frames) {
    for (uint16_t i = 0; i < frames->count; ++i) OstrelIndexedFrame_Free(&frames->frames[i]);
    std::free(frames->frames);
  }
  std::memset(frames, 0, sizeof *frames);
}
