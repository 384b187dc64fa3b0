/*
 * Feeds rendered 16-bit stereo blocks into a queued platform stream from a worker thread. Start
 * opens the stream, fills its queue on the calling thread, begins playback and only then creates
 * the worker, which repeats wait, render and write until told to stop or a call fails. Stop raises
 * the flag, pauses the stream, joins the worker and closes the stream, in that order. One static
 * record holds the state.
 */
#include "sonary/digital/audio_output.h"

#include <atomic>

#include "ostrel/platform/log.h"
#include "ostrel/platform/threads.h"

namespace {

struct KsAudioOutputState {
  OstrelAudioStream stream;
  OstrelThread* thread;
  KsAudioRenderFn render;
  // Passed to render unchanged, so it must stay valid until KsAudioOutput_Stop has joined the
  // worker.
  void* user;
  // Written by the main thread while the worker reads it, so an atomic.
  std::atomic<uint8_t> stop{0};
  int16_t block[2 * KS_AUDIO_OUTPUT_BLOCK_FRAMES];  // the prefill's, then the worker's
};

KsAudioOutputState audio_output;

void Clear() {
  audio_output.stream = 0;
  audio_output.thread = nullptr;
  audio_output.render = nullptr;
  audio_output.user = nullptr;
  audio_output.stop.store(0, std::memory_order_release);
}

bool Stopping(const KsAudioOutputState* state) { return state->stop.load(std::memory_order_acquire) != 0; }

}  // namespace

int32_t KsAudioOutput_Start(int32_t rate, int32_t channels, KsAudioRenderFn render, void* user) {
  // A worker that ended by itself leaves stream and thread set, so a new start is refused until
  // KsAudioOutput_Stop has run.
  if (rate < 1 || channels != 2 || !render || audio_output.stream || audio_output.thread) return 0;
  audio_output.stream = Ostrel_AudioStreamOpen(rate, 2, 1, KS_AUDIO_OUTPUT_CAPACITY_FRAMES, 1.0f);
  if (!audio_output.stream) {
    Ostrel_LogWarn("ks.music", "could not open queued PCM stream");
    return 0;
  }
  audio_output.render = render;
  audio_output.user = user;
  audio_output.stop.store(0, std::memory_order_release);
  bool prefilled = true;
  // Eight blocks of 256 frames make 2048, exactly the stream's capacity, so the queue is filled
  // before playback begins.
  for (int32_t i = 0; i < KS_AUDIO_OUTPUT_PREFILL_BLOCKS && prefilled; ++i) {
    render(user, audio_output.block, KS_AUDIO_OUTPUT_BLOCK_FRAMES);
    if (Ostrel_AudioStreamWrite(audio_output.stream, audio_output.block, KS_AUDIO_OUTPUT_BLOCK_FRAMES) <
        (uint64_t)KS_AUDIO_OUTPUT_BLOCK_FRAMES) {
      Ostrel_LogWarn("ks.music", "could not prefill queued PCM stream");
      prefilled = false;
    }
  }
  if (prefilled) {
    Ostrel_AudioStreamPlay(audio_output.stream);
    audio_output.thread = Ostrel_ThreadCreate("ks-sonary", KsAudioOutput_Worker, &audio_output);
    if (audio_output.thread) return 1;
    Ostrel_AudioStreamPause(audio_output.stream);
  }
  Ostrel_AudioStreamClose(audio_output.stream);
  Clear();
  return 0;
}

int KsAudioOutput_Worker(void* argument) {
  KsAudioOutputState* state = static_cast<KsAudioOutputState*>(argument);
  while (!Stopping(state)) {
    if (!Ostrel_AudioStreamWaitWritable(state->stream, KS_AUDIO_OUTPUT_BLOCK_FRAMES)) break;
    if (Stopping(state)) break;
    state->render(state->user, state->block, KS_AUDIO_OUTPUT_BLOCK_FRAMES);
    // A stop raised during the render drops this block instead of queueing it.
    if (Stopping(state)) break;
    if (Ostrel_AudioStreamWrite(state->stream, state->block, KS_AUDIO_OUTPUT_BLOCK_FRAMES) <
        (uint64_t)KS_AUDIO_OUTPUT_BLOCK_FRAMES)
      break;
  }
  return 0;
}

void KsAudioOutput_Stop(void) {
  if (!audio_output.stream) return;
  audio_output.stop.store(1, std::memory_order_release);
  // The pause wakes a worker waiting for room; its wait then answers false.
  Ostrel_AudioStreamPause(audio_output.stream);
  // The worker uses both the stream and the block, so it must have ended before the close and the
  // clearing.
  if (audio_output.thread) Ostrel_ThreadJoin(audio_output.thread);
  Ostrel_AudioStreamClose(audio_output.stream);
  Clear();
}

OstrelAudioStream KsAudioOutput_Stream(void) { return audio_output.stream; }
