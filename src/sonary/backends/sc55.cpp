/*
 * Turns queued channel events into SC-55 audio at the output rate. The producer functions push
 * events into a ring; RenderFloat pops them into the General MIDI driver, whose messages return
 * through WriteMidi to the emulator, and the emulator's frames arrive in OnSample for the
 * resampler to convert. Open builds the emulator and resampler and raises the open flag last;
 * Close lowers the flag first and tears down in reverse. The ROM set is loaded beforehand and only
 * borrowed by the back end.
 */
#include "sonary/backends/sc55.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "ostrel/platform/core.h"
#include "sonary/backends/sc55_synth.h"

// The kit is fixed at load time, so a set is released through the table that created it even if
// another table is bound in between.
struct SonaryNukedSc55Romset {
  const SnSc55SynthOps* kit;
  void* set;
  char name[32];  // empty when the kit's first request found the set
};

namespace {

const char* const kPreferredRomsetNames[] = {
    "mk2-v1.01", "mk1-v1.21", "mk1-v1.20", "mk1-v1.10", "mk1-v1.00", "mk1-v2.00",
};

// A refill that steps this often without the emulator producing a frame
// gives up: a broken kit must not hang the output thread.
constexpr uint32_t kMaxStepsPerRefill = 1u << 22;

std::atomic<const SnSc55GmDriverOps*> g_gm_driver{nullptr};

struct alignas(64) Sc55Backend {
  SonaryMidiBackend base;  // first: a pointer to the back end is one to the interface
  // The ring's counters and overflow flag are atomics: the main thread
  // produces while the output thread consumes, clears the flag and resets.
  SonaryMidiEventRing ring;
  // The table that created `driver`. Destroying has to go through it, so Open replaces both
  // together when the binding has changed.
  const SnSc55GmDriverOps* gm;
  void* driver;
  const SnSc55SynthOps* kit;
  void* emulator;
  const SonaryNukedSc55Romset* romset;
  SpeexResamplerState* resampler;
  float samples[2 * SN_SC55_SAMPLE_FRAMES];
  int start, count;  // buffered frames: samples[start .. start + count)
  SonaryLogFn log;
  void* log_context;
  int rate, emulator_rate;
  // Read by the producers on the main thread and by render_float on the
  // output thread; open and close change it while the output thread does not
  // render this back end.
  std::atomic<int> open;
};

Sc55Backend* Self(SonaryMidiBackend* backend) { return reinterpret_cast<Sc55Backend*>(backend); }

void Log(Sc55Backend* self, int32_t level, const char* text) {
  if (self->log) self->log(self->log_context, level, text);
}


// --- ROM sets ---

// The kit's own request for the default set, then the preferred names in
// order.
int32_t FindRomset(SonaryNukedSc55Romset* romset, const char* directory, char* detail, size_t detail_size) {
  const SnSc55SynthOps* kit = romset->kit;
  int32_t result = kit->romset_load(romset->set, directory, "mk2", detail, detail_size);
  // Only these two answers lead on to the preferred names. Success, a read error or an absent kit
  // ends the search here with the name still empty.
  if (result != SN_SC55_ROMSET_NOT_FOUND && result != SN_SC55_ROMSET_INCOMPLETE) return result;
  for (const char* name : kPreferredRomsetNames) {
    if (!kit->romset_resolve(romset->set, directory, name)) continue;
    std::snprintf(romset->name, sizeof romset->name, "%s", name);
    // The first name that resolves settles the search: if files are missing, later names are not
    // tried.
    if (!kit->romset_complete(romset->set)) return SN_SC55_ROMSET_LOAD_FAILED;
    int32_t loaded = kit->romset_load_files(romset->set, detail, detail_size);
    // A read error passes through unchanged because its detail text goes into the caller's
    // message; other failures fold into one code.
    if (loaded == SN_SC55_ROMSET_READ_ERROR) return loaded;
    return loaded == SN_SC55_ROMSET_OK ? SN_SC55_ROMSET_OK : SN_SC55_ROMSET_LOAD_FAILED;
  }
  romset->name[0] = 0;
  return SN_SC55_ROMSET_NOT_FOUND;
}

// --- Producers (main thread) ---

void Queue(Sc55Backend* self, uint8_t kind, int channel, int data1, int data2, int value) {
  if (!self->open.load(std::memory_order_acquire)) return;
  // A bad channel drops the event, whereas data is clamped: a velocity of 200 becomes 127 and a
  // bend of 20000 becomes 16383.
  if (channel < 0 || channel > 15) return;
  SonaryMidiEvent event = {};
  event.kind = kind;
  event.channel = (uint8_t)channel;
  event.data1 = (uint8_t)std::clamp(data1, 0, 127);
  event.data2 = (uint8_t)std::clamp(data2, 0, 127);
  event.value = (uint16_t)std::clamp(value, 0, 16383);
  // A full ring sets the overflow flag; the output thread then resets the
  // MIDI state and says so.
  SnBackend_PushMidiEvent(&self->ring, &event);
}

void ProgramChange(SonaryMidiBackend* backend, int channel, int program) {
  Queue(Self(backend), SONARY_EVENT_PROGRAM, channel, program, 0, 0);
}

void NoteOn(SonaryMidiBackend* backend, int channel, int note, int velocity) {
  Queue(Self(backend), SONARY_EVENT_NOTE_ON, channel, note, velocity, 0);
}

void NoteOff(SonaryMidiBackend* backend, int channel, int note) {
  Queue(Self(backend), SONARY_EVENT_NOTE_OFF, channel, note, 0, 0);
}

void ControlChange(SonaryMidiBackend* backend, int channel, int controller, int value) {
  // Rejected here because the clamp in Queue would turn controller 130 into 127, a different
  // controller.
  if (controller < 0 || controller > 127) return;
  Queue(Self(backend), SONARY_EVENT_CONTROL, channel, controller, value, 0);
}

void PitchBend(SonaryMidiBackend* backend, int channel, int value) {
  Queue(Self(backend), SONARY_EVENT_PITCH_BEND, channel, 0, 0, value);
}

// --- Output side ---

// The General MIDI driver's message writer.
int WriteMidi(void* context, const uint8_t* bytes, int count) {
  Sc55Backend* self = static_cast<Sc55Backend*>(context);
  // The driver may write during its init and deinit as well as during dispatch, so the emulator
  // has to exist at all of those moments.
  if (!self->emulator || !bytes || count < 1) return -1;
  self->kit->emulator_post_midi(self->emulator, bytes, (size_t)count);
  return 0;
}

// Appends one frame behind those already buffered, on whichever thread steps the emulator. A
// refill begins with start at 0, which leaves room for 1024 frames.
void OnSample(void* context, int32_t left, int32_t right) {
  Sc55Backend* self = static_cast<Sc55Backend*>(context);
  int at = self->start + self->count;
  if (at >= SN_SC55_SAMPLE_FRAMES) return;  // a burst longer than the buffer loses its tail
  // Full scale is 2^29, so an input of 268435456 (2^28) becomes 0.5.
  constexpr float kScale = 1.0f / (float)(1u << 29);
  self->samples[2 * at] = (float)left * kScale;
  self->samples[2 * at + 1] = (float)right * kScale;
  ++self->count;
}

void Silence(float* out, int frames) { std::memset(out, 0, sizeof(float) * 2 * (size_t)frames); }

// Queued events are applied before the emulator steps again, though frames left over from the last
// call still play first. Once the arguments pass the first check, every path fills the whole
// block, with silence where audio cannot be made.
void RenderFloat(SonaryMidiBackend* backend, float* out, int frames) {
  if (!out || frames < 1) return;
  Sc55Backend* self = Self(backend);
  if (!self->open.load(std::memory_order_acquire)) {
    Silence(out, frames);
    return;
  }
  if (SnBackend_MidiOverflowed(&self->ring)) {
    // Discarding also clears the overflow flag, so producers can queue again. The dropped events
    // may include note-offs, hence the driver is restarted instead of playing on from a state with
    // gaps.
    SnBackend_DiscardMidiEvents(&self->ring);
    self->gm->deinit(self->driver);
    self->gm->init(self->driver, WriteMidi, self);
    Log(self, SONARY_LOG_WARNING, "midi_nuked_sc55: event queue overflow; resetting MIDI state");
  } else {
    SonaryMidiEvent event;
    while (SnBackend_PopMidiEvent(&self->ring, &event)) SnGmidiDriver_Dispatch(self->gm, self->driver, event);
  }

  int done = 0;
  while (done < frames) {
    // Refilling waits until the buffer is drained, so frames the resampler did not take survive to
    // the next pass or call.
    if (self->count == 0) {
      self->start = 0;
      uint32_t steps = 0;
      // Stops at 512 frames although the buffer holds 1024, which leaves room for a step that
      // yields several frames. If the step limit comes first, whatever was collected is still
      // used.
      while (self->count < SN_SC55_BURST_FRAMES && steps < kMaxStepsPerRefill) {
        self->kit->emulator_step(self->emulator, 1);
        ++steps;
      }
      if (self->count == 0) {
        Silence(out + 2 * done, frames - done);
        Log(self, SONARY_LOG_ERROR, "midi_nuked_sc55: emulator produced no samples");
        return;
      }
    }
    // Both counts are frames per channel: they go in as what is available and come back as what
    // was used. With 512 frames buffered and 300 taken, start becomes 300 and count 212.
    spx_uint32_t consumed = (spx_uint32_t)self->count;
    spx_uint32_t produced = (spx_uint32_t)(frames - done);
    int error = speex_resampler_process_interleaved_float(self->resampler, self->samples + 2 * self->start, &consumed,
                                                          out + 2 * done, &produced);
    if (error != RESAMPLER_ERR_SUCCESS) {
      Silence(out + 2 * done, frames - done);
      Log(self, SONARY_LOG_ERROR, "midi_nuked_sc55: sample-rate conversion failed");
      return;
    }
    // With neither side moving, the loop would never end. Input consumed without output is
    // acceptable, since the next pass supplies more.
    if (consumed == 0 && produced == 0) {
      Silence(out + 2 * done, frames - done);
      Log(self, SONARY_LOG_ERROR, "midi_nuked_sc55: sample-rate converter made no progress");
      return;
    }
    self->start += (int)consumed;
    self->count -= (int)consumed;
    done += (int)produced;
  }
}

// --- Lifecycle ---

void DestroyEmulator(Sc55Backend* self) {
  if (self->emulator) self->kit->emulator_destroy(self->emulator);
  self->emulator = nullptr;
}

void DestroyResampler(Sc55Backend* self) {
  if (self->resampler) speex_resampler_destroy(self->resampler);
  self->resampler = nullptr;
}

// Resets both ends of the ring, so neither producer nor consumer may be active: Open calls it
// before raising the flag, Close after lowering it.
void ClearBuffers(Sc55Backend* self) {
  SnBackend_ResetMidiRing(&self->ring);
  std::memset(self->samples, 0, sizeof self->samples);
  self->start = 0;
  self->count = 0;
}

// Each failure returns -1 with the flag still 0 and frees the emulator and resampler built so far,
// while a driver already created is kept for the next attempt. Opening an open back end returns 0
// and keeps its current rate.
int Open(SonaryMidiBackend* backend, int rate, SonaryLogFn log, void* log_context) {
  Sc55Backend* self = Self(backend);
  if (self->open.load(std::memory_order_acquire)) return 0;
  if (rate <= 0 || !self->romset) return -1;
  self->log = log;
  self->log_context = log_context;

  const SnSc55GmDriverOps* gm = g_gm_driver.load(std::memory_order_acquire);
  if (!gm) {
    Log(self, SONARY_LOG_ERROR, "midi_nuked_sc55: no General MIDI driver");
    return -1;
  }
  if (self->driver && self->gm != gm) {
    self->gm->destroy(self->driver);
    self->driver = nullptr;
  }
  self->gm = gm;
  if (!self->driver) self->driver = gm->create();
  if (!self->driver) {
    Log(self, SONARY_LOG_ERROR, "midi_nuked_sc55: General MIDI driver allocation failed");
    return -1;
  }

  const SnSc55SynthOps* kit = self->kit;
  DestroyEmulator(self);
  self->emulator = kit->emulator_create();
  if (!self->emulator) {
    Log(self, SONARY_LOG_ERROR, "midi_nuked_sc55: emulator allocation failed");
    return -1;
  }
  if (kit->emulator_init(self->emulator) != 0 || kit->emulator_load_roms(self->emulator, self->romset->set) != 0) {
    Log(self, SONARY_LOG_ERROR, "midi_nuked_sc55: emulator initialization failed");
    DestroyEmulator(self);
    return -1;
  }
  kit->emulator_reset(self->emulator);
  kit->emulator_set_pcm_option(self->emulator);
  if (kit->romset_kind(self->romset->set) == SN_SC55_KIND_MK2) kit->emulator_post_system_reset(self->emulator, 1);
  // Let the module finish starting before any MIDI arrives.
  kit->emulator_step(self->emulator, SN_SC55_STARTUP_STEPS);

  // Installed after start-up, so frames from those steps never reach the buffer.
  kit->emulator_set_sample_callback(self->emulator, OnSample, self);
  self->emulator_rate = kit->emulator_output_rate(self->emulator);
  if (self->emulator_rate <= 0) {
    Log(self, SONARY_LOG_ERROR, "midi_nuked_sc55: emulator reported an invalid sample rate");
    DestroyEmulator(self);
    return -1;
  }

  int error = RESAMPLER_ERR_SUCCESS;
  self->resampler = speex_resampler_init(2, (spx_uint32_t)self->emulator_rate, (spx_uint32_t)rate, 5, &error);
  if (!self->resampler || error != RESAMPLER_ERR_SUCCESS) {
    Log(self, SONARY_LOG_ERROR, "midi_nuked_sc55: could not create sample-rate converter");
    DestroyResampler(self);
    DestroyEmulator(self);
    return -1;
  }
  // Skips the filter's start-up delay, which would otherwise put zeros at the head of the output.
  speex_resampler_skip_zeros(self->resampler);

  self->rate = rate;
  ClearBuffers(self);
  gm->init(self->driver, WriteMidi, self);  // its start-up messages reach the emulator now
  // Raised last: this release store pairs with the acquire loads in Queue and RenderFloat, so a
  // thread that sees 1 also sees the finished driver, emulator and resampler.
  self->open.store(1, std::memory_order_release);
  return 0;
}

int Close(SonaryMidiBackend* backend) {
  Sc55Backend* self = Self(backend);
  if (!self->open.load(std::memory_order_acquire)) return 0;
  // Lowered before teardown, so later events are dropped and later renders give silence. It does
  // not wait for a render already under way; the caller has to rule that out.
  self->open.store(0, std::memory_order_release);
  self->gm->deinit(self->driver);  // its messages still reach the emulator
  DestroyResampler(self);
  DestroyEmulator(self);
  ClearBuffers(self);
  self->log = nullptr;
  self->log_context = nullptr;
  return 0;
}

// Close returns early on a back end that is not open, yet a driver from an earlier Open may
// remain, so it is destroyed here. The lent ROM set is left to its owner.
void Release(SonaryMidiBackend* backend) {
  Sc55Backend* self = Self(backend);
  Close(backend);
  DestroyEmulator(self);
  if (self->driver) self->gm->destroy(self->driver);
  delete self;
}

}  // namespace

SonaryNukedSc55Romset* sonary_nuked_sc55_romset_load(const char* directory, char* message, size_t size) {
  if (!directory || !*directory) {
    Ostrel_FormatString(message, size, "SC-55 ROM directory is empty.");
    return nullptr;
  }
  SonaryNukedSc55Romset* romset = new (std::nothrow) SonaryNukedSc55Romset();
  if (romset) {
    romset->kit = SnSc55Synth_Ops();
    romset->set = romset->kit->romset_create();
  }
  if (!romset || !romset->set) {
    delete romset;
    Ostrel_FormatString(message, size, "Could not allocate the SC-55 ROM resource.");
    return nullptr;
  }
  char detail[256] = {};
  int32_t result = FindRomset(romset, directory, detail, sizeof detail);
  if (result == SN_SC55_ROMSET_OK) {
    Ostrel_FormatString(message, size, "%s", "");
    return romset;
  }
  if (result == SN_SC55_ROMSET_NOT_FOUND) {
    Ostrel_FormatString(message, size, "No complete supported SC-55 or SC-55mkII ROM set was found in '%s'.", directory);
  } else if (result == SN_SC55_ROMSET_READ_ERROR) {
    Ostrel_FormatString(message, size, "Could not load SC-55 ROMs from '%s': %s", directory, detail);
  } else {
    const char* text = romset->kit->error_text(result);
    Ostrel_FormatString(message, size, "%s while detecting an SC-55 ROM set in '%s'.", text ? text : "Unknown error", directory);
  }
  sonary_nuked_sc55_romset_release(romset);
  return nullptr;
}

const char* sonary_nuked_sc55_romset_name(const SonaryNukedSc55Romset* romset) {
  return romset && romset->name[0] ? romset->name : nullptr;
}

void sonary_nuked_sc55_romset_release(SonaryNukedSc55Romset* romset) {
  if (!romset) return;
  romset->kit->romset_destroy(romset->set);
  delete romset;
}

SonaryMidiBackend* sonary_nuked_sc55_backend_create(const SonaryNukedSc55Romset* romset) {
  if (!romset) return nullptr;
  // Value-initialised, so the slots not filled below stay null, which the interface reads as not
  // supported.
  Sc55Backend* self = new (std::nothrow) Sc55Backend();
  if (!self) return nullptr;
  self->romset = romset;
  self->kit = romset->kit;
  SnBackend_ResetMidiRing(&self->ring);
  SonaryMidiBackend& base = self->base;
  base.open = Open;
  base.close = Close;
  base.release = Release;
  base.program_change = ProgramChange;
  base.note_on = NoteOn;
  base.note_off = NoteOff;
  base.control_change = ControlChange;
  base.pitch_bend = PitchBend;
  base.render_float = RenderFloat;
  base.output = 0;
  return &self->base;
}

// Answers for the kit in this build rather than a constant 1: the built-in
// kit is not present, and a caller asking should hear so.
int sonary_nuked_sc55_backend_available(void) { return SnSc55Synth_Available(); }

void SnSc55_BindGmDriver(const SnSc55GmDriverOps* ops) { g_gm_driver.store(ops, std::memory_order_release); }
const SnSc55GmDriverOps* SnSc55_GmDriver(void) { return g_gm_driver.load(std::memory_order_acquire); }
