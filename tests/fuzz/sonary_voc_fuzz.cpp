// Fuzzes the music system's VOC reader as the digital tracks play a sound:
// from memory at the sound's own rate or resampled, or streamed through a
// host buffer, with the loop flags, a trigger on its markers and a stream
// switch to a second sound. The options come first:
//   byte 0: bits 0-1 loop flags, bit 2 streamed, bit 3 resampled playback
//           rate, bit 4 a trigger on the markers, bit 5 a stream switch,
//           bit 6 the host reports a size smaller than the data;
//   byte 1: the trigger's marker (bits 0-3, 0 any) and command (bits 4-7);
//   byte 2: the playback rate, the stream's load size and the size cut;
//   byte 3: where the input splits into the first and the second sound.
// Each sound's bytes sit in an allocation of exactly their size, so any
// read past them is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "sonary/core/backend.h"
#include "sonary/core/clock.h"
#include "sonary/core/commands.h"
#include "sonary/core/instance.h"
#include "sonary/core/wave.h"
#include "sonary/digital/digital.h"
#include "sonary/digital/wave_renderer.h"

namespace {

constexpr SonarySoundId kFirst = 1, kSecond = 2;
constexpr int64_t kBufferId = 1;
constexpr uint32_t kBufferSize = 8196;  // a ring of 6,148 bytes and the largest read after it

struct Sound {
  std::unique_ptr<uint8_t[]> bytes;
  int64_t size = 0, reported = 0, position = 0;
};
Sound g_sounds[3];
std::unique_ptr<uint8_t[]> g_buffer;
SonaryBufferInfo g_bufferInfo;

Sound* Find(SonarySoundId sound) { return sound == kFirst || sound == kSecond ? &g_sounds[sound] : nullptr; }

const uint8_t* SoundAddress(SonarySoundId sound) {
  Sound* s = Find(sound);
  return s && s->size > 0 ? s->bytes.get() : nullptr;
}
int64_t SoundSize(SonarySoundId sound) {
  Sound* s = Find(sound);
  return s ? s->reported : 0;
}
int64_t Seek(SonarySoundId sound, int64_t offset, int32_t origin) {
  Sound* s = Find(sound);
  if (!s) return -1;
  int64_t position = (origin == 2 ? s->reported : 0) + offset;
  if (position < 0) return -1;
  return s->position = position;
}
int64_t Read(SonarySoundId sound, void* destination, int64_t count) {
  Sound* s = Find(sound);
  if (!s || count < 0 || s->position >= s->reported) return 0;
  int64_t n = count < s->reported - s->position ? count : s->reported - s->position;
  std::memcpy(destination, s->bytes.get() + s->position, (size_t)n);
  s->position += n;
  return n;
}
const SonaryBufferInfo* BufferInfo(int64_t id) { return id == kBufferId ? &g_bufferInfo : nullptr; }
void Log(void*, int32_t, const char* text) { FUZZ_CHECK(std::strlen(text) < 512); }

int Open(SonaryMidiBackend*, int, SonaryLogFn, void*) { return 0; }
int Close(SonaryMidiBackend*) { return 0; }
void Release(SonaryMidiBackend*) {}
void Channel3(SonaryMidiBackend*, int, int, int) {}
void Channel2(SonaryMidiBackend*, int, int) {}
void Bytes(SonaryMidiBackend*, int, const uint8_t*, int) {}

void Keep(Sound* sound, const uint8_t* bytes, size_t size, size_t cut) {
  sound->bytes.reset(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(sound->bytes.get(), bytes, size);
  sound->size = (int64_t)size;
  sound->reported = (int64_t)(cut < size ? size - cut : 0);
  sound->position = 0;
}

SonaryCommand TriggerCommand(uint8_t choice, uint8_t value) {
  static const int32_t kOpcodes[] = {SONARY_OP_STOP_SOUND, SONARY_OP_STOP_ALL,   SONARY_OP_START_SOUND,
                                     SONARY_OP_SET_PARAM,  SONARY_OP_FADE_PARAM, SONARY_OP_TERMINATE,
                                     SONARY_OP_PAUSE,      SONARY_OP_NOTHING};
  SonaryCommand command = SonaryCommand_Opcode(kOpcodes[choice & 7]);
  command.args[0] = choice & 8 ? kSecond : kFirst;
  command.args[1] = command.opcode == SONARY_OP_START_SOUND ? 64 : SONARY_PARAM_VOLUME;
  command.args[2] = value & 127;
  command.args[3] = value & 15;
  return command;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 65536) return 0;
  const uint8_t options = data[0], trigger = data[1], value = data[2];
  const uint8_t* body = data + 4;
  const size_t body_size = size - 4;
  const bool streamed = options & 4, resampled = options & 8, triggered = options & 16, switched = options & 32;
  const size_t split = switched ? body_size * data[3] / 256 : body_size;
  const size_t cut = options & 64 ? value : 0;
  Keep(&g_sounds[kFirst], body, split, cut);
  Keep(&g_sounds[kSecond], body + split, body_size - split, cut);
  g_buffer.reset(new uint8_t[kBufferSize]);
  g_bufferInfo = SonaryBufferInfo{g_buffer.get(), kBufferSize, 64u + value * 16u, 4000};

  SonaryMidiBackend backend = {};
  backend.open = Open;
  backend.close = Close;
  backend.release = Release;
  backend.program_change = Channel2;
  backend.note_on = Channel3;
  backend.note_off = Channel2;
  backend.control_change = Channel3;
  backend.pitch_bend = Channel2;
  backend.instrument = Bytes;
  SonaryHost host = {};
  host.sound_address = SoundAddress;
  host.sound_size = SoundSize;
  host.seek = Seek;
  host.read = Read;
  host.buffer_info = BufferInfo;
  host.log = Log;
  // Output at the wave rate: the mix pulls each wave frame once, unscaled.
  SonarySettings settings = {22050, 1, 2, 1, 0};
  SnDigital_Bind();
  SonaryInstance* instance = sonary_create(&host, &settings, &backend);
  FUZZ_CHECK(instance != nullptr);

  if (triggered) {
    SonaryCommand command = TriggerCommand(trigger >> 4, value);
    sonary_set_trigger(instance, kFirst, trigger & 15, &command);
  }
  const int32_t started = streamed ? sonary_stream_start(instance, kFirst, 64, kBufferId)
                                   : sonary_start_wave(instance, kFirst, 64, options & 3);
  if (started == 0 && resampled && !streamed) sonary_set_param(instance, kFirst, SONARY_PARAM_RATE, 4000 + value * 150);

  const int32_t ratio = SnWaveRenderer_UpsampleRatio();
  const int32_t frames = SN_WAVE_FRAME_SAMPLES * (ratio > 0 ? ratio : 1);
  std::unique_ptr<float[]> mix(new float[2 * (size_t)frames]);
  std::unique_ptr<uint8_t[]> saved(new uint8_t[4096]);
  for (int tick = 0; tick < 64 && instance->initialised; ++tick) {
    if (streamed) sonary_stream_process(instance);
    if (tick == 30 && switched)
      sonary_stream_switch(instance, kFirst, kSecond, saved.get(), 1 + value * 16, trigger & 1);
    sonary_advance(instance, 3433);
    sonary_mix_f32(instance, mix.get(), frames);
  }
  sonary_destroy(instance);
  SnWave_Bind(nullptr);
  return 0;
}
