#include "sonary/backends/fm4_backend.h"

#include <cstddef>
#include <new>
#include <type_traits>

// The music system holds the back end by its interface record.
static_assert(std::is_standard_layout_v<SnFm4Backend> && offsetof(SnFm4Backend, base) == 0);

namespace {

SnFm4Backend* Self(SonaryMidiBackend* base) { return reinterpret_cast<SnFm4Backend*>(base); }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void WriteChip(void* context, uint16_t reg, uint8_t value) {
  SnOpl3_WriteRegisterBuffered(static_cast<SnOpl3Chip*>(context), reg, value);
}

// Reset chip and driver for the back end's rate.
void StartSynth(SnFm4Backend* b, int rate) {
  SnOpl3_Reset(&b->chip, (uint32_t)rate);
  SnFm4Driver_Init(&b->driver, WriteChip, &b->chip);
  if (b->game_tones) SnFm4Driver_ApplyGameTones(&b->driver);
}

int Open(SonaryMidiBackend* base, int rate, SonaryLogFn log, void* log_context) {
  SnFm4Backend* b = Self(base);
  if (b->rate.load(std::memory_order_acquire)) return 0;
  if (rate < 1) return -1;
  b->log = log;
  b->log_context = log_context;
  SnBackend_ResetMidiRing(&b->ring);
  b->overflow_count.store(0);
  b->reset_count.store(0);
  StartSynth(b, rate);
  b->rate.store(rate, std::memory_order_release);
  return 0;
}

int Close(SonaryMidiBackend* base) {
  SnFm4Backend* b = Self(base);
  if (b->rate.load(std::memory_order_acquire)) SnFm4Driver_Deinit(&b->driver);
  b->rate.store(0, std::memory_order_release);
  return 0;
}

void Release(SonaryMidiBackend* base) {
  Close(base);
  delete Self(base);
}

// Producer side. Events are dropped for channels outside 0..15, while closed
// and while an overflow waits for the output thread.
void Queue(SonaryMidiBackend* base, int kind, int channel, int data1, int data2, int value) {
  SnFm4Backend* b = Self(base);
  if (channel < 0 || channel > 15 || !b->rate.load(std::memory_order_acquire)) return;
  if (SnBackend_MidiOverflowed(&b->ring)) return;
  SonaryMidiEvent event = {};
  event.kind = (uint8_t)kind;
  event.channel = (uint8_t)channel;
  event.data1 = (uint8_t)Clamp(data1, 0, 127);
  event.data2 = (uint8_t)Clamp(data2, 0, 127);
  event.value = (uint16_t)Clamp(value, 0, 16383);
  if (SnBackend_PushMidiEvent(&b->ring, &event)) return;
  // The main thread is the ring's only producer and the flag was clear just
  // above, so this call is the one that raised it: count and log it once.
  b->overflow_count.fetch_add(1);
  if (b->log) b->log(b->log_context, SONARY_LOG_WARNING, "midi_fm4_opl3: event queue overflow; resetting synth");
}

void ProgramChange(SonaryMidiBackend* base, int channel, int program) {
  Queue(base, SONARY_EVENT_PROGRAM, channel, program, 0, 0);
}
void NoteOn(SonaryMidiBackend* base, int channel, int note, int velocity) {
  Queue(base, SONARY_EVENT_NOTE_ON, channel, note, velocity, 0);
}
void NoteOff(SonaryMidiBackend* base, int channel, int note) {
  Queue(base, SONARY_EVENT_NOTE_OFF, channel, note, 0, 0);
}
void ControlChange(SonaryMidiBackend* base, int channel, int controller, int value) {
  if (controller < 0 || controller > 127) return;
  Queue(base, SONARY_EVENT_CONTROL, channel, controller, value, 0);
}
void PitchBend(SonaryMidiBackend* base, int channel, int value) {
  Queue(base, SONARY_EVENT_PITCH_BEND, channel, 0, 0, value);
}

void Apply(SnFm4Driver* driver, const SonaryMidiEvent& e) {
  switch (e.kind) {
    case SONARY_EVENT_PROGRAM:
      SnFm4Driver_ProgramChange(driver, e.channel, e.data1);
      break;
    case SONARY_EVENT_NOTE_ON:
      SnFm4Driver_NoteOn(driver, e.channel, e.data1, e.data2);
      break;
    case SONARY_EVENT_NOTE_OFF:
      SnFm4Driver_NoteOff(driver, e.channel, e.data1);
      break;
    case SONARY_EVENT_CONTROL:
      SnFm4Driver_ControlChange(driver, e.channel, e.data1, e.data2);
      break;
    case SONARY_EVENT_PITCH_BEND:
      SnFm4Driver_PitchBend(driver, e.channel, e.value);
      break;
    default:
      break;  // unknown kinds are skipped
  }
}

// Hands queued events to the driver while the chip's write buffer can take
// a whole event's writes.
void DrainEvents(SnFm4Backend* b) {
  for (;;) {
    uint32_t room = SN_OPL3_WRITE_BUFFER_SIZE - SnOpl3_BufferedCount(&b->chip);
    if (room < SN_FM4_WRITE_RESERVE || SnOpl3_BufferedNextPending(&b->chip)) return;
    SonaryMidiEvent event;
    if (!SnBackend_PopMidiEvent(&b->ring, &event)) return;
    Apply(&b->driver, event);
  }
}

void RenderFloat(SonaryMidiBackend* base, float* out, int frames) {
  SnFm4Backend* b = Self(base);
  if (!out || frames < 1) return;
  const int rate = b->rate.load(std::memory_order_acquire);
  if (!rate) {
    for (int i = 0; i < 2 * frames; ++i) out[i] = 0.0f;
    return;
  }
  if (SnBackend_MidiOverflowed(&b->ring)) {
    // Events were lost: whatever the chip holds may be stuck notes. Start
    // over from silence rather than guess.
    SnBackend_DiscardMidiEvents(&b->ring);
    StartSynth(b, rate);
    b->reset_count.fetch_add(1);
  }
  int16_t samples[2 * SN_FM4_RENDER_CHUNK];
  while (frames > 0) {
    int n = frames < SN_FM4_RENDER_CHUNK ? frames : SN_FM4_RENDER_CHUNK;
    DrainEvents(b);
    SnOpl3_GenerateStream(&b->chip, samples, (uint32_t)n);
    for (int i = 0; i < 2 * n; ++i) out[i] = (float)samples[i] * (1.0f / 32768.0f);
    out += 2 * n;
    frames -= n;
  }
}

SonaryMidiBackend* Create(int game_tones) {
  SnFm4Backend* b = new (std::nothrow) SnFm4Backend();
  if (!b) return nullptr;
  b->base.open = Open;
  b->base.close = Close;
  b->base.release = Release;
  b->base.program_change = ProgramChange;
  b->base.note_on = NoteOn;
  b->base.note_off = NoteOff;
  b->base.control_change = ControlChange;
  b->base.pitch_bend = PitchBend;
  b->base.render_float = RenderFloat;
  b->base.output = 0;
  b->game_tones = game_tones;
  SnBackend_ResetMidiRing(&b->ring);
  return &b->base;
}

}  // namespace

SonaryMidiBackend* sonary_fm4_opl3_backend_create() { return Create(0); }
SonaryMidiBackend* sonary_fm4_opl3_kestra_backend_create() { return Create(1); }
int sonary_fm4_opl3_backend_available() { return 1; }
