// Fuzzes the music system's reading of MIDI sound data: the first byte picks
// the container tag (bits 0-1), whether the back end is a driver (bit 2),
// whether the container's length is taken from the input (bit 3) and the
// timing mode (bit 4); the second and third bytes are a jump or scan target.
// The rest is the container's body: chunks, tracks, SysEx and meta events.
// The sound plays for a while through a back end that does nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "sonary/core/backend.h"
#include "sonary/core/clock.h"
#include "sonary/core/commands.h"
#include "sonary/core/instance.h"

namespace {

std::vector<uint8_t> g_sound;

const uint8_t* SoundAddress(SonarySoundId sound) { return sound == 1 && !g_sound.empty() ? g_sound.data() : nullptr; }
int64_t SoundSize(SonarySoundId sound) { return sound == 1 ? (int64_t)g_sound.size() : 0; }

int Open(SonaryMidiBackend*, int, SonaryLogFn, void*) { return 0; }
int Close(SonaryMidiBackend*) { return 0; }
void Release(SonaryMidiBackend*) {}
void Channel3(SonaryMidiBackend*, int channel, int, int) { FUZZ_CHECK(channel >= 0 && channel < 32); }
void Channel2(SonaryMidiBackend*, int channel, int) { FUZZ_CHECK(channel >= 0 && channel < 32); }
void Bytes(SonaryMidiBackend*, int channel, const uint8_t* bytes, int count) {
  FUZZ_CHECK(channel >= 0 && bytes && count > 0 && count <= 246);
}
void Service(SonaryMidiBackend*) {}
void Notes(SonaryMidiBackend*, uint32_t, uint32_t* table) { std::memset(table, 0, 128 * sizeof *table); }
void Log(void*, int32_t, const char* text) { FUZZ_CHECK(std::strlen(text) < 512); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 65536) return 0;
  static const char* const kTags[] = {"MIDI", "GMD ", "ADL ", "ROL "};
  const uint8_t options = data[0];
  const uint8_t* body = data + 3;
  const size_t body_size = size - 3;
  g_sound.assign(kTags[options & 3], kTags[options & 3] + 4);
  uint32_t length = (options & 8) && body_size >= 4
                        ? (uint32_t)body[0] << 24 | (uint32_t)body[1] << 16 | (uint32_t)body[2] << 8 | body[3]
                        : (uint32_t)body_size;
  for (int shift = 24; shift >= 0; shift -= 8) g_sound.push_back((uint8_t)(length >> shift));
  g_sound.insert(g_sound.end(), body, body + body_size);
  g_sound.shrink_to_fit();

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
  if (options & 4) {
    backend.service = Service;
    backend.bend = Channel2;
    backend.notes = Notes;
    backend.output = 32;
  }
  SonaryHost host = {};
  host.sound_address = SoundAddress;
  host.sound_size = SoundSize;
  host.log = Log;
  SonarySettings settings = {44100, 1, 4, (options & 16) ? 0 : 1, 0};
  SonaryInstance* instance = sonary_create(&host, &settings, &backend);
  FUZZ_CHECK(instance != nullptr);
  if (sonary_start_sound(instance, 1, 64) == 0) {
    sonary_set_hook(instance, 1, data[1] & 1 ? 0 : 5);
    for (int tick = 0; tick < 400; ++tick) {
      sonary_advance(instance, 3433);
      if (tick == 100)
        sonary_midi_jump(instance, 1, 1, 1 + (data[1] & 3), 1 + (data[2] & 3), data[2] & 0x7F, data[1] & 4);
      if (tick == 200) sonary_midi_scan(instance, 1, 1 + (data[2] >> 7), 1, 1 + (data[1] >> 6), 0);
    }
  }
  FUZZ_CHECK(sonary_destroy(instance) == 0);
  return 0;
}
