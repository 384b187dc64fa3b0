// The AdLib back end: the game's own AdLib driver over nine two-operator
// voices of our FM chip in OPL2 mode. 32 logical channels carry 30-byte
// instruments; notes steal voices by channel priority, may have a length
// limit, and each voice runs two envelope-style modulators that move an
// operator parameter, the volume or the pitch.
//
// All driver logic runs on the main thread (the music system's tick). Its
// only output is a stream of chip register writes, queued in a driver-event
// ring for the output thread, which applies them to the chip while it
// renders. A full ring stops the output for the rest of the back end's life.
#pragma once
#include <atomic>
#include <cstdint>

#include "sonary/core/backend.h"
#include "sonary/synth/opl3.h"

enum : int32_t {
  SN_ADLIB_CHANNELS = 32,
  SN_ADLIB_VOICES = 9,
  SN_ADLIB_INSTRUMENT_BYTES = 30,
  // Kind of the driver events that carry a register write (data 1 the
  // register, data 2 the value).
  SN_ADLIB_EVENT_REGISTER = 11,
};

struct SnAdlibChannel {
  uint8_t instrument[SN_ADLIB_INSTRUMENT_BYTES];
  int32_t has_instrument;
  int32_t volume;      // controller 7
  int32_t bend;        // 1/128 semitone
  int32_t priority;    // controller 18
  int32_t modulation;  // controller 1
  int32_t sustain;     // controller 64; nonzero = held
};

// An envelope-style modulator: four stages of straight lines towards levels,
// stage 3 a hold, moving one destination parameter around its value at note-on.
struct SnAdlibModulator {
  int32_t stage;     // 0 off, 1..4
  int32_t duration;  // countdown; 0 = unlimited
  int32_t current;   // offset from the base value
  int32_t range;     // the destination's maximum value
  int32_t base;      // the destination's value at note-on
  int32_t depth;     // 0..63; 31 is full scale
  int32_t speed;     // 0..63; scales the stage times
  int32_t total_steps, remaining_steps;
  int32_t step, remainder, sign, accumulator;  // the stage's line
  int32_t last_output;
  uint8_t flags;  // bit 7 on, bit 6 depth follows controller 1, bit 5 loop, bit 4 retrigger, bits 0-3 destination index
  int32_t destination;  // parameter number
  uint8_t times[4];
  uint8_t levels[4];  // level 3 is always 0
};

struct SnAdlibVoice {
  int32_t channel;  // -1 = free
  int32_t note, velocity;
  int32_t length;  // remaining note length; 0 = unlimited
  int32_t carrier_level, modulator_level;  // 0..63, loudness
  int32_t pitch_offset;  // 1/128 semitone
  int32_t sustained;     // note-off arrived while the sustain was held
  uint32_t serial;       // age: lower is older
  uint8_t instrument[SN_ADLIB_INSTRUMENT_BYTES];
  SnAdlibModulator modulators[2];
};

// The back end's record; one allocation, zero-filled at creation.
struct SnAdlibBackend {
  SonaryMidiBackend base;
  SonaryDriverEventRing queue;  // register writes, main thread to output thread
  SonaryLogFn log;
  void* log_context;
  std::atomic<int32_t> rate;  // 0 while closed
  SnOpl3Chip chip;            // output thread only, once open
  SnAdlibChannel channels[SN_ADLIB_CHANNELS];
  SnAdlibVoice voices[SN_ADLIB_VOICES];
  uint8_t shadow[256];  // last value queued for each register
  uint8_t random;
  int32_t round_robin;
  int32_t service_time;  // microseconds
  uint32_t serial_counter;
};

// Creates the back end (closed); null when out of memory. The music system
// owns it once handed to sonary_create.
SonaryMidiBackend* sonary_midi_kestra_adlib_create(void);
