#include "sonary/backends/fluidsynth_backend.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sonary/backends/fluidsynth_library.h"

namespace {

// FluidSynth is loaded on first use; every call goes through its table.
SnFluidsynthLibrary& fs = g_snFluidsynth;

constexpr uint32_t kMemoryMagic = 0x53464D45;
constexpr int kDefaultRate = 44100;
constexpr int kDefaultPolyphony = 256;

struct MemorySoundFont {
  uint32_t magic;  // kMemoryMagic while the back end holds in-memory data
  const uint8_t* data;
  size_t size;
};

struct FluidBackend {
  SonaryMidiBackend base;
  SonaryMidiEventRing ring;
  char* path;  // own copy, or null for an in-memory SoundFont
  MemorySoundFont memory;
  int polyphony;
  // Read by the producers on the main thread and by `render_float` on the
  // output thread.
  std::atomic<int> open;
  SonaryLogFn log;
  void* log_context;
  const SnFluidsynthDriver* driver_ops;
  void* driver;
  fluid_settings_t* settings;
  fluid_synth_t* synth;
  int soundfont_id;
  uint8_t volume_curve[128];
};

std::atomic<const SnFluidsynthDriver*> g_driver{nullptr};

// The back end whose SoundFont this thread is loading right now. FluidSynth's
// file callbacks carry only a name, so this is how the open callback knows
// which descriptor it may hand out.
thread_local FluidBackend* t_loading = nullptr;

FluidBackend* Self(SonaryMidiBackend* self) { return reinterpret_cast<FluidBackend*>(self); }

void Log(FluidBackend* b, int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Log(FluidBackend* b, int32_t level, const char* format, ...) {
  if (!b->log) return;
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  b->log(b->log_context, level, text);
}

void MakeVolumeCurve(uint8_t* curve) {
  for (int i = 0; i < 128; ++i) curve[i] = (uint8_t)std::clamp((int)(std::sqrt(127.0 * i) + 0.5), 0, 127);
}

void* FluidOpen(const char* name) { return t_loading ? SnFluidsynth_MemoryOpen(&t_loading->base, name) : nullptr; }
int FluidRead(void* buffer, fluid_long_long_t count, void* file) {
  return SnFluidsynth_MemoryRead(buffer, count, static_cast<SnFluidsynthMemoryFile*>(file));
}
int FluidSeek(void* file, fluid_long_long_t offset, int whence) {
  return SnFluidsynth_MemorySeek(static_cast<SnFluidsynthMemoryFile*>(file), offset, whence);
}
fluid_long_long_t FluidTell(void* file) { return SnFluidsynth_MemoryTell(static_cast<SnFluidsynthMemoryFile*>(file)); }
int FluidClose(void* file) { return SnFluidsynth_MemoryClose(static_cast<SnFluidsynthMemoryFile*>(file)); }

// Loads the in-memory SoundFont through a loader of its own; the SoundFont id or -1.
int LoadMemorySoundFont(FluidBackend* b) {
  fluid_sfloader_t* loader = fs.new_fluid_defsfloader(b->settings);
  if (!loader) return -1;
  if (fs.fluid_sfloader_set_callbacks(loader, FluidOpen, FluidRead, FluidSeek, FluidTell, FluidClose) != FLUID_OK) {
    fs.delete_fluid_sfloader(loader);
    return -1;
  }
  fs.fluid_synth_add_sfloader(b->synth, loader);  // the synthesiser owns it from here
  char name[40];
  SnFluidsynth_MemoryName(&b->base, name, sizeof name);
  t_loading = b;
  int id = fs.fluid_synth_sfload(b->synth, name, 1);
  t_loading = nullptr;
  return id;
}

void DeleteSynth(FluidBackend* b) {
  if (b->synth) fs.delete_fluid_synth(b->synth);
  if (b->settings) fs.delete_fluid_settings(b->settings);
  b->synth = nullptr;
  b->settings = nullptr;
  b->soundfont_id = -1;
}

void DropDriver(FluidBackend* b) {
  if (b->driver && b->driver_ops) b->driver_ops->destroy(b->driver);
  b->driver = nullptr;
  b->driver_ops = nullptr;
}

void LogOpenFailure(FluidBackend* b) {
  if (b->path)
    Log(b, SONARY_LOG_ERROR, "midi_fluidsynth: FluidSynth open failed (sf='%s')", b->path);
  else
    Log(b, SONARY_LOG_ERROR, "midi_fluidsynth: FluidSynth open failed (sf=mem %zu bytes)", b->memory.size);
}

int Open(SonaryMidiBackend* self, int rate, SonaryLogFn log, void* log_context) {
  FluidBackend* b = Self(self);
  b->log = log;
  b->log_context = log_context;
  if (b->open.load(std::memory_order_acquire)) return 0;
  MakeVolumeCurve(b->volume_curve);
  if (!b->path && b->memory.magic != kMemoryMagic) {
    Log(b, SONARY_LOG_ERROR, "midi_fluidsynth: no soundfont source");
    return -1;
  }
  const SnFluidsynthDriver* ops = g_driver.load(std::memory_order_acquire);
  if (!ops) {
    Log(b, SONARY_LOG_ERROR, "midi_fluidsynth: no General MIDI driver");
    return -1;
  }
  char error[512];
  if (!SnFluidsynthLibrary_Load(error, sizeof error)) {
    Log(b, SONARY_LOG_ERROR, "midi_fluidsynth: %s", error);
    return -1;
  }
  b->settings = fs.new_fluid_settings();
  if (b->settings) {
    fs.fluid_settings_setnum(b->settings, "synth.sample-rate", rate < 1 ? kDefaultRate : rate);
    fs.fluid_settings_setint(b->settings, "synth.polyphony", b->polyphony < 1 ? kDefaultPolyphony : b->polyphony);
    fs.fluid_settings_setint(b->settings, "synth.reverb.active", 1);
    fs.fluid_settings_setint(b->settings, "synth.chorus.active", 1);
    fs.fluid_settings_setnum(b->settings, "synth.gain", 0.6);
    b->synth = fs.new_fluid_synth(b->settings);
  }
  if (b->synth) b->soundfont_id = b->path ? fs.fluid_synth_sfload(b->synth, b->path, 1) : LoadMemorySoundFont(b);
  void* driver = b->soundfont_id >= 0 ? ops->create() : nullptr;
  if (!driver) {
    DeleteSynth(b);
    LogOpenFailure(b);
    return -1;
  }
  SnBackend_ResetMidiRing(&b->ring);
  b->driver_ops = ops;
  b->driver = driver;
  // The driver's start-up messages reach the new synthesiser here, before
  // the output thread renders.
  ops->init(driver, SnFluidsynth_WriteMessage, b);
  b->open.store(1, std::memory_order_release);
  return 0;
}

// Stops the driver (its sustain-off and all-notes-off messages) and deletes
// the synthesiser; nothing when not open.
void Shut(FluidBackend* b) {
  if (!b->open.load(std::memory_order_acquire)) return;
  b->driver_ops->deinit(b->driver);
  b->open.store(0, std::memory_order_release);
  DropDriver(b);
  DeleteSynth(b);
}

int Close(SonaryMidiBackend* self) {
  Shut(Self(self));
  return 0;
}

void Release(SonaryMidiBackend* self) {
  FluidBackend* b = Self(self);
  Shut(b);
  free(b->path);
  delete b;
}

// Producers (main thread): dropped for channels outside 0..15, while closed
// or while an overflow waits for the output thread; values are clamped.
void Queue(SonaryMidiBackend* self, int kind, int channel, int data1, int data2, int value) {
  FluidBackend* b = Self(self);
  if (channel < 0 || channel > 15 || !b->open.load(std::memory_order_acquire)) return;
  SonaryMidiEvent event = {};
  event.kind = (uint8_t)kind;
  event.channel = (uint8_t)channel;
  event.data1 = (uint8_t)std::clamp(data1, 0, 127);
  event.data2 = (uint8_t)std::clamp(data2, 0, 127);
  event.value = (uint16_t)std::clamp(value, 0, 16383);
  SnBackend_PushMidiEvent(&b->ring, &event);
}

void ProgramChange(SonaryMidiBackend* self, int channel, int program) {
  Queue(self, SONARY_EVENT_PROGRAM, channel, program, 0, 0);
}
void NoteOn(SonaryMidiBackend* self, int channel, int note, int velocity) {
  Queue(self, SONARY_EVENT_NOTE_ON, channel, note, velocity, 0);
}
void NoteOff(SonaryMidiBackend* self, int channel, int note) {
  Queue(self, SONARY_EVENT_NOTE_OFF, channel, note, 0, 0);
}
void ControlChange(SonaryMidiBackend* self, int channel, int controller, int value) {
  if (controller < 0 || controller > 127) return;
  Queue(self, SONARY_EVENT_CONTROL, channel, controller, value, 0);
}
void PitchBend(SonaryMidiBackend* self, int channel, int value) {
  Queue(self, SONARY_EVENT_PITCH_BEND, channel, 0, 0, value);
}

void RenderFloat(SonaryMidiBackend* self, float* out, int frames) {
  if (!out || frames < 1) return;
  FluidBackend* b = Self(self);
  if (!b->open.load(std::memory_order_acquire)) {
    std::fill(out, out + 2 * (size_t)frames, 0.0f);
    return;
  }
  if (SnBackend_MidiOverflowed(&b->ring)) {
    // The dropped events may have left notes hanging: the driver's stop and
    // start-up messages put every channel back into a known state.
    SnBackend_DiscardMidiEvents(&b->ring);
    b->driver_ops->deinit(b->driver);
    b->driver_ops->init(b->driver, SnFluidsynth_WriteMessage, b);
    Log(b, SONARY_LOG_WARNING, "midi_fluidsynth: event queue overflow; resetting synth");
  } else {
    SonaryMidiEvent event;
    while (SnBackend_PopMidiEvent(&b->ring, &event)) SnGmidiDriver_Dispatch(b->driver_ops, b->driver, event);
  }
  fs.fluid_synth_write_float(b->synth, frames, out, 0, 2, out, 1, 2);
}

}  // namespace

SonaryMidiBackend* sonary_fluidsynth_backend_create(const SonaryFluidsynthCreateInfo* info) {
  if (!info) return nullptr;
  bool has_path = info->soundfont_path != nullptr;
  bool has_data = info->soundfont_data != nullptr;
  if (has_path == has_data || (has_data && info->soundfont_size == 0)) return nullptr;
  FluidBackend* b = new (std::nothrow) FluidBackend();
  if (!b) return nullptr;
  if (has_path) {
    b->path = strdup(info->soundfont_path);
    if (!b->path) {
      delete b;
      return nullptr;
    }
  } else {
    b->memory = {kMemoryMagic, static_cast<const uint8_t*>(info->soundfont_data), info->soundfont_size};
  }
  b->polyphony = info->polyphony;
  b->soundfont_id = -1;
  SnBackend_ResetMidiRing(&b->ring);
  SonaryMidiBackend& base = b->base;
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
  return &b->base;
}

int sonary_fluidsynth_soundfont_is_valid(const char* path) {
  char error[512];
  return path && path[0] && SnFluidsynthLibrary_Load(error, sizeof error) && fs.fluid_is_soundfont(path) ? 1 : 0;
}

int sonary_fluidsynth_backend_available(void) {
  char error[512];
  return SnFluidsynthLibrary_Load(error, sizeof error);
}

void SnFluidsynth_BindDriver(const SnFluidsynthDriver* driver) { g_driver.store(driver, std::memory_order_release); }
const SnFluidsynthDriver* SnFluidsynth_Driver(void) { return g_driver.load(std::memory_order_acquire); }

int SnFluidsynth_WriteMessage(void* context, const uint8_t* bytes, int count) {
  FluidBackend* b = static_cast<FluidBackend*>(context);
  if (!b || !b->synth || !bytes || count < 1) return -1;
  uint8_t status = bytes[0];
  int channel = status & 0x0F;
  if (status == 0xF0) {
    if (count < 2 || bytes[count - 1] != 0xF7) return -1;
    fs.fluid_synth_sysex(b->synth, reinterpret_cast<const char*>(bytes + 1), count - 2, nullptr, nullptr, nullptr, 0);
    return 0;
  }
  switch (status & 0xF0) {
    case 0x80:
      if (count != 3) return -1;
      fs.fluid_synth_noteoff(b->synth, channel, bytes[1]);
      return 0;
    case 0x90:
      if (count != 3) return -1;
      fs.fluid_synth_noteon(b->synth, channel, bytes[1], bytes[2]);
      return 0;
    case 0xB0:
      if (count != 3) return -1;
      // Volume goes through a square-root curve: the game's volume values
      // were made for synthesisers that are quieter low down.
      fs.fluid_synth_cc(b->synth, channel, bytes[1], bytes[1] == 7 ? b->volume_curve[bytes[2] & 127] : bytes[2]);
      return 0;
    case 0xC0:
      if (count != 2) return -1;
      fs.fluid_synth_program_change(b->synth, channel, bytes[1]);
      return 0;
    case 0xE0:
      if (count != 3) return -1;
      fs.fluid_synth_pitch_bend(b->synth, channel, bytes[2] * 128 + bytes[1]);
      return 0;
    default:
      return -1;
  }
}

fluid_synth_t* SnFluidsynth_Synth(SonaryMidiBackend* backend) {
  FluidBackend* b = Self(backend);
  return b && b->open.load(std::memory_order_acquire) ? b->synth : nullptr;
}

int SnFluidsynth_SoundFontId(SonaryMidiBackend* backend) { return backend ? Self(backend)->soundfont_id : -1; }

struct SnFluidsynthMemoryFile {
  const uint8_t* data;
  int64_t size;
  int64_t position;
};

void SnFluidsynth_MemoryName(SonaryMidiBackend* backend, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  FluidBackend* b = Self(backend);
  if (b && b->memory.magic == kMemoryMagic) snprintf(out, size, "mem:%llx", (unsigned long long)(uintptr_t)&b->memory);
}

// The name carries an address, and any SoundFont name can reach this loader
// (the synthesiser's loaders are tried in turn for every file). Following an
// arbitrary address read whatever memory it named, so the name is only
// compared against the descriptor of the back end being loaded and never
// dereferenced otherwise; every other name fails as a missing file does.
SnFluidsynthMemoryFile* SnFluidsynth_MemoryOpen(SonaryMidiBackend* owner, const char* name) {
  FluidBackend* b = owner ? Self(owner) : nullptr;
  if (!b || !name || strncmp(name, "mem:", 4) != 0) return nullptr;
  const char* digits = name + 4;
  if (!*digits) return nullptr;
  uintptr_t address = 0;
  for (const char* p = digits; *p; ++p) {
    int v = (*p >= '0' && *p <= '9')   ? *p - '0'
            : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
            : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10
                                       : -1;
    if (v < 0 || p - digits >= (ptrdiff_t)(2 * sizeof(uintptr_t))) return nullptr;
    address = address << 4 | (uintptr_t)v;
  }
  if (address == 0 || address != (uintptr_t)&b->memory || b->memory.magic != kMemoryMagic) return nullptr;
  SnFluidsynthMemoryFile* file = new (std::nothrow) SnFluidsynthMemoryFile();
  if (!file) return nullptr;
  *file = {b->memory.data, (int64_t)b->memory.size, 0};
  return file;
}

int SnFluidsynth_MemoryRead(void* buffer, int64_t count, SnFluidsynthMemoryFile* file) {
  if (!file || count < 0 || count > file->size - file->position || (count > 0 && !buffer)) return -1;
  if (count > 0) memcpy(buffer, file->data + file->position, (size_t)count);
  file->position += count;
  return 0;
}

int SnFluidsynth_MemorySeek(SnFluidsynthMemoryFile* file, int64_t offset, int whence) {
  if (!file) return -1;
  int64_t base = whence == 0 ? 0 : whence == 1 ? file->position : whence == 2 ? file->size : -1;
  if (base < 0) return -1;
  // Offsets come from the file's own chunk sizes: keep the sum from overflowing.
  if ((offset > 0 && offset > file->size - base) || (offset < 0 && offset < -base)) return -1;
  file->position = base + offset;
  return 0;
}

int64_t SnFluidsynth_MemoryTell(SnFluidsynthMemoryFile* file) { return file ? file->position : -1; }

int SnFluidsynth_MemoryClose(SnFluidsynthMemoryFile* file) {
  delete file;
  return 0;
}
