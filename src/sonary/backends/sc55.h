// The SC-55 back end: plays the General MIDI arrangement on the SC-55
// synthesizer kit (sc55_synth.h) with the player's own ROM dumps from a
// folder. It finds and loads a ROM set, starts the emulator, feeds it the
// General MIDI driver's messages, collects its samples and converts them to
// the output rate with the SpeexDSP resampler.
//
// The ROM set is loaded once per session by whoever selects the back end,
// which owns it and lends it to the back end. The main thread queues channel
// events into a ring; the output thread drains it in render_float and is the
// only user of the driver, the emulator and the resampler after open.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sonary/backends/gmidi_driver.h"
#include "sonary/core/backend.h"

struct SonaryNukedSc55Romset;

// Null with a message when no set loads; success empties the message.
SonaryNukedSc55Romset* sonary_nuked_sc55_romset_load(const char* directory, char* message, size_t size);
// The name of the set chosen from the preferred list, or null when the kit's
// own first request found the set.
const char* sonary_nuked_sc55_romset_name(const SonaryNukedSc55Romset* romset);
// Null is allowed.
void sonary_nuked_sc55_romset_release(SonaryNukedSc55Romset* romset);

// Null without a set or without memory. The set must outlive the back end.
SonaryMidiBackend* sonary_nuked_sc55_backend_create(const SonaryNukedSc55Romset* romset);
// 1 when the synthesizer kit is part of this build.
int sonary_nuked_sc55_backend_available(void);

// The General MIDI driver that turns channel events into MIDI messages for
// the emulator, with the game's polyphony discipline. It writes through the
// callback given at init (0 taken, -1 refused).
// The names of this back end's seam for the driver's table.
typedef SnGmidiWriteFn SnSc55MidiWriteFn;
typedef SnGmidiDriverOps SnSc55GmDriverOps;

// Binds the driver that back ends opened from now on use (null: none; open
// then fails).
void SnSc55_BindGmDriver(const SnSc55GmDriverOps* ops);
const SnSc55GmDriverOps* SnSc55_GmDriver(void);  // null while unbound

enum : int32_t {
  SN_SC55_SAMPLE_FRAMES = 1024,  // emulator frames buffered for the resampler
  SN_SC55_BURST_FRAMES = 512,    // frames stepped at least per refill
  SN_SC55_STARTUP_STEPS = 24000000,
};
