// The SoundFont back end: plays the General MIDI arrangement through the
// FluidSynth library, from a SoundFont file or a SoundFont held in memory.
// The main thread queues channel events into the back end's ring; on the
// output thread `render_float` hands them to the General MIDI driver, whose
// raw MIDI messages become FluidSynth calls, and lets FluidSynth synthesise.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sonary/backends/gmidi_driver.h"
#include "sonary/core/backend.h"

typedef struct _fluid_synth_t fluid_synth_t;

struct SonaryFluidsynthCreateInfo {
  const char* soundfont_path;  // copied
  const void* soundfont_data;  // borrowed: must outlive the back end
  size_t soundfont_size;
  int polyphony;  // below 1: 256
};

// Null when `info` is null, when both or neither of path and data are given,
// or when data comes with size 0.
SonaryMidiBackend* sonary_fluidsynth_backend_create(const SonaryFluidsynthCreateInfo* info);
// 1 for a non-empty path that FluidSynth recognises as a SoundFont, else 0.
int sonary_fluidsynth_soundfont_is_valid(const char* path);
int sonary_fluidsynth_backend_available(void);

// The General MIDI driver the back end feeds on the output thread. It sends
// every MIDI message through `write` (0 accepted, -1 refused). The driver
// lives in its own module; whoever owns it binds its operations here before
// a back end opens (an unbound back end fails to open).
// The names of this back end's seam for the driver's table.
typedef SnGmidiWriteFn SnGmWriteFn;
typedef SnGmidiDriverOps SnFluidsynthDriver;
// Null unbinds. Back ends that are open keep the table they opened with.
void SnFluidsynth_BindDriver(const SnFluidsynthDriver* driver);
const SnFluidsynthDriver* SnFluidsynth_Driver(void);  // null while unbound

// The driver's message writer: `context` is the back end. Turns one raw MIDI
// message into a FluidSynth call; 0 when accepted, -1 without an open
// synthesiser, without bytes, or for a message it does not take.
int SnFluidsynth_WriteMessage(void* context, const uint8_t* bytes, int count);

// The open synthesiser (null while closed) and the loaded SoundFont id (-1
// when none), for inspection.
fluid_synth_t* SnFluidsynth_Synth(SonaryMidiBackend* backend);
int SnFluidsynth_SoundFontId(SonaryMidiBackend* backend);

// The in-memory SoundFont reached through FluidSynth's file callbacks. The
// loader names it "mem:<address in hex>" of the back end's descriptor.
struct SnFluidsynthMemoryFile;
// Opens `name` for the back end `owner` (its descriptor's name only; see the
// source for why nothing else is accepted). Null when refused.
SnFluidsynthMemoryFile* SnFluidsynth_MemoryOpen(SonaryMidiBackend* owner, const char* name);
// Copies `count` bytes and advances; 0, or -1 for a negative count or fewer
// bytes left than asked.
int SnFluidsynth_MemoryRead(void* buffer, int64_t count, SnFluidsynthMemoryFile* file);
// whence 0 start, 1 current, 2 end; 0 when the new position lies in 0..size, else -1.
int SnFluidsynth_MemorySeek(SnFluidsynthMemoryFile* file, int64_t offset, int whence);
int64_t SnFluidsynth_MemoryTell(SnFluidsynthMemoryFile* file);  // -1 for no file
int SnFluidsynth_MemoryClose(SnFluidsynthMemoryFile* file);
// The name the loader asks for: "mem:%llx" of the back end's descriptor
// (empty for a back end over a path).
void SnFluidsynth_MemoryName(SonaryMidiBackend* backend, char* out, size_t size);
